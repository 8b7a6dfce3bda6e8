// A list whose viewport paints its own background, and a status bar label that paints its
// own: the same pixels as the toolkit paints beneath them, and a repaint of a cell or of a new
// text reaches no widget behind.

#include "look/opaquebackground.h"

#include "base/settingsstore.h"
#include "look/theme.h"
#include "onscreen.h"
#include "paintcounter.h"
#include "testenv.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

namespace {

// A price list of three rows, with empty space below them.
std::unique_ptr<QTreeWidget> makeList(const QString &styleSheet)
{
    auto list = std::make_unique<QTreeWidget>();
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Symbol"), QStringLiteral("Bid")});
    list->setRootIsDecorated(false);
    // Both lists look alike only if neither shows focus.
    list->setFocusPolicy(Qt::NoFocus);
    for (const char *name : {"EURUSD", "GBPUSD", "USDJPY"})
        list->addTopLevelItem(
            new QTreeWidgetItem(QStringList{QLatin1String(name), QStringLiteral("1.00000")}));
    list->setStyleSheet(styleSheet);
    list->resize(240, 200);
    return list;
}

// A main window with a status bar that shows a count on the right, as the terminal's does.
struct BarWindow
{
    QMainWindow window;
    QLabel *count = nullptr;

    BarWindow()
    {
        window.setCentralWidget(new QWidget(&window));
        count = new QLabel(QStringLiteral("12 / 3 Kb"), window.statusBar());
        window.statusBar()->addWidget(new QLabel(QStringLiteral("For Help, press F1")));
        window.statusBar()->addPermanentWidget(count);
        window.resize(400, 120);
    }
};

} // namespace

class OpaqueBackgroundTest : public QObject
{
    Q_OBJECT

private slots:
    void paintsWhatTheListPaints_data();
    void paintsWhatTheListPaints();
    void paintsWhatTheStatusBarPaints_data();
    void paintsWhatTheStatusBarPaints();

private:
    TestEnv m_env;
};

void OpaqueBackgroundTest::paintsWhatTheListPaints_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<bool>("opaque");
    QTest::newRow("light theme") << QStringLiteral("light") << QString() << true;
    QTest::newRow("dark theme") << QStringLiteral("dark") << QString() << true;
    // A background that is not one colour is left to the list's frame.
    QTest::newRow("gradient background")
        << QStringLiteral("light")
        << QStringLiteral("QTreeWidget { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                          "stop:0 #ffffff, stop:1 #203040); }")
        << false;
    QTest::newRow("see-through background")
        << QStringLiteral("dark") << QStringLiteral("QTreeWidget { background: rgba(0,0,0,40%); }")
        << false;
}

void OpaqueBackgroundTest::paintsWhatTheListPaints()
{
    QFETCH(QString, theme);
    QFETCH(QString, styleSheet);
    QFETCH(bool, opaque);
    SettingsStore::instance().settings().setValue(QStringLiteral("ui/theme"), theme);
    applyTheme(qApp);

    const auto plain = makeList(styleSheet);
    const auto own = makeList(styleSheet);
    new OpaqueBackground(own->viewport());
    for (QTreeWidget *list : {plain.get(), own.get()}) {
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list));
    }
    QCOMPARE(own->viewport()->testAttribute(Qt::WA_OpaquePaintEvent), opaque);
    QCOMPARE(onScreen(own.get()), onScreen(plain.get()));

    // One cell changes and only its rectangle is repainted, as the price lists do.
    PaintCounter frame(own.get());
    for (QTreeWidget *list : {plain.get(), own.get()}) {
        QTreeWidgetItem *item = list->topLevelItem(1);
        item->setText(1, QStringLiteral("1.23456"));
        list->viewport()->update(list->visualItemRect(item));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    QCOMPARE(onScreen(own.get()), onScreen(plain.get()));
    if (opaque)
        QCOMPARE(frame.paints, 0);

    SettingsStore::instance().settings().remove(QStringLiteral("ui/theme"));
    qApp->setStyleSheet(QString());
}

void OpaqueBackgroundTest::paintsWhatTheStatusBarPaints_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("light theme") << QStringLiteral("light");
    QTest::newRow("dark theme") << QStringLiteral("dark");
}

void OpaqueBackgroundTest::paintsWhatTheStatusBarPaints()
{
    QFETCH(QString, theme);
    SettingsStore::instance().settings().setValue(QStringLiteral("ui/theme"), theme);
    applyTheme(qApp);

    BarWindow plain;
    BarWindow own;
    new OpaqueBackground(own.count);
    for (BarWindow *bar : {&plain, &own}) {
        bar->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar->window));
    }
    QVERIFY(own.count->testAttribute(Qt::WA_OpaquePaintEvent));
    QCOMPARE(onScreen(&own.window), onScreen(&plain.window));

    // The toolkit can clear the mark unseen (the terminal's labels lose it while the main
    // window is set up): the next paint restores it.
    own.count->setAttribute(Qt::WA_OpaquePaintEvent, false);
    own.count->update();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QVERIFY(own.count->testAttribute(Qt::WA_OpaquePaintEvent));

    // A new count of the same width repaints the label alone.
    PaintCounter bar(own.window.statusBar());
    for (BarWindow *window : {&plain, &own})
        window->count->setText(QStringLiteral("13 / 3 Kb"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    QCOMPARE(onScreen(&own.window), onScreen(&plain.window));
    QCOMPARE(bar.paints, 0);

    SettingsStore::instance().settings().remove(QStringLiteral("ui/theme"));
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(OpaqueBackgroundTest)
#include "test_opaquebackground.moc"
