// A list whose viewport paints its own background: the same pixels as the list painted by the
// toolkit, and a cell's repaint reaches no widget behind the viewport.

#include "panes/opaqueviewport.h"

#include "app/settingsstore.h"
#include "look/theme.h"
#include "paintcounter.h"
#include "testenv.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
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

// What the window shows on screen: the backing store, with every partial repaint in it.
QImage onScreen(QWidget *window)
{
    return window->screen()
        ->grabWindow(window->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

class OpaqueViewportTest : public QObject
{
    Q_OBJECT

private slots:
    void paintsWhatTheListPaints_data();
    void paintsWhatTheListPaints();

private:
    TestEnv m_env;
};

void OpaqueViewportTest::paintsWhatTheListPaints_data()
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

void OpaqueViewportTest::paintsWhatTheListPaints()
{
    QFETCH(QString, theme);
    QFETCH(QString, styleSheet);
    QFETCH(bool, opaque);
    SettingsStore::instance().settings().setValue(QStringLiteral("ui/theme"), theme);
    applyTheme(qApp);

    const auto plain = makeList(styleSheet);
    const auto own = makeList(styleSheet);
    new OpaqueViewport(own.get());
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

QTEST_MAIN(OpaqueViewportTest)
#include "test_opaqueviewport.moc"
