// The web page as an installed app, in the system's headless Chromium: its data folder kept in
// the browser's storage across a reload (and a refused write reported, the data kept), a new
// version of the site replacing the cached one, a soundfont of the user's kept as the voice, and
// the page loading and playing from its cache once the server has stopped, across a restart of
// the browser too. It serves a copy of the site folder, so that a new version can be
// made by changing it, through `kalimba account-server --web` on loopback; any request off
// loopback fails the test it was made in.
//
//   node offline_test.mjs   with KALIMBA (the kalimba program) and KALIMBA_SITE (the site folder)
//   in the environment. Without a site folder it exits with 77 (skipped), unless
//   KALIMBA_WEB_REQUIRED is set.
import assert from 'node:assert/strict';
import {cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import * as web from './browser.mjs';

const {site, kalimba} = web.siteOrSkip();

let server, origin, browser, folder, served, page;
const offLoopback = [];
const errors = [];
const logged = [];

before(async () => {
  folder = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'web-offline-'));
  served = join(folder, 'site');
  cpSync(site, served, {recursive: true});
  ({server, origin} = await web.serveSite(kalimba, served, join(folder, 'accounts.db')));
  await launch();
  await page.goto(origin + '/');
  await started();
});

// The browser on the test's profile, and the one page for every check: the app's state carries
// from one to the next, as a user's would.
async function launch() {
  browser = await web.launchBrowser(join(folder, 'profile'));
  page = await browser.newPage();
  web.watch(page, offLoopback, errors);
  page.on('console', (m) => logged.push(`${m.type()}: ${m.text()}`));
  await page.setViewport({width: 1280, height: 720});
}

after(async () => {
  if (browser)
    await browser.close();
  if (server && server.exitCode === null)
    server.kill('SIGTERM');
  if (folder)
    rmSync(folder, {recursive: true, force: true});
});

// The page (re)loaded and its first frame drawn.
async function started() {
  await page.waitForFunction('window.kalimba && window.kalimba.firstFrameAt !== null',
                             {timeout: 60000});
}

async function reload() {
  await page.reload();
  await started();
}

async function layout() {
  return page.evaluate(() => window.kalimba.layout());
}

async function waitForScreen(screen) {
  await page.waitForFunction((s) => window.kalimba.layout().screen === s, {timeout: 20000},
                             screen);
}

async function press(name) {
  const element = (await layout()).elements.find((e) => e.name.endsWith(name));
  assert.ok(element, `no ${name} on the screen`);
  await page.mouse.click(element.rect[0] + element.rect[2] / 2,
                         element.rect[1] + element.rect[3] / 2);
}

// Writes of the data folder the page has done so far.
async function writes() {
  return page.evaluate(() => Module.kalimbaStorage.writes());
}

// Waits until the browser holds the data folder as the page has it, written after `writes`.
async function savedAfter(writes) {
  await page.waitForFunction(
    (n) => Module.kalimbaStorage.writes() > n && Module.kalimbaStorage.saved(), {timeout: 10000},
    writes);
}

async function settingsFile() {
  return page.evaluate(() => {
    try {
      return new TextDecoder().decode(Module.FS.readFile('/data/settings.txt'));
    } catch (e) {
      return '';
    }
  });
}

// Presses the choice named Key + value on the settings and waits until the app has saved it.
async function set(choice) {
  await press(choice);
  const [, key, value] = /^(\D+)(\d+)$/.exec(choice);
  await page.waitForFunction((line) => {
    try {
      return new TextDecoder().decode(Module.FS.readFile('/data/settings.txt')).split('\n').includes(line);
    } catch (e) {
      return false;
    }
  }, {timeout: 5000}, `${key}=${value}`);
}

// Opens the settings from home, presses each of `choices` and goes back home.
async function choose(...choices) {
  await press('Settings');
  await waitForScreen('settings');
  for (const choice of choices)
    await set(choice);
  await press('Back');
  await waitForScreen('home');
}

// A soundfont of one preset, "Kalimba", whose one zone plays a looped 100 Hz sine (at 44000 Hz)
// as key 60, tuned +10 cents, on every key, falling 100 dB in 2 s: a tine of this voice sounds at
// 100 Hz times its distance from key 60, far from its own pitch on the synthesised tine.
function testSoundFont() {
  const bytes = [];
  const u8 = (v) => bytes.push(v & 0xff);
  const u16 = (v) => { u8(v); u8(v >> 8); };
  const u32 = (v) => { u16(v & 0xffff); u16(v >>> 16); };
  const text = (s, width) => { for (let i = 0; i < width; ++i) u8(i < s.length ? s.charCodeAt(i) : 0); };
  const piece = (write) => {
    const start = bytes.length;
    write();
    return bytes.splice(start);
  };
  const chunk = (id, body) => piece(() => {
    text(id, 4);
    u32(body.length);
    bytes.push(...body);
    if (body.length & 1)
      u8(0);
  });
  const list = (type, ...chunks) => chunk('LIST', piece(() => text(type, 4)).concat(...chunks));
  const period = 440, periods = 20;
  const smpl = piece(() => {
    for (let n = 0; n < period * periods; ++n)
      u16(Math.round(16000 * Math.sin((2 * Math.PI * n) / period)));
    for (let n = 0; n < 46; ++n)
      u16(0); // the format's zero guard after a sample
  });
  const none = piece(() => { u32(0); u32(0); u16(0); });
  const pdta = list('pdta',
    chunk('phdr', piece(() => {
      text('Kalimba', 20); u16(108); u16(0); u16(0); u32(0); u32(0); u32(0);
      text('EOP', 20); u16(0); u16(0); u16(1); u32(0); u32(0); u32(0);
    })),
    chunk('pbag', piece(() => { u16(0); u16(0); u16(1); u16(0); })),
    chunk('pmod', none),
    chunk('pgen', piece(() => { u16(41); u16(0); u16(0); u16(0); })),
    chunk('inst', piece(() => { text('tines', 20); u16(0); text('EOI', 20); u16(1); })),
    chunk('ibag', piece(() => { u16(0); u16(0); u16(4); u16(0); })),
    chunk('imod', none),
    // decay 2 s, sustain 100 dB down, looped, the sample
    chunk('igen', piece(() => { u16(36); u16(1200); u16(37); u16(1000); u16(54); u16(1); u16(53); u16(0); u16(0); u16(0); })),
    chunk('shdr', piece(() => {
      text('sine', 20); u32(0); u32(period * periods); u32(period * 2); u32(period * periods);
      u32(44000); u8(60); u8(10); u16(0); u16(1);
      text('EOS', 20); u32(0); u32(0); u32(0); u32(0); u32(0); u8(0); u8(0); u16(0); u16(0);
    })));
  const info = list('INFO', chunk('ifil', piece(() => { u16(2); u16(1); })), chunk('INAM', piece(() => text('test', 4))));
  return Buffer.from(chunk('RIFF', piece(() => text('sfbk', 4)).concat(info, list('sdta', chunk('smpl', smpl)), pdta)));
}

const soundFontPitch = (note) => 100 * Math.pow(2, (web.midiKey(note) - 60 + 0.1) / 12);

// The frequency of a steady sine in `samples`: its rising zero crossings over the time between
// the first and the last.
function sineFrequency(samples, rate) {
  const rises = [];
  for (let i = 1; i < samples.length; ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0)
      rises.push(i - samples[i] / (samples[i] - samples[i - 1]));
  assert.ok(rises.length > 10, 'a sound to measure');
  return ((rises.length - 1) * rate) / (rises[rises.length - 1] - rises[0]);
}

describe('the web page as an installed app', () => {
  test('keeps its data folder in the browser: a setting survives a reload, a refused write is ' +
       'reported and kept', async () => {
    await waitForScreen('home');
    const before = await writes();
    await press('Settings');
    await waitForScreen('settings');
    await set('Tuning1');
    await savedAfter(before);
    // The settings show what the browser keeps.
    const line = await page.waitForSelector('#storage:not([hidden])', {timeout: 5000});
    assert.match(await line.evaluate((e) => e.textContent), /^Kept in this browser: [\d.]+ (bytes|KB)/);
    await press('Back');
    await waitForScreen('home');
    // The line goes with the settings.
    await page.waitForSelector('#storage[hidden]', {timeout: 5000});

    await reload();
    assert.match(await settingsFile(), /^Tuning=1$/m);

    // The browser refuses the next write: the page says so, the log has it, and the choice is
    // kept in the page and written with the next change.
    await page.evaluate(() => Module.kalimbaStorage.refuseWrites(
      new DOMException('the test fills the quota', 'QuotaExceededError')));
    await choose('NotesHints2');
    await page.waitForFunction(() => Module.kalimbaStorage.error() !== null, {timeout: 10000});
    const refused = await page.$eval('#storage', (e) => ({hidden: e.hidden, text: e.textContent}));
    assert.equal(refused.hidden, false, 'a refusal shows on every screen');
    assert.match(refused.text, /^Not saved in this browser: QuotaExceededError: the test fills the quota/);
    assert.ok(logged.some((l) => l.startsWith('error: kalimba-web: the data folder could not be ' +
                                              'saved in the browser (QuotaExceededError')),
              'the refusal is in the log');
    await page.evaluate(() => Module.kalimbaStorage.refuseWrites(null));
    const kept = await writes();
    await choose('WaitUser1');
    await savedAfter(kept);
    assert.equal(await page.evaluate(() => Module.kalimbaStorage.error()), null);
    assert.ok(logged.includes('log: kalimba-web: the data folder is saved in the browser again'));
    await reload();
    const settings = await settingsFile();
    for (const kept of ['Tuning=1', 'NotesHints=2', 'WaitUser=1'])
      assert.match(settings, new RegExp(`^${kept}$`, 'm'));
    assert.deepEqual(errors, []);
  });

  test('a new version of the site replaces the cached one when the user reloads', async () => {
    const worker = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      return {active: registration.active.state, controlled: !!navigator.serviceWorker.controller,
              caches: await caches.keys()};
    });
    assert.deepEqual(worker.caches.length, 1);
    assert.match(worker.caches[0], /^kalimba-[0-9a-f]{16}$/);
    assert.ok(worker.controlled, 'the worker serves the page');

    // A new build of the site: its worker names a new version.
    const file = join(served, 'service_worker.js');
    const next = worker.caches[0].replace(/^kalimba-/, '') + '-next';
    writeFileSync(file, readFileSync(file, 'utf8').replace(/const version = "[^"]+"/,
                                                         `const version = "${next}"`));
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    const bar = await page.waitForSelector('#update', {timeout: 20000});
    assert.match(await bar.evaluate((e) => e.textContent), /a new version is ready/);
    // Until the user says so, the page keeps the version it runs.
    assert.deepEqual(await page.evaluate(() => caches.keys()).then((k) => k.sort()),
                     [worker.caches[0], `kalimba-${next}`].sort());
    await Promise.all([page.waitForNavigation(), page.click('#update button')]);
    await started();
    assert.deepEqual(await page.evaluate(() => caches.keys()), [`kalimba-${next}`]);
    assert.equal(await page.$('#update'), null);
  });

  test('a soundfont opened from the sound panel\'s file picker plays, and the sound settings ' +
       'are kept across a reload', async () => {
    const font = join(folder, 'test font.sf2');
    writeFileSync(font, testSoundFont());
    await press('Settings');
    await waitForScreen('settings');
    await press('Sound');
    await waitForScreen('sound');
    const chooser = await web.chooseFiles(page, async () => {
      const open = (await layout()).elements.find((e) => e.text === 'Open file…');
      assert.ok(open, 'the voices end with the file picker');
      await page.mouse.click(open.rect[0] + open.rect[2] / 2, open.rect[1] + open.rect[3] / 2);
    }, [font]);
    assert.equal(chooser.isMultiple(), false);
    await page.waitForFunction(() => window.kalimba.layout().elements.some(
      (e) => e.text === 'Playing test font.sf2'), {timeout: 10000});
    assert.ok((await layout()).elements.some((e) => e.text === 'test font'),
              'the new voice is among the choices');
    await set('Volume50');
    await set('Room25');
    const saved = await writes();
    await press('Back');
    await waitForScreen('settings');
    await press('Back');
    await waitForScreen('home');
    await savedAfter(saved);

    await reload();
    const settings = await settingsFile();
    for (const kept of ['Voice="/data/sounds/test font.sf2"', 'Volume=50', 'Room=25'])
      assert.ok(settings.split('\n').includes(kept), `${kept} in ${settings}`);
    assert.equal(await page.evaluate(() => Module.FS.stat('/data/sounds/test font.sf2').size),
                 testSoundFont().length);
    // The kept voice plays: a tine sounds at the soundfont's pitch for its note.
    await press('FreePlay');
    await waitForScreen('play');
    const tines = (await layout()).tines;
    const tine = tines[Math.floor(tines.length / 2)];
    await page.mouse.click(tine.rect[0] + tine.rect[2] / 2, tine.rect[1] + tine.rect[3] / 2);
    await page.waitForFunction(() => window.kalimba.mixPeak() > 0.01, {timeout: 10000});
    await new Promise((resolve) => setTimeout(resolve, 600));
    const note = (await page.evaluate(() => window.kalimba.notes())).at(-1).note;
    const rate = await page.evaluate(() => window.kalimba.sampleRate());
    const samples = await page.evaluate(() => window.kalimba.samples(48000));
    let loudest = 0;
    samples.forEach((v, i) => { if (Math.abs(v) > Math.abs(samples[loudest])) loudest = i; });
    const measured = sineFrequency(samples.slice(loudest + 2400, loudest + 2400 + 14400), rate);
    const expected = soundFontPitch(note);
    assert.ok(Math.abs(measured / expected - 1) < 0.01,
              `${note}: ${measured.toFixed(1)} Hz, expected the soundfont's ${expected.toFixed(1)} Hz`);
    assert.ok(!logged.some((l) => l.includes('is not played')), 'the kept voice loads');
    await page.keyboard.press('Escape');
    await waitForScreen('home');
  });

  test('with the server stopped, the page loads from its cache and a tine still plays, and ' +
       'after a restart of the browser too',
       async () => {
    const stopped = new Promise((resolve) => server.on('exit', resolve));
    server.kill('SIGTERM');
    await stopped;
    await reload();
    await waitForScreen('home');
    assert.match(await settingsFile(), /^Tuning=1$/m, 'the data folder is there offline too');
    await press('FreePlay');
    await waitForScreen('play');
    const tines = (await layout()).tines;
    const tine = tines[Math.floor(tines.length / 2)];
    await page.mouse.click(tine.rect[0] + tine.rect[2] / 2, tine.rect[1] + tine.rect[3] / 2);
    await page.waitForFunction(() => window.kalimba.notes().length > 0, {timeout: 10000});
    await page.waitForFunction(() => window.kalimba.mixPeak() > 0.01, {timeout: 10000});
    assert.equal((await page.evaluate(() => window.kalimba.notes()))[0].tab, tine.tab);

    // A restart of the browser, still offline: the site and the data folder are both there.
    await browser.close();
    await launch();
    await page.goto(origin + '/');
    await started();
    const settings = await settingsFile();
    for (const kept of ['Tuning=1', 'Voice="/data/sounds/test font.sf2"'])
      assert.ok(settings.split('\n').includes(kept), `${kept} in ${settings}`);
    assert.deepEqual(errors, []);
    assert.deepEqual(offLoopback, []);
  });
});
