// Screenshots of the page on every screen of DEVICES, for looking at the
// layouts and for the README (the phone held upright is
// docs/screenshot-phone.png):
//
//   node tests/web/screenshots.mjs OUT_DIR
//
// Needs the web build (scripts/build-web.sh); CARPET_WEB_BUILD names it.
import fs from 'node:fs';
import path from 'node:path';

import { DEVICES, launchBrowser, openPage, serve, SITE } from './harness.mjs';

const out = process.argv[2];
if (!out) {
  console.error('usage: node screenshots.mjs OUT_DIR');
  process.exit(64);
}
fs.mkdirSync(out, { recursive: true });
const server = await serve(SITE);
const browser = await launchBrowser();
try {
  for (const [name, device] of Object.entries(DEVICES)) {
    const context = await browser.newContext(device);
    const { page, problems } = await openPage(context, server.url);
    const file = path.join(out, `${name.replace(/ /g, '-')}.png`);
    await page.screenshot({ path: file });
    console.log(`${file}${problems.length ? `  (console: ${problems.join('; ')})` : ''}`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
