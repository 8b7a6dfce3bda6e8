/*
 * Carries out one command from the command line and reports its end through a single done(code)
 * signal. start() checks the mode, the options and the job file into members, then hands the rest
 * to withBars() as a callback; merging branches off earlier, since it needs neither job nor
 * candles. withBars() takes candles from a file at once, or from a server by way of login(), which
 * sets the token that get() sends, and a TesterHistory. The callback passes them on to a test, an
 * optimisation slice or a plain candle file. Success ends in fail() too, with code 0 and no
 * message.
 */
#include "tester/testercommand.h"

#include "market/candle.h"
#include "tester/testerhistory.h"
#include "tester/testerhtml.h"
#include "tester/testerjson.h"
#include "tester/testerrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSaveFile>

#include <cstdio>

namespace {

// 512 MiB, or 536870912 bytes. The 64-bit type keeps the product and the comparison with
// QFile::size() in one width.
constexpr qint64 maxFileBytes = qint64{512} * 1024 * 1024;

QString usage()
{
    return QStringLiteral(
        "usage: korvane-tester run JOB (--bars FILE | --server URL --email E) --out REPORT "
        "[--html PAGE]\n"
        "       korvane-tester optimise JOB (--bars FILE | --server URL --email E) "
        "--slice I --slices N [--workers W] --out ROWS\n"
        "       korvane-tester merge --out ROWS ROWS-0 ROWS-1 ...\n"
        "       korvane-tester fetch JOB --server URL --email E --out FILE\n"
        "The password is read from KORVANE_TESTER_PASSWORD or --password-file.\n");
}

void printError(const QString &text)
{
    std::fprintf(stderr, "korvane-tester: %s\n", text.toLocal8Bit().constData());
}

// Leaves *error alone on success, so a caller can go on using the same string for its later
// checks. On failure *bytes is untouched.
bool readFile(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        *error = QCoreApplication::translate("TesterCommand", "cannot open %1").arg(path);
        return false;
    }
    // The size is checked before readAll() so that an oversized file is refused without being held
    // in memory. A file of exactly the limit still passes.
    if (file.size() > maxFileBytes) {
        *error = QCoreApplication::translate("TesterCommand", "%1 is too large").arg(path);
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// The candle file: the server's candle answer, as `fetch` writes it.
QByteArray candleFile(const QList<Candle> &bars)
{
    return QJsonDocument(candlesJson(bars)).toJson(QJsonDocument::Compact);
}

} // namespace

int TesterCommand::run(int argc, char **argv)
{
    // The application object comes before the command because the command owns a
    // QNetworkAccessManager, which needs one. It is also destroyed after it.
    QCoreApplication app(argc, argv);
    TesterCommand command;
    int code = 0;
    // The result goes into code as well as to exit(), because exit() has no effect while no event
    // loop is running, and start() can finish before exec().
    QObject::connect(&command, &TesterCommand::done, &app, [&code](int result) {
        code = result;
        QCoreApplication::exit(result);
    });
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    command.start(arguments);
    // A bad option, a merge or a fetch from a candle file has already emitted done() here.
    // Entering the loop then would wait for an exit() that has been and gone.
    if (!command.m_finished)
        app.exec();
    return code;
}

TesterCommand::TesterCommand(QObject *parent) : QObject(parent) {}

TesterCommand::~TesterCommand() = default;

// Only the first call counts: later ones print nothing and emit nothing, so one run gives one exit
// code. The flag is set before the signal, so a slot that leads back here returns at once.
void TesterCommand::fail(int code, const QString &message)
{
    if (m_finished)
        return;
    if (!message.isEmpty())
        printError(message);
    m_finished = true;
    emit done(code);
}

// The value is the argument right after the first occurrence of name. An absent option and one
// that stands last both give an empty string, so callers test for emptiness only: with "--out" as
// the last argument the output counts as missing.
QString TesterCommand::option(const QString &name) const
{
    const qsizetype at = m_args.indexOf(name);
    return at >= 0 && at + 1 < m_args.size() ? m_args.at(at + 1) : QString();
}

// QSaveFile writes to a temporary file and commit() puts it in place, so a failed write leaves an
// earlier file at path as it was. On false the command has already ended with code 2, and the
// caller has only to return.
bool TesterCommand::writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        fail(2, tr("cannot write %1").arg(path));
        return false;
    }
    return true;
}

void TesterCommand::start(const QStringList &arguments)
{
    m_args = arguments;
    m_mode = m_args.value(0);
    if (m_mode == u"merge")
        return merge();
    if (m_mode != u"run" && m_mode != u"optimise" && m_mode != u"fetch")
        return fail(2, usage());
    if (option(QStringLiteral("--out")).isEmpty())
        return fail(2, tr("--out is missing\n") + usage());

    const QString jobPath = m_args.value(1);
    QByteArray bytes;
    QString error;
    // The job is taken by position, straight after the mode. A leading "--" there means that the
    // job was left out and an option follows.
    if (jobPath.isEmpty() || jobPath.startsWith(u"--"))
        return fail(2, tr("no job file\n") + usage());
    if (!readFile(jobPath, &bytes, &error))
        return fail(2, error);
    QJsonParseError parse;
    const QJsonDocument job = QJsonDocument::fromJson(bytes, &parse);
    if (!job.isObject())
        return fail(2, tr("%1 is not a job: %2").arg(jobPath, parse.errorString()));
    m_settings = TesterJson::readSettings(job.object(), &error);
    if (!error.isEmpty())
        return fail(2, tr("%1: %2").arg(jobPath, error));
    if (m_settings.symbol.isEmpty() || m_settings.expertPath.isEmpty())
        return fail(2, tr("%1: a job names its \"expert\" and \"symbol\"").arg(jobPath));
    // A relative path is resolved against the job's folder and not the working directory, so a job
    // gives the same expert wherever the command is started. An absolute path stays as it is.
    m_settings.expertPath =
        QFileInfo(QFileInfo(jobPath).dir(), m_settings.expertPath).absoluteFilePath();
    // A missing "ranges" gives an empty array, so the loop does nothing and a plain test passes.
    // The first range that cannot be read ends the command.
    for (const QJsonValue r : job.object().value(QStringLiteral("ranges")).toArray()) {
        m_ranges.append(TesterJson::readRange(r.toObject(), &error));
        if (!error.isEmpty())
            return fail(2, tr("%1: %2").arg(jobPath, error));
    }
    if (m_mode == u"optimise" && m_ranges.isEmpty())
        return fail(2, tr("%1: an optimisation needs \"ranges\"").arg(jobPath));

    // The callback may run before withBars() returns, as with a candle file, or later from the
    // event loop. It must therefore use members and not locals of start(). The last branch is
    // fetch, the one mode left after the check above.
    withBars([this](const QList<Candle> &bars) {
        if (m_mode == u"run")
            runTest(bars);
        else if (m_mode == u"optimise")
            runSlice(bars);
        else
            fetch(bars);
    });
}

// then runs once the bars of the period are there. On failure it is not called, as fail() has
// ended the command. When both sources are given, --bars wins and the server is not asked.
void TesterCommand::withBars(const std::function<void(const QList<Candle> &)> &then)
{
    const QString file = option(QStringLiteral("--bars"));
    if (!file.isEmpty()) {
        QByteArray bytes;
        QString error;
        if (!readFile(file, &bytes, &error))
            return fail(2, error);
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        if (!document.isArray())
            return fail(2, tr("%1 is not a candle file").arg(file));
        // The file holds closed bars only; the period takes its part of them.
        QList<Candle> bars = parseCandles(document.array());
        // TesterHistory::select() searches by time and takes the newest bars from the end, so it
        // needs them oldest first whatever the order in the file.
        std::sort(bars.begin(), bars.end(),
                  [](const Candle &a, const Candle &b) { return a.time < b.time; });
        // It has to come after the sort, which would otherwise move it by its time. With 500 bars
        // in the file the list has 501, and select() drops the last, so that all 500 real bars can
        // be used.
        bars.append(Candle{}); // stands for the forming bar TesterHistory leaves out
        return then(TesterHistory::select(bars, m_settings.period));
    }
    m_server = option(QStringLiteral("--server"));
    if (m_server.isEmpty())
        return fail(2, tr("no history: give --bars FILE or --server URL\n") + usage());
    // The request paths start with a slash, so trailing ones are removed here to avoid a double
    // slash in the URL.
    while (m_server.endsWith(u'/'))
        m_server.chop(1);
    // The history is created only after the login, because its requests carry m_token. It is a
    // child of this command and so lives through all its pages.
    login([this, then] {
        auto *history = new TesterHistory(
            [this](const QString &path, const QObject *context,
                   const std::function<void(const QJsonDocument &, const QString &)> &done) {
                get(path, context, done);
            },
            this);
        history->load(m_settings.symbol, m_settings.timeframe, m_settings.period, this,
                      [this, then](const QList<Candle> &bars, const QString &error) {
                          if (!error.isEmpty())
                              return fail(2, error);
                          then(bars);
                      });
    });
}

void TesterCommand::login(const std::function<void()> &then)
{
    const QString email = option(QStringLiteral("--email"));
    QString password = qEnvironmentVariable("KORVANE_TESTER_PASSWORD");
    const QString passwordFile = option(QStringLiteral("--password-file"));
    if (!passwordFile.isEmpty()) {
        QByteArray bytes;
        QString error;
        if (!readFile(passwordFile, &bytes, &error))
            return fail(2, error);
        // A password file takes precedence over the environment variable. Trimming removes the
        // newline that editors put at the end, along with any other white space around the
        // password.
        password = QString::fromUtf8(bytes).trimmed();
    }
    if (email.isEmpty() || password.isEmpty())
        return fail(2, tr("a server needs --email and a password (KORVANE_TESTER_PASSWORD or "
                          "--password-file)"));
    QNetworkRequest request(QUrl(m_server + QStringLiteral("/api/auth/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(15000);
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password}};
    QNetworkReply *reply =
        m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply, then] {
        reply->deleteLater();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        m_token = answer.value(QStringLiteral("token")).toString();
        // An answer without a token counts as a failed login even when the request itself
        // succeeded. The server's own message is preferred, with Qt's error text when there is
        // none.
        if (reply->error() != QNetworkReply::NoError || m_token.isEmpty()) {
            const QString message = answer.value(QStringLiteral("message")).toString();
            return fail(
                2, tr("login failed: %1").arg(message.isEmpty() ? reply->errorString() : message));
        }
        then();
    });
}

void TesterCommand::get(const QString &path, const QObject *context,
                        const std::function<void(const QJsonDocument &, const QString &)> &done)
{
    QNetworkRequest request(QUrl(m_server + path));
    request.setTransferTimeout(15000);
    request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + m_token.toUtf8());
    QNetworkReply *reply = m_network.get(request);
    // The connection is tied to context, so done is not called once that object is destroyed.
    connect(reply, &QNetworkReply::finished, context, [reply, done] {
        reply->deleteLater();
        const QByteArray body = reply->readAll();
        QJsonParseError parse;
        const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
        // The network error is looked at before the parse error, since the body of a failed
        // request need not be JSON. In that case document is null, the message comes out empty and
        // Qt's error text is used.
        if (reply->error() != QNetworkReply::NoError) {
            const QString message = document.object().value(QStringLiteral("message")).toString();
            return done({}, message.isEmpty() ? reply->errorString() : message);
        }
        if (parse.error != QJsonParseError::NoError)
            return done({}, tr("the answer is not JSON"));
        done(document, QString());
    });
}

void TesterCommand::fetch(const QList<Candle> &bars)
{
    if (writeFile(option(QStringLiteral("--out")), candleFile(bars)))
        fail(0, QString());
}

void TesterCommand::runTest(const QList<Candle> &bars)
{
    auto *runner = new TesterRunner(this);
    // The report is written before its error is looked at, so a test that ends with code 1 still
    // leaves a report, and a page if one was asked for. A failed write returns early, with code 2
    // already given.
    connect(runner, &TesterRunner::finished, this, [this](const TesterReport &report, bool) {
        if (!writeFile(option(QStringLiteral("--out")), TesterJson::reportBytes(report)))
            return;
        const QString html = option(QStringLiteral("--html"));
        if (!html.isEmpty() && !writeFile(html, TesterHtml::page(report)))
            return;
        if (!report.error.isEmpty())
            return fail(1, report.error);
        fail(0, QString());
    });
    runner->start(m_settings, bars);
}

void TesterCommand::runSlice(const QList<Candle> &bars)
{
    bool sliceOk = false;
    bool slicesOk = false;
    const int slice = option(QStringLiteral("--slice")).toInt(&sliceOk);
    const int slices = option(QStringLiteral("--slices")).toInt(&slicesOk);
    // toInt() also clears the flag for an empty string, so a missing option and one that is not a
    // number end here alike. The range of the two numbers is not checked at this point.
    if (!sliceOk || !slicesOk)
        return fail(2, tr("an optimisation needs --slice I and --slices N\n") + usage());
    auto *optimiser = new TesterOptimiser(this);
    if (!option(QStringLiteral("--workers")).isEmpty())
        optimiser->setWorkers(option(QStringLiteral("--workers")).toInt());
    connect(optimiser, &TesterOptimiser::finished, this,
            [this](const QList<TesterResultRow> &rows, bool, const QString &error) {
                if (!error.isEmpty())
                    return fail(2, error);
                if (writeFile(option(QStringLiteral("--out")), TesterJson::rowsBytes(rows)))
                    fail(0, QString());
            });
    optimiser->start(m_settings, m_ranges, bars, slice, slices);
}

void TesterCommand::merge()
{
    const QString out = option(QStringLiteral("--out"));
    if (out.isEmpty())
        return fail(2, tr("--out is missing\n") + usage());
    QList<QList<TesterResultRow>> slices;
    // Everything but --out and its value is an input file. For "merge --out ROWS A B" the loop
    // meets --out at 1, steps over ROWS at 2, and reads A at 3 and B at 4. Inputs may stand before
    // --out as well.
    for (qsizetype i = 1; i < m_args.size(); ++i) {
        if (m_args.at(i) == u"--out") {
            ++i;
            continue;
        }
        QByteArray bytes;
        QString error;
        if (!readFile(m_args.at(i), &bytes, &error))
            return fail(2, error);
        slices.append(TesterJson::readRows(bytes, &error));
        if (!error.isEmpty())
            return fail(2, tr("%1: %2").arg(m_args.at(i), error));
    }
    if (slices.isEmpty())
        return fail(2, tr("nothing to merge\n") + usage());
    if (writeFile(out, TesterJson::rowsBytes(TesterOptimiser::merge(slices))))
        fail(0, QString());
}
