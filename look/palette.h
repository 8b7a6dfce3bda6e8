#pragma once

#include "trading/ruleheadroom.h"

#include <QColor>
#include <QLatin1String>
#include <QString>

#include <array>

// Every colour the terminal paints, named once: the trading colours that show a side, a profit,
// a state or an impact, then the fixed looks of single widgets, the two themes, the icons and
// the brand images. No other file of the product spells a colour (scripts/check-colours.py);
// the themes' style sheets keep theirs in resources/*.qss.
namespace Palette {

// One colour, known at compile time: a QColor where it is painted and a name where a style
// sheet or a rich text spells it, without a name parsed at run time.
class Color
{
public:
    // 0xrrggbb, opaque unless an alpha is given.
    constexpr explicit Color(QRgb rgb, int alpha = 255)
        : m_rgba(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha))
    {
        if (alpha == 255) {
            put('#');
            putHex(qRed(rgb));
            putHex(qGreen(rgb));
            putHex(qBlue(rgb));
            return;
        }
        // Style sheets read a translucent colour in this form.
        for (char c : {'r', 'g', 'b', 'a', '('})
            put(c);
        for (int part : {qRed(rgb), qGreen(rgb), qBlue(rgb)}) {
            putDecimal(part);
            put(',');
        }
        putDecimal(alpha);
        put(')');
    }

    constexpr QRgb rgba() const { return m_rgba; }
    operator QColor() const { return QColor::fromRgba(m_rgba); }
    // "#rrggbb", or "rgba(r,g,b,a)" when translucent.
    QLatin1String name() const { return QLatin1String(m_name.data(), m_size); }

private:
    constexpr void put(char c) { m_name[static_cast<size_t>(m_size++)] = c; }
    constexpr void putHex(int value)
    {
        constexpr char digits[] = "0123456789abcdef";
        put(digits[value >> 4]);
        put(digits[value & 0xf]);
    }
    constexpr void putDecimal(int value)
    {
        if (value >= 100)
            put(static_cast<char>('0' + value / 100));
        if (value >= 10)
            put(static_cast<char>('0' + value / 10 % 10));
        put(static_cast<char>('0' + value % 10));
    }

    QRgb m_rgba;
    std::array<char, 21> m_name{};
    int m_size = 0;
};

// The trading colours.
inline constexpr Color buy{0x3ba7ff};          // buy side, profit above 0
inline constexpr Color sell{0xff4a4a};         // sell side, loss, high impact, warnings
inline constexpr Color flat{0xdcdcdc};         // a profit of exactly 0
inline constexpr Color muted{0x8a8a8a};        // pending orders, triggered alerts, low impact
inline constexpr Color mediumImpact{0xffa726}; // news of medium impact
inline constexpr Color warning{0xffa726};      // near a loss limit, data that stopped coming
inline constexpr Color online{0x26d367};       // feed connected, active alerts
inline constexpr Color offline{0xff6b6b};      // feed disconnected, error texts
inline constexpr Color buyButton{0x1f6fb2};
inline constexpr Color buyButtonHover{0x2a80c8};
inline constexpr Color sellButton{0xc0392b};
inline constexpr Color sellButtonHover{0xd64535};
// A one-click button that takes no order now (no live prices, an account that ended).
inline constexpr Color staleButton{0x4a4a4a};
inline constexpr Color staleButtonText{0xa0a0a0};
// The notices over a window's content, by tone; their text is white on each.
inline constexpr Color noticeInformation{0x1f3a5c};
inline constexpr Color noticeWarning{0x5a4212};
inline constexpr Color noticeCritical{0x6b2222};
inline constexpr Color noticeText{0xffffff};

// The chart: its bid and ask, the price tags on its axis, the crosshair, the ruler, drawings,
// the RSI pane, the chart-shift marker and the trade levels of their own colour.
inline constexpr Color chartBid{0x3ba7ff};
inline constexpr Color chartAsk{0xff4a4a};
inline constexpr Color chartTag{0x333333};     // the crosshair's tags, the scroll button
inline constexpr Color chartTagText{0xffffff}; // on a dark tag
inline constexpr Color chartBidTagText{0x000000};
inline constexpr Color chartCrosshair{0x777777};
inline constexpr Color chartHeader{0xb8b8b8};
inline constexpr Color chartRuler{0xffb300};
inline constexpr Color chartRulerBox{0x000000, 200};
inline constexpr Color chartShiftMarker{0x8a8a8a};
inline constexpr Color takeProfitLevel{0x00e676}; // a trade's take-profit line
inline constexpr Color pendingLevel{0xffa726};    // a pending order's line
inline constexpr Color newDrawing{0xe0e0e0};
inline constexpr Color drawingPreview{0xe0e0e0};
inline constexpr Color chartBusyBackground{0x333333}; // the mark while older bars load
inline constexpr Color chartBusyText{0xe0e0e0};
// The colours a drawing's menu offers, the new drawing's first.
inline constexpr std::array<Color, 8> drawingChoices{
    Color{0xe0e0e0}, Color{0xff4a4a}, Color{0x3ba7ff}, Color{0x00e676},
    Color{0xffd54f}, Color{0xffa726}, Color{0xba68c8}, Color{0x000000}};
inline constexpr Color rsiBackground{0x0a0a0a};
inline constexpr Color rsiLevel{0x444444};
inline constexpr Color rsiLine{0xc792ea};
// The other indicator panes: MACD with its signal and histogram, the stochastic's %K and %D,
// the ATR line.
inline constexpr Color macdLine{0x4fc3f7};
inline constexpr Color macdSignal{0xff8a65};
inline constexpr Color macdRising{0x2f8f5b};
inline constexpr Color macdFalling{0xa84444};
inline constexpr Color stochasticK{0x4fc3f7};
inline constexpr Color stochasticD{0xff8a65};
inline constexpr Color atrLine{0xffd54f};

// The chart window's expert label and comment, the swatches of the chart properties.
inline constexpr Color expertLabelBackground{0x141414, 190};
inline constexpr Color expertLabelText{0xffcc33};
inline constexpr Color expertLabelBorder{0x555555};
inline constexpr Color expertComment{0xe0e0e0};
inline constexpr Color swatchBorder{0x888888};

// The one-click panel over a chart: its translucent face and its light lots field.
inline constexpr Color oneClickBackground{0x1c1c1c, 205};
inline constexpr Color oneClickBorder{0x3a3a3a};
inline constexpr Color oneClickButtonText{0xffffff};
inline constexpr Color oneClickFocus{0xffffff}; // the focused side button's frame
inline constexpr Color lotsBase{0xffffff};
inline constexpr Color lotsText{0x000000};
inline constexpr Color lotsBorder{0x666666};
inline constexpr Color lotsStep{0xdcdcdc}; // the up and down buttons
inline constexpr Color lotsStepBorder{0x8f8f8f};
inline constexpr Color lotsStepEdge{0xb5b5b5}; // between the two buttons
inline constexpr Color lotsStepHover{0xbcd8f0};
inline constexpr Color lotsArrow{0x1a1a1a};

// The order dialog, light in both themes, and its tick chart.
inline constexpr Color orderBase{0xffffff}; // the dialog, its fields, the checked order type
inline constexpr Color orderText{0x222222};
inline constexpr Color orderFieldBorder{0xb7b7b7};
inline constexpr Color orderTypePanel{0xf3f3f3};
inline constexpr Color orderTypeHover{0xe8e8e8};
inline constexpr Color orderTypeMark{0x0e639c}; // the checked order type's edge
inline constexpr Color orderFocus{0x0e639c};    // the frame of the focused control
inline constexpr Color orderToolText{0x444444};
inline constexpr Color orderSideFace{0xe8edf3};
inline constexpr Color orderSideBorder{0xb7c6d6};
inline constexpr Color orderSideHover{0xdde6f0};
inline constexpr Color orderSideDisabled{0xf0f0f0}; // Sell and Buy while they do not send
inline constexpr Color orderSideDisabledBorder{0xd0d0d0};
inline constexpr Color orderNotional{0x888888};
inline constexpr Color orderNote{0x555555}; // notes and the risk readouts
inline constexpr Color orderRiskWarning{0xc0392b};
inline constexpr Color tickChartBackground{0xffffff};
inline constexpr Color tickChartGrid{0xe6e6e6};
inline constexpr Color tickChartAxisText{0x666666};
inline constexpr Color tickChartAsk{0xdd3333};
inline constexpr Color tickChartBid{0x3366cc};
inline constexpr Color tickChartTagText{0xffffff};

// The terminal pane's summary bar, dark in both themes.
// The Strategy Tester's curve and the trades it shows on a chart.
inline constexpr Color testerEquity{0x3ba7ff};
inline constexpr Color testerBalance{0xdcdcdc};
inline constexpr Color testerDailyLimit{0xffa726};
inline constexpr Color testerMaxLoss{0xff4a4a};
inline constexpr Color testerTarget{0x00e676};
inline constexpr Color testerWin{0x00e676};  // the line from a winning trade's entry to its exit
inline constexpr Color testerLoss{0xff4a4a}; // and a losing one's
inline constexpr Color testerPageRule{0xdddddd}; // between the rows of the exported page

inline constexpr Color summaryBackground{0x1c1c1c};
inline constexpr Color summaryBorder{0x1f1f1f};
inline constexpr Color summaryText{0xdcdcdc};

// The status bar's user name.
inline constexpr Color userLabel{0x8a94a6};

// A theme: the roles of its Qt palette (roles left out are the style's), the colours widgets
// paint themselves and the price tick colours.
struct ThemeColors
{
    Color window, windowText, base, alternateBase, text, button, buttonText, toolTipBase,
        toolTipText, highlight, highlightedText, link, placeholderText, disabledText;
    Color icon, mdiBackground;
    // The frame a self-painted widget draws with the keyboard focus; the spin boxes' arrows
    // and the line beside their buttons.
    Color focus, spinArrow, spinButtonEdge;
    Color upTick, downTick, gain;
};

inline constexpr ThemeColors darkTheme{
    .window = Color{0x2b2b2b},
    .windowText = Color{0xdcdcdc},
    .base = Color{0x1c1c1c},
    .alternateBase = Color{0x1f1f1f},
    .text = Color{0xdcdcdc},
    .button = Color{0x3d3d3d},
    .buttonText = Color{0xdcdcdc},
    .toolTipBase = Color{0x252526},
    .toolTipText = Color{0xdcdcdc},
    .highlight = Color{0x094771},
    .highlightedText = Color{0xffffff},
    .link = Color{0x3ba7ff},
    .placeholderText = Color{0x6d6d6d},
    .disabledText = Color{0x6d6d6d},
    .icon = Color{0xc8c8c8},
    .mdiBackground = Color{0x1a1a1a},
    .focus = Color{0x3ba7ff},
    .spinArrow = Color{0xdcdcdc},
    .spinButtonEdge = Color{0x454545},
    .upTick = Color{0x3ba7ff},
    .downTick = Color{0xff4a4a},
    .gain = Color{0x26d367},
};

inline constexpr ThemeColors lightTheme{
    .window = Color{0xf0f0f0},
    .windowText = Color{0x1e1e1e},
    .base = Color{0xffffff},
    .alternateBase = Color{0xf6f7f9},
    .text = Color{0x1e1e1e},
    .button = Color{0xe1e1e1},
    .buttonText = Color{0x1e1e1e},
    .toolTipBase = Color{0xffffe1},
    .toolTipText = Color{0x1e1e1e},
    .highlight = Color{0xcce8ff},
    .highlightedText = Color{0x000000},
    .link = Color{0x0066cc},
    .placeholderText = Color{0x9a9a9a},
    .disabledText = Color{0xa0a0a0},
    .icon = Color{0x4a4a4a},
    .mdiBackground = Color{0x9fa6ad},
    .focus = Color{0x0a63c2},
    .spinArrow = Color{0x1e1e1e},
    .spinButtonEdge = Color{0xb0b0b0},
    .upTick = Color{0x0a63c2},
    .downTick = Color{0xcc2b2b},
    .gain = Color{0x158f43},
};

// The painted icons' own colours (the rest take the theme's icon colour).
inline constexpr Color iconBlue{0x2b86e0};
inline constexpr Color iconGreen{0x00a651};
inline constexpr Color iconRed{0xe5433a};
inline constexpr Color iconOrange{0xe0a020};
inline constexpr Color iconPanel{0x2b2b2b};
inline constexpr Color iconAlgoFill{0x16a34a};
inline constexpr Color iconAlgoOutline{0x0a7a42};
inline constexpr Color iconAlgoMark{0xffffff};
inline constexpr Color iconCandleBody{0x000000};

// The splash screen and the about box.
inline constexpr Color brandBackground{0x0b1220};
inline constexpr Color brandGradientStart{0x2dd4bf};
inline constexpr Color brandGradientEnd{0x2563eb};
inline constexpr Color brandSubtitle{0x8a94a6};
inline constexpr Color brandFrame{0x454545};

// The colour of a profit figure: blue above 0, red below, grey-white when flat.
QString profitColorName(double profit);
QColor profitColor(double profit);
// The colour of a news impact cell, compared case-insensitively.
QString impactColorName(const QString &impact);
// The colour of a rule headroom level on the summary line; empty for Normal (the line's own
// colour).
QString headroomColorName(RuleHeadroom::Level level);

} // namespace Palette
