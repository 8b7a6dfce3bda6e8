#include "chart/oneclickpanel.h"

#include "chart/chartwidget.h"
#include "look/palette.h"
#include "look/spinarrows.h"
#include "look/withoutrepaintrequest.h"
#include "net/records.h"

#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOption>
#include <QStylePainter>
#include <QToolTip>

namespace {

QString lotsStyle()
{
    using namespace Palette;
    return u"QDoubleSpinBox{background:" + lotsBase.name() + u";color:" + lotsText.name() +
           u";border:1px solid " + lotsBorder.name() +
           u";font-size:9pt;padding:1px 2px 1px 4px;}"
           u"QDoubleSpinBox::up-button{subcontrol-origin:border;subcontrol-position:top right;"
           u"width:16px;background:" +
           lotsStep.name() + u";border-left:1px solid " + lotsStepBorder.name() +
           u";border-bottom:1px solid " + lotsStepEdge.name() +
           u";}QDoubleSpinBox::down-button{subcontrol-origin:border;"
           u"subcontrol-position:bottom right;width:16px;background:" +
           lotsStep.name() + u";border-left:1px solid " + lotsStepBorder.name() +
           u";}QDoubleSpinBox::up-button:hover,QDoubleSpinBox::down-button:hover{background:" +
           lotsStepHover.name() + u";}";
}

// The panel's look, and its background colour, which the panel fills itself inside its
// border.
QString panelStyle()
{
    return u"#oneClickPanel{background:" + Palette::oneClickBackground.name() +
           u";border:1px solid " + Palette::oneClickBorder.name() + u";border-radius:2px;}";
}
constexpr QRgb panelBackground = Palette::oneClickBackground.rgba();

const char *const arrowStyle =
    "QDoubleSpinBox::up-arrow{image:url(\"%1\");width:9px;height:6px;}"
    "QDoubleSpinBox::down-arrow{image:url(\"%2\");width:9px;height:6px;}";

QString sideButtonStyle(const Palette::Color &background, const Palette::Color &hover)
{
    // Disabled (no live prices, an account that ended) the price reads as stale, not as one
    // to trade on. The focus is a frame inside the rounded corners, on the red and the blue
    // alike.
    return QStringLiteral("QPushButton{background:%1;border:none;color:%3;"
                          "font-weight:bold;font-size:7.5pt;border-radius:2px;}"
                          "QPushButton:hover{background:%2;}"
                          "QPushButton:focus{border:2px solid %4;}"
                          "QPushButton:disabled{background:%5;color:%6;}")
        .arg(background.name(), hover.name(), Palette::oneClickButtonText.name(),
             Palette::oneClickFocus.name(), Palette::staleButton.name(),
             Palette::staleButtonText.name());
}

// How far into a side button its rounded corners reach: inside, its face is one colour.
constexpr int faceInset = 2;
// How far into the panel its border and rounded corners reach.
constexpr int borderReach = 3;

// The part of a rectangle inside its rounded corners, reaching that far in.
QRect insideCorners(const QRect &rect, int reach)
{
    return rect.adjusted(reach, reach, -reach, -reach);
}

// A button of a fixed size. Every price relabels the side buttons, and a new text has the
// panel's layout ask each button for its size hint again, which measures its text; the layout
// cannot give it any size but its own, so the hint is that size.
class SideButton final : public QPushButton
{
public:
    SideButton(const QString &text, const Palette::Color &face, QWidget *parent)
        : QPushButton(text, parent), m_face(face)
    {
    }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // A relabel repaints inside the rounded corners only. There, while the button is at
        // rest, the style's face is its one colour, with the label and the focus frame over
        // it: painted once per text and kept, as prices come back again and again.
        const QRect flat = insideCorners(rect(), faceInset);
        const bool atRest = isEnabled() && !isDown() && !underMouse();
        if (!atRest || !flat.contains(event->region().boundingRect())) {
            QPushButton::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.drawImage(flat.topLeft(), inside(flat));
    }

    void changeEvent(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::FontChange:
            m_insides.clear();
            break;
        default:
            break;
        }
        QPushButton::changeEvent(event);
    }

private:
    // The inside of the button at rest with its text, as the style paints it on the screen.
    const QImage &inside(const QRect &flat)
    {
        const qreal ratio = devicePixelRatioF();
        const QString key =
            QString::number(hasFocus()) % u'|' % QString::number(ratio) % u'|' % text();
        auto it = m_insides.find(key);
        if (it != m_insides.end())
            return *it;
        // Prices change with every tick, so the kept insides are dropped now and then rather
        // than growing with the session.
        if (m_insides.size() >= keptInsides)
            m_insides.clear();
        QImage image(flat.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // Points are turned into pixels as on the button's screen.
        constexpr double inchesPerMeter = 39.37;
        image.setDotsPerMeterX(qRound(logicalDpiX() * inchesPerMeter));
        image.setDotsPerMeterY(qRound(logicalDpiY() * inchesPerMeter));
        image.fill(m_face);
        QStylePainter painter(&image, this);
        // What a painter on the button itself starts with.
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        painter.translate(-flat.topLeft());
        QStyleOptionButton option;
        initStyleOption(&option);
        QStyleOptionButton label = option;
        label.rect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        painter.drawControl(QStyle::CE_PushButtonLabel, label);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
        painter.end();
        return *m_insides.insert(key, image);
    }

    // About 6 KB each at a ratio of 1: enough for the prices of a busy few minutes.
    static constexpr qsizetype keptInsides = 64;
    QColor m_face;
    QHash<QString, QImage> m_insides;
};

QPushButton *sideButton(const QString &text, const Palette::Color &face,
                        const Palette::Color &hover, QWidget *parent)
{
    auto *button = new SideButton(text, face, parent);
    button->setFixedSize(62, 30);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(sideButtonStyle(face, hover));
    return button;
}

} // namespace

OneClickPanel::OneClickPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("oneClickPanel"));
    // Its background is painted by paintEvent, from the style sheet but where the buttons are.
    setStyleSheet(panelStyle());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);

    m_sellButton = sideButton(tr("SELL\n%1").arg(QStringLiteral("—")), Palette::sellButton,
                              Palette::sellButtonHover, this);
    m_sellButton->setObjectName(QStringLiteral("sellButton"));

    m_lotsBox = new QDoubleSpinBox(this);
    m_lotsBox->setObjectName(QStringLiteral("lotsBox"));
    m_lotsBox->setRange(0.01, 1000.0);
    m_lotsBox->setSingleStep(0.01);
    m_lotsBox->setDecimals(2);
    m_lotsBox->setValue(0.01);
    m_lotsBox->setFixedSize(66, 30);
    m_lotsBox->setAccessibleName(tr("Lots"));
    QString style = lotsStyle();
    const QString up = spinArrowImage(true);
    const QString down = spinArrowImage(false);
    if (!up.isEmpty() && !down.isEmpty())
        style += QLatin1String(arrowStyle).arg(up, down);
    m_lotsBox->setStyleSheet(style);

    m_buyButton = sideButton(tr("BUY\n%1").arg(QStringLiteral("—")), Palette::buyButton,
                             Palette::buyButtonHover, this);
    m_buyButton->setObjectName(QStringLiteral("buyButton"));

    layout->addWidget(m_sellButton);
    layout->addWidget(m_lotsBox);
    layout->addWidget(m_buyButton);

    connect(m_sellButton, &QPushButton::clicked, this,
            [this] { onSideClicked(m_sellButton, QStringLiteral("SELL")); });
    connect(m_buyButton, &QPushButton::clicked, this,
            [this] { onSideClicked(m_buyButton, QStringLiteral("BUY")); });
    for (QPushButton *button : {m_sellButton, m_buyButton})
        button->setToolTip(buttonTooltip());
    adjustSize();
}

OneClickPanel::~OneClickPanel() = default;

void OneClickPanel::onSideClicked(QPushButton *button, const QString &side)
{
    // Each click is an order at market: the second click of a double-click (or of a bouncing
    // mouse button) must not open a second position.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (button == m_lastClicked && m_sinceLastClick.isValid() &&
        m_sinceLastClick.elapsed() < interval)
        return;
    m_lastClicked = button;
    m_sinceLastClick.start();
    emit orderRequested(side, lots());
}

double OneClickPanel::lots() const
{
    return m_lotsBox->value();
}

void OneClickPanel::setPrices(double bid, double ask, int digits)
{
    relabel(m_sellButton, tr("SELL\n%1").arg(formatPrice(bid, digits)));
    relabel(m_buyButton, tr("BUY\n%1").arg(formatPrice(ask, digits)));
}

void OneClickPanel::relabel(QPushButton *button, const QString &text)
{
    if (button->text() == text)
        return;
    QWidget *chart = parentWidget();
    if (chart == nullptr || !button->isVisible()) {
        button->setText(text);
        return;
    }
    // The panel is see-through, so a button's own repaint would have the window composed
    // down to the chart beneath it, apart from the chart's own repaint of the same price. The
    // chart repaints the label's place instead (inside the button's rounded corners), and
    // with it the panel and the button: one paint of the chart for the price, the same
    // pixels, in the frame that paints the chart's own prices.
    withoutRepaintRequest(button, [button, &text] { button->setText(text); });
    const QRect flat = insideCorners(button->rect(), faceInset);
    const QRect place = flat.translated(button->mapTo(chart, QPoint(0, 0)));
    if (auto *chartWidget = qobject_cast<ChartWidget *>(chart))
        chartWidget->repaintWithFrame(place);
    else
        chart->update(place);
}

void OneClickPanel::setPipValueText(std::function<QString(double)> text)
{
    m_pipText = std::move(text);
    watchTooltips();
}

void OneClickPanel::watchTooltips()
{
    // The spin box's line edit gets the tooltip events over the box's text. Installing twice
    // is harmless: a filter is installed once.
    for (QWidget *widget : findChildren<QWidget *>())
        widget->installEventFilter(this);
    installEventFilter(this);
}

void OneClickPanel::setBlocked(const QString &reason)
{
    if (reason == m_blocked)
        return;
    m_blocked = reason;
    for (QPushButton *button : {m_sellButton, m_buyButton}) {
        button->setEnabled(reason.isEmpty());
        button->setAccessibleDescription(reason);
        button->setToolTip(buttonTooltip());
    }
    watchTooltips();
}

QString OneClickPanel::pipValueTooltip() const
{
    if (!m_blocked.isEmpty())
        return m_pipText ? m_blocked + u'\n' + m_pipText(lots()) : m_blocked;
    return m_pipText ? m_pipText(lots()) : QString();
}

QString OneClickPanel::buttonTooltip() const
{
    const QString once = tr("A second click on the same button within the double-click time is "
                            "ignored: a double-click sends one order.");
    const QString pip = pipValueTooltip();
    return pip.isEmpty() ? once : pip + u'\n' + once;
}

void OneClickPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Every price repaints the buttons, and beneath them the panel: inside its border, the
    // style sheet's background is one colour, filled at a fraction of the cost of the style's
    // rounded border it would work out and clip away.
    const QRect inside = insideCorners(rect(), borderReach);
    if (inside.contains(event->region().boundingRect())) {
        for (const QRect &part : event->region())
            painter.fillRect(part, QColor::fromRgba(panelBackground));
        return;
    }
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

bool OneClickPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip && (m_pipText || !m_blocked.isEmpty())) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const bool side = watched == m_sellButton || watched == m_buyButton;
        QToolTip::showText(help->globalPos(), side ? buttonTooltip() : pipValueTooltip(),
                           qobject_cast<QWidget *>(watched));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString OneClickPanel::spinArrowImage(bool up)
{
    return SpinArrows::write(up, Palette::lotsArrow,
                             up ? QStringLiteral("korvane_spin_up.png")
                                : QStringLiteral("korvane_spin_down.png"));
}
