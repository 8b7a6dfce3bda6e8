// Korvane Terminal — expert prelude.
// Evaluated before every expert, in the same global scope: it turns the bare methods of
// __host into the names experts are written against.

// Text of any number of arguments: undefined and null give empty text, the rest their text
// form, joined with single spaces.
function _join(args) {
    var parts = [];
    for (var i = 0; i < args.length; ++i) {
        var a = args[i];
        parts.push(a === undefined || a === null ? "" : String(a));
    }
    return parts.join(" ");
}

// An argument as a whole number: missing or non-numeric values give 0, numeric text converts,
// fractions are cut toward zero. Unlike a 32-bit truncation, values beyond 2^31 stay as large
// as they are, so an absurd shift reads as out of range instead of wrapping around.
function _int(v) {
    var n = Number(v);
    if (n !== n)
        return 0;
    return Math.trunc(n);
}

// The names an expert calls on every tick keep the host's methods and _int in a closure, so a
// call looks up no globals on its way to the host.
(function (global, host) {
    // _int without its lookups of Number and Math.
    var toNumber = Number, trunc = Math.trunc;
    function int(v) {
        var n = toNumber(v);
        return n !== n ? 0 : trunc(n);
    }
    var hostPrint = host.print, hostComment = host.comment, hostAlert = host.alert;
    var hostBid = host.bid, hostAsk = host.ask, hostBars = host.bars;
    var hostClose = host.close, hostOpen = host.open, hostHigh = host.high, hostLow = host.low;
    var hostMa = host.ma, hostRsi = host.rsi;
    var hostBalance = host.balance, hostEquity = host.equity;

    global.Print = function Print() { hostPrint(_join(arguments)); };
    global.Comment = function Comment() { hostComment(_join(arguments)); };
    global.Alert = function Alert() { hostAlert(_join(arguments)); };

    global.Symbol = function Symbol() { return host.symbol(); };
    global.Digits = function Digits() { return host.digits(); };
    global.Point = function Point() { return host.point(); };

    Object.defineProperty(global, "Bid", { get: function () { return hostBid(); }, enumerable: true });
    Object.defineProperty(global, "Ask", { get: function () { return hostAsk(); }, enumerable: true });

    global.Bars = function Bars() { return hostBars(); };
    global.Close = function Close(shift) { return hostClose(int(shift)); };
    global.Open = function Open(shift) { return hostOpen(int(shift)); };
    global.High = function High(shift) { return hostHigh(int(shift)); };
    global.Low = function Low(shift) { return hostLow(int(shift)); };

    global.iMA = function iMA(period, method, shift) {
        return hostMa(int(period), int(method), int(shift));
    };
    global.iRSI = function iRSI(period, shift) { return hostRsi(int(period), int(shift)); };

    var account = {};
    Object.defineProperty(account, "balance", { get: function () { return hostBalance(); }, enumerable: true });
    Object.defineProperty(account, "equity", { get: function () { return hostEquity(); }, enumerable: true });
    global.Account = account;
})(this, __host);

var MODE_SMA = 0;
var MODE_EMA = 1;

// Stop price for an order: an absolute opts.sl wins; else opts.slPoints points from the bid
// (buy) or the ask (sell); else none (0).
function _sl(side, opts) {
    opts = opts || {};
    if (opts.sl)
        return Number(opts.sl);
    if (opts.slPoints)
        return side === "BUY" ? Bid - opts.slPoints * Point() : Ask + opts.slPoints * Point();
    return 0;
}

// Target price: an absolute opts.tp wins; else opts.tpPoints points from the ask (buy) or the
// bid (sell); else none (0).
function _tp(side, opts) {
    opts = opts || {};
    if (opts.tp)
        return Number(opts.tp);
    if (opts.tpPoints)
        return side === "BUY" ? Ask + opts.tpPoints * Point() : Bid - opts.tpPoints * Point();
    return 0;
}

function _lots(lots) {
    var n = Number(lots);
    return n === 0 || n !== n ? 0.01 : n;
}

var Trade = {
    buy: function (lots, opts) { __host.buy(_lots(lots), _sl("BUY", opts), _tp("BUY", opts)); },
    sell: function (lots, opts) { __host.sell(_lots(lots), _sl("SELL", opts), _tp("SELL", opts)); },
    closeAll: function () { __host.closeAll(); }
};

var Positions = (function (count) {
    return { count: function () { return count(); } };
})(__host.positionsCount);

function EventSetTimer(seconds) { __host.setTimer(_int(seconds)); }
function EventKillTimer() { __host.killTimer(); }

// Your expert defines any of OnInit(), OnTick(), OnTimer() and OnDeinit() as global functions.
// OnInit is optional; it should return true to proceed. Handlers you leave out are skipped.
