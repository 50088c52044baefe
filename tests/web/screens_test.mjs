// The app's screens and the account in the web page, in the system's headless Chromium: the
// page, served by `kalimba account-server --web` on loopback, registers, signs out and signs in
// against the origin that served it, typed into the DOM inputs that lie over its text fields;
// every screen of the app opens whole at a phone's and a desktop's shape; a MIDI file from the
// file picker becomes a song; the songs sync with the account, both ways; a take recorded in free
// play downloads as a WAV.
// Any request the browser makes off loopback fails the test it was made in.
//
//   node screens_test.mjs   with KALIMBA (the kalimba program) and KALIMBA_SITE (the site
//   folder) in the environment; skipped (77) without a site, as page_test.mjs.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import * as web from './browser.mjs';

const {site, kalimba} = web.siteOrSkip();

let server, origin, browser, folder;
// The server's log of requests ("POST /v1/users 200"), as it writes them.
let requests = '';

before(async () => {
  folder = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'web-screens-'));
  ({server, origin} = await web.serveSite(kalimba, site, join(folder, 'accounts.db'),
                                          {onLog: (chunk) => { requests += chunk; }}));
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

const openPage = (width, height, options) => web.openPage(browser, origin, width, height, options);
const {layout, waitForScreen} = web;

async function element(page, name) {
  const found = (await layout(page)).elements.find((e) => e.name.endsWith(name));
  assert.ok(found, `no ${name} on the screen`);
  return found;
}

// Waits until the element `name` is drawn (with `text`, when given).
async function waitFor(page, name, text) {
  await page.waitForFunction((n, t) => window.kalimba.layout().elements.some(
    (e) => e.name.endsWith(n) && (t === undefined || e.text === t)), {timeout: 20000}, name, text);
}

async function tap(page, name, {touch = false} = {}) {
  const [x, y, w, h] = (await element(page, name)).rect;
  if (touch)
    await page.touchscreen.tap(x + w / 2, y + h / 2);
  else
    await page.mouse.click(x + w / 2, y + h / 2);
}

// The DOM input lying over the field `name`, once a frame has placed it there; `focused`: once it
// has the keys too.
async function entryOver(page, name, {focused = false} = {}) {
  const [x, y, w, h] = (await element(page, name)).rect;
  await page.waitForFunction((cx, cy, f) => {
    const box = document.elementFromPoint(cx, cy);
    return box && box.classList.contains('kalimba-text-entry') && (!f || document.activeElement === box);
  }, {timeout: 10000}, x + w / 2, y + h / 2, focused);
  return page.evaluateHandle((cx, cy) => document.elementFromPoint(cx, cy), x + w / 2, y + h / 2);
}

// Taps the field, as a finger on a phone would, and types into what has the keys then.
async function typeInto(page, name, text, options) {
  await tap(page, name, options);
  await entryOver(page, name, {focused: true});
  await page.keyboard.type(text);
  await waitFor(page, name, name.endsWith('Password') || name.endsWith('Confirm')
                               ? '\u2022'.repeat([...text].length) : text);
}

describe('the account in the web page', () => {
  test('registers, signs out and signs in against its origin, typed and pasted into the fields',
       async () => {
    const {page, offLoopback, errors} = await openPage(390, 844, {touch: true});
    const touch = {touch: true};
    await tap(page, 'AccountSlot/Button', touch);
    await waitFor(page, 'First/Register');
    await tap(page, 'First/Register', touch);
    await waitFor(page, 'Registration/Name');

    // What a phone's keyboard, its input methods and a password manager see of each field.
    const attributes = async (name) => (await entryOver(page, name)).evaluate(
      (box) => `${box.type} ${box.autocomplete}`);
    assert.equal(await attributes('Registration/Name'), 'text name');
    assert.equal(await attributes('Registration/Email'), 'text email');
    assert.equal(await attributes('Registration/Password'), 'password new-password');
    assert.equal(await attributes('Registration/Confirm'), 'password new-password');

    await typeInto(page, 'Registration/Name', 'Ann Page', touch);
    // A paste (or an input method's text) goes in as the browser inserts it.
    await tap(page, 'Registration/Email', touch);
    await entryOver(page, 'Registration/Email', {focused: true});
    await page.evaluate(() => document.execCommand('insertText', false, 'ann@example.com'));
    await waitFor(page, 'Registration/Email', 'ann@example.com');
    // A backspace typed in the DOM input takes the engine's character too.
    await page.keyboard.type('x');
    await waitFor(page, 'Registration/Email', 'ann@example.comx');
    await page.keyboard.press('Backspace');
    await waitFor(page, 'Registration/Email', 'ann@example.com');
    await typeInto(page, 'Registration/Password', 'tine-secret', touch);
    // A password manager fills the field and says so with an input event.
    await tap(page, 'Registration/Confirm', touch);
    const confirm = await entryOver(page, 'Registration/Confirm', {focused: true});
    await confirm.evaluate((box) => {
      box.value = 'tine-secret';
      box.dispatchEvent(new Event('input', {bubbles: true}));
    });
    await waitFor(page, 'Registration/Confirm', '\u2022'.repeat(11));
    // Typing into a field plays no tine.
    assert.deepEqual(await page.evaluate(() => window.kalimba.notes()), []);

    await tap(page, 'Registration/Register', touch);
    await waitFor(page, 'Verify/Later');
    assert.match(requests, /POST \/v1\/users 200/);
    await tap(page, 'Verify/Later', touch);
    await waitFor(page, 'AccountSlot/Name', 'Ann Page');

    // Signed out by the button, on the server too; then signed in on the login page.
    await tap(page, 'AccountSlot/Button', touch);
    await waitFor(page, 'AccountSlot/Name', 'Not signed in');
    assert.match(requests, /DELETE \/v1\/session 200/);
    await tap(page, 'AccountSlot/Button', touch);
    await waitFor(page, 'First/Login');
    await tap(page, 'First/Login', touch);
    await waitFor(page, 'Login/Email');
    assert.equal(await (await entryOver(page, 'Login/Password')).evaluate((b) => b.autocomplete),
                 'current-password');
    await typeInto(page, 'Login/Email', 'ann@example.com', touch);
    await typeInto(page, 'Login/Password', 'tine-secret', touch);
    // With the origin out of reach the screen says so, and nobody is signed in.
    await page.setOfflineMode(true);
    await tap(page, 'Login/Login', touch);
    await waitFor(page, 'Box/Error', 'Could not reach the server. Please try again.');
    assert.equal((await element(page, 'AccountSlot/Name')).text, 'Not signed in');
    await page.setOfflineMode(false);
    await tap(page, 'Login/Login', touch);
    await waitFor(page, 'AccountSlot/Name', 'Ann Page');
    assert.match(requests, /POST \/v1\/sessions 200/);
    // The fields' DOM inputs went with their screen, and took no text (nor password) with them.
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.kalimba-text-entry')]
      .filter((b) => b.style.display !== 'none' || b.value !== '').length), 0);
    assert.deepEqual(errors, []);
    assert.deepEqual(offLoopback, []);
    await page.close();
  });
});

// What lies off a `width` x `height` window of the layout: each element's rectangle and the ink
// of its text, to within rounding.
function offWindow(shown, width, height) {
  const off = [];
  const outside = ([x, y, w, h]) => x < -0.5 || y < -0.5 || x + w > width + 0.5 || y + h > height + 0.5;
  for (const e of shown.elements) {
    if (outside(e.rect))
      off.push(`${e.name} at [${e.rect}]`);
    if (e.text && e.textRect && e.textRect[2] > 0 && outside(e.textRect))
      off.push(`the text of ${e.name} at [${e.textRect}]`);
  }
  return off;
}

describe('the app\'s screens in the web page', () => {
  // Each screen the home screen opens, by its button, with an element only it shows.
  const screens = [
    ['settings', 'HomeUI/Settings', 'SettingsUI/Box'],
    ['recordings', 'HomeUI/Recordings', null],
    ['import', 'HomeUI/ImportMidi', null],
    ['account', 'HomeUI/AccountSlot/Button', 'First/Register'],
  ];
  for (const [width, height] of [[390, 844], [1280, 720]])
    test(`every screen opens whole at ${width}x${height}`, async () => {
      const touch = width < height;
      const {page, offLoopback, errors} = await openPage(width, height, {touch});
      const whole = async (screen) => {
        const shown = await layout(page);
        assert.equal(shown.screen, screen);
        assert.deepEqual(shown.window, {width, height});
        assert.deepEqual(offWindow(shown, width, height), [], `${screen} at ${width}x${height}`);
        return shown;
      };
      await whole('home');
      for (const [screen, button, mark] of screens) {
        await tap(page, button, {touch});
        await page.waitForFunction((s) => window.kalimba.layout().screen === s, {timeout: 20000},
                                   screen);
        if (mark)
          await waitFor(page, mark);
        const shown = await whole(screen);
        assert.ok(shown.elements.some((e) => e.kind === 'button' && !e.name.startsWith('HomeUI/')),
                  `${screen} shows buttons of its own`);
        await page.keyboard.press('Escape');
        await page.waitForFunction(() => window.kalimba.layout().screen === 'home', {timeout: 20000});
      }
      // The two message screens, over the home screen.
      for (const [which, name] of [[0, 'NoInternetScreen'], [1, 'SomeThingWrong']]) {
        assert.equal(await page.evaluate((w) => Module._kalimbaOpenMessage(w), which), 1);
        await waitFor(page, `${name}/Panel/Box/Close`);
        await whole('home');
        await tap(page, `${name}/Panel/Box/Close`, {touch});
        await page.waitForFunction((n) => !window.kalimba.layout().elements.some(
          (e) => e.name.includes(n)), {timeout: 20000}, name);
      }
      // A lesson, with its model whole too.
      await tap(page, 'HomeUI/SongsList/Song0', {touch});
      await page.waitForFunction(() => window.kalimba.layout().screen === 'lesson', {timeout: 20000});
      const lesson = await whole('lesson');
      assert.ok(lesson.tines.length >= 11);
      for (const t of lesson.tines) {
        const [x, y, w, h] = t.rect;
        assert.ok(w > 0 && h > 0 && x >= 0 && y >= 0 && x + w <= width && y + h <= height,
                  `tine ${t.tab} at [${t.rect}] lies inside ${width}x${height}`);
      }
      assert.deepEqual(errors, []);
      assert.deepEqual(offLoopback, []);
      await page.close();
    });
});

// A MIDI file of one track playing `notes` (MIDI numbers) a beat each at 120 beats a minute.
function midiFile(notes) {
  const events = [0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20];
  for (const n of notes)
    events.push(0x00, 0x90, n, 0x64, 0x83, 0x60, 0x80, n, 0x40);
  events.push(0x00, 0xff, 0x2f, 0x00);
  const length = [24, 16, 8, 0].map((s) => (events.length >> s) & 0xff);
  return Buffer.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0,
                      0x4d, 0x54, 0x72, 0x6b, ...length, ...events]);
}

describe('a MIDI file in the web page', () => {
  test('opened from the file picker, it becomes a song that plays as a lesson', async () => {
    const file = join(folder, 'tiny tune.mid');
    writeFileSync(file, midiFile([60, 64, 67, 72, 67]));
    const {page, offLoopback, errors} = await openPage(1280, 720);
    await tap(page, 'HomeUI/ImportMidi');
    await waitFor(page, 'ImportUI/Pick', 'Choose a MIDI file');
    // The path typed in means nothing in a page: the picker takes its place.
    assert.ok(!(await layout(page)).elements.some((e) => e.name.endsWith('PathInput')));
    await web.chooseFiles(page, () => tap(page, 'ImportUI/Pick'), [file]);
    await waitFor(page, 'ImportUI/Status', 'tiny tune.mid: saved as tiny tune.json in your songs');
    const summary = (await element(page, 'ImportUI/Summary')).text;
    assert.match(summary, /5 notes/);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.kalimba.layout().screen === 'home', {timeout: 20000});
    const song = (await layout(page)).elements.find((e) => /^tiny tune/i.test(e.text));
    assert.ok(song, 'the home screen lists the song');
    await tap(page, song.name);
    await page.waitForFunction(() => window.kalimba.layout().screen === 'lesson', {timeout: 20000});
    await tap(page, 'Preview');
    await page.waitForFunction(() => window.kalimba.notes().length >= 5, {timeout: 20000});
    const notes = (await page.evaluate(() => window.kalimba.notes())).slice(0, 5).map((n) => n.note);
    assert.deepEqual(notes, ['C4', 'E4', 'G4', 'C5', 'G4']);
    assert.deepEqual(errors, []);
    assert.deepEqual(offLoopback, []);
    await page.close();
  });
});

// `kalimba account ARGS` against the page's origin, as another device: a data folder of its own.
function account(args, input = '') {
  const done = spawnSync(kalimba, ['account', ...args, '--server', origin,
                                   '--data-dir', join(folder, 'terminal')], {input, encoding: 'utf8'});
  return {status: done.status, output: done.stdout + done.stderr};
}

async function until(what, check) {
  for (let i = 0; i < 200; ++i) {
    if (await check())
      return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`waited in vain for ${what}`);
}

describe('songs synced with the account in the web page', () => {
  test('a song pushed elsewhere reaches the page at its sign-in, and one imported there the account',
       async () => {
    // Another device (a data folder of its own) pushes a song to Ann's account.
    assert.equal(account(['login', 'ann@example.com'], 'tine-secret\n').status, 0);
    const song = join(folder, 'terminal tune.json');
    writeFileSync(song, JSON.stringify(
      {type: 'Tabs', fields: {Name: 'Terminal tune', tabs: [{TabNumsInts: [1, 3, 5]}]}}));
    assert.equal(account(['songs', 'push', song]).output,
                 'pushed terminal tune.json as revision 1\n');

    // A page of a browser profile of its own: a device that has no songs yet.
    const device = await browser.createBrowserContext();
    const log = [];
    const {page, offLoopback, errors} =
        await web.openPage(device, origin, 1280, 720, {onConsole: (l) => log.push(l)});
    await tap(page, 'AccountSlot/Button');
    await waitFor(page, 'First/Login');
    await tap(page, 'First/Login');
    await waitFor(page, 'Login/Email');
    await typeInto(page, 'Login/Email', 'ann@example.com');
    await typeInto(page, 'Login/Password', 'tine-secret');
    await tap(page, 'Login/Login');
    await waitFor(page, 'AccountSlot/Name', 'Ann Page');
    await until('the pass at the sign-in', () => log.includes('Songs: synced'));
    assert.ok(log.includes('Songs: pulled terminal tune.json'), log.join('\n'));
    // Home lists it once shown again.
    await tap(page, 'HomeUI/FreePlay');
    await waitForScreen(page, 'play');
    await page.keyboard.press('Escape');
    await waitForScreen(page, 'home');
    assert.ok((await layout(page)).elements.some((e) => /^terminal tune/i.test(e.text)),
              'the home screen lists the pulled song');

    // A MIDI file imported in the page is sent within a second or so.
    const midi = join(folder, 'page tune.mid');
    writeFileSync(midi, midiFile([60, 62, 64]));
    await tap(page, 'HomeUI/ImportMidi');
    await waitFor(page, 'ImportUI/Pick', 'Choose a MIDI file');
    await web.chooseFiles(page, () => tap(page, 'ImportUI/Pick'), [midi]);
    await waitFor(page, 'ImportUI/Status', 'page tune.mid: saved as page tune.json in your songs');
    await until('the pass after the import', () => log.includes('Songs: pushed page tune.json'));
    assert.match(account(['songs', 'list']).output, /^page tune\.json\trevision 1$/m);
    // The journal in the page's data folder knows both songs.
    const journal = JSON.parse(await page.evaluate(
      () => new TextDecoder().decode(Module.FS.readFile('/data/songs-sync.json'))));
    for (const name of ['page tune.json', 'terminal tune.json'])
      assert.ok(name in journal.songs, `${name} in the journal`);
    assert.deepEqual(errors, []);
    assert.deepEqual(offLoopback, []);
    await device.close();
  });
});

describe('a recording in the web page', () => {
  test('a take recorded in free play downloads as a WAV file', async () => {
    const {page, offLoopback, errors} = await openPage(1280, 720);
    const downloads = join(folder, 'downloads');
    mkdirSync(downloads);
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await tap(page, 'HomeUI/FreePlay');
    await page.waitForFunction(() => window.kalimba.layout().screen === 'play', {timeout: 20000});
    await tap(page, 'RecordButtons/Panel/StartAudio');
    await waitFor(page, 'RecordButtons/Panel/State', 'Recording audio');
    for (const key of ['1', '3', '5'])
      await page.keyboard.press(key);
    await page.waitForFunction(() => window.kalimba.notes().length >= 3, {timeout: 10000});
    // The notes reach the mix the recorder hears.
    await page.waitForFunction(() => window.kalimba.mixPeak() > 0.01, {timeout: 10000});
    await tap(page, 'RecordButtons/Panel/Stop');
    await waitFor(page, 'RecordButtons/Panel/State', 'Not recording');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.kalimba.layout().screen === 'home', {timeout: 20000});
    await tap(page, 'HomeUI/Recordings');
    await waitFor(page, 'RecordingsUI/Takes/Take0');
    await tap(page, 'RecordingsUI/Takes/Take0');
    await waitFor(page, 'RecordingsUI/Where');
    await tap(page, 'RecordingsUI/Download');
    await waitFor(page, 'RecordingsUI/Status');
    assert.match((await element(page, 'RecordingsUI/Status')).text, /^Downloading recording_.*\.wav$/);
    let saved = [];
    for (let i = 0; i < 100 && saved.length === 0; ++i) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      saved = readdirSync(downloads).filter((f) => f.endsWith('.wav'));
    }
    assert.equal(saved.length, 1, 'one WAV file downloaded');
    const wav = readFileSync(join(downloads, saved[0]));
    assert.equal(wav.toString('latin1', 0, 4), 'RIFF');
    assert.equal(wav.toString('latin1', 8, 12), 'WAVE');
    // The sound itself: past the header, and not silence.
    assert.ok(wav.length > 44 + 4800, `${wav.length} bytes`);
    let peak = 0;
    for (let at = 44; at + 1 < wav.length; at += 2)
      peak = Math.max(peak, Math.abs(wav.readInt16LE(at)));
    assert.ok(peak > 300, `the take holds the notes played (peak ${peak})`);
    // The page reads its own takes back: the row has the length, and Play is heard.
    const seconds = (wav.length - 44) / 4 / 48000;
    const row = (await element(page, 'RecordingsUI/Takes/Take0')).text;
    assert.match(row, new RegExp(`\\u00b7  0:0${Math.round(seconds)}  \\u00b7  audio$`));
    await page.waitForFunction(() => window.kalimba.mixPeak() < 0.001, {timeout: 10000});
    await tap(page, 'RecordingsUI/Play');
    await waitFor(page, 'RecordingsUI/Status', `Playing ${saved[0].replace(/\.wav$/, '')}`);
    await page.waitForFunction(() => window.kalimba.mixPeak() > 0.01, {timeout: 10000});
    assert.deepEqual(errors, []);
    assert.deepEqual(offLoopback, []);
    await page.close();
  });
});
