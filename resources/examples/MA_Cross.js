// MA_Cross — a moving-average crossover expert.
// Buys when the fast exponential average crosses above the slow one and closes the position
// when it crosses back below. An educational example: it runs on the chart's symbol and
// timeframe and looks only at closed bars.

// The inputs: the Strategy Tester shows them as fields and can optimise them.
var Inputs = { fast: 10, slow: 30, lots: 0.10, slPoints: 300, tpPoints: 600 };

var Fast = Inputs.fast;   // fast period
var Slow = Inputs.slow;   // slow period
var Lots = Inputs.lots;

function OnInit() {
    Print("MA_Cross started on " + Symbol() + "  (EMA " + Fast + "/" + Slow + ")");
    return true;
}

function OnTick() {
    if (Bars() < Slow + 2)
        return; // not enough history

    var f1 = iMA(Fast, MODE_EMA, 1);
    var s1 = iMA(Slow, MODE_EMA, 1);
    var f2 = iMA(Fast, MODE_EMA, 2);
    var s2 = iMA(Slow, MODE_EMA, 2);

    var crossedUp = f2 <= s2 && f1 > s1;
    var crossedDown = f2 >= s2 && f1 < s1;

    if (crossedUp && Positions.count() === 0) {
        Print("Fast crossed above slow → BUY");
        Trade.buy(Lots, { slPoints: Inputs.slPoints, tpPoints: Inputs.tpPoints });
    } else if (crossedDown && Positions.count() > 0) {
        Print("Fast crossed below slow → close all");
        Trade.closeAll();
    }
}

function OnDeinit() {
    Print("MA_Cross stopped");
}
