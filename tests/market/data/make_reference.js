// Writes candles.csv, a fixed series of 600 H1 candles made from a seeded generator, and
// indicator_reference.csv, the indicator values over it as the technicalindicators package
// computes them. The test of the terminal's indicators reads both; run this only to change them.
//
//   npm install --no-save technicalindicators@3.1.0
//   node make_reference.js
'use strict';
const fs = require('fs');
const path = require('path');
const ti = require('technicalindicators');

// mulberry32: the same numbers on every machine.
function generator(seed) {
    let a = seed >>> 0;
    return () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

const random = generator(20270104);
const count = 600;
const start = Date.UTC(2027, 0, 4, 0, 0, 0);
const candles = [];
let close = 1.0850;
for (let i = 0; i < count; ++i) {
    const open = close;
    // A walk with a slow swing, so that trends and ranges both occur.
    const drift = 0.00025 * Math.sin(i / 40);
    close = Math.round((open + drift + (random() - 0.5) * 0.0030) * 1e5) / 1e5;
    const high = Math.round((Math.max(open, close) + random() * 0.0012) * 1e5) / 1e5;
    const low = Math.round((Math.min(open, close) - random() * 0.0012) * 1e5) / 1e5;
    const volume = 100 + Math.floor(random() * 900);
    candles.push({ time: start + i * 3600000, open, high, low, close, volume });
}

const field = (name) => candles.map((c) => c[name]);
const opens = field('open');
const highs = field('high');
const lows = field('low');
const closes = field('close');
const median = candles.map((c) => (c.high + c.low) / 2);
const typical = candles.map((c) => (c.high + c.low + c.close) / 3);

// The package returns each line from its first value on; padded back to one value per candle.
const pad = (values) => Array(count - values.length).fill(null).concat(values);
const columns = {};
columns.sma20_close = pad(ti.SMA.calculate({ period: 20, values: closes }));
columns.ema20_close = pad(ti.EMA.calculate({ period: 20, values: closes }));
columns.sma10_open = pad(ti.SMA.calculate({ period: 10, values: opens }));
columns.ema7_high = pad(ti.EMA.calculate({ period: 7, values: highs }));
columns.sma3_low = pad(ti.SMA.calculate({ period: 3, values: lows }));
columns.sma5_median = pad(ti.SMA.calculate({ period: 5, values: median }));
columns.ema10_typical = pad(ti.EMA.calculate({ period: 10, values: typical }));

// The package's RSI rounds to two decimals; its average gain and loss are not rounded, so the
// RSI is formed from them here by the usual formula.
const gains = pad(ti.AverageGain.calculate({ period: 14, values: closes }));
const losses = pad(ti.AverageLoss.calculate({ period: 14, values: closes }));
columns.rsi14 = gains.map((g, i) => {
    if (g === null || losses[i] === null)
        return null;
    return losses[i] === 0 ? 100 : 100 - 100 / (1 + g / losses[i]);
});

const bands = pad(ti.BollingerBands.calculate({ period: 20, stdDev: 2, values: closes }));
columns.bb20_middle = bands.map((b) => (b ? b.middle : null));
columns.bb20_upper = bands.map((b) => (b ? b.upper : null));
columns.bb20_lower = bands.map((b) => (b ? b.lower : null));

// Exponential averages for both the MACD and its signal (the package's default is simple).
const macd = pad(ti.MACD.calculate({ values: closes, fastPeriod: 12, slowPeriod: 26,
    signalPeriod: 9, SimpleMAOscillator: false, SimpleMASignal: false }));
columns.macd_main = macd.map((m) => (m ? m.MACD : null));
columns.macd_signal = macd.map((m) => (m && m.signal !== undefined ? m.signal : null));
columns.macd_histogram = macd.map((m) => (m && m.histogram !== undefined ? m.histogram : null));

// The package's stochastic has no slowing: its k is the raw %K and its d the %D over it. A
// slowed %K is the simple average of the raw one, and its %D the average of that.
const fast = pad(ti.Stochastic.calculate({ high: highs, low: lows, close: closes, period: 5,
    signalPeriod: 3 }));
columns.stoch5_3_1_k = fast.map((s) => (s ? s.k : null));
columns.stoch5_3_1_d = fast.map((s) => (s && s.d !== undefined ? s.d : null));
const raw = pad(ti.Stochastic.calculate({ high: highs, low: lows, close: closes, period: 14,
    signalPeriod: 3 })).map((s) => (s ? s.k : null));
const firstRaw = raw.findIndex((v) => v !== null);
const slowK = pad(ti.SMA.calculate({ period: 3, values: raw.slice(firstRaw) }));
const firstK = slowK.findIndex((v) => v !== null);
columns.stoch14_3_3_k = slowK;
columns.stoch14_3_3_d = pad(ti.SMA.calculate({ period: 3, values: slowK.slice(firstK) }));

columns.atr14 = pad(ti.ATR.calculate({ high: highs, low: lows, close: closes, period: 14 }));

const number = (v) => (v === null || v === undefined ? '' : String(v));
const candleLines = ['time,open,high,low,close,volume'].concat(candles.map((c) =>
    [c.time, c.open, c.high, c.low, c.close, c.volume].map(number).join(',')));
fs.writeFileSync(path.join(__dirname, 'candles.csv'), candleLines.join('\n') + '\n');
const names = Object.keys(columns);
const referenceLines = ['index,' + names.join(',')];
for (let i = 0; i < count; ++i)
    referenceLines.push([i].concat(names.map((n) => number(columns[n][i]))).join(','));
fs.writeFileSync(path.join(__dirname, 'indicator_reference.csv'), referenceLines.join('\n') + '\n');
