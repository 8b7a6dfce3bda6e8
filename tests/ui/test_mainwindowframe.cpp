/*
 * Drives a real main window without a server and checks what its user would meet: menus, toolbars,
 * docks, status bar, charts, dialogs and what is stored between starts. A fresh window is opened
 * before a test and destroyed after it. Server traffic is played in by calling the window's hello
 * handler or emitting the feed client's signals, and results are read from widgets, logs and the
 * settings. The settings store and the application's theme outlive a window, which is how the
 * persistence tests can replace m_window halfway and look at what the next start makes of the
 * stored values. Helpers at the top find actions by their texts and turn them into short strings,
 * so that whole menus compare as lists.
 */
#include "ui/mainwindow.h"

#include "base/settingsstore.h"
#include "chart/chartpropertiesdialog.h"
#include "chart/chartwindow.h"
#include "chart/datawindow.h"
#include "chart/movingaveragedialog.h"
#include "lines.h"
#include "look/theme.h"
#include "market/chartsettings.h"
#include "net/wsclient.h"
#include "offlinewindowtest.h"
#include "panes/logmodel.h"
#include "panes/marketwatchwidget.h"
#include "panes/navigatorwidget.h"
#include "panes/terminalpane.h"
#include "testenv.h"
#include "whenmodal.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Every enabled action or shortcut of the window that a key press could run.
int bindingsOf(const QWidget &window, const QKeySequence &key)
{
    // Counts objects, not places of display: findChildren walks the whole ownership tree, and an
    // action shown in both a menu and a toolbar is still one child. Two separate actions with the
    // same key give 2.
    int count = 0;
    const auto actions = window.findChildren<QAction *>();
    for (const QAction *action : actions) {
        // An action may carry several keys. Zoom In has "+" and "=", so it counts once when asked
        // for either of them.
        if (action->shortcuts().contains(key))
            ++count;
    }
    // A QShortcut is no QAction and would be missed by the first pass, though it competes for the
    // same key presses.
    const auto shortcuts = window.findChildren<QShortcut *>();
    for (const QShortcut *shortcut : shortcuts) {
        if (shortcut->key() == key)
            ++count;
    }
    return count;
}

// Null stands for a missing toolbar as well as a missing text. The text has to match exactly, and
// the first match in toolbar order wins.
QAction *toolbarAction(const QMainWindow &window, const char *toolbar, const QString &text)
{
    auto *bar = window.findChild<QToolBar *>(QString::fromLatin1(toolbar));
    if (!bar)
        return nullptr;
    const auto actions = bar->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Titles are compared with their ampersands, so "&View" matches and "View" does not. Null means
// that no menu of that title holds the entry.
QAction *menuEntry(const QMainWindow &window, const QString &menu, const QString &entry)
{
    const auto menus = window.menuBar()->actions();
    for (const QAction *menuAction : menus) {
        if (menuAction->text() != menu)
            continue;
        // This search goes by ownership and reaches into submenus, which is why "Light" is found
        // under "&View" although it sits in the Theme submenu. An action that is merely added to
        // the menu but owned by another object outside it is not found.
        const auto entries = menuAction->menu()->findChildren<QAction *>();
        for (QAction *action : entries) {
            if (action->text() == entry)
                return action;
        }
    }
    return nullptr;
}

// One entry as the user meets it: text, keys, " @" when it shows an icon, " ~" when it can be
// checked and " *" when it is; "-" for a separator and " >" after a submenu's title.
QString describe(const QAction *action)
{
    // Leaves before text, keys or icon are looked at, so that a separator reads the same whatever
    // else it carries.
    if (action->isSeparator())
        return QStringLiteral("-");
    QString out = action->text();
    if (action->menu())
        out += u" >";
    QStringList keys;
    const auto shortcuts = action->shortcuts();
    // PortableText gives the same names on every platform and in every language, such as "Ctrl+M",
    // where the native form would make the expected lists depend on the machine.
    for (const QKeySequence &key : shortcuts)
        keys << key.toString(QKeySequence::PortableText);
    // The parts are appended in a fixed order: text, submenu mark, keys, icon, check state. Zoom
    // In with its two keys and an icon becomes "Zoom In" + " +,=" + " @", that is "Zoom In +,= @".
    if (!keys.isEmpty())
        out += u' ' + keys.join(u',');
    if (!action->icon().isNull())
        out += u" @";
    // A plain command gets neither mark, so the expected lists also tell a toggle from a command:
    // "Bars @" in the Charts menu, "Bars @ ~" on the toolbar.
    if (action->isCheckable())
        out += action->isChecked() ? u" *" : u" ~";
    return out;
}

// Menus are described without a bar. With one, an action that stands for a named embedded widget
// is written as that name in brackets, such as "[accountCombo]", since its own text says nothing
// about what is shown.
QStringList describeAll(const QList<QAction *> &actions, const QToolBar *bar = nullptr)
{
    QStringList out;
    for (const QAction *action : actions) {
        // widgetForAction takes a non-const pointer although it changes nothing, hence the cast.
        // For an ordinary entry it returns the tool button, which has no object name unless one is
        // set, and the entry falls through to describe().
        const QWidget *widget = bar ? bar->widgetForAction(const_cast<QAction *>(action)) : nullptr;
        out << (widget && !widget->objectName().isEmpty() ? u'[' + widget->objectName() + u']'
                                                          : describe(action));
    }
    return out;
}

// The menu reached from the menu bar by titles, such as {"&Insert", "Indicators"}.
const QMenu *menuAt(const QMainWindow &window, const QStringList &path)
{
    // Descends one level per title through the actions the menu displays, unlike menuEntry, which
    // searches all depths at once. An empty path returns null.
    QList<QAction *> actions = window.menuBar()->actions();
    const QMenu *menu = nullptr;
    for (const QString &title : path) {
        // Without this reset a wrong second title would leave the parent menu in place: {"&View",
        // "Nope"} would return the View menu instead of null.
        menu = nullptr;
        for (const QAction *action : std::as_const(actions)) {
            // An entry with the right text but no submenu is passed over, as there is nothing to
            // descend into.
            if (action->text() == title && action->menu()) {
                menu = action->menu();
                break;
            }
        }
        if (!menu)
            return nullptr;
        actions = menu->actions();
    }
    return menu;
}

} // namespace

// Qt Test calls the private slots in the order of their declaration. A slot whose name ends in
// _data runs first and fills the table for its namesake, which is then called once per row. A test
// that needs other stored settings at start has to replace m_window itself, because init() has
// already opened one.
class TestMainWindowFrame : public OfflineWindowTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void framePiecesCarryTheirNames();
    void menusInOrder();
    void altKeyTakesTheMenusByKeyboard();
    void menuEntries_data();
    void menuEntries();
    void toolbarEntries_data();
    void toolbarEntries();
    void statusBarPieces();
    void changingTextRepaintsItsLabelAlone_data();
    void changingTextRepaintsItsLabelAlone();
    void eachKeyIsBoundOnce_data();
    void eachKeyIsBoundOnce();
    void dockButtonsFollowTheDocks();
    void chartCommandsWithoutChartDoNothing();
    void newChartAndOrderWaitForHello();
    void themeSwitch();
    void toolbarFollowsActiveChart();
    void openChartReusesTheSymbolsWindow();
    void algoTradingAndExpertLines();
    void marketWindows();
    void layoutRoundTrip();
    void chartDialogsFromMenusAndNavigator();
    void chartSettingsSurviveTrayExit();
    void layoutIsWrittenAsItChanges();
    void unknownStoredTimeframe_data();
    void unknownStoredTimeframe();
    void trayIconRestoresTheWindow();
    void marketWatchMenu_data();
    void connectionIndicators_data();
    void connectionIndicators();
    void marketWatchMenu();

private:
};

// Called before each test function and again before each data row, so rows don't inherit a window
// from one another.
void TestMainWindowFrame::init()
{
    openWindow();
}

// Runs after a failed check too, since a failing QVERIFY or QCOMPARE just returns from the test.
// The window is gone before init() opens the next one.
void TestMainWindowFrame::cleanup()
{
    m_window.reset();
}

// Qt's saveState() and restoreState() match docks and toolbars by object name. A renamed one would
// lose its place in the layouts users have stored, so the names are held fixed here along with
// titles and areas.
void TestMainWindowFrame::framePiecesCarryTheirNames()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Korvane Terminal"));
    const struct
    {
        const char *name;
        const char *title;
        Qt::DockWidgetArea area;
    } docks[] = {{"dockMarketWatch", "Market Watch", Qt::LeftDockWidgetArea},
                 {"dockNavigator", "Navigator", Qt::LeftDockWidgetArea},
                 {"dockTerminal", "Toolbox", Qt::BottomDockWidgetArea}};
    for (const auto &expected : docks) {
        auto *dock = m_window->findChild<QDockWidget *>(QString::fromLatin1(expected.name));
        // The name is passed as the message, which tells which pass of the loop failed.
        QVERIFY2(dock, expected.name);
        QCOMPARE(dock->windowTitle(), QString::fromUtf8(expected.title));
        QCOMPARE(m_window->dockWidgetArea(dock), expected.area);
    }
    for (const char *name : {"toolbarStandard", "toolbarTimeframes", "toolbarStudies"}) {
        auto *bar = m_window->findChild<QToolBar *>(QString::fromLatin1(name));
        QVERIFY2(bar, name);
        QVERIFY(!bar->isMovable());
        QCOMPARE(m_window->toolBarArea(bar), Qt::TopToolBarArea);
    }
    QCOMPARE(m_window->iconSize(), QSize(18, 18));

    auto *timeframes = m_window->findChild<QToolBar *>(QStringLiteral("toolbarTimeframes"));
    QStringList labels;
    // The button shows a label while its data holds the code that charts use: the checked one
    // reads "M15" and carries "15m". Both forms appear in later tests and are not interchangeable.
    QString checked;
    const auto actions = timeframes->actions();
    for (const QAction *action : actions) {
        labels << action->text();
        if (action->isChecked())
            checked = action->data().toString();
    }
    QCOMPARE(labels, (QStringList{u"M1"_qs, u"M5"_qs, u"M15"_qs, u"H1"_qs, u"H4"_qs, u"D1"_qs,
                                  u"W1"_qs, u"MN"_qs}));
    QCOMPARE(checked, QStringLiteral("15m"));
}

void TestMainWindowFrame::menusInOrder()
{
    // The ampersands are part of the comparison, because they set the letter that opens a menu
    // with Alt.
    QStringList titles;
    const auto actions = m_window->menuBar()->actions();
    for (const QAction *action : actions)
        titles << action->text();
    QCOMPARE(titles, (QStringList{u"&File"_qs, u"&View"_qs, u"&Insert"_qs, u"&Charts"_qs,
                                  u"&Tools"_qs, u"&Window"_qs, u"&Help"_qs}));
}

void TestMainWindowFrame::altKeyTakesTheMenusByKeyboard()
{
    // Frames painted meanwhile must not end the Alt key's hold on the menus.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get();
    // Press and release are sent separately so that a repaint can be put between them, as happens
    // when prices tick while the user holds Alt.
    QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
    m_window->update();
    // Delivers the pending repaint at once and nothing else. Letting the whole event loop run
    // would bring in unrelated events and make the order less certain.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QTest::keyRelease(focus, Qt::Key_Alt);
    QMenuBar *bar = m_window->menuBar();
    QVERIFY(bar->activeAction() != nullptr);
    QCOMPARE(bar->activeAction()->text(), u"&File"_qs);
    // The focus widget is asked for again rather than reused, as entering the menus by keyboard
    // can move the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(bar->activeAction()->text(), u"&View"_qs);
    // Escape has to leave the menu bar altogether, with no title still highlighted.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(bar->activeAction(), nullptr);
}

// Expected lists are in the notation of describe(). An added, moved or renamed entry has to be
// changed here, and a new window-wide key also deserves a row in eachKeyIsBoundOnce_data().
void TestMainWindowFrame::menuEntries_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("File") << QStringList{u"&File"_qs}
                          << QStringList{u"New Chart @"_qs, u"New Order F9 @"_qs,
                                         u"Reconnect Now"_qs, u"-"_qs, u"E&xit Ctrl+Q"_qs};
    // The docks' entries are checked because a fresh window shows both docks. A start with a
    // hidden dock would turn the star into "~".
    QTest::newRow("View") << QStringList{u"&View"_qs}
                          << QStringList{u"Market Watch Ctrl+M @ *"_qs,
                                         u"Toolbox Ctrl+T @ *"_qs,
                                         u"Popup Prices F10 @"_qs,
                                         u"-"_qs,
                                         u"Restore Default Layout"_qs,
                                         u"-"_qs,
                                         u"Theme >"_qs};
    // Reached by a two-step path. The fresh window starts in the light theme, so Light has the
    // check mark and Dark is free.
    QTest::newRow("View, Theme") << QStringList{u"&View"_qs, u"Theme"_qs}
                                 << QStringList{u"Light *"_qs, u"Dark ~"_qs};
    QTest::newRow("Insert") << QStringList{u"&Insert"_qs}
                            << QStringList{u"Indicators > @"_qs, u"Objects >"_qs};
    QTest::newRow("Insert, Indicators")
        << QStringList{u"&Insert"_qs, u"Indicators"_qs}
        << QStringList{u"Moving Average (SMA)"_qs, u"Moving Average (EMA)"_qs,
                       u"Relative Strength Index"_qs};
    QTest::newRow("Insert, Objects")
        << QStringList{u"&Insert"_qs, u"Objects"_qs}
        << QStringList{u"Horizontal Line"_qs, u"Vertical Line"_qs, u"Trend Line"_qs,
                       u"Rectangle"_qs, u"Fibonacci Retracement"_qs};
    // Zoom In lists both its keys joined by a comma. "+" needs Shift on many keyboards, while "="
    // on the same key doesn't.
    QTest::newRow("Charts") << QStringList{u"&Charts"_qs}
                            << QStringList{u"Chart Type >"_qs,
                                           u"Timeframe >"_qs,
                                           u"-"_qs,
                                           u"Zoom In +,= @"_qs,
                                           u"Zoom Out - @"_qs,
                                           u"Refresh @"_qs,
                                           u"Data Window Ctrl+D"_qs,
                                           u"-"_qs,
                                           u"Properties... F8 @"_qs,
                                           u"Symbol Specification..."_qs};
    // In the menu the chart types are plain commands without a state. The same names on the
    // standard toolbar are checkable.
    QTest::newRow("Charts, Chart Type")
        << QStringList{u"&Charts"_qs, u"Chart Type"_qs}
        << QStringList{u"Candlesticks @"_qs, u"Bars @"_qs, u"Line @"_qs};
    // The digits 1 to 8 follow the order of the timeframes, so a timeframe inserted in the middle
    // would shift the keys after it.
    QTest::newRow("Charts, Timeframe")
        << QStringList{u"&Charts"_qs, u"Timeframe"_qs}
        << QStringList{u"M1 1"_qs, u"M5 2"_qs, u"M15 3"_qs, u"H1 4"_qs,
                       u"H4 5"_qs, u"D1 6"_qs, u"W1 7"_qs,  u"MN 8"_qs};
    // The long entry is one string split over two literals that the language joins. Its trailing
    // blank separates the text from the keys, as describe() does.
    QTest::newRow("Tools") << QStringList{u"&Tools"_qs}
                           << QStringList{u"New Order F9 @"_qs,
                                          u"Buy at Market (One Click) Shift+B"_qs,
                                          u"Sell at Market (One Click) Shift+S"_qs,
                                          u"Close All Positions of the Chart's Symbol... "
                                          u"Ctrl+Shift+W"_qs,
                                          u"-"_qs,
                                          u"Depth of Market Alt+B @"_qs,
                                          u"-"_qs,
                                          u"Ask Before Risky One-Click Orders *"_qs,
                                          u"-"_qs,
                                          u"Open Experts Folder @"_qs};
    QTest::newRow("Window") << QStringList{u"&Window"_qs}
                            << QStringList{u"Tile @"_qs,
                                           u"Cascade @"_qs,
                                           u"-"_qs,
                                           u"Close"_qs,
                                           u"-"_qs,
                                           u"Next Pane F6"_qs,
                                           u"Previous Pane Shift+F6"_qs};
    QTest::newRow("Help") << QStringList{u"&Help"_qs}
                          << QStringList{u"User Guide F1"_qs, u"Expert Advisors Guide... @"_qs,
                                         u"Check for Updates..."_qs, u"-"_qs,
                                         u"About Korvane Terminal @"_qs};
}

// The path is resolved first, so a missing menu fails on its own instead of as a difference in the
// list.
void TestMainWindowFrame::menuEntries()
{
    QFETCH(QStringList, path);
    QFETCH(QStringList, entries);
    const QMenu *menu = menuAt(*m_window, path);
    QVERIFY(menu);
    QCOMPARE(describeAll(menu->actions()), entries);
}

void TestMainWindowFrame::toolbarEntries_data()
{
    QTest::addColumn<QString>("toolbar");
    QTest::addColumn<QStringList>("entries");
    // Market Watch and Toolbox have no key here although the View menu shows Ctrl+M and Ctrl+T for
    // them. The toolbar has actions of its own for the docks, and a key on both would leave it
    // bound twice.
    QTest::newRow("Standard") << u"toolbarStandard"_qs
                              << QStringList{u"[accountCombo]"_qs,
                                             u"-"_qs,
                                             u"New Chart @"_qs,
                                             u"Market Watch @ *"_qs,
                                             u"Navigator @ *"_qs,
                                             u"Toolbox @ *"_qs,
                                             u"-"_qs,
                                             u"New Order @"_qs,
                                             u"Algo Trading @ ~"_qs,
                                             u"-"_qs,
                                             u"Candlesticks @ *"_qs,
                                             u"Bars @ ~"_qs,
                                             u"Line @ ~"_qs,
                                             u"-"_qs,
                                             u"Auto Scroll @ *"_qs,
                                             u"Chart Shift @ ~"_qs};
    QTest::newRow("Timeframes") << u"toolbarTimeframes"_qs
                                << QStringList{u"M1 ~"_qs, u"M5 ~"_qs, u"M15 *"_qs, u"H1 ~"_qs,
                                               u"H4 ~"_qs, u"D1 ~"_qs, u"W1 ~"_qs,  u"MN ~"_qs};
    // Zoom In and Zoom Out do show their keys, the same ones as in the Charts menu. They must be
    // the menu's own actions added to the bar, or bindingsOf() would count two for the key.
    QTest::newRow("Line Studies") << u"toolbarStudies"_qs
                                  << QStringList{u"Cursor @"_qs,          u"Crosshair @ ~"_qs,
                                                 u"Horizontal Line @"_qs, u"Vertical Line @"_qs,
                                                 u"Trend Line @"_qs,      u"Rectangle @"_qs,
                                                 u"Fibonacci @"_qs,       u"-"_qs,
                                                 u"Zoom In +,= @"_qs,     u"Zoom Out - @"_qs};
}

void TestMainWindowFrame::toolbarEntries()
{
    QFETCH(QString, toolbar);
    QFETCH(QStringList, entries);
    const auto *bar = m_window->findChild<QToolBar *>(toolbar);
    QVERIFY(bar);
    QCOMPARE(describeAll(bar->actions(), bar), entries);
    // The tool tips below belong to the standard toolbar; the other rows end here.
    if (toolbar != u"toolbarStandard")
        return;
    const struct
    {
        const char *text;
        const char *toolTip;
    } tips[] = {{"Algo Trading", "Algo Trading — allow Expert Advisors to place orders"},
                {"Auto Scroll", "Auto Scroll — keep the chart on the newest tick"},
                {"Chart Shift", "Chart Shift — shift the newest bar off the right border"}};
    // The list comparison above has passed by now, so these three texts are known to be on the bar
    // and the lookup cannot give null.
    for (const auto &tip : tips)
        QCOMPARE(
            toolbarAction(*m_window, "toolbarStandard", QString::fromUtf8(tip.text))->toolTip(),
            QString::fromUtf8(tip.toolTip));
}

void TestMainWindowFrame::statusBarPieces()
{
    // Left to right as laid out.
    QStatusBar *bar = m_window->statusBar();
    // findChildren returns labels in the order of the object tree, which says nothing about their
    // position. They are sorted by their left edge before being compared.
    QList<QLabel *> labels = bar->findChildren<QLabel *>();
    std::sort(labels.begin(), labels.end(), [bar](const QLabel *a, const QLabel *b) {
        // A label may sit inside another widget of the bar, where its own x would be relative to
        // that widget. Mapping to the bar gives all of them one origin.
        return a->mapTo(bar, QPoint()).x() < b->mapTo(bar, QPoint()).x();
    });
    QStringList pieces;
    // Named labels are told by name because their text changes at run time. Unnamed ones have just
    // their fixed text to be known by.
    for (const QLabel *label : std::as_const(labels))
        pieces << (label->objectName().isEmpty() ? label->text() : label->objectName());
    QCOMPARE(pieces, (QStringList{u"For Help, press F1"_qs, u"userLabel"_qs, u"crosshairLabel"_qs,
                                  u"Default"_qs, u"trafficLabel"_qs, u"connectionLabel"_qs}));

    auto *user = m_window->findChild<QLabel *>(u"userLabel"_qs);
    QCOMPARE(user->text(), u"Not logged in"_qs);
    QCOMPARE(user->styleSheet(), u"color:#8a94a6;"_qs);
    // The server's e-mail is shown as it is, never as markup.
    QCOMPARE(user->textFormat(), Qt::PlainText);
}

// The texts of a row differ in few characters, as successive reports do in use. A row with texts
// of very different widths would test the layout instead, since a label that grows has to move its
// neighbours.
void TestMainWindowFrame::changingTextRepaintsItsLabelAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("texts");
    // The crosshair's prices change with every bar the pointer crosses, the traffic with
    // every kilobyte, the connection with every pong.
    QTest::newRow("crosshair") << u"crosshairLabel"_qs
                               << QStringList{u"O: 1.08123  H: 1.08200  L: 1.08000  C: 1.08150"_qs,
                                              u"O: 1.08151  H: 1.08230  L: 1.08101  C: 1.08177"_qs,
                                              u"O: 1.08177  H: 1.08177  L: 1.07999  C: 1.08012"_qs};
    QTest::newRow("traffic") << u"trafficLabel"_qs
                             << QStringList{u"<span style='color:#00e676'>●</span> 812 / 3 Kb"_qs,
                                            u"<span style='color:#00e676'>●</span> 813 / 3 Kb"_qs,
                                            u"<span style='color:#00e676'>●</span> 814 / 3 Kb"_qs};
    QTest::newRow("connection")
        << u"connectionLabel"_qs
        << QStringList{u"<span style='color:#00e676'>●</span> Connected — sim (41 ms)"_qs,
                       u"<span style='color:#00e676'>●</span> Connected — sim (39 ms)"_qs,
                       u"<span style='color:#00e676'>●</span> Connected — sim (40 ms)"_qs};
}

void TestMainWindowFrame::changingTextRepaintsItsLabelAlone()
{
    // A new text must not have the whole bar, its rich-text indicators among them, laid out
    // and painted again, nor the bar painted beneath the label.
    QFETCH(QString, name);
    QFETCH(QStringList, texts);
    QStatusBar *bar = m_window->statusBar();
    auto *changing = bar->findChild<QLabel *>(name);
    // A window that isn't exposed gets no paint events, and the counts of zero below would then
    // prove nothing.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const QString before = changing->text();
    // The widest text first: the label may make room for it once.
    changing->setText(texts.first() + u"  "_qs);
    // Lets the relayout and repaint caused by the wide text finish before counting starts.
    // Otherwise they would be charged to the texts that follow.
    QTest::qWait(50);
    // Counts paint events per object without stopping them: returning false passes the event on,
    // so the labels paint as usual.
    struct PaintCounter : QObject
    {
        QHash<QObject *, int> paints;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints[watched];
            return false;
        }
    } counter;
    const QList<QLabel *> labels = bar->findChildren<QLabel *>();
    for (QLabel *label : labels)
        label->installEventFilter(&counter);
    // The bar is watched as well as its labels, because it could be painted under a label without
    // any neighbour being touched.
    bar->installEventFilter(&counter);
    for (const QString &text : std::as_const(texts)) {
        changing->setText(text);
        // Handling events after each text gives each its own chance to be painted. Setting all of
        // them in a row could merge them into one repaint.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // At least one paint is asked for, not one per text, since repaints may still be merged.
    // Waiting here first also gives wrong repaints of the neighbours time to arrive before they
    // are checked.
    QTRY_VERIFY(counter.paints.value(changing) > 0);
    for (QLabel *label : labels) {
        // value() gives 0 for a label that never came up in the hash, so untouched labels need no
        // entry.
        if (label != changing)
            QVERIFY2(counter.paints.value(label) == 0,
                     qPrintable(label->objectName() + label->text()));
    }
    QCOMPARE(counter.paints.value(bar), 0);
    changing->setText(before);
}

// The key is in the row's name to show in a failure which binding broke. "+" and "=" have a row
// each although they belong to one action.
void TestMainWindowFrame::eachKeyIsBoundOnce_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("F9 new order") << QKeySequence(Qt::Key_F9);
    QTest::newRow("F10 popup prices") << QKeySequence(Qt::Key_F10);
    QTest::newRow("F8 properties") << QKeySequence(Qt::Key_F8);
    QTest::newRow("Ctrl+D data window") << QKeySequence(Qt::CTRL | Qt::Key_D);
    QTest::newRow("+ zoom in") << QKeySequence(Qt::Key_Plus);
    QTest::newRow("= zoom in") << QKeySequence(Qt::Key_Equal);
    QTest::newRow("- zoom out") << QKeySequence(Qt::Key_Minus);
    QTest::newRow("Alt+B depth of market") << QKeySequence(Qt::ALT | Qt::Key_B);
    QTest::newRow("Ctrl+M market watch") << QKeySequence(Qt::CTRL | Qt::Key_M);
    QTest::newRow("Ctrl+T toolbox") << QKeySequence(Qt::CTRL | Qt::Key_T);
    QTest::newRow("Ctrl+Q exit") << QKeySequence(Qt::CTRL | Qt::Key_Q);
    QTest::newRow("F1 user guide") << QKeySequence(Qt::Key_F1);
    QTest::newRow("F6 next pane") << QKeySequence(Qt::Key_F6);
    QTest::newRow("Shift+F6 previous pane") << QKeySequence(Qt::SHIFT | Qt::Key_F6);
    QTest::newRow("Shift+B buy") << QKeySequence(Qt::SHIFT | Qt::Key_B);
    QTest::newRow("Shift+S sell") << QKeySequence(Qt::SHIFT | Qt::Key_S);
    QTest::newRow("Ctrl+Shift+W close the symbol's positions")
        << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W);
}

// Counting catches both failures at once: 2 or more when a new action takes a used key, 0 when a
// binding is dropped.
void TestMainWindowFrame::eachKeyIsBoundOnce()
{
    QFETCH(QKeySequence, key);
    // Two bindings of one key make the toolkit run neither; none runs nothing.
    QCOMPARE(bindingsOf(*m_window, key), 1);
}

void TestMainWindowFrame::dockButtonsFollowTheDocks()
{
    // Two docks are taken so that both directions are covered: the Toolbox is closed from outside
    // and its button has to follow, then Market Watch is driven by key and by button.
    auto *toolbox = m_window->findChild<QDockWidget *>(QStringLiteral("dockTerminal"));
    auto *marketWatch = m_window->findChild<QDockWidget *>(QStringLiteral("dockMarketWatch"));
    QAction *toolboxButton = toolbarAction(*m_window, "toolbarStandard", QStringLiteral("Toolbox"));
    QAction *marketButton =
        toolbarAction(*m_window, "toolbarStandard", QStringLiteral("Market Watch"));
    QVERIFY(toolboxButton && marketButton);
    QVERIFY(toolboxButton->isChecked());

    // The dock's own close button.
    toolbox->close();
    QVERIFY(!toolbox->isVisible());
    QVERIFY(!toolboxButton->isChecked());

    // The same key shows a hidden dock and hides a shown one. Here it brings back the Toolbox just
    // closed, below Ctrl+M hides Market Watch, which is still open.
    QTest::keyClick(m_window.get(), Qt::Key_T, Qt::ControlModifier);
    QVERIFY(toolbox->isVisible());
    QVERIFY(toolboxButton->isChecked());

    QTest::keyClick(m_window.get(), Qt::Key_M, Qt::ControlModifier);
    QVERIFY(!marketWatch->isVisible());
    QVERIFY(!marketButton->isChecked());

    // The toolbar button drives the dock, and hiding the whole window tells the buttons nothing.
    marketButton->trigger();
    QVERIFY(marketWatch->isVisible());
    // Minimising hides the docks with the window, though the user has closed none. Dock and button
    // are both checked afterwards, since a button that took this for a closed dock could also hide
    // the dock for good.
    m_window->showMinimized();
    QCoreApplication::processEvents();
    m_window->showNormal();
    QCoreApplication::processEvents();
    QVERIFY(marketButton->isChecked());
    QVERIFY(marketWatch->isVisible());
}

void TestMainWindowFrame::chartCommandsWithoutChartDoNothing()
{
    // Every entry of the chart menus and toolbars, with no chart open.
    QList<QAction *> actions;
    const auto menus = m_window->menuBar()->actions();
    for (QAction *menuAction : menus) {
        if (menuAction->text() == u"&Insert" || menuAction->text() == u"&Charts") {
            // Includes the entries of the submenus and the submenus' own title actions, as all of
            // them belong to the menu's tree.
            const auto entries = menuAction->menu()->findChildren<QAction *>();
            actions << entries;
        }
    }
    for (const char *name : {"toolbarTimeframes", "toolbarStudies"})
        actions << m_window->findChild<QToolBar *>(QString::fromLatin1(name))->actions();
    for (const char *text : {"Candlesticks", "Bars", "Line", "Auto Scroll", "Chart Shift"})
        actions << toolbarAction(*m_window, "toolbarStandard", QString::fromLatin1(text));
    // Guards against a search that finds almost nothing, with which the loop below would pass
    // without having triggered much.
    QVERIFY(actions.size() > 30);
    for (QAction *action : std::as_const(actions)) {
        // A text missing from the standard toolbar was added to the list as null and is caught
        // here, before it is used.
        QVERIFY(action);
        // Submenu titles have no command of their own and are skipped.
        if (!action->menu())
            action->trigger();
    }
    // Keys take another way to the command than trigger() does, through shortcut matching, so the
    // main ones are pressed as well.
    for (Qt::Key key : {Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Equal, Qt::Key_F8})
        QTest::keyClick(m_window.get(), key);
    QTest::keyClick(m_window.get(), Qt::Key_D, Qt::ControlModifier);
    // Getting here is the real result. A command that used a null chart would have crashed, and
    // one that opened a modal dialog would have blocked, as nothing here closes it.
    QVERIFY(m_window->isVisible());
}

// New Chart and New Order depend on the symbols of the latest hello, not on whether one has ever
// arrived. The buttons are followed through none, one symbol and an empty list.
void TestMainWindowFrame::newChartAndOrderWaitForHello()
{
    QAction *newChart = toolbarAction(*m_window, "toolbarStandard", QStringLiteral("New Chart"));
    QAction *newOrder = toolbarAction(*m_window, "toolbarStandard", QStringLiteral("New Order"));
    QVERIFY(newChart && newOrder);
    QVERIFY(!newChart->isEnabled());
    QVERIFY(!newOrder->isEnabled());

    // The prices are empty on purpose: a known symbol is enough to enable both buttons, before any
    // quote.
    const QJsonObject symbol{{u"name"_qs, u"EURUSD"_qs}, {u"digits"_qs, 5}};
    m_window->onHello(FeedHello::read(QJsonObject{{u"type"_qs, u"hello"_qs},
                                                  {u"symbols"_qs, QJsonArray{symbol}},
                                                  {u"prices"_qs, QJsonObject{}}}));
    QVERIFY(newChart->isEnabled());
    QVERIFY(newOrder->isEnabled());

    // A later hello without symbols takes the buttons back. Without this step, a window that
    // enables them once and for all would pass.
    m_window->onHello(
        FeedHello::read(QJsonObject{{u"type"_qs, u"hello"_qs}, {u"symbols"_qs, QJsonArray{}}}));
    QVERIFY(!newChart->isEnabled());
    QVERIFY(!newOrder->isEnabled());
}

// A switch has to reach four places: the theme flag, the stored setting, the application's palette
// and style sheet, and the background of the chart area, which is set apart from the palette. Each
// is compared after going dark and after coming back.
void TestMainWindowFrame::themeSwitch()
{
    auto *area = m_window->findChild<QMdiArea *>(QStringLiteral("mdiArea"));
    QAction *light = menuEntry(*m_window, u"&View"_qs, u"Light"_qs);
    QAction *dark = menuEntry(*m_window, u"&View"_qs, u"Dark"_qs);
    QVERIFY(light && dark);
    QVERIFY(light->isChecked());
    // themeMdiBackground() is called anew at each comparison, so the area is measured against the
    // theme in force at that moment.
    QCOMPARE(area->background().color(), themeMdiBackground());

    dark->trigger();
    QVERIFY(isDarkTheme());
    QCOMPARE(SettingsStore::instance().settings().value(u"ui/theme"_qs).toString(), u"dark"_qs);
    QCOMPARE(qApp->palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
    QCOMPARE(area->background().color(), themeMdiBackground());
    const QString darkSheet = qApp->styleSheet();
    QVERIFY(!darkSheet.isEmpty());

    // The current theme again: nothing is stored or applied.
    SettingsStore::instance().settings().setValue(u"ui/theme"_qs, u"dark"_qs);
    // The emptied sheet serves as a marker. If choosing Dark again applied the theme, the sheet
    // would be filled once more, and it must stay empty.
    qApp->setStyleSheet(QString());
    dark->trigger();
    QVERIFY(qApp->styleSheet().isEmpty());
    // Puts the sheet back that the marker removed, so the switch to Light starts from a proper
    // dark state.
    qApp->setStyleSheet(darkSheet);

    // Palette and style sheet belong to the application and outlive m_window. Ending on Light
    // returns the tests that follow to the theme they start from.
    light->trigger();
    QVERIFY(!isDarkTheme());
    QCOMPARE(SettingsStore::instance().settings().value(u"ui/theme"_qs).toString(), u"light"_qs);
    QVERIFY(qApp->styleSheet() != darkSheet);
    QCOMPARE(qApp->palette().color(QPalette::Window), lightPalette().color(QPalette::Window));
    QCOMPARE(area->background().color(), themeMdiBackground());
}

// The toolbars are shared by all charts, so data runs both ways: a button changes the active
// chart, and activating a chart sets the buttons. The danger is a loop in which setting the
// buttons is taken for a command and overwrites the chart, so both charts are given different
// states and checked after each switch.
void TestMainWindowFrame::toolbarFollowsActiveChart()
{
    m_window->onHello(FeedHello::read(helloWith({u"EURUSD"_qs, u"GBPUSD"_qs})));
    QAction *h1 = toolbarAction(*m_window, "toolbarTimeframes", u"H1"_qs);
    QAction *m5 = toolbarAction(*m_window, "toolbarTimeframes", u"M5"_qs);
    QAction *autoScroll = toolbarAction(*m_window, "toolbarStandard", u"Auto Scroll"_qs);
    QAction *chartShift = toolbarAction(*m_window, "toolbarStandard", u"Chart Shift"_qs);
    QAction *crosshair = toolbarAction(*m_window, "toolbarStudies", u"Crosshair"_qs);
    QVERIFY(h1 && m5 && autoScroll && chartShift && crosshair);

    // New charts take the checked timeframe.
    h1->trigger();
    // The first hello has already opened EURUSD as the default chart. The H1 button therefore
    // switches that chart, and this call brings its window forward without adding another.
    m_window->openChart(u"EURUSD"_qs);
    ChartWindow *first = m_window->activeChart();
    QVERIFY(first);
    QCOMPARE(first->timeframe(), u"1h"_qs);

    // Toolbar commands reach the active chart.
    chartShift->trigger();
    QVERIFY(first->isChartShift());
    crosshair->trigger();
    QVERIFY(first->isCrosshairMode());
    autoScroll->trigger();
    QVERIFY(!first->isAutoScroll());

    m_window->openChart(u"GBPUSD"_qs);
    ChartWindow *second = m_window->activeChart();
    QVERIFY(second && second != first);
    // Activation synchronises the toggles without sending them back.
    QVERIFY(!chartShift->isChecked());
    QVERIFY(!crosshair->isChecked());
    QVERIFY(autoScroll->isChecked());
    // A timeframe button switches the active chart only.
    m5->trigger();
    QCOMPARE(second->timeframe(), u"5m"_qs);
    QCOMPARE(first->timeframe(), u"1h"_qs);

    auto *area = m_window->findChild<QMdiArea *>(QStringLiteral("mdiArea"));
    // The area activates subwindows, not charts. The chart is the widget inside, and its parent is
    // the subwindow.
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(first->parentWidget()));
    QCOMPARE(m_window->activeChart(), first);
    QVERIFY(h1->isChecked());
    QVERIFY(chartShift->isChecked());
    QVERIFY(crosshair->isChecked());
    QVERIFY(!autoScroll->isChecked());
    // Looks at the charts themselves, not the buttons: had the synchronisation been sent on as a
    // command, one of the two would now have the other's state.
    QVERIFY(first->isChartShift());
    QVERIFY(!second->isChartShift());

    // A timeframe change of the active chart checks its button; of another chart, nothing.
    first->setTimeframe(u"1d"_qs);
    QVERIFY(toolbarAction(*m_window, "toolbarTimeframes", u"D1"_qs)->isChecked());
    // The second chart is in the background at this point, so D1 of the first one stays checked
    // although a chart went to W1.
    second->setTimeframe(u"1w"_qs);
    QVERIFY(toolbarAction(*m_window, "toolbarTimeframes", u"D1"_qs)->isChecked());

    // The Cursor clears the tool and the crosshair.
    toolbarAction(*m_window, "toolbarStudies", u"Cursor"_qs)->trigger();
    QVERIFY(!first->isCrosshairMode());
    QVERIFY(!crosshair->isChecked());

    // Zoom through the window-wide key, with the menu's action run once.
    QSignalSpy zoom(m_window->findChild<QAction *>(u"zoomInAction"_qs), &QAction::triggered);
    QTest::keyClick(m_window.get(), Qt::Key_Equal);
    QCOMPARE(zoom.size(), 1);
}

// One window per symbol is the rule. Opening a symbol that has a chart activates it, and the
// number of subwindows shows whether a new one was made.
void TestMainWindowFrame::openChartReusesTheSymbolsWindow()
{
    auto *area = m_window->findChild<QMdiArea *>(QStringLiteral("mdiArea"));
    // Unknown symbols and charts before any hello open nothing.
    m_window->openChart(u"EURUSD"_qs);
    QCOMPARE(area->subWindowList().size(), 0);

    // The first hello opens the default chart of Market Watch's selected symbol.
    m_window->onHello(FeedHello::read(helloWith({u"EURUSD"_qs, u"GBPUSD"_qs})));
    QCOMPARE(area->subWindowList().size(), 1);
    // XAUUSD was not in the hello, so it is refused even though the window now knows other
    // symbols.
    m_window->openChart(u"XAUUSD"_qs);
    QCOMPARE(area->subWindowList().size(), 1);

    m_window->openChart(u"EURUSD"_qs);
    m_window->openChart(u"GBPUSD"_qs);
    QCOMPARE(area->subWindowList().size(), 2);
    // The count alone wouldn't show that the existing window came forward; GBPUSD was active
    // before, so the symbol of the active chart is compared too.
    m_window->openChart(u"EURUSD"_qs);
    QCOMPARE(area->subWindowList().size(), 2);
    QCOMPARE(m_window->activeChart()->symbol(), u"EURUSD"_qs);

    // Close acts on the active chart, which is EURUSD here, and leaves the other one.
    menuEntry(*m_window, u"&Window"_qs, u"Close"_qs)->trigger();
    QCOMPARE(area->subWindowList().size(), 1);
}

void TestMainWindowFrame::algoTradingAndExpertLines()
{
    const LogModel *experts = m_window->terminalPane()->expertsLog();
    // The log may hold lines from the start of the window. Remembering the count lets the test
    // compare exactly the lines it causes.
    const qsizetype before = experts->lineCount();
    QAction *algo = toolbarAction(*m_window, "toolbarStandard", u"Algo Trading"_qs);
    QVERIFY(!algo->isChecked());
    QVERIFY(!m_window->algoTradingEnabled());
    algo->trigger();
    QVERIFY(m_window->algoTradingEnabled());
    algo->trigger();
    QVERIFY(!m_window->algoTradingEnabled());

    // Attaching without a chart.
    emit m_window->navigator()->expertActivated(u"/nowhere/MA_Cross.js"_qs);
    QCOMPARE(lines(experts).mid(before),
             (QStringList{u"Expert: Algo Trading enabled"_qs, u"Expert: Algo Trading disabled"_qs,
                          u"Expert: Open a chart first, then attach the Expert Advisor."_qs}));

    // Asks for the line with contains(), as the journal may report other things about the start
    // and their order is not the point here.
    const QStringList journal = lines(m_window->terminalPane()->journalLog());
    QVERIFY(journal.contains(
        u"Terminal: Korvane Terminal %1 started"_qs.arg(QCoreApplication::applicationVersion())));
}

// Popup Prices and Depth of Market are both toggled by key and fed by the same quotes signal. Most
// of the test follows the depth ladder: eight sell rows above eight buy rows, spaced by the
// current spread.
void TestMainWindowFrame::marketWindows()
{
    m_window->onHello(FeedHello::read(helloWith({u"EURUSD"_qs, u"GBPUSD"_qs})));

    QTest::keyClick(m_window.get(), Qt::Key_F10);
    auto *popup = m_window->findChild<QWidget *>(u"popupPricesWindow"_qs);
    QVERIFY(popup && popup->isVisible());
    QCOMPARE(popup->windowTitle(), u"Popup Prices"_qs);
    // The popup has a price list of its own, which must be filled from the hello that came before
    // the popup existed.
    QCOMPARE(popup->findChild<MarketWatchWidget *>()->symbolList()->topLevelItemCount(), 2);
    // The popup may have taken the activation, and shortcuts are matched in the active window. The
    // main window has to be active again before the key is pressed, or the second F10 could go
    // nowhere.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_F10);
    QVERIFY(!popup->isVisible());

    QTest::keyClick(m_window.get(), Qt::Key_B, Qt::AltModifier);
    auto *depth = m_window->findChild<QWidget *>(u"domWindow"_qs);
    QVERIFY(depth && depth->isVisible());
    auto *table = depth->findChild<QTableWidget *>();
    QCOMPARE(table->columnCount(), 3);
    // Without quotes there is no ladder yet, just the three columns.
    QCOMPARE(table->rowCount(), 0);

    // Builds the JSON form of a quote, such as {"EURUSD": {"bid": 1.1, "ask": 1.10002}}, so the
    // values pass through the same reader as real ones.
    auto prices = [](const QString &symbol, double bid, double ask) {
        return QJsonObject{{symbol, QJsonObject{{u"bid"_qs, bid}, {u"ask"_qs, ask}}}};
    };
    auto column = [table](int column) {
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row)
            texts << table->item(row, column)->text();
        return texts;
    };
    WsClient *feed = m_window->feedClient();
    // Prices are live only over a connection.
    emit feed->connected();
    // A spread of two points is the step.
    emit feed->quotesUpdated(readQuotes(prices(u"EURUSD"_qs, 1.1, 1.10002)));
    QCOMPARE(depth->windowTitle(), u"Depth of Market — EURUSD"_qs);
    // Sell rows climb from the ask and buy rows fall from the bid, in steps of 0.00002. The top is
    // 1.10002 + 7 × 0.00002 = 1.10016 and the bottom 1.10000 − 7 × 0.00002 = 1.09986, with ask and
    // bid meeting in rows 7 and 8.
    QCOMPARE(column(1), (QStringList{u"1.10016"_qs, u"1.10014"_qs, u"1.10012"_qs, u"1.10010"_qs,
                                     u"1.10008"_qs, u"1.10006"_qs, u"1.10004"_qs, u"1.10002"_qs,
                                     u"1.10000"_qs, u"1.09998"_qs, u"1.09996"_qs, u"1.09994"_qs,
                                     u"1.09992"_qs, u"1.09990"_qs, u"1.09988"_qs, u"1.09986"_qs}));
    // Volumes are not fixed, so each is checked against a band of five values that moves by 7 per
    // row. Sells go from 61–65 in the top row to 12–16 next to the spread; buys mirror that, from
    // 12–16 in row 8 to 61–65 in the last. Sell volumes are in column 2, buy volumes in column 0.
    for (int i = 0; i < 8; ++i) {
        const int sellVolume = table->item(i, 2)->text().toInt();
        const int buyVolume = table->item(8 + i, 0)->text().toInt();
        QVERIFY(sellVolume >= 61 - 7 * i && sellVolume <= 65 - 7 * i);
        QVERIFY(buyVolume >= 12 + 7 * i && buyVolume <= 16 + 7 * i);
        QCOMPARE(table->item(i, 1)->foreground().color(), QColor(u"#ff4a4a"_qs));
        QCOMPARE(table->item(8 + i, 1)->foreground().color(), QColor(u"#3ba7ff"_qs));
    }
    // Without a spread the step is one point.
    emit feed->quotesUpdated(readQuotes(prices(u"EURUSD"_qs, 1.2, 1.2)));
    // A step of zero would put the same price in all rows. With one point instead, the ends are
    // 1.2 + 7 × 0.00001 = 1.20007 and 1.2 − 7 × 0.00001 = 1.19993.
    QCOMPARE(table->item(0, 1)->text(), u"1.20007"_qs);
    QCOMPARE(table->item(15, 1)->text(), u"1.19993"_qs);
    // A quote naming one side only keeps the other as it was.
    const auto side = [](const char *name, double price) {
        return readQuotes(QJsonObject{{u"EURUSD"_qs, QJsonObject{{QLatin1String(name), price}}}});
    };
    emit feed->quotesUpdated(side("ask", 1.2001));
    // The bid is still 1.2, so the spread is 0.0001: the top is 1.2001 + 0.0007 = 1.2008 and the
    // bottom 1.2 − 0.0007 = 1.1993.
    QCOMPARE(table->item(0, 1)->text(), u"1.20080"_qs);
    QCOMPARE(table->item(15, 1)->text(), u"1.19930"_qs);
    emit feed->quotesUpdated(side("bid", 1.1999));
    // Now the ask of 1.2001 is the one kept. The spread is 0.0002, which gives 1.2001 + 0.0014 =
    // 1.2015 and 1.1999 − 0.0014 = 1.1985.
    QCOMPARE(table->item(0, 1)->text(), u"1.20150"_qs);
    QCOMPARE(table->item(15, 1)->text(), u"1.19850"_qs);

    // Other symbols, and any update while hidden, leave the ladder alone.
    emit feed->quotesUpdated(readQuotes(prices(u"GBPUSD"_qs, 1.3, 1.3)));
    QCOMPARE(table->item(0, 1)->text(), u"1.20150"_qs);
    QTest::keyClick(m_window.get(), Qt::Key_B, Qt::AltModifier);
    QVERIFY(!depth->isVisible());
    emit feed->quotesUpdated(readQuotes(prices(u"EURUSD"_qs, 1.4, 1.4)));
    QCOMPARE(table->item(0, 1)->text(), u"1.20150"_qs);
    // Shown again, it waits for both sides rather than join a new one to a stale one.
    QTest::keyClick(m_window.get(), Qt::Key_B, Qt::AltModifier);
    QVERIFY(depth->isVisible());
    // The old ask of 1.2001 lies far below this new bid. Joining them would give a negative
    // spread, so the ladder keeps its old rows until the ask comes too.
    emit feed->quotesUpdated(side("bid", 1.5));
    QCOMPARE(table->item(0, 1)->text(), u"1.20150"_qs);
    emit feed->quotesUpdated(side("ask", 1.5));
    // Both sides are 1.5 now, so the one-point step applies again: 1.5 + 0.00007.
    QCOMPARE(table->item(0, 1)->text(), u"1.50007"_qs);
}

void TestMainWindowFrame::layoutRoundTrip()
{
    // Writes each chart as "symbol,code". subWindowList() gives the order of creation by default,
    // whichever chart is active, so the lists can be compared with their order.
    auto charts = [](const MainWindow &window) {
        QStringList out;
        const auto windows = window.findChild<QMdiArea *>(u"mdiArea"_qs)->subWindowList();
        for (const QMdiSubWindow *sub : windows) {
            const auto *chart = qobject_cast<ChartWindow *>(sub->widget());
            out << chart->symbol() + u',' + chart->timeframe();
        }
        return out;
    };
    auto *marketDock = m_window->findChild<QDockWidget *>(u"dockMarketWatch"_qs);
    auto *toolbox = m_window->findChild<QDockWidget *>(u"dockTerminal"_qs);
    // A first start: the default dock sizes.
    QTRY_VERIFY(qAbs(marketDock->width() - 260) <= 8);
    QTRY_VERIFY(qAbs(toolbox->height() - 180) <= 8);

    const QJsonObject hello = helloWith({u"EURUSD"_qs, u"GBPUSD"_qs, u"USDJPY"_qs});
    m_window->onHello(FeedHello::read(hello));
    m_window->openChart(u"GBPUSD"_qs);
    // The H4 button switches GBPUSD, which is active, and also stays checked for the next chart:
    // USDJPY opens on 4h while EURUSD keeps 15m.
    toolbarAction(*m_window, "toolbarTimeframes", u"H4"_qs)->trigger();
    m_window->openChart(u"USDJPY"_qs);
    const QStringList open = charts(*m_window);
    QCOMPARE(open, (QStringList{u"EURUSD,15m"_qs, u"GBPUSD,4h"_qs, u"USDJPY,4h"_qs}));
    // Closing stores the layout. It has to come before the new window is built, which reads it.
    QVERIFY(m_window->close());

    // The next start reopens them in order at the first hello, and not again at the next one.
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    m_window->onHello(FeedHello::read(hello));
    QCOMPARE(charts(*m_window), open);
    // A hello comes again with each new connection. Restoring a second time would double the
    // charts or undo what the user did in between.
    m_window->onHello(FeedHello::read(hello));
    QCOMPARE(charts(*m_window), open);

    // A stored chart of a symbol the server no longer offers gives way to the default chart.
    m_window.reset();
    SettingsStore::instance().settings().setValue(
        u"charts/layout"_qs, QByteArray(R"([{"symbol":"DELISTED","tf":"1h","geometry":"@@"}])"));
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    m_window->onHello(FeedHello::read(hello));
    // The unknown symbol must not leave an empty area behind: the start falls back to what a first
    // start opens, EURUSD on M15.
    QCOMPARE(charts(*m_window), QStringList{u"EURUSD,15m"_qs});

    // Restore Default Layout docks a floating Toolbox back at the bottom.
    toolbox = m_window->findChild<QDockWidget *>(u"dockTerminal"_qs);
    toolbox->setFloating(true);
    menuEntry(*m_window, u"&View"_qs, u"Restore Default Layout"_qs)->trigger();
    QVERIFY(!toolbox->isFloating());
    QCOMPARE(m_window->dockWidgetArea(toolbox), Qt::BottomDockWidgetArea);
    // The height is checked as well as the area, because a dock that floated can come back in the
    // right place with another size.
    QTRY_VERIFY(qAbs(toolbox->height() - 180) <= 8);
}

void TestMainWindowFrame::chartDialogsFromMenusAndNavigator()
{
    m_window->onHello(FeedHello::read(helloWith({u"EURUSD"_qs})));
    m_window->openChart(u"EURUSD"_qs);
    ChartWindow *chart = m_window->activeChart();
    QVERIFY(chart);
    // Lists the averages as the chart's legend names them, with the colour, so type, period,
    // colour and order are compared in one go.
    auto averages = [chart] {
        QStringList out;
        for (const MovingAverage &average : chart->chart()->movingAverages())
            out << ChartWidget::maLegend(average) + u' ' + average.color.name();
        return out;
    };
    // Has to be called before the command that opens the dialog. The command doesn't return while
    // the dialog is open, so the answer must already be waiting.
    auto addWith = [](int period) {
        whenModal<MovingAverageDialog>([period](MovingAverageDialog *dialog) {
            dialog->setIntValue(period);
            dialog->accept();
        });
    };

    // Insert > Indicators, then the Navigator's two entries, each through the period dialog.
    addWith(50);
    menuEntry(*m_window, u"&Insert"_qs, u"Moving Average (EMA)"_qs)->trigger();
    addWith(20);
    menuEntry(*m_window, u"&Insert"_qs, u"Moving Average (SMA)"_qs)->trigger();
    addWith(9);
    emit m_window->navigator()->indicatorActivated(u"ema"_qs);
    addWith(100);
    emit m_window->navigator()->indicatorActivated(u"sma"_qs);
    // Colours are handed out in the order of adding, regardless of the type: the two EMAs get
    // different ones, and so do the two SMAs. Both ways of adding draw on the same sequence.
    QCOMPARE(averages(), (QStringList{u"EMA(50) #ffd54f"_qs, u"SMA(20) #4fc3f7"_qs,
                                      u"EMA(9) #ba68c8"_qs, u"SMA(100) #ff8a65"_qs}));
    // RSI is added straight away. No dialog answer is prepared for it, and a dialog would block
    // here.
    emit m_window->navigator()->indicatorActivated(u"rsi"_qs);
    QVERIFY(chart->chart()->rsiEnabled());

    // Charts > Data Window and Ctrl+D show the chart's one data window.
    menuEntry(*m_window, u"&Charts"_qs, u"Data Window"_qs)->trigger();
    DataWindow *data = chart->dataWindow();
    QVERIFY(data && data->isVisible());
    data->hide();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_D, Qt::ControlModifier);
    // The same pointer shows that the hidden window was brought back and not replaced by a second
    // one.
    QCOMPARE(chart->dataWindow(), data);
    QVERIFY(data->isVisible());
    data->hide();

    // Charts > Properties... and F8 open the properties of the active chart.
    whenModal<ChartPropertiesDialog>([](ChartPropertiesDialog *dialog) {
        dialog->blackWhitePresetButton()->click();
        dialog->accept();
    });
    menuEntry(*m_window, u"&Charts"_qs, u"Properties..."_qs)->trigger();
    QCOMPARE(chart->chart()->colors().bg.name(), u"#ffffff"_qs);
    QString title;
    // The reverse case: another preset is clicked and the dialog rejected. The background must
    // still be white at the end, so a change seen in the dialog doesn't survive Cancel.
    whenModal<ChartPropertiesDialog>([&title](ChartPropertiesDialog *dialog) {
        title = dialog->windowTitle();
        dialog->defaultPresetButton()->click();
        dialog->reject();
    });
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_F8);
    QCOMPARE(title, u"Chart Properties — EURUSD"_qs);
    QCOMPARE(chart->chart()->colors().bg.name(), u"#ffffff"_qs);
}

void TestMainWindowFrame::chartSettingsSurviveTrayExit()
{
    const QJsonObject hello = helloWith({u"EURUSD"_qs, u"GBPUSD"_qs});
    m_window->onHello(FeedHello::read(hello));
    m_window->openChart(u"GBPUSD"_qs);
    ChartWindow *first = nullptr;
    ChartWindow *second = nullptr;
    // Charts are told apart by symbol, not by position, so the test doesn't depend on which of
    // them was opened first.
    const auto windows = m_window->findChild<QMdiArea *>()->subWindowList();
    for (QMdiSubWindow *window : windows) {
        auto *chart = qobject_cast<ChartWindow *>(window->widget());
        (chart->symbol() == u"EURUSD" ? first : second) = chart;
    }
    QVERIFY(first && second && second->symbol() == u"GBPUSD");
    // The values differ from those of a new chart, and the second chart is left alone. A restore
    // that mixed up the charts or fell back to defaults would therefore show.
    ChartSettings settings;
    settings.averages = {{true, 50, u"#4fc3f7"_qs}, {false, 200, u"#ba68c8"_qs}};
    settings.rsi = true;
    settings.rsiPeriod = 14;
    settings.chartType = 2;
    settings.chartShift = true;
    settings.colors = ChartSettings::blackWhiteColors();
    first->applySettings(settings.toJson());
    const QJsonObject firstSettings = first->settingsJson();
    const QJsonObject secondSettings = second->settingsJson();
    // Checks the way through the chart first: what it reports must equal what it was given. A
    // later difference then comes from storing or restoring.
    QCOMPARE(firstSettings, settings.toJson());

    // The tray's Exit closes through the window's close handling, which stores the layout.
    SettingsStore::instance().settings().remove(u"charts/layout"_qs);
    const auto actions = m_window->trayIcon()->contextMenu()->actions();
    QCOMPARE(actions.value(1)->text(), u"Exit"_qs);
    actions.value(1)->trigger();
    QVERIFY(!m_window->isVisible());
    const QJsonArray stored =
        QJsonDocument::fromJson(
            SettingsStore::instance().settings().value(u"charts/layout"_qs).toByteArray())
            .array();
    QCOMPARE(stored.size(), 2);

    // The next start brings each chart back with its own settings.
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    m_window->onHello(FeedHello::read(hello));
    QList<ChartWindow *> restored;
    const auto reopened = m_window->findChild<QMdiArea *>()->subWindowList();
    for (QMdiSubWindow *window : reopened)
        restored << qobject_cast<ChartWindow *>(window->widget());
    QCOMPARE(restored.size(), 2);
    QCOMPARE(restored.at(0)->symbol(), u"EURUSD"_qs);
    QCOMPARE(restored.at(0)->settingsJson(), firstSettings);
    QCOMPARE(restored.at(1)->settingsJson(), secondSettings);
    // The JSON being equal doesn't prove that the chart uses it. The second average's colour is
    // therefore read from the chart widget.
    QCOMPARE(restored.at(0)->chart()->movingAverages().at(1).color.name(), u"#ba68c8"_qs);
}

void TestMainWindowFrame::layoutIsWrittenAsItChanges()
{
    QSettings &settings = SettingsStore::instance().settings();
    // What a start after a crash would read: the file as it is on disk. A copy, since settings
    // of the same file share what they hold within a process.
    const QString copy = m_env.root() + u"/settings-copy.conf"_qs;
    // QFile::copy() refuses to overwrite, so the former copy is removed first. A copy that fails
    // gives an invalid value, which reads as an empty layout, and the retrying checks below simply
    // try again.
    const auto onDisk = [&settings, &copy](const QString &key) {
        QFile::remove(copy);
        if (!QFile::copy(settings.fileName(), copy))
            return QVariant();
        return QSettings(copy, QSettings::IniFormat).value(key);
    };
    // Reduces each stored chart to "symbol,code,type", such as "EURUSD,1h,0". A missing chart type
    // becomes -1, which keeps it apart from the real type 0.
    const auto chartsOnDisk = [&onDisk] {
        QStringList out;
        const QJsonArray charts =
            QJsonDocument::fromJson(onDisk(u"charts/layout"_qs).toByteArray()).array();
        for (const QJsonValue value : charts) {
            const QJsonObject chart = value.toObject();
            out << chart.value(u"symbol"_qs).toString() + u',' + chart.value(u"tf"_qs).toString() +
                       u',' +
                       QString::number(chart.value(u"indicators"_qs)
                                           .toObject()
                                           .value(u"chartType"_qs)
                                           .toInt(-1));
        }
        return out;
    };
    m_window.reset();
    const QByteArray stored = R"([{"symbol":"EURUSD","tf":"1h","indicators":{"chartType":0}}])";
    settings.setValue(u"charts/layout"_qs, stored);
    // Writes the planted layout out now. QSettings otherwise delays writing, and the copy would
    // show the state before it.
    settings.sync();
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // Before the first hello has brought the stored charts back, they stay as they were.
    QTest::qWait(1500);
    QCOMPARE(chartsOnDisk(), QStringList{u"EURUSD,1h,0"_qs});
    m_window->onHello(FeedHello::read(helloWith({u"EURUSD"_qs, u"GBPUSD"_qs})));
    ChartWindow *eurusd = m_window->activeChart();
    QVERIFY(eurusd && eurusd->symbol() == u"EURUSD");

    // Each change reaches the disk without a close: a chart opened, a timeframe switched,
    // chart settings changed, a chart closed, the window resized.
    m_window->openChart(u"GBPUSD"_qs);
    // Writes may lag behind the change, so the file is polled for up to five seconds instead of
    // being read once.
    QTRY_COMPARE_WITH_TIMEOUT(chartsOnDisk().size(), 2, 5000);
    eurusd->setTimeframe(u"4h"_qs);
    // value(0) gives an empty string if the file holds no chart at the moment of reading, which
    // counts as not yet and not as an index out of range.
    QTRY_COMPARE_WITH_TIMEOUT(chartsOnDisk().value(0), u"EURUSD,4h,0"_qs, 5000);
    // Starts from the chart's present settings and changes one value, so the chart type is what
    // makes the file change.
    QJsonObject line = eurusd->settingsJson();
    line.insert(u"chartType"_qs, 2);
    eurusd->applySettings(line);
    QTRY_COMPARE_WITH_TIMEOUT(chartsOnDisk().value(0), u"EURUSD,4h,2"_qs, 5000);
    const auto windows = m_window->findChild<QMdiArea *>()->subWindowList();
    for (QMdiSubWindow *window : windows) {
        if (qobject_cast<ChartWindow *>(window->widget())->symbol() == u"GBPUSD")
            window->close();
    }
    QTRY_COMPARE_WITH_TIMEOUT(chartsOnDisk(), QStringList{u"EURUSD,4h,2"_qs}, 5000);
    m_window->resize(m_window->size() + QSize(40, 30));
    // Geometry is compared with the live window at each retry, because the window system may still
    // be adjusting the size after the resize.
    QTRY_COMPARE_WITH_TIMEOUT(onDisk(u"window/geometry"_qs).toByteArray(), m_window->saveGeometry(),
                              5000);
    // Needs no retry: once the new geometry is on disk, the state is expected there too.
    QCOMPARE(onDisk(u"window/state"_qs).toByteArray(), m_window->saveState(0));
}

void TestMainWindowFrame::unknownStoredTimeframe_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("line"); // the Journal's line about it, empty for none
    QTest::newRow("a code no menu offers")
        << QByteArray(R"([{"symbol":"EURUSD","tf":"2h"}])")
        << u"Terminal: Chart EURUSD: the stored timeframe \"2h\" is unknown — opened on M15"_qs;
    // H1 is what the button shows, but charts are stored by code, "1h". A label is treated like
    // any unknown code.
    QTest::newRow("a label instead of a code")
        << QByteArray(R"([{"symbol":"EURUSD","tf":"H1"}])")
        << u"Terminal: Chart EURUSD: the stored timeframe \"H1\" is unknown — opened on M15"_qs;
    // A missing timeframe is reported as an empty one in quotes, so the journal still says why the
    // chart opened on M15.
    QTest::newRow("no timeframe") << QByteArray(R"([{"symbol":"EURUSD"}])")
                                  << u"Terminal: Chart EURUSD: the stored timeframe \"\" is "
                                     u"unknown — opened on M15"_qs;
    // The counter-example: a code that is offered is used as stored and leaves the journal silent.
    QTest::newRow("a known one") << QByteArray(R"([{"symbol":"EURUSD","tf":"1h"}])") << QString();
}

void TestMainWindowFrame::unknownStoredTimeframe()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, line);
    m_window.reset();
    SettingsStore::instance().settings().setValue(u"charts/layout"_qs, stored);
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    // Taken after the start and before the hello, since stored charts are opened by the hello and
    // their messages come after this point.
    const qsizetype before = lines(m_window->terminalPane()->journalLog()).size();
    m_window->onHello(FeedHello::read(helloWith({u"EURUSD"_qs})));
    ChartWindow *chart = m_window->activeChart();
    QVERIFY(chart);
    const QString timeframe = line.isEmpty() ? u"1h"_qs : u"15m"_qs;
    QCOMPARE(chart->timeframe(), timeframe);
    // The title shows the label, the chart holds the code: "1h" appears as "EURUSD,H1".
    QCOMPARE(chart->windowTitle(), line.isEmpty() ? u"EURUSD,H1"_qs : u"EURUSD,M15"_qs);
    const QStringList said =
        lines(m_window->terminalPane()->journalLog()).mid(before).filter(u"stored timeframe"_qs);
    // Comparing the whole filtered list also catches a message said twice.
    QCOMPARE(said, line.isEmpty() ? QStringList{} : QStringList{line});
    // Saved again as it now is.
    QVERIFY(m_window->close());
    const QJsonArray saved =
        QJsonDocument::fromJson(
            SettingsStore::instance().settings().value(u"charts/layout"_qs).toByteArray())
            .array();
    QCOMPARE(saved.size(), 1);
    // The fallback is stored as a proper code, so a layout with "2h" holds "15m" after one
    // session.
    QCOMPARE(saved.at(0).toObject().value(u"tf"_qs).toString(), timeframe);
}

void TestMainWindowFrame::trayIconRestoresTheWindow()
{
    QSystemTrayIcon *tray = m_window->trayIcon();
    QCOMPARE(tray->toolTip(), u"Korvane Terminal"_qs);
    QStringList entries;
    const auto actions = tray->contextMenu()->actions();
    for (const QAction *action : actions)
        entries << action->text();
    QCOMPARE(entries, (QStringList{u"Show"_qs, u"Exit"_qs}));

    // Platforms report a click on the tray icon differently, as a single or a double click, and
    // both must bring the window back.
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}) {
        m_window->showMinimized();
        // Minimising is carried out by the window system and may take effect later. Without
        // waiting, the click could arrive while the window is still up and prove nothing.
        QTRY_VERIFY(m_window->isMinimized());
        emit tray->activated(reason);
        QTRY_VERIFY(!m_window->isMinimized());
        QVERIFY(m_window->isVisible());
    }
    // Un-minimising keeps the docks.
    QVERIFY(m_window->findChild<QDockWidget *>(u"dockTerminal"_qs)->isVisible());
    QVERIFY(m_window->findChild<QDockWidget *>(u"dockMarketWatch"_qs)->isVisible());
}

void TestMainWindowFrame::marketWatchMenu_data()
{
    QTest::addColumn<QStringList>("symbols");
    QTest::addColumn<int>("clickedRow");  // -1: below the rows
    QTest::addColumn<int>("currentRow");  // -1: none made current
    QTest::addColumn<QString>("charted"); // empty: no menu opens
    QTest::newRow("empty list") << QStringList{} << -1 << -1 << QString();
    // The pointer is on row 2 while row 0 is current, and the chart must be the pointer's, USDJPY.
    // With the two on the same row the test couldn't tell which one counts.
    QTest::newRow("row under the pointer")
        << QStringList{u"EURUSD"_qs, u"GBPUSD"_qs, u"USDJPY"_qs} << 2 << 0 << u"USDJPY"_qs;
    QTest::newRow("empty area: the selected symbol")
        << QStringList{u"EURUSD"_qs, u"GBPUSD"_qs, u"USDJPY"_qs} << -1 << 1 << u"GBPUSD"_qs;
}

void TestMainWindowFrame::marketWatchMenu()
{
    QFETCH(QStringList, symbols);
    QFETCH(int, clickedRow);
    QFETCH(int, currentRow);
    QFETCH(QString, charted);
    // For an empty list no hello is sent at all, which is the state before a connection.
    if (!symbols.isEmpty())
        m_window->onHello(FeedHello::read(helloWith(symbols)));
    QTreeWidget *list = m_window->marketWatch()->symbolList();
    if (currentRow >= 0)
        list->setCurrentItem(list->topLevelItem(currentRow));
    // The signal carries viewport coordinates, the same that visualItemRect() uses. The place
    // below the rows is 4 pixels in from the left and bottom edges.
    const QPoint pos = clickedRow >= 0
                           ? list->visualItemRect(list->topLevelItem(clickedRow)).center()
                           : QPoint(4, list->viewport()->height() - 4);
    // Makes sure the chosen spot really is empty. In a list tall enough to fill the viewport it
    // would hit a row, and the case would quietly turn into the other one.
    if (clickedRow < 0 && list->topLevelItemCount() > 0)
        QVERIFY(!list->itemAt(pos));

    QStringList entries;
    // An open menu may hold up the code that requested it. The timer still fires in the menu's own
    // event loop, finds it as the active popup and operates it from there.
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&poll, &entries] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped before the key is sent, since handling it runs more code and a second visit
        // would list the entries twice.
        poll.stop();
        QAction *chart = nullptr;
        const auto actions = menu->actions();
        for (QAction *action : actions) {
            entries << action->text();
            if (action->text() == u"Chart Window")
                chart = action;
        }
        // Selecting the entry and pressing Return goes through the menu as a user does and also
        // closes it, which triggering the action alone wouldn't.
        menu->setActiveAction(chart);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll.start();
    emit list->customContextMenuRequested(pos);
    // Leaves room for about five polls. It matters most for the empty list, where the absence of a
    // menu is the expected result and has to be given time to fail.
    QTest::qWait(100);
    poll.stop();

    if (charted.isEmpty()) {
        QVERIFY(entries.isEmpty());
        return;
    }
    // The empty string is the separator's text.
    QCOMPARE(entries, (QStringList{u"New Order..."_qs, u"Chart Window"_qs, QString(),
                                   u"Specification..."_qs}));
    QVERIFY(m_window->activeChart());
    QCOMPARE(m_window->activeChart()->symbol(), charted);
}

// Rows are short scripts of feed events with the two labels expected at the end. "%1" stands for
// the server address, which is filled in from the settings in the test because it isn't fixed
// here.
void TestMainWindowFrame::connectionIndicators_data()
{
    // Feed reports in order: "up", "prices", "down", "ping <ms>", "bytes <rx> <tx>".
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QString>("connection"); // after the server address
    QTest::addColumn<QString>("traffic");
    const QString green = u"<span style='color:#26d367'>●</span> "_qs;
    const QString amber = u"<span style='color:#ffa726'>●</span> "_qs;
    const QString red = u"<span style='color:#ff6b6b'>●</span> "_qs;
    QTest::newRow("before any report")
        << QStringList{} << red + u"Disconnected — %1"_qs << QString();
    // Green only while prices flow: a connection is live with its first price.
    QTest::newRow("connected, no price yet")
        << QStringList{u"up"_qs} << amber + u"No prices for 0 s — %1"_qs << QString();
    QTest::newRow("connected, not yet measured")
        << QStringList{u"up"_qs, u"prices"_qs} << green + u"Connected — %1"_qs << QString();
    // Zero is a measured latency and must not be mistaken for none. Kilobytes are cut off, not
    // rounded: 2047 / 1024 gives 1.
    QTest::newRow("a latency of 0 ms is shown")
        << QStringList{u"up"_qs, u"prices"_qs, u"ping 0"_qs, u"bytes 2047 1024"_qs}
        << green + u"Connected — %1 (0 ms)"_qs << green + u"1 / 1 Kb"_qs;
    // The 35 ms belonged to the lost connection and are gone after the reconnect. The traffic dot
    // is red because its last report came while the connection was down: 4096 bytes show as 4, and
    // coming back up doesn't recolour it until new bytes are reported.
    QTest::newRow("no latency after a loss until the next pong")
        << QStringList{u"up"_qs,           u"prices"_qs, u"ping 35"_qs, u"down"_qs,
                       u"bytes 4096 0"_qs, u"up"_qs,     u"prices"_qs}
        << green + u"Connected — %1"_qs << red + u"4 / 0 Kb"_qs;
    QTest::newRow("a loss counts down to the retry")
        << QStringList{u"up"_qs, u"prices"_qs, u"down"_qs} << red + u"Reconnecting in 1 s — %1"_qs
        << QString();
}

void TestMainWindowFrame::connectionIndicators()
{
    QFETCH(QStringList, reports);
    QFETCH(QString, connection);
    QFETCH(QString, traffic);
    WsClient *feed = m_window->feedClient();
    // Reports are played in order, as the labels depend on what came before. The first word picks
    // the signal and the others are its numbers; "down" announces a retry after one second.
    for (const QString &report : std::as_const(reports)) {
        const QStringList words = report.split(u' ');
        if (words.at(0) == u"up")
            emit feed->connected();
        else if (words.at(0) == u"prices")
            emit feed->quotesUpdated(PriceQuotes{PriceQuote{u"EURUSD"_qs, 1.1, 1.1001}});
        else if (words.at(0) == u"down")
            emit feed->disconnected(1);
        else if (words.at(0) == u"ping")
            emit feed->latencyChanged(words.at(1).toInt());
        else
            emit feed->trafficChanged(words.at(1).toLongLong(), words.at(2).toLongLong());
    }
    // Reads the finished label, markup included, so the colour of the dot is tested together with
    // the words.
    QCOMPARE(m_window->findChild<QLabel *>(u"connectionLabel"_qs)->text(),
             connection.arg(SettingsStore::instance().serverUrl()));
    QCOMPARE(m_window->findChild<QLabel *>(u"trafficLabel"_qs)->text(), traffic);
}

// Supplies main() with an application object and runs the test class. The generated file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestMainWindowFrame)
#include "test_mainwindowframe.moc"
