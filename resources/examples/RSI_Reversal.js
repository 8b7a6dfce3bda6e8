// RSI_Reversal — a simple mean-reversion expert.
// Buys when the RSI climbs back out of oversold and closes the position when the RSI reaches
// overbought. An educational example that looks only at closed bars.

// The inputs: the Strategy Tester shows them as fields and can optimise them.
var Inputs = { period: 14, oversold: 30, overbought: 70, lots: 0.10, slPoints: 400, tpPoints: 800 };

var Period = Inputs.period;
var Oversold = Inputs.oversold;
var Overbought = Inputs.overbought;
var Lots = Inputs.lots;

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
        Trade.buy(Lots, { slPoints: Inputs.slPoints, tpPoints: Inputs.tpPoints });
    } else if (r1 >= Overbought && Positions.count() > 0) {
        Print("RSI overbought (" + r1.toFixed(1) + ") → close");
        Trade.closeAll();
    }
}

function OnDeinit() {
    Print("RSI_Reversal stopped");
}
