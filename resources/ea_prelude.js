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

function Print() { __host.print(_join(arguments)); }
function Comment() { __host.comment(_join(arguments)); }
function Alert() { __host.alert(_join(arguments)); }

function Symbol() { return __host.symbol(); }
function Digits() { return __host.digits(); }
function Point() { return __host.point(); }

Object.defineProperty(this, "Bid", { get: function () { return __host.bid(); }, enumerable: true });
Object.defineProperty(this, "Ask", { get: function () { return __host.ask(); }, enumerable: true });

function Bars() { return __host.bars(); }
function Close(shift) { return __host.close(_int(shift)); }
function Open(shift) { return __host.open(_int(shift)); }
function High(shift) { return __host.high(_int(shift)); }
function Low(shift) { return __host.low(_int(shift)); }

var MODE_SMA = 0;
var MODE_EMA = 1;

function iMA(period, method, shift) { return __host.ma(_int(period), _int(method), _int(shift)); }
function iRSI(period, shift) { return __host.rsi(_int(period), _int(shift)); }

var Account = {};
Object.defineProperty(Account, "balance", { get: function () { return __host.balance(); }, enumerable: true });
Object.defineProperty(Account, "equity", { get: function () { return __host.equity(); }, enumerable: true });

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

var Positions = {
    count: function () { return __host.positionsCount(); }
};

function EventSetTimer(seconds) { __host.setTimer(_int(seconds)); }
function EventKillTimer() { __host.killTimer(); }

// Your expert defines any of OnInit(), OnTick(), OnTimer() and OnDeinit() as global functions.
// OnInit is optional; it should return true to proceed. Handlers you leave out are skipped.
