// RSI_Reversal — a simple mean-reversion expert.
// Buys when the RSI climbs back out of oversold and closes the position when the RSI reaches
// overbought. An educational example that looks only at closed bars.

var Period = 14;
var Oversold = 30;
var Overbought = 70;
var Lots = 0.10;

function OnInit() {
    Print("RSI_Reversal started on " + Symbol() + "  (period " + Period + ")");
    return true;
}

function OnTick() {
    if (Bars() < Period + 2)
        return;

    var r1 = iRSI(Period, 1); // last closed bar
    var r2 = iRSI(Period, 2); // the bar before

    if (r2 <= Oversold && r1 > Oversold && Positions.count() === 0) {
        Print("RSI left oversold (" + r1.toFixed(1) + ") → BUY");
        Trade.buy(Lots, { slPoints: 400, tpPoints: 800 });
    } else if (r1 >= Overbought && Positions.count() > 0) {
        Print("RSI overbought (" + r1.toFixed(1) + ") → close");
        Trade.closeAll();
    }
}

function OnDeinit() {
    Print("RSI_Reversal stopped");
}
