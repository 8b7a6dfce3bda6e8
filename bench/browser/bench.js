// Times a whole paint, a crosshair move and a live tick of the chart in the page. Each sample
// is the call plus the frame that paints it: the chart paints in an animation frame, so the
// time runs from the frame's start to after a pixel has been read back from every canvas,
// which makes the canvas raster its drawing inside the sample. Results go to the console as
// "BENCH name median p95" lines and "BENCH-DONE" at the end.
'use strict';

const width = 1600;
const height = 900;
const count = 100000;
const samples = Number(new URLSearchParams(location.search).get('samples') || 300);

// The same walk as the native benchmark's: small random steps, wicks and volumes.
function makeCandles() {
  let seed = 42;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const bars = [];
  const volumes = [];
  let time = 1700000000 - count * 900;
  time -= time % 900;
  let price = 1.1;
  for (let i = 0; i < count; ++i) {
    const open = price;
    const close = Math.max(0.2, open + (random() - 0.5) * 0.002);
    const high = Math.max(open, close) + random() * 0.0008;
    const low = Math.min(open, close) - random() * 0.0008;
    bars.push({time, open, high, low, close});
    volumes.push({time, value: 50 + Math.floor(random() * 500), color: '#2f6b3f'});
    price = close;
    time += 900;
  }
  return {bars, volumes};
}

function movingAverage(bars, period, exponential) {
  const out = [];
  let sum = 0;
  let ema = 0;
  const k = 2 / (period + 1);
  for (let i = 0; i < bars.length; ++i) {
    const close = bars[i].close;
    if (exponential) {
      ema = i === 0 ? close : close * k + ema * (1 - k);
      if (i >= period - 1)
        out.push({time: bars[i].time, value: ema});
    } else {
      sum += close;
      if (i >= period)
        sum -= bars[i - period].close;
      if (i >= period - 1)
        out.push({time: bars[i].time, value: sum / period});
    }
  }
  return out;
}

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
}

// Reads one pixel of every canvas of the chart: the drawing is rastered before it returns.
function readBack() {
  let sum = 0;
  for (const canvas of document.querySelectorAll('#chart canvas')) {
    const context = canvas.getContext('2d');
    if (context)
      sum += context.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data[0];
  }
  return sum;
}

function nextFrame() {
  return new Promise(resolve => requestAnimationFrame(resolve));
}

// One sample: the change, then the frame it is painted in, then the read-back.
async function timed(change) {
  await nextFrame();
  const before = performance.now();
  change();
  const called = performance.now();
  const frameStart = await nextFrame();
  readBack();
  const done = performance.now();
  // The wait for the frame is not the chart's: the call, and the frame from its start.
  return (called - before) + (done - Math.max(frameStart, called));
}

async function main() {
  const {bars, volumes} = makeCandles();
  const chart = LightweightCharts.createChart(document.getElementById('chart'), {
    width, height,
    layout: {background: {color: '#000000'}, textColor: '#c0c0c0'},
    grid: {vertLines: {color: '#202020'}, horzLines: {color: '#202020'}},
    timeScale: {barSpacing: 7, timeVisible: true},
  });
  const candles = chart.addSeries(LightweightCharts.CandlestickSeries, {
    upColor: '#000000', downColor: '#ffffff', borderUpColor: '#00e600',
    borderDownColor: '#ffffff', wickUpColor: '#00e600', wickDownColor: '#ffffff',
  });
  candles.setData(bars);
  const volume = chart.addSeries(LightweightCharts.HistogramSeries, {priceScaleId: ''});
  volume.priceScale().applyOptions({scaleMargins: {top: 0.86, bottom: 0}});
  volume.setData(volumes);
  for (const [period, exponential, color] of [[20, false, '#ffd54f'], [50, true, '#4fc3f7'],
                                              [200, false, '#ba68c8']]) {
    const line = chart.addSeries(LightweightCharts.LineSeries,
                                 {color, lineWidth: 1, priceLineVisible: false,
                                  lastValueVisible: false});
    line.setData(movingAverage(bars, period, exponential));
  }
  chart.timeScale().scrollToRealTime();
  for (let i = 0; i < 10; ++i)
    await nextFrame();

  const whole = [];
  const mouse = [];
  const tick = [];
  const last = bars[bars.length - 1];
  let forming = {...last};
  for (let n = 1; n <= samples; ++n) {
    // A whole paint: a look every pane and scale draws with changes, so all are painted again.
    const text = n % 2 ? '#c0c0c1' : '#c0c0c0';
    whole.push(await timed(() => chart.applyOptions({layout: {textColor: text}})));
    // A crosshair move over the plot, as the pointer would put it.
    const x = 200 + (n * 37) % 1200;
    const y = 100 + (n * 53) % 500;
    const time = chart.timeScale().coordinateToTime(x);
    const price = candles.coordinateToPrice(y);
    mouse.push(await timed(() => {
      if (time !== null && price !== null)
        chart.setCrosshairPosition(price, time, candles);
    }));
    // A live price in the forming bar.
    const close = last.close + ((n % 7) - 3) * 0.0001;
    forming = {time: last.time, open: forming.open, high: Math.max(forming.high, close),
               low: Math.min(forming.low, close), close};
    tick.push(await timed(() => candles.update(forming)));
  }
  for (const [name, values] of [['whole', whole], ['mouse', mouse], ['tick', tick]])
    console.log(`BENCH ${name} ${quantile(values, 0.5).toFixed(3)} ${quantile(values, 0.95).toFixed(3)}`);
  console.log('BENCH-DONE');
}

main().catch(error => console.log(`BENCH-ERROR ${error && error.stack || error}`));
