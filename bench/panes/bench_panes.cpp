// The GUI-thread cost of the price fan-out into the panes (Market Watch, the Toolbox's Trade list
// and the alerts), and of a Journal line appended to a long log. Runs on the offscreen platform
// with isolated settings, in the dark theme unless KORVANE_BENCH_THEME is "light".

#include "base/settingsstore.h"
#include "look/theme.h"
#include "net/pricesanity.h"
#include "net/wsclient.h"
#include "panes/alertspane.h"
#include "panes/logmodel.h"
#include "panes/marketwatchwidget.h"
#include "panes/terminalpane.h"
#include "panes/viewrefresher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int symbolCount = 50;
constexpr int tradeCount = 200;
constexpr int alertCount = 100;
constexpr int messageCount = 2000;

QString symbolName(int i)
{
    return QStringLiteral("SYM%1").arg(i, 2, 10, QLatin1Char('0'));
}

struct Stream
{
    QJsonArray symbols;
    QList<QJsonObject> messages;     // every symbol in every message
    QList<QJsonObject> singleSymbol; // one symbol per message
    // The same, as the feed reader reads them for the panes.
    QList<PriceQuotes> quotes;
    QList<PriceQuotes> singleQuotes;
};

// A random walk per symbol, as the feed sends it: numbers, bid below ask.
const Stream &stream()
{
    static const Stream generated = [] {
        Stream s;
        QRandomGenerator random(42);
        QList<double> mids;
        for (int i = 0; i < symbolCount; ++i) {
            const double mid = 1 + i * 37.5;
            mids.append(mid);
            s.symbols.append(
                QJsonObject{{QStringLiteral("name"), symbolName(i)},
                            {QStringLiteral("description"), QStringLiteral("Symbol %1").arg(i)},
                            {QStringLiteral("digits"), i % 3 == 0 ? 2 : 5},
                            {QStringLiteral("dailyOpen"), mid},
                            {QStringLiteral("sortOrder"), i % 7}});
        }
        for (int m = 0; m < messageCount; ++m) {
            QJsonObject message;
            for (int i = 0; i < symbolCount; ++i) {
                mids[i] *= 1 + (random.generateDouble() - 0.5) * 1e-4;
                message.insert(symbolName(i),
                               QJsonObject{{QStringLiteral("bid"), mids[i]},
                                           {QStringLiteral("ask"), mids[i] * 1.0001}});
            }
            s.messages.append(message);
            const QString one = symbolName(m % symbolCount);
            s.singleSymbol.append(QJsonObject{{one, message.value(one)}});
            s.quotes.append(readQuotes(message));
            s.singleQuotes.append(readQuotes(s.singleSymbol.constLast()));
        }
        return s;
    }();
    return generated;
}

struct Panes
{
    std::unique_ptr<MarketWatchWidget> marketWatch;
    std::unique_ptr<TerminalPane> toolbox;
    std::unique_ptr<AlertsPane> alerts;
};

Panes &panes()
{
    static Panes built = [] {
        Panes p;
        const Stream &s = stream();
        p.marketWatch = std::make_unique<MarketWatchWidget>();
        p.marketWatch->setSymbols(SymbolRecord::readAll(s.symbols));
        // The sizes of the docks in the default layout (left docks 260 wide, Toolbox 180 high).
        p.marketWatch->resize(260, 500);
        p.marketWatch->show();

        QJsonArray open;
        QHash<QString, int> digits;
        for (int i = 0; i < symbolCount; ++i)
            digits.insert(symbolName(i), i % 3 == 0 ? 2 : 5);
        for (int t = 0; t < tradeCount; ++t) {
            open.append(QJsonObject{
                {QStringLiteral("id"), QStringLiteral("trade-%1-0000").arg(t)},
                {QStringLiteral("symbol"), symbolName(t % symbolCount)},
                {QStringLiteral("status"), QStringLiteral("OPEN")},
                {QStringLiteral("type"), t % 2 ? QStringLiteral("BUY") : QStringLiteral("SELL")},
                {QStringLiteral("orderKind"), QStringLiteral("MARKET")},
                {QStringLiteral("lotSize"), 0.1},
                {QStringLiteral("entryPrice"), 1.1},
                {QStringLiteral("createdAt"), QStringLiteral("2026-03-04T05:06:07.890Z")},
                {QStringLiteral("pnl"), t - 100}});
        }
        p.toolbox = std::make_unique<TerminalPane>();
        p.toolbox->setOpenRows(TradeRecord::readAll(open), {}, digits);
        p.toolbox->resize(1280, 180);
        p.toolbox->show();

        // Alerts that never fire: each one is checked on every message.
        // For comparing pictures and costs with the style's own item painting.
        if (qEnvironmentVariableIsSet("KORVANE_BENCH_STYLE_DELEGATE")) {
            for (QTreeWidget *list : {p.marketWatch->symbolList(), p.toolbox->tradeList()})
                list->setItemDelegate(new QStyledItemDelegate(list));
        }

        p.alerts = std::make_unique<AlertsPane>(nullptr);
        for (int a = 0; a < alertCount; ++a)
            p.alerts->appendAlert(symbolName(a % symbolCount), true, 1e8);
        QCoreApplication::processEvents();
        return p;
    }();
    return built;
}

void fanOut(const PriceQuotes &quotes)
{
    Panes &p = panes();
    p.marketWatch->updateQuotes(quotes);
    p.toolbox->updateQuotes(quotes);
    p.alerts->onQuotes(quotes);
}

// The same for a price map, as each pane read it for itself before the feed reader read it
// once for them all.
void fanOutMap(const QJsonObject &prices)
{
    Panes &p = panes();
    p.marketWatch->updateQuotes(readQuotes(prices));
    p.toolbox->updateQuotes(readQuotes(prices));
    p.alerts->onQuotes(readQuotes(prices));
}

// The three price handlers for one message holding all 50 symbols.
void BM_PriceMessage50Symbols(benchmark::State &state)
{
    const Stream &s = stream();
    panes();
    qsizetype i = 0;
    for (auto _ : state)
        fanOut(s.quotes.at(i++ % messageCount));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PriceMessage50Symbols)->Unit(benchmark::kMicrosecond);

// Each pane on its own, to see where the time of a 50-symbol message goes.
void BM_MarketWatchOnly(benchmark::State &state)
{
    const Stream &s = stream();
    Panes &p = panes();
    qsizetype i = 0;
    for (auto _ : state)
        p.marketWatch->updateQuotes(s.quotes.at(i++ % messageCount));
}
BENCHMARK(BM_MarketWatchOnly)->Unit(benchmark::kMicrosecond);

void BM_ToolboxOnly(benchmark::State &state)
{
    const Stream &s = stream();
    Panes &p = panes();
    qsizetype i = 0;
    for (auto _ : state)
        p.toolbox->updateQuotes(s.quotes.at(i++ % messageCount));
}
BENCHMARK(BM_ToolboxOnly)->Unit(benchmark::kMicrosecond);

void BM_AlertsOnly(benchmark::State &state)
{
    const Stream &s = stream();
    Panes &p = panes();
    qsizetype i = 0;
    for (auto _ : state)
        p.alerts->onQuotes(s.quotes.at(i++ % messageCount));
}
BENCHMARK(BM_AlertsOnly)->Unit(benchmark::kMicrosecond);

// The same, with the repaint the message causes (the event loop turn that follows it).
void BM_PriceMessage50SymbolsWithPaint(benchmark::State &state)
{
    const Stream &s = stream();
    panes();
    qsizetype i = 0;
    for (auto _ : state) {
        fanOut(s.quotes.at(i++ % messageCount));
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PriceMessage50SymbolsWithPaint)->Unit(benchmark::kMicrosecond);

// One repaint of the visible Market Watch and Trade rows: what each refresh interval (40 ms)
// costs at most, however many messages arrived in it.
void BM_RepaintFrame(benchmark::State &state)
{
    const Stream &s = stream();
    Panes &p = panes();
    qsizetype i = 0;
    for (auto _ : state) {
        fanOut(s.quotes.at(i++ % messageCount));
        p.marketWatch->symbolList()->viewport()->repaint();
        p.toolbox->tradeList()->viewport()->repaint();
    }
}
BENCHMARK(BM_RepaintFrame)->Unit(benchmark::kMicrosecond);

void BM_RepaintMarketWatch(benchmark::State &state)
{
    const Stream &s = stream();
    Panes &p = panes();
    qsizetype i = 0;
    for (auto _ : state) {
        p.marketWatch->updateQuotes(s.quotes.at(i++ % messageCount));
        p.marketWatch->symbolList()->viewport()->repaint();
    }
}
BENCHMARK(BM_RepaintMarketWatch)->Unit(benchmark::kMicrosecond);

void BM_RepaintTrade(benchmark::State &state)
{
    const Stream &s = stream();
    Panes &p = panes();
    qsizetype i = 0;
    for (auto _ : state) {
        p.toolbox->updateQuotes(s.quotes.at(i++ % messageCount));
        p.toolbox->tradeList()->viewport()->repaint();
    }
}
BENCHMARK(BM_RepaintTrade)->Unit(benchmark::kMicrosecond);

// What a refresh interval really costs: the messages' changes marked by the panes' refreshers
// (the Trade list repaints only its changing columns) and painted in the next event loop turn.
void BM_RefreshFrame(benchmark::State &state)
{
    const Stream &s = stream();
    Panes &p = panes();
    auto *marketRefresher = p.marketWatch->symbolList()->findChild<ViewRefresher *>();
    auto *tradeRefresher = p.toolbox->tradeList()->findChild<ViewRefresher *>();
    qsizetype i = 0;
    for (auto _ : state) {
        fanOut(s.quotes.at(i++ % messageCount));
        marketRefresher->flush();
        tradeRefresher->flush();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RefreshFrame)->Unit(benchmark::kMicrosecond);

void BM_RefreshTrade(benchmark::State &state)
{
    const Stream &s = stream();
    Panes &p = panes();
    auto *refresher = p.toolbox->tradeList()->findChild<ViewRefresher *>();
    qsizetype i = 0;
    for (auto _ : state) {
        p.toolbox->updateQuotes(s.quotes.at(i++ % messageCount));
        refresher->flush();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RefreshTrade)->Unit(benchmark::kMicrosecond);

// With KORVANE_BENCH_GRAB set to a folder: after a few messages, with one row of each list
// selected, saves both lists as PNG files there instead of measuring.
bool grabPictures(const QString &folder)
{
    const Stream &s = stream();
    Panes &p = panes();
    for (int m = 0; m < 7; ++m)
        fanOut(s.quotes.at(m));
    p.toolbox->updateTradePnl(QStringLiteral("trade-3-0000"), 0);
    p.toolbox->updateTradePnl(QStringLiteral("trade-4-0000"), 1234.5);
    p.marketWatch->symbolList()->setCurrentItem(p.marketWatch->symbolList()->topLevelItem(2));
    p.toolbox->tradeList()->setCurrentItem(p.toolbox->tradeList()->topLevelItem(1));
    p.marketWatch->symbolList()->viewport()->repaint();
    p.toolbox->tradeList()->viewport()->repaint();
    QCoreApplication::processEvents();
    const QString theme = isDarkTheme() ? QStringLiteral("dark") : QStringLiteral("light");
    return p.marketWatch->grab().save(folder % u"/marketwatch-" % theme % u".png") &&
           p.toolbox->grab().save(folder % u"/trade-" % theme % u".png");
}

// A message for one symbol, as most updates are.
void BM_PriceMessage1Symbol(benchmark::State &state)
{
    const Stream &s = stream();
    panes();
    qsizetype i = 0;
    for (auto _ : state)
        fanOut(s.singleQuotes.at(i++ % messageCount));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PriceMessage1Symbol)->Unit(benchmark::kMicrosecond);

// One Journal line on a log that already holds state.range(0) lines, including the layout and
// repaint of the shown Journal tab.
void BM_JournalAppend(benchmark::State &state)
{
    TerminalPane pane;
    pane.resize(1280, 180);
    pane.setCurrentIndex(3);
    pane.show();
    for (qint64 n = 0; n < state.range(0); ++n)
        pane.journal(QStringLiteral("Terminal"), QStringLiteral("line %1").arg(n));
    QCoreApplication::processEvents();
    qint64 n = 0;
    for (auto _ : state) {
        pane.journal(QStringLiteral("Trade"), QStringLiteral("Order placed #%1").arg(n++));
        QCoreApplication::processEvents();
    }
    state.counters["lines"] = static_cast<double>(pane.journalLog()->lineCount());
}
BENCHMARK(BM_JournalAppend)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The append alone, with the repaint left out of the measurement.
void BM_JournalAppendWithoutPaint(benchmark::State &state)
{
    TerminalPane pane;
    pane.resize(1280, 180);
    pane.setCurrentIndex(3);
    pane.show();
    for (qint64 n = 0; n < state.range(0); ++n)
        pane.journal(QStringLiteral("Terminal"), QStringLiteral("line %1").arg(n));
    QCoreApplication::processEvents();
    qint64 n = 0;
    for (auto _ : state) {
        pane.journal(QStringLiteral("Trade"), QStringLiteral("Order placed #%1").arg(n++));
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JournalAppendWithoutPaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// For comparison: the same append on a tree widget, whose view lays out every row again.
void BM_TreeWidgetAppendReference(benchmark::State &state)
{
    QTreeWidget list;
    list.setColumnCount(3);
    list.setUniformRowHeights(true);
    list.setRootIsDecorated(false);
    list.resize(1280, 180);
    list.show();
    QList<QTreeWidgetItem *> items;
    for (qint64 n = 0; n < state.range(0); ++n)
        items.append(new QTreeWidgetItem(QStringList{QStringLiteral("2026.01.01 00:00:00.000"),
                                                     QStringLiteral("Terminal"),
                                                     QStringLiteral("line %1").arg(n)}));
    list.addTopLevelItems(items);
    QCoreApplication::processEvents();
    qint64 n = 0;
    for (auto _ : state) {
        list.addTopLevelItem(new QTreeWidgetItem(
            QStringList{QStringLiteral("2026.01.01 00:00:00.000"), QStringLiteral("Trade"),
                        QStringLiteral("Order placed #%1").arg(n++)}));
        list.scrollToBottom();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TreeWidgetAppendReference)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Median of samples in microseconds.
double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

// A Market Watch refresh frame after one message: the message, the refresher's marking (or, as
// the list did before it compared cells, the whole list) and the paint in the next event loop
// turn. One symbol changed against all of them, in the same run.
void printMarketWatchFrames()
{
    const Stream &s = stream();
    Panes &p = panes();
    QTreeWidget *list = p.marketWatch->symbolList();
    auto *refresher = list->findChild<ViewRefresher *>();
    const auto frame = [&](const PriceQuotes &message, bool wholeList) {
        QElapsedTimer timer;
        timer.start();
        p.marketWatch->updateQuotes(message);
        if (wholeList)
            list->viewport()->update();
        else
            refresher->flush();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
        return timer.nsecsElapsed() / 1000.0;
    };
    std::vector<double> all, one, oneWhole;
    for (int i = 0; i < 600; ++i) {
        all.push_back(frame(s.quotes.at(i % messageCount), false));
        // The next message's price of one symbol: the message before set all of them to their
        // prices in message i, so this one row really changes.
        one.push_back(frame(s.singleQuotes.at((i + 1) % messageCount), false));
        oneWhole.push_back(frame(s.singleQuotes.at((i + 7) % messageCount), true));
    }
    const double ratio = median(one) / median(all);
    std::printf("\nMarket Watch refresh frame, %d rows in view (median us): all rows changed %.1f, "
                "one row changed %.1f, one row changed with the whole list repainted %.1f\n",
                list->viewport()->height() / std::max(list->sizeHintForRow(0), 1), median(all),
                median(one), median(oneWhole));
    std::printf("One row / all rows: %.3f (target <= 0.25): %s\n", ratio,
                ratio <= 0.25 ? "met" : "MISSED");
}

// The thread's own processor time, in ns.
qint64 threadNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The feed's server on a thread of its own: it sends frames to the connection of a chosen
// client, one every interval, as the platform sends prices.
class FeedServer final
{
public:
    FeedServer()
    {
        m_thread.start();
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_server = new QWebSocketServer(QStringLiteral("bench"),
                                                QWebSocketServer::NonSecureMode, m_context);
                QObject::connect(m_server, &QWebSocketServer::newConnection, m_context, [this] {
                    while (QWebSocket *client = m_server->nextPendingConnection()) {
                        client->setParent(m_context);
                        m_clients.append(client);
                    }
                });
                m_server->listen(QHostAddress::LocalHost, 0);
                m_port = m_server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~FeedServer()
    {
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                qDeleteAll(m_clients);
                delete m_server;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }
    Q_DISABLE_COPY_MOVE(FeedServer)

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    int clients() const { return m_clientCount.loadAcquire(); }

    // Sends frames [first, first + count) to the client'th connection, one per intervalUs.
    void send(int client, const QStringList &frames, int first, int count, int intervalUs)
    {
        QMetaObject::invokeMethod(
            m_context,
            [this, client, frames, first, count, intervalUs] {
                QWebSocket *socket = m_clients.value(client);
                QElapsedTimer clock;
                clock.start();
                for (int i = 0; i < count && socket; ++i) {
                    while (clock.nsecsElapsed() < qint64(i) * intervalUs * 1000)
                        QThread::usleep(100);
                    socket->sendTextMessage(frames.at((first + i) % frames.size()));
                    socket->flush();
                }
            },
            Qt::QueuedConnection);
    }
    void countClients()
    {
        QMetaObject::invokeMethod(
            m_context, [this] { m_clientCount.storeRelease(int(m_clients.size())); },
            Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
    QObject *m_context = new QObject;
    QWebSocketServer *m_server = nullptr;
    QList<QWebSocket *> m_clients;
    QAtomicInt m_clientCount;
    quint16 m_port = 0;
};

// The GUI-thread cost of one 50-symbol price frame, from the socket to the panes: the reader the
// feed client had (the socket, the parse and the price check on the GUI thread) against the
// feed client as it is (its reader's thread does all three; the GUI thread takes the finished
// map). Both get the same frames over loopback from a server thread, one every 2 ms, and the
// GUI thread's processor time is divided by the frames it took. The panes are hidden meanwhile,
// so that no refresh frame falls into either measurement.
void printFeedFrames()
{
    const Stream &s = stream();
    Panes &p = panes();
    QStringList frames;
    for (const QJsonObject &data : s.messages)
        frames << QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("price_update")},
                                      {QStringLiteral("data"), data}})
                .toJson(QJsonDocument::Compact));

    // The old reader's parts, on their own, on the same frames.
    std::vector<double> parseOnly, fanOutOnly;
    for (int i = 0; i < 1000; ++i) {
        const QString &text = frames.at(i % frames.size());
        const qint64 start = threadNs();
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        const QJsonObject usable =
            PriceSanity::usableQuotes(message.value(QLatin1String("data")).toObject());
        const qint64 parsed = threadNs();
        fanOutMap(usable);
        parseOnly.push_back((parsed - start) / 1e3);
        fanOutOnly.push_back((threadNs() - parsed) / 1e3);
    }

    p.marketWatch->hide();
    p.toolbox->hide();
    FeedServer server;
    SettingsStore::instance().setServerUrl(server.baseUrl());
    // Frames taken so far, and the loop that waits for the last of them.
    constexpr int count = 400;
    int delivered = 0;
    QEventLoop waiting;
    const auto took = [&delivered, &waiting] {
        if (++delivered == count)
            waiting.quit();
    };
    QObject context;

    QWebSocket oldSocket;
    oldSocket.setMaxAllowedIncomingMessageSize(WsClient::maxMessageBytes);
    QObject::connect(
        &oldSocket, &QWebSocket::textMessageReceived, &context, [&took](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.value(QLatin1String("type")).toString() == u"price_update")
                fanOutMap(
                    PriceSanity::usableQuotes(message.value(QLatin1String("data")).toObject()));
            took();
        });
    oldSocket.open(QUrl(server.baseUrl().replace(QLatin1String("http"), QLatin1String("ws"))));
    WsClient client;
    QObject::connect(&client, &WsClient::quotesUpdated, &context,
                     [&took](const PriceQuotes &quotes) {
                         fanOut(quotes);
                         took();
                     });
    bool clientUp = false;
    QObject::connect(&client, &WsClient::connected, &context, [&clientUp] { clientUp = true; });
    QElapsedTimer waited;
    waited.start();
    while (oldSocket.state() != QAbstractSocket::ConnectedState && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    client.start();
    while (!clientUp && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    server.countClients();
    if (server.clients() != 2) {
        std::printf("\nOne 50-symbol price frame: the loopback feed did not connect\n");
        return;
    }

    // Thread time per frame for `count` frames sent to a client; 0 when they did not all come.
    constexpr int intervalUs = 2000;
    int first = 0;
    const auto perFrame = [&](int which) {
        delivered = 0;
        QCoreApplication::processEvents();
        const qint64 start = threadNs();
        server.send(which, frames, first, count, intervalUs);
        first += count;
        QTimer::singleShot(20000, &waiting, &QEventLoop::quit);
        waiting.exec();
        return delivered == count ? (threadNs() - start) / 1e3 / count : 0;
    };
    std::vector<double> oldReader, feedReader;
    for (int round = 0; round < 6; ++round) {
        oldReader.push_back(perFrame(0));
        feedReader.push_back(perFrame(1));
    }
    client.stop();
    oldSocket.abort();
    p.marketWatch->show();
    p.toolbox->show();

    const double ratio = median(feedReader) / median(oldReader);
    std::printf("\nOne 50-symbol price frame on the GUI thread, from the socket to the panes "
                "(median us of thread time per frame, %d frames 2 ms apart, 6 rounds):\n"
                "  old reader (socket, parse and check on the GUI thread): %.1f\n"
                "    of which, measured alone: parse and check %.1f, fan-out %.1f\n"
                "  feed client (socket, parse and check on its reader's thread): %.1f\n"
                "  feed client / old reader: %.3f (target <= 0.50): %s\n",
                count, median(oldReader), median(parseOnly), median(fanOutOnly), median(feedReader),
                ratio, ratio > 0 && ratio <= 0.5 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QApplication app(argc, argv);
    storeTheme(qEnvironmentVariable("KORVANE_BENCH_THEME") == u"light" ? 0 : 1);
    applyTheme(&app);

    const QString grabFolder = qEnvironmentVariable("KORVANE_BENCH_GRAB");
    if (!grabFolder.isEmpty()) {
        const bool saved = grabPictures(grabFolder);
        panes() = Panes();
        return saved ? 0 : 1;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printMarketWatchFrames();
    printFeedFrames();
    panes() = Panes();
    return 0;
}
