// The web page in the system's headless Chromium: served by `kalimba account-server --web` on
// loopback, it shows its first frame, a touch on a tine sounds that tine at its pitch, a lesson
// runs, and the instrument stays whole at a phone's and a desktop's shape. Any request the
// browser makes off loopback fails the test it was made in.
//
//   node page_test.mjs   with KALIMBA (the kalimba program) and KALIMBA_SITE (the site folder)
//   in the environment. Without a site folder it exits with 77 (skipped), unless
//   KALIMBA_WEB_REQUIRED is set.
import assert from 'node:assert/strict';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import * as web from './browser.mjs';

const {site, kalimba} = web.siteOrSkip();

let server, origin, browser, folder;

before(async () => {
  folder = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'web-page-'));
  ({server, origin} = await web.serveSite(kalimba, site, join(folder, 'accounts.db')));
  browser = await web.launchBrowser(join(folder, 'profile'));
});

after(async () => {
  if (browser)
    await browser.close();
  if (server)
    server.kill('SIGTERM');
  if (folder)
    rmSync(folder, {recursive: true, force: true});
});

// A page at the window's shape with the site loaded and its first frame drawn; `offLoopback`
// gathers every request elsewhere.
const openPage = (width, height, options) => web.openPage(browser, origin, width, height, options);
const {layout, waitForScreen} = web;

function centre(rect) {
  return {x: rect[0] + rect[2] / 2, y: rect[1] + rect[3] / 2};
}

async function press(page, name) {
  const element = (await layout(page)).elements.find((e) => e.name.endsWith(name));
  assert.ok(element, `no ${name} on the screen`);
  const at = centre(element.rect);
  await page.mouse.click(at.x, at.y);
}

function frequencyOf(note) {
  return 440 * Math.pow(2, (web.midiKey(note) - 69) / 12);
}

// The strongest frequency of `samples` from 100 to 2000 Hz: the magnitude of a Hann-windowed
// DFT in 0.25 Hz steps, refined between its neighbours. A tine's fundamental outweighs its
// partials (they decay faster).
function pitchOf(samples, rate) {
  const n = samples.length;
  const windowed = samples.map((v, i) => v * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (n - 1))));
  const step = 0.25;
  const magnitude = (f) => {
    const w = (2 * Math.PI * f) / rate;
    let re = 0, im = 0;
    for (let i = 0; i < n; ++i) {
      re += windowed[i] * Math.cos(w * i);
      im -= windowed[i] * Math.sin(w * i);
    }
    return Math.hypot(re, im);
  };
  let best = 0, bestAt = 0;
  for (let f = 100; f <= 2000; f += 1) {
    const m = magnitude(f);
    if (m > best) {
      best = m;
      bestAt = f;
    }
  }
  for (let f = bestAt - 1; f <= bestAt + 1; f += step) {
    const m = magnitude(f);
    if (m > best) {
      best = m;
      bestAt = f;
    }
  }
  const [a, b, c] = [magnitude(bestAt - step), best, magnitude(bestAt + step)];
  return bestAt + (step * (a - c)) / (2 * (a - 2 * b + c));
}

describe('the web page', () => {
  test('shows its first frame: the home screen with the instrument drawn', async () => {
    const {page, offLoopback, errors} = await openPage(1280, 720);
    const shown = await layout(page);
    assert.equal(shown.screen, 'home');
    assert.ok(shown.tines.length >= 11, 'the home screen shows the model');
    // The canvas holds a picture, not the page's background: the board's wood under a tine.
    const tine = centre(shown.tines[0].rect);
    // Read in the animation frame after the engine's, before the browser clears the buffer.
    const colour = await page.evaluate(({x, y}) => new Promise((resolve) => requestAnimationFrame(() => {
      const canvas = document.getElementById('canvas');
      const probe = document.createElement('canvas');
      probe.width = canvas.width;
      probe.height = canvas.height;
      const context = probe.getContext('2d');
      context.drawImage(canvas, 0, 0);
      resolve(Array.from(context.getImageData(x, y + 40, 1, 1).data));
    })), tine);
    assert.notDeepEqual(colour.slice(0, 3), [0x1d, 0x17, 0x12]);
    assert.ok(colour[0] + colour[1] + colour[2] > 60, `a lit pixel, not ${colour}`);
    assert.deepEqual(errors, []);
    assert.deepEqual(offLoopback, []);
    await page.close();
  });

  test('a touch on a tine sounds that tine at its pitch', async () => {
    const {page, offLoopback} = await openPage(1280, 720, {touch: true});
    await press(page, 'FreePlay');
    await waitForScreen(page, 'play');
    const tines = (await layout(page)).tines;
    const tine = tines[Math.floor(tines.length / 2)];
    const at = centre(tine.rect);
    await page.touchscreen.tap(at.x, at.y);
    await page.waitForFunction(() => window.kalimba.notes().length > 0, {timeout: 10000});
    // Enough of the note for the pitch: half a second of it reaches the audio node.
    await page.waitForFunction(() => window.kalimba.mixPeak() > 0.01, {timeout: 10000});
    await new Promise((resolve) => setTimeout(resolve, 600));
    const notes = await page.evaluate(() => window.kalimba.notes());
    assert.equal(notes.length, 1);
    assert.equal(notes[0].tab, tine.tab);
    assert.ok(await page.evaluate(() => window.kalimba.mixPeak()) > 0.01);
    const rate = await page.evaluate(() => window.kalimba.sampleRate());
    assert.equal(rate, 48000);
    const samples = await page.evaluate(() => window.kalimba.samples(48000));
    // The loudest stretch: the note's start, past its strike.
    let loudest = 0;
    samples.forEach((v, i) => { if (Math.abs(v) > Math.abs(samples[loudest])) loudest = i; });
    const stretch = samples.slice(loudest + 960, loudest + 960 + 24000);
    const expected = frequencyOf(notes[0].note);
    const measured = pitchOf(stretch, rate);
    assert.ok(Math.abs(measured / expected - 1) < 0.01,
              `${notes[0].note}: ${measured.toFixed(1)} Hz, expected ${expected.toFixed(1)} Hz`);
    assert.deepEqual(offLoopback, []);
    await page.close();
  });

  test('a lesson runs: its preview plays the song on the lesson screen', async () => {
    const {page, offLoopback} = await openPage(1280, 720);
    await press(page, 'Song0');
    await waitForScreen(page, 'lesson');
    assert.ok((await layout(page)).tines.length >= 11, 'the lesson shows its model');
    await press(page, 'Preview');
    await page.waitForFunction(() => window.kalimba.notes().length >= 3, {timeout: 20000});
    const notes = await page.evaluate(() => window.kalimba.notes());
    assert.ok(notes.every((n, i) => i === 0 || n.time >= notes[i - 1].time), 'notes in time order');
    assert.ok(notes.every((n) => /^[A-G]#?\d$/.test(n.note)), 'every note named');
    assert.equal((await layout(page)).screen, 'lesson');
    assert.ok(await page.evaluate(() => window.kalimba.mixPeak()) > 0.01, 'the preview is heard');
    assert.deepEqual(offLoopback, []);
    await page.close();
  });

  for (const [width, height] of [[390, 844], [1280, 720]])
    test(`the instrument stays whole at ${width}x${height}`, async () => {
      const {page, offLoopback} = await openPage(width, height, {touch: width < height});
      const shown = await layout(page);
      assert.deepEqual(shown.window, {width, height});
      assert.ok(shown.tines.length >= 11);
      for (const t of shown.tines) {
        const [x, y, w, h] = t.rect;
        assert.ok(w > 0 && h > 0, `tine ${t.tab} has an area`);
        assert.ok(x >= 0 && y >= 0 && x + w <= width && y + h <= height,
                  `tine ${t.tab} at [${t.rect}] lies inside ${width}x${height}`);
      }
      assert.deepEqual(offLoopback, []);
      await page.close();
    });
});
