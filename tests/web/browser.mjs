// What the browser tests share: the site folder they need, the account server that serves it on
// loopback, the system's headless Chromium that reaches nothing else, and pages opened at a
// window's shape.
import {spawn} from 'node:child_process';
import {existsSync} from 'node:fs';
import {join} from 'node:path';

import puppeteer from 'puppeteer-core';

// The site folder (KALIMBA_SITE) and the kalimba program (KALIMBA). Without a site it exits
// with 77 (skipped), unless KALIMBA_WEB_REQUIRED is set.
export function siteOrSkip() {
  const site = process.env.KALIMBA_SITE;
  if (!site || !existsSync(join(site, 'index.html'))) {
    const why = `no web site in '${site}': build it with cmake --preset web && cmake --build --preset web`;
    if (process.env.KALIMBA_WEB_REQUIRED)
      throw new Error(why);
    console.log(`skipped: ${why}`);
    process.exit(77);
  }
  return {site, kalimba: process.env.KALIMBA};
}

export const chromiumFlags = [
  '--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  // Nothing but loopback resolves, and the browser calls nobody of its own accord.
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1', '--disable-background-networking',
  '--disable-component-update', '--no-first-run', '--disable-sync', '--disable-default-apps',
];

// `kalimba account-server --web site` with its store in `db`; resolves to the server and the
// origin it listens on. `onLog` gets its standard error (its request lines) when given.
export function serveSite(kalimba, site, db, {onLog} = {}) {
  const server = spawn(kalimba, ['account-server', '--web', site, '--db', db],
                       {stdio: ['ignore', 'pipe', onLog ? 'pipe' : 'ignore']});
  if (onLog)
    server.stderr.on('data', onLog);
  return new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /listening on (\S+)/.exec(out);
      if (m)
        resolve({server, origin: m[1]});
    });
    server.on('exit', (code) => reject(new Error(`account-server exited with ${code}`)));
  });
}

export function launchBrowser(profile) {
  return puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
                           args: chromiumFlags, userDataDir: profile});
}

// Gathers every request `page` makes off loopback into `offLoopback`, and its errors.
export function watch(page, offLoopback = [], errors = []) {
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (!['data:', 'blob:'].includes(url.protocol) && url.hostname !== '127.0.0.1')
      offLoopback.push(r.url());
  });
  page.on('pageerror', (e) => errors.push(e.message));
  return {offLoopback, errors};
}

// A page at the window's shape with the site loaded and its first frame drawn; `onConsole` gets
// each line of its console (the engine's log) from the start.
export async function openPage(browser, origin, width, height, {touch = false, onConsole} = {}) {
  const page = await browser.newPage();
  const {offLoopback, errors} = watch(page);
  if (onConsole)
    page.on('console', (m) => onConsole(m.text()));
  await page.setViewport({width, height, hasTouch: touch, isMobile: touch});
  await page.goto(origin + '/');
  await page.waitForFunction('window.kalimba.firstFrameAt !== null', {timeout: 60000});
  return {page, offLoopback, errors};
}

export const layout = (page) => page.evaluate(() => window.kalimba.layout());

export async function waitForScreen(page, screen) {
  await page.waitForFunction((s) => window.kalimba.layout().screen === s, {timeout: 20000},
                             screen);
}

// The MIDI key of a note name ("C#4").
export function midiKey(note) {
  const m = /^([A-G])(#|b)?(-?\d)$/.exec(note);
  if (!m)
    throw new Error(`not a note name: ${note}`);
  const semitone = {C: 0, D: 2, E: 4, F: 5, G: 7, A: 9, B: 11}[m[1]] + (m[2] === '#' ? 1 : m[2] === 'b' ? -1 : 0);
  return (Number(m[3]) + 1) * 12 + semitone;
}

// Presses with `press` until the page opens its file chooser, then picks `files` there. A press
// that lands while a panel still settles opens none, as a person's would; they press again.
export async function chooseFiles(page, press, files) {
  for (let attempt = 1; ; ++attempt) {
    try {
      const [chooser] = await Promise.all([page.waitForFileChooser({timeout: 5000}), press()]);
      await chooser.accept(files);
      return chooser;
    } catch (e) {
      if (attempt === 3 || e.name !== 'TimeoutError')
        throw e;
    }
  }
}
