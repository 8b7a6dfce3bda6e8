// Experts that outlive a session against the simulator: the Navigator following the Experts
// folder while an expert runs from it, and the experts of the saved layout after a restart —
// back on the account they ran on, waiting on another, gone with their file — trading only
// once Algo Trading is switched on.

#include "ui/mainwindow.h"

#include "base/settingsstore.h"
#include "chart/chartwindow.h"
#include "experts/expertsfolder.h"
#include "lines.h"
#include "market/timeframes.h"
#include "panes/logmodel.h"
#include "panes/navigatorwidget.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "simwindowtest.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

namespace {

enum class Restart
{
    SameAccount,
    OtherAccount,
    StoppedBySwitch,
    FileGone,
    Unreadable
};

} // namespace

class TestMainWindowExpertsRestore : public SimWindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void navigatorFollowsTheFolder();
    void restoredWithTheLayout_data();
    void restoredWithTheLayout();
    void restoredExpertTradesOnlyWithAlgoTrading();

private:
    // The EURUSD chart, as the base opens it, with m_price at its last close.
    ChartWindow *openChart();
    // The chart of the symbol with an expert attached, else any chart of it.
    ChartWindow *chartOf(const QString &symbol) const;
    // closing: as the trader closes it, saving the layout; else the layout stays as stored.
    void restart(bool closing = true);
    void setAlgoTrading(bool on);
    bool tick();
    QString script(const QString &name) const { return ExpertsFolder::path() + u'/' + name; }
    static void write(const QString &path, const QByteArray &text);
    QStringList navigatorExperts() const;
    // The lines under an expert's Navigator entry: the charts it runs on.
    QStringList navigatorCharts(const QString &name) const;
    QJsonArray openTrades(const QString &account);
    const LogModel *experts() const { return m_window->terminalPane()->expertsLog(); }

    double m_price = 0;
};

// The Experts folder lies under the application's name: one of this process's own, since the
// suite's lean twin runs beside it and each case here writes and removes scripts.
void TestMainWindowExpertsRestore::initTestCase()
{
    QCoreApplication::setApplicationName(QCoreApplication::applicationName() + u'-' +
                                         QString::number(QCoreApplication::applicationPid()));
}

void TestMainWindowExpertsRestore::cleanupTestCase()
{
    QDir(QFileInfo(ExpertsFolder::path()).absolutePath()).removeRecursively();
}

void TestMainWindowExpertsRestore::init()
{
    QDir(ExpertsFolder::path()).removeRecursively();
    QVERIFY(QDir().mkpath(ExpertsFolder::path()));
    startSimulator();
    m_account = accountId(1);
    QVERIFY(m_sim->control(u"pause_prices"_qs));
}

void TestMainWindowExpertsRestore::cleanup()
{
    stopSimulator();
}

ChartWindow *TestMainWindowExpertsRestore::openChart()
{
    ChartWindow *chart = SimWindowTest::openChart();
    if (chart)
        m_price = chart->chart()->candles().last().close;
    return chart;
}

ChartWindow *TestMainWindowExpertsRestore::chartOf(const QString &symbol) const
{
    ChartWindow *found = nullptr;
    const auto charts = m_window->findChildren<ChartWindow *>();
    for (ChartWindow *chart : charts) {
        if (chart->symbol() == symbol && (!found || chart->hasExpert()))
            found = chart;
    }
    return found;
}

// The terminal closes as the trader closes it (the layout is saved) and starts again on the
// same server and user.
void TestMainWindowExpertsRestore::restart(bool closing)
{
    if (closing)
        m_window->close();
    m_window.reset();
    startSession();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(chartOf(u"EURUSD"_qs), 10000);
}

void TestMainWindowExpertsRestore::setAlgoTrading(bool on)
{
    const auto actions = m_window->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == u"Algo Trading" && action->isChecked() != on)
            action->trigger();
    }
    QCOMPARE(m_window->algoTradingEnabled(), on);
}

bool TestMainWindowExpertsRestore::tick()
{
    m_price += 0.00001;
    return m_sim->control(u"set_price"_qs, {{u"symbol"_qs, u"EURUSD"_qs}, {u"bid"_qs, m_price}});
}

void TestMainWindowExpertsRestore::write(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

QStringList TestMainWindowExpertsRestore::navigatorExperts() const
{
    QStringList names;
    const QTreeWidgetItem *branch = m_window->navigator()->expertsItem();
    for (int i = 0; i < branch->childCount(); ++i)
        names << branch->child(i)->text(0);
    return names;
}

QStringList TestMainWindowExpertsRestore::navigatorCharts(const QString &name) const
{
    QStringList charts;
    const QTreeWidgetItem *branch = m_window->navigator()->expertsItem();
    for (int i = 0; i < branch->childCount(); ++i) {
        if (branch->child(i)->text(0) != name)
            continue;
        for (int j = 0; j < branch->child(i)->childCount(); ++j)
            charts << branch->child(i)->child(j)->text(0);
    }
    return charts;
}

QJsonArray TestMainWindowExpertsRestore::openTrades(const QString &account)
{
    return m_sim->request("GET", u"/api/trades/open?accountId=%1"_qs.arg(account), {}, m_token)
        .body.array();
}

// A script dropped into the folder is listed at once; editing the one that runs tells the
// trader and changes nothing until it is attached again; removing it takes it off the list
// and leaves the running expert alone.
void TestMainWindowExpertsRestore::navigatorFollowsTheFolder()
{
    startSession();
    ChartWindow *chart = openChart();
    QVERIFY(chart);
    const QString path = script(u"Watched.js"_qs);
    write(path, "function OnInit() { Print('version 1'); }\n");
    QTRY_VERIFY_WITH_TIMEOUT(navigatorExperts().contains(u"Watched"_qs), 5000);
    QCOMPARE(navigatorExperts(), (QStringList{u"MA_Cross"_qs, u"RSI_Reversal"_qs, u"Watched"_qs}));

    emit m_window->navigator()->expertActivated(path);
    QTRY_VERIFY_WITH_TIMEOUT(chart->isExpertRunning(), 20000);
    const QString where = u"EURUSD "_qs + labelForTimeframe(chart->timeframe());
    qsizetype from = experts()->lineCount();
    write(path, "function OnInit() { Print('version 2'); }\n");
    const QString changed = u"Watched: Watched.js changed on disk: the expert on "_qs + where +
                            u" keeps the code it loaded; attach it again to run the new version"_qs;
    QTRY_COMPARE_WITH_TIMEOUT(lines(experts(), from), QStringList{changed}, 5000);
    QVERIFY(chart->isExpertRunning());
    QCOMPARE(navigatorExperts().count(u"Watched"_qs), 1);

    // Attached again, it runs what the file holds now.
    from = experts()->lineCount();
    emit m_window->navigator()->expertActivated(path);
    QTRY_VERIFY_WITH_TIMEOUT(lines(experts(), from).contains(u"Watched: version 2"_qs), 20000);

    from = experts()->lineCount();
    QVERIFY(QFile::remove(path));
    QTRY_COMPARE_WITH_TIMEOUT(navigatorExperts(), (QStringList{u"MA_Cross"_qs, u"RSI_Reversal"_qs}),
                              5000);
    QTRY_COMPARE_WITH_TIMEOUT(
        lines(experts(), from),
        QStringList{u"Watched: Watched.js was removed from the Experts folder: the expert on "_qs +
                    where + u" keeps the code it loaded"_qs},
        5000);
    QVERIFY(chart->isExpertRunning());
}

void TestMainWindowExpertsRestore::restoredWithTheLayout_data()
{
    QTest::addColumn<Restart>("restart");
    QTest::newRow("the same account brings it back") << Restart::SameAccount;
    QTest::newRow("another account keeps it waiting") << Restart::OtherAccount;
    QTest::newRow("stopped by an account switch, it stays off") << Restart::StoppedBySwitch;
    QTest::newRow("its file gone") << Restart::FileGone;
    QTest::newRow("an unreadable saved entry") << Restart::Unreadable;
}

void TestMainWindowExpertsRestore::restoredWithTheLayout()
{
    QFETCH(Restart, restart);
    const QString demo = accountId(4);
    const QString path = script(u"Kept.js"_qs);
    write(path, "function OnInit() { Print('on ' + Symbol()); }\n");
    startSession();
    ChartWindow *chart = openChart();
    QVERIFY(chart);
    const QString tf = labelForTimeframe(chart->timeframe());
    const QString where = u"EURUSD "_qs + tf;
    if (restart == Restart::OtherAccount) {
        emit m_window->navigator()->accountActivated(demo);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->currentAccountId(), demo, 10000);
    }
    emit m_window->navigator()->expertActivated(path);
    QTRY_VERIFY_WITH_TIMEOUT(chart->isExpertRunning(), 20000);
    if (restart == Restart::StoppedBySwitch) {
        emit m_window->navigator()->accountActivated(demo);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->currentAccountId(), demo, 10000);
        QVERIFY(!chart->isExpertRunning());
    }
    if (restart == Restart::FileGone)
        QVERIFY(QFile::remove(path));
    if (restart == Restart::Unreadable) {
        // The layout as it would be written by hand, or by a careless tool.
        m_window->close();
        QSettings &settings = SettingsStore::instance().settings();
        QByteArray layout = settings.value(u"charts/layout"_qs).toByteArray();
        QVERIFY(layout.contains("\"file\":\"Kept.js\""));
        layout.replace("\"file\":\"Kept.js\"", "\"file\":\"../Kept.js\"");
        settings.setValue(u"charts/layout"_qs, layout);
    }

    this->restart(restart != Restart::Unreadable);
    chart = chartOf(u"EURUSD"_qs);
    QTest::qWait(restart == Restart::SameAccount ? 0 : 1500);
    switch (restart) {
    case Restart::SameAccount: {
        QTRY_VERIFY_WITH_TIMEOUT(chart->isExpertRunning(), 20000);
        QCOMPARE(chart->expertPath(), path);
        QTRY_COMPARE_WITH_TIMEOUT(lines(experts()).filter(u"Kept: "_qs).size(), 5, 10000);
        QCOMPARE(lines(experts()).filter(u"Kept: "_qs),
                 (QStringList{u"Kept: Restored on "_qs + where + u" from the saved layout"_qs,
                              u"Kept: on EURUSD"_qs, u"Kept: Kept loaded"_qs,
                              u"Kept: Attached to "_qs + where,
                              u"Kept: Note: Algo Trading is OFF — the EA runs but cannot trade. "
                              u"Enable it from the toolbar."_qs}));
        QCOMPARE(navigatorCharts(u"Kept"_qs), QStringList{u"EURUSD,"_qs + tf});
        break;
    }
    case Restart::OtherAccount: {
        QVERIFY(!chart->hasExpert());
        QCOMPARE(lines(experts()).filter(u"Kept: "_qs),
                 QStringList{u"Kept: Waiting for account Demo, on which it ran before: it is "
                             u"attached to "_qs +
                             where + u" again when that account is selected"_qs});
        QCOMPARE(navigatorCharts(u"Kept"_qs),
                 QStringList{u"EURUSD,"_qs + tf + u" (waiting for its account)"_qs});
        // Closed again before that, the terminal keeps it waiting.
        this->restart();
        chart = chartOf(u"EURUSD"_qs);
        QTest::qWait(1000);
        QVERIFY(!chart->hasExpert());
        const qsizetype from = experts()->lineCount();
        emit m_window->navigator()->accountActivated(demo);
        QTRY_VERIFY_WITH_TIMEOUT(chart->isExpertRunning(), 20000);
        QVERIFY(lines(experts(), from)
                    .contains(u"Kept: Restored on "_qs + where + u" from the saved layout"_qs));
        QTRY_COMPARE(navigatorCharts(u"Kept"_qs), QStringList{u"EURUSD,"_qs + tf});
        break;
    }
    case Restart::StoppedBySwitch:
        // The trader was told to attach it again; a restart does not do it behind their back.
        QVERIFY(!chart->hasExpert());
        QCOMPARE(lines(experts()).filter(u"Kept"_qs), QStringList());
        QVERIFY(navigatorCharts(u"Kept"_qs).isEmpty());
        break;
    case Restart::FileGone:
        QVERIFY(!chart->hasExpert());
        QCOMPARE(lines(experts()).filter(u"Kept"_qs),
                 QStringList{u"Kept: Not restored on "_qs + where +
                             u": Kept.js is no longer in the Experts folder"_qs});
        break;
    case Restart::Unreadable:
        QVERIFY(!chart->hasExpert());
        QCOMPARE(lines(experts()).filter(u"Kept"_qs),
                 QStringList{u"Expert: The saved expert of "_qs + where +
                             u" was not restored: \"../Kept.js\" is not the name of a script in "
                             u"the Experts folder"_qs});
        break;
    }
}

// Algo Trading is off at every start: a restored expert that orders on every tick sends
// nothing until the trader switches it on, then trades.
void TestMainWindowExpertsRestore::restoredExpertTradesOnlyWithAlgoTrading()
{
    const QString path = script(u"Eager.js"_qs);
    write(path, "function OnTick() { if (Positions.count() == 0) Trade.buy(0.01); }\n");
    startSession();
    ChartWindow *chart = openChart();
    QVERIFY(chart);
    emit m_window->navigator()->expertActivated(path);
    QTRY_VERIFY_WITH_TIMEOUT(chart->isExpertRunning(), 20000);
    // Left on when the terminal closed: that does not carry over.
    setAlgoTrading(true);

    restart();
    QVERIFY(!m_window->algoTradingEnabled());
    chart = chartOf(u"EURUSD"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(chart->isExpertRunning(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(chart->chart()->candles().size() > 40, 10000);
    m_price = chart->chart()->candles().last().close;
    const qsizetype from = experts()->lineCount();
    for (int i = 0; i < 4; ++i) {
        QVERIFY(tick());
        QTest::qWait(250);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!lines(experts(), from).filter(u"order ignored"_qs).isEmpty(), 5000);
    QCOMPARE(openTrades(m_account).size(), 0);

    setAlgoTrading(true);
    QVERIFY(tick());
    QTRY_COMPARE_WITH_TIMEOUT(openTrades(m_account).size(), 1, 10000);
    QCOMPARE(openTrades(m_account).at(0).toObject().value(u"lotSize"_qs).toDouble(), 0.01);
}

QTEST_MAIN(TestMainWindowExpertsRestore)
#include "test_mainwindowexpertsrestore.moc"
