#pragma once

#include "trading/ruleheadroom.h"

#include <QString>

// The trading colours, named once: every pane, window and chart that shows a side, a profit, a
// state or an impact takes its colour from here.
namespace Palette {

inline constexpr char buy[] = "#3ba7ff";          // buy side, profit above 0
inline constexpr char sell[] = "#ff4a4a";         // sell side, loss, high impact, warnings
inline constexpr char flat[] = "#dcdcdc";         // a profit of exactly 0
inline constexpr char muted[] = "#8a8a8a";        // pending orders, triggered alerts, low impact
inline constexpr char mediumImpact[] = "#ffa726"; // news of medium impact
inline constexpr char warning[] = "#ffa726";      // near a loss limit, data that stopped coming
inline constexpr char online[] = "#26d367";       // feed connected, active alerts
inline constexpr char offline[] = "#ff6b6b";      // feed disconnected, error texts
inline constexpr char buyButton[] = "#1f6fb2";
inline constexpr char buyButtonHover[] = "#2a80c8";
inline constexpr char sellButton[] = "#c0392b";
inline constexpr char sellButtonHover[] = "#d64535";
// A one-click button that takes no order now (no live prices, an account that ended).
inline constexpr char staleButton[] = "#4a4a4a";
inline constexpr char staleButtonText[] = "#a0a0a0";
// The notices over a window's content, by tone; their text is white on each.
inline constexpr char noticeInformation[] = "#1f3a5c";
inline constexpr char noticeWarning[] = "#5a4212";
inline constexpr char noticeCritical[] = "#6b2222";
inline constexpr char noticeText[] = "#ffffff";

// The colour of a profit figure: blue above 0, red below, grey-white when flat.
QString profitColorName(double profit);
// The colour of a news impact cell, compared case-insensitively.
QString impactColorName(const QString &impact);
// The colour of a rule headroom level on the summary line; empty for Normal (the line's own
// colour).
QString headroomColorName(RuleHeadroom::Level level);

} // namespace Palette
