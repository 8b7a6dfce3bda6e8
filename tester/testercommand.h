#pragma once

#include "experts/testerreport.h"
#include "tester/testeroptimiser.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The korvane-tester command line: one test or one slice of an optimisation without the
// terminal, on history from a candle file or from a server, and the merge of slice results.
//
//   korvane-tester run JOB --bars FILE | --server URL --email E --out REPORT [--html PAGE]
//   korvane-tester optimise JOB (--bars FILE | --server ...) --slice I --slices N
//                  [--workers W] --out ROWS
//   korvane-tester merge --out ROWS ROWS-0 ROWS-1 ...
//   korvane-tester fetch JOB --server URL --email E --out FILE
//
// A job is the JSON of TesterJson::settings, with "ranges" for an optimisation; the expert's
// path is taken from the job's folder. The password comes from KORVANE_TESTER_PASSWORD or a
// --password-file, never from the command line, where other users could read it.
class TesterCommand final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TesterCommand)

public:
    // Exit codes: 0 done, 1 the test ran into an error of its own (the report says which),
    // 2 a bad command line, job or file.
    static int run(int argc, char **argv);

    explicit TesterCommand(QObject *parent = nullptr);
    ~TesterCommand() override;

    // Runs the command; done(code) follows once (possibly at once).
    void start(const QStringList &arguments);

signals:
    void done(int code);

private:
    void fail(int code, const QString &message);
    void withBars(const std::function<void(const QList<Candle> &bars)> &then);
    void runTest(const QList<Candle> &bars);
    void runSlice(const QList<Candle> &bars);
    void merge();
    void fetch(const QList<Candle> &bars);
    void login(const std::function<void()> &then);
    void get(const QString &path, const QObject *context,
             const std::function<void(const QJsonDocument &, const QString &)> &done);
    bool writeFile(const QString &path, const QByteArray &bytes);
    QString option(const QString &name) const;

    QStringList m_args;
    QString m_mode;
    TesterSettings m_settings;
    QList<TesterInputRange> m_ranges;
    QNetworkAccessManager m_network;
    QString m_server;
    QString m_token;
    bool m_finished = false;
};
