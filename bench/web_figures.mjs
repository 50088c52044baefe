// The web page's figures, in the system's headless Chromium (SwiftShader, no GPU): the bytes the
// server sends for the site as compressed, load to first frame, touch to sound (the press event's
// time to the start of the audio block that began to mix its note, the desktop app's measure),
// and the engine's own time per frame (the step without GL's time, as kalimba-app --timing).
// Usage: node bench/web_figures.mjs ORIGIN SITE_DIR   (bench/web_figures.sh starts the server)
import {readdirSync} from 'node:fs';
import http from 'node:http';

import puppeteer from '../tests/web/node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js';

const [origin, site] = process.argv.slice(2);

function fetchBytes(path) {
  return new Promise((resolve, reject) => {
    http.get(origin + path, {headers: {'Accept-Encoding': 'gzip'}}, (res) => {
      let bytes = 0;
      res.on('data', (chunk) => (bytes += chunk.length));
      res.on('end', () => resolve({bytes, encoding: res.headers['content-encoding'] || 'none'}));
    }).on('error', reject);
  });
}

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

let total = 0;
for (const file of readdirSync(site)) {
  const {bytes, encoding} = await fetchBytes('/' + file);
  console.log(`served ${file}: ${bytes} bytes (${encoding})`);
  total += bytes;
}
console.log(`served in all: ${total} bytes (${(total / 1048576).toFixed(2)} MiB)`);

const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium', headless: true,
  args: ['--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
         '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
         '--disable-background-networking'],
});
const loads = [];
for (let i = 0; i < 5; ++i) {
  const page = await browser.newPage();
  await page.setViewport({width: 1280, height: 720});
  await page.goto(origin + '/');
  await page.waitForFunction('window.kalimba.firstFrameAt !== null', {timeout: 60000});
  loads.push(await page.evaluate(() => window.kalimba.firstFrameAt));
  await page.close();
}
console.log(`load to first frame: median ${quantile(loads, 0.5).toFixed(0)} ms of ${loads.length}` +
            ` (${loads.map((v) => v.toFixed(0)).join(', ')})`);

const page = await browser.newPage();
await page.setViewport({width: 1280, height: 720, hasTouch: true});
await page.goto(origin + '/');
await page.waitForFunction('window.kalimba.firstFrameAt !== null', {timeout: 60000});
const layout = () => page.evaluate(() => window.kalimba.layout());
const free = (await layout()).elements.find((e) => e.name.endsWith('FreePlay'));
await page.mouse.click(free.rect[0] + free.rect[2] / 2, free.rect[1] + free.rect[3] / 2);
await page.waitForFunction(() => window.kalimba.layout().screen === 'play', {timeout: 20000});
const tines = (await layout()).tines;
// Tasks of 50 ms or more on the page's main thread while it is played.
await page.evaluate(() => {
  window.longTasks = [];
  new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration)))
      .observe({type: 'longtask'});
});
for (let i = 0; i < 60; ++i) {
  const t = tines[(i * 7) % tines.length];
  // Taps at uneven moments, so they land anywhere in a frame and in an audio block.
  await page.touchscreen.tap(t.rect[0] + t.rect[2] / 2, t.rect[1] + t.rect[3] / 2);
  await new Promise((resolve) => setTimeout(resolve, 110 + ((i * 37) % 53)));
}
await new Promise((resolve) => setTimeout(resolve, 500));
const latency = await page.evaluate(() => window.kalimba.touchToSound());
const frames = await page.evaluate(() => window.kalimba.frameTimes());
const rate = await page.evaluate(() => window.kalimba.sampleRate());
console.log(`touch to sound: ${latency.length} taps, median ${quantile(latency, 0.5).toFixed(2)} ms,` +
            ` 95th percentile ${quantile(latency, 0.95).toFixed(2)} ms (audio at ${rate} Hz,` +
            ` 512-frame blocks)`);
console.log(`our code per frame (step without GL): ${frames.length} frames, median` +
            ` ${quantile(frames, 0.5).toFixed(2)} ms, 95th percentile ${quantile(frames, 0.95).toFixed(2)} ms`);
const longTasks = await page.evaluate(() => window.longTasks);
console.log(`main-thread tasks of 50 ms or more while playing: ${longTasks.length}` +
            (longTasks.length ? ` (longest ${Math.max(...longTasks).toFixed(0)} ms)` : ''));
await browser.close();
