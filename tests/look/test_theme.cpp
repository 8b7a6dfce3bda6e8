#include "look/theme.h"

#include "base/settingsstore.h"
#include "testenv.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

namespace {

QSettings &settings()
{
    return SettingsStore::instance().settings();
}

void setTheme(const QVariant &value)
{
    if (value.isValid())
        settings().setValue(QStringLiteral("ui/theme"), value);
    else
        settings().remove(QStringLiteral("ui/theme"));
}

QString readResource(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The selectors of a style sheet in order, each normalised to single spaces.
QStringList selectors(QString sheet)
{
    sheet.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"),
                                    QRegularExpression::DotMatchesEverythingOption));
    QStringList out;
    static const QRegularExpression block(QStringLiteral("([^{}]+)\\{[^{}]*\\}"));
    for (auto it = block.globalMatch(sheet); it.hasNext();) {
        QString selector = it.next().captured(1).simplified();
        selector.replace(QStringLiteral(" ,"), QStringLiteral(","));
        out.append(selector);
    }
    return out;
}

const QStringList kSelectors = {
    QStringLiteral("*"),
    QStringLiteral("QMainWindow, QDialog"),
    QStringLiteral("QMenuBar"),
    QStringLiteral("QMenuBar::item"),
    QStringLiteral("QMenuBar::item:selected"),
    QStringLiteral("QMenu"),
    QStringLiteral("QMenu::item"),
    QStringLiteral("QMenu::item:selected"),
    QStringLiteral("QMenu::item:disabled"),
    QStringLiteral("QMenu::separator"),
    QStringLiteral("QToolBar"),
    QStringLiteral("QToolBar::separator"),
    QStringLiteral("QToolButton"),
    QStringLiteral("QToolButton:hover"),
    QStringLiteral("QToolButton:checked"),
    QStringLiteral("QToolButton:focus"),
    QStringLiteral("QToolButton:disabled"),
    QStringLiteral("QDockWidget::title"),
    QStringLiteral("QMainWindow::separator"),
    QStringLiteral("QMainWindow::separator:hover"),
    QStringLiteral("QTreeWidget, QTreeView, QTableView, QTableWidget"),
    QStringLiteral("QTreeWidget:focus, QTreeView:focus, QTableView:focus, QTableWidget:focus"),
    QStringLiteral("QTreeWidget::item, QTreeView::item"),
    QStringLiteral("QTreeWidget::item:selected, QTreeView::item:selected"),
    QStringLiteral("QTreeWidget::item:focus, QTreeView::item:focus"),
    QStringLiteral("QHeaderView::section"),
    QStringLiteral("QTabWidget::pane"),
    QStringLiteral("QTabBar::tab"),
    QStringLiteral("QTabBar::tab:selected"),
    QStringLiteral("QTabBar::tab:hover:!selected"),
    QStringLiteral("QTabBar::tab:focus"),
    QStringLiteral("QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox"),
    QStringLiteral("QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus"),
    QStringLiteral("QLineEdit:disabled, QComboBox:disabled"),
    QStringLiteral("QComboBox::drop-down"),
    QStringLiteral("QComboBox QAbstractItemView"),
    QStringLiteral("QPushButton"),
    QStringLiteral("QPushButton:hover"),
    QStringLiteral("QPushButton:pressed"),
    QStringLiteral("QPushButton:default"),
    QStringLiteral("QPushButton:default:hover"),
    QStringLiteral("QPushButton:focus"),
    QStringLiteral("QPushButton:disabled"),
    QStringLiteral("QCheckBox::indicator"),
    QStringLiteral("QCheckBox::indicator:checked"),
    QStringLiteral("QCheckBox::indicator:focus"),
    QStringLiteral("QStatusBar"),
    QStringLiteral("QStatusBar::item"),
    QStringLiteral("QStatusBar QLabel"),
    QStringLiteral("QScrollBar:vertical"),
    QStringLiteral("QScrollBar::handle:vertical"),
    QStringLiteral("QScrollBar::handle:vertical:hover"),
    QStringLiteral("QScrollBar:horizontal"),
    QStringLiteral("QScrollBar::handle:horizontal"),
    QStringLiteral("QScrollBar::handle:horizontal:hover"),
    QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"),
    QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page"),
    QStringLiteral("QMdiArea"),
    QStringLiteral("QMdiSubWindow"),
    QStringLiteral("QToolTip"),
    QStringLiteral("QSplashScreen"),
};

QColor centrePixel(QWidget *widget, QPoint at)
{
    return widget->grab().toImage().pixelColor(at);
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void settingRule_data();
    void settingRule();
    void storeWritesDarkOnlyForOne_data();
    void storeWritesDarkOnlyForOne();
    void paletteRoles_data();
    void paletteRoles();
    void unlistedRolesAreLeftToTheStyle();
    void colourHelpers_data();
    void colourHelpers();
    void styleSheetsShareTheirSelectors();
    void applySetsStylePaletteAndSheet_data();
    void applySetsStylePaletteAndSheet();
    void switchRestylesAnOpenDialog();

private:
    TestEnv m_env;
};

void TestTheme::settingRule_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("dark");

    QTest::newRow("missing") << QVariant() << false;
    QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << true;
    QTest::newRow("Dark") << QVariant(QStringLiteral("Dark")) << false;
    QTest::newRow("DARK") << QVariant(QStringLiteral("DARK")) << false;
    QTest::newRow("padded") << QVariant(QStringLiteral(" dark")) << false;
    QTest::newRow("light") << QVariant(QStringLiteral("light")) << false;
    QTest::newRow("empty") << QVariant(QString()) << false;
    QTest::newRow("number") << QVariant(1) << false;
}

void TestTheme::settingRule()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, dark);
    setTheme(stored);
    QCOMPARE(isDarkTheme(), dark);
}

void TestTheme::storeWritesDarkOnlyForOne_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("stored");

    QTest::newRow("light") << 0 << QStringLiteral("light");
    QTest::newRow("dark") << 1 << QStringLiteral("dark");
    QTest::newRow("two") << 2 << QStringLiteral("light");
    QTest::newRow("negative") << -1 << QStringLiteral("light");
}

void TestTheme::storeWritesDarkOnlyForOne()
{
    QFETCH(int, mode);
    QFETCH(QString, stored);
    setTheme(QStringLiteral("Dark"));
    storeTheme(mode);
    QCOMPARE(settings().value(QStringLiteral("ui/theme")).toString(), stored);
    QCOMPARE(isDarkTheme(), mode == 1);
}

void TestTheme::paletteRoles_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("dark");
    QTest::addColumn<QColor>("light");

    struct Row
    {
        const char *name;
        QPalette::ColorRole role;
        QRgb dark, light;
    };
    const Row rows[] = {
        {"Window", QPalette::Window, 0x2b2b2b, 0xf0f0f0},
        {"WindowText", QPalette::WindowText, 0xdcdcdc, 0x1e1e1e},
        {"Base", QPalette::Base, 0x1c1c1c, 0xffffff},
        {"AlternateBase", QPalette::AlternateBase, 0x1f1f1f, 0xf6f7f9},
        {"Text", QPalette::Text, 0xdcdcdc, 0x1e1e1e},
        {"Button", QPalette::Button, 0x3d3d3d, 0xe1e1e1},
        {"ButtonText", QPalette::ButtonText, 0xdcdcdc, 0x1e1e1e},
        {"ToolTipBase", QPalette::ToolTipBase, 0x252526, 0xffffe1},
        {"ToolTipText", QPalette::ToolTipText, 0xdcdcdc, 0x1e1e1e},
        {"Highlight", QPalette::Highlight, 0x094771, 0xcce8ff},
        {"HighlightedText", QPalette::HighlightedText, 0xffffff, 0x000000},
        {"Link", QPalette::Link, 0x3ba7ff, 0x0066cc},
        {"PlaceholderText", QPalette::PlaceholderText, 0x6d6d6d, 0x9a9a9a},
    };
    const QPalette::ColorRole disabledOverrides[] = {QPalette::Text, QPalette::ButtonText,
                                                     QPalette::WindowText};
    for (const Row &row : rows) {
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            if (group == QPalette::Disabled &&
                std::find(std::begin(disabledOverrides), std::end(disabledOverrides), row.role) !=
                    std::end(disabledOverrides))
                continue;
            QTest::addRow("%s/%d", row.name, int(group))
                << int(group) << int(row.role) << QColor(row.dark) << QColor(row.light);
        }
    }
    for (QPalette::ColorRole role : disabledOverrides)
        QTest::addRow("disabled %d", int(role))
            << int(QPalette::Disabled) << int(role) << QColor(0x6d6d6d) << QColor(0xa0a0a0);
}

void TestTheme::paletteRoles()
{
    QFETCH(int, group);
    QFETCH(int, role);
    QFETCH(QColor, dark);
    QFETCH(QColor, light);
    const auto g = static_cast<QPalette::ColorGroup>(group);
    const auto r = static_cast<QPalette::ColorRole>(role);
    QCOMPARE(darkPalette().color(g, r), dark);
    QCOMPARE(lightPalette().color(g, r), light);
    QVERIFY(darkPalette().isBrushSet(g, r));
}

void TestTheme::unlistedRolesAreLeftToTheStyle()
{
    for (const QPalette &palette : {darkPalette(), lightPalette()}) {
        for (QPalette::ColorRole role :
             {QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Mid, QPalette::Shadow,
              QPalette::BrightText, QPalette::LinkVisited})
            QVERIFY2(!palette.isBrushSet(QPalette::Active, role),
                     qPrintable(QString::number(role)));
    }
}

void TestTheme::colourHelpers_data()
{
    QTest::addColumn<int>("helper");
    QTest::addColumn<QColor>("dark");
    QTest::addColumn<QColor>("light");

    QTest::newRow("text") << 0 << QColor(0xdcdcdc) << QColor(0x1e1e1e);
    QTest::newRow("up tick") << 1 << QColor(0x3ba7ff) << QColor(0x0a63c2);
    QTest::newRow("down tick") << 2 << QColor(0xff4a4a) << QColor(0xcc2b2b);
    QTest::newRow("gain") << 3 << QColor(0x26d367) << QColor(0x158f43);
    QTest::newRow("icon") << 4 << QColor(0xc8c8c8) << QColor(0x4a4a4a);
    QTest::newRow("chart area") << 5 << QColor(0x1a1a1a) << QColor(0x9fa6ad);
}

void TestTheme::colourHelpers()
{
    QFETCH(int, helper);
    QFETCH(QColor, dark);
    QFETCH(QColor, light);
    QColor (*const helpers[])() = {themeTextColor, themeUpTickColor, themeDownTickColor,
                                   themeGainColor, themeIconColor,   themeMdiBackground};
    // Each call reads the setting afresh.
    setTheme(QStringLiteral("dark"));
    QCOMPARE(helpers[helper](), dark);
    setTheme(QStringLiteral("Dark"));
    QCOMPARE(helpers[helper](), light);
    setTheme(QVariant());
    QCOMPARE(helpers[helper](), light);
}

void TestTheme::styleSheetsShareTheirSelectors()
{
    const QString dark = readResource(QStringLiteral(":/theme-dark.qss"));
    const QString light = readResource(QStringLiteral(":/theme-light.qss"));
    QVERIFY(!dark.isEmpty());
    QVERIFY(!light.isEmpty());
    QVERIFY(dark.trimmed().startsWith(u"/*"));
    QVERIFY(light.trimmed().startsWith(u"/*"));
    QCOMPARE(selectors(dark), kSelectors);
    QCOMPARE(selectors(light), kSelectors);
    QVERIFY(dark != light);
}

void TestTheme::applySetsStylePaletteAndSheet_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QColor>("window");

    QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << QStringLiteral(":/theme-dark.qss")
                          << QColor(0x2b2b2b);
    QTest::newRow("Dark") << QVariant(QStringLiteral("Dark")) << QStringLiteral(":/theme-light.qss")
                          << QColor(0xf0f0f0);
    QTest::newRow("missing") << QVariant() << QStringLiteral(":/theme-light.qss")
                             << QColor(0xf0f0f0);
}

void TestTheme::applySetsStylePaletteAndSheet()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, sheet);
    QFETCH(QColor, window);

    setTheme(stored);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("stylesheet|style sheet"),
                                            QRegularExpression::CaseInsensitiveOption));
    applyTheme(qApp);
    QCOMPARE(QApplication::palette().color(QPalette::Window), window);
    // The theme's sheet, then the spin boxes' arrows made for it.
    QVERIFY(qApp->styleSheet().startsWith(readResource(sheet)));
    QVERIFY(qApp->styleSheet().contains(u"::up-arrow"_qs));
    // Make the style parse the sheet; a syntax error is reported as a warning.
    QLineEdit edit;
    edit.ensurePolished();
    // The sheet wraps the style; without it the base style shows.
    qApp->setStyleSheet(QString());
    QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

void TestTheme::switchRestylesAnOpenDialog()
{
    setTheme(QStringLiteral("light"));
    applyTheme(qApp);

    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *edit = new QLineEdit(&dialog);
    layout->addWidget(edit);
    dialog.resize(200, 80);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const QPoint margin(5, 5);
    QCOMPARE(centrePixel(&dialog, margin), QColor(0xf0f0f0));
    QCOMPARE(centrePixel(edit, edit->rect().center()), QColor(0xffffff));

    storeTheme(1);
    applyTheme(qApp);
    QCOMPARE(dialog.palette().color(QPalette::Window), QColor(0x2b2b2b));
    QCOMPARE(edit->palette().color(QPalette::Text), QColor(0xdcdcdc));
    QCOMPARE(centrePixel(&dialog, margin), QColor(0x2b2b2b));
    QCOMPARE(centrePixel(edit, edit->rect().center()), QColor(0x1c1c1c));

    storeTheme(0);
    applyTheme(qApp);
    QCOMPARE(centrePixel(&dialog, margin), QColor(0xf0f0f0));
    QCOMPARE(dialog.palette().color(QPalette::Window), QColor(0xf0f0f0));
}

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
