// The README's pictures of the web app at a phone's shape (390x844, touch), as the installed app
// shows it (its own window, no browser bars): home, the settings, the account and a lesson in
// preview.
//
//   KALIMBA=build/default/bin/kalimba KALIMBA_SITE=build/web/site node tests/web/pictures.mjs docs
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import * as web from './browser.mjs';

const {site, kalimba} = web.siteOrSkip();
const out = process.argv[2] || '.';
const folder = mkdtempSync(join(tmpdir(), 'web-pictures-'));
const {server, origin} = await web.serveSite(kalimba, site, join(folder, 'accounts.db'));
const browser = await web.launchBrowser(join(folder, 'profile'));
try {
  const {page} = await web.openPage(browser, origin, 390, 844, {touch: true});
  const tap = async (name) => {
    const found = (await web.layout(page)).elements.find((e) => e.name.endsWith(name));
    if (!found)
      throw new Error(`no ${name} on the screen`);
    const [x, y, w, h] = found.rect;
    await page.touchscreen.tap(x + w / 2, y + h / 2);
  };
  // A few frames for the screen's fades to end.
  const settle = () => new Promise((resolve) => setTimeout(resolve, 600));
  const picture = async (name) => {
    await settle();
    await page.screenshot({path: join(out, `web_phone_${name}.png`)});
  };
  await picture('home');
  await tap('Settings');
  await web.waitForScreen(page, 'settings');
  await picture('settings');
  await tap('Back');
  await web.waitForScreen(page, 'home');
  await tap('AccountSlot/Button');
  await picture('account');
  await tap('Close');
  await web.waitForScreen(page, 'home');
  await tap('HomeUI/SongsList/Song0');
  await web.waitForScreen(page, 'lesson');
  await tap('Preview');
  await new Promise((resolve) => setTimeout(resolve, 2500));
  await picture('lesson');
} finally {
  await browser.close();
  server.kill('SIGTERM');
  rmSync(folder, {recursive: true, force: true});
}
