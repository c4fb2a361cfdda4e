// Installable and offline: the manifest and its icons, the page working
// from the service worker's cache with the server gone, and a new build's
// worker replacing the old cache, and saving the picture offline. Needs the
// web build (tests/stages/test_web.py).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { diffAgainstRgb, diffRgba, grab, openPage, readPng, ROOT, serve, setUp, SITE } from './harness.mjs';

const LIMIT = { timeout: 60000 };
const env = setUp({ expected: true, server: false });

// A copy of the built site in a folder of its own, removed at the end.
function copySite() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'carpet-site-'));
  fs.cpSync(SITE, dir, { recursive: true });
  return dir;
}

// The cache version the site's worker was written with.
const versionOf = (dir) => fs.readFileSync(path.join(dir, 'sw.js'), 'utf8').match(/PREFIX \+ '([0-9a-f]+)'/)[1];

// Writes the site's worker again with the build's own generator, over the
// page's files (not the licences beside them in a download).
function writeWorker(dir) {
  const names = fs.readdirSync(dir, { withFileTypes: true })
    .filter((e) => e.isFile() && e.name !== 'sw.js' && e.name !== 'LICENSE.txt').map((e) => e.name).sort();
  execFileSync('cmake', [`-DSITE=${dir}`, `-DFILES=${names.join(',')}`,
    `-DTEMPLATE=${path.join(ROOT, 'src/web/sw.js.in')}`, `-DOUTPUT=${path.join(dir, 'sw.js')}`,
    '-P', path.join(ROOT, 'cmake/WebServiceWorker.cmake')]);
}

// Until the worker is active and has filled its cache.
const workerReady = (page) => page.evaluate(() => navigator.serviceWorker.ready.then(() => caches.keys()));

test('after one load, a reload with the server gone shows the first picture', LIMIT, async () => {
  const server = await serve(SITE);
  const context = await env.browser.newContext();
  try {
    const first = await openPage(context, server.url);
    assert.deepEqual(await workerReady(first.page), [`carpet-${versionOf(SITE)}`]);
    await server.close();
    await context.setOffline(true);
    await first.page.close();

    const again = await openPage(context, server.url);
    const diff = diffAgainstRgb(await grab(again.page), env.expected);
    assert.equal(diff.count, 0, `${diff.count} pixels differ, first at ${diff.first}`);
    assert.deepEqual(first.problems, [], 'the console reported problems on the first load');
    assert.deepEqual(again.problems, [], 'the console reported problems offline');
  } finally {
    await context.close();
    await server.close();
  }
});

test('with the server gone, the save control still downloads the canvas as a PNG', LIMIT, async () => {
  const server = await serve(SITE);
  const context = await env.browser.newContext();
  try {
    const first = await openPage(context, server.url);
    await workerReady(first.page);
    await server.close();
    await context.setOffline(true);
    await first.page.close();

    const { page, problems } = await openPage(context, server.url);
    const shot = await grab(page);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
    assert.match(download.suggestedFilename(), /^carpet-\d{8}-\d{6}\.png$/);
    const png = readPng(fs.readFileSync(await download.path()));
    const diff = diffRgba(png, shot);
    assert.equal(diff.count, 0, `${diff.count} pixels differ from the canvas, first at ${diff.first}`);
    assert.deepEqual(problems, [], 'the console reported problems offline');
  } finally {
    await context.close();
    await server.close();
  }
});

test('a new build replaces the cached page and deletes the old cache', LIMIT, async () => {
  const dir = copySite();
  const server = await serve(dir);
  const context = await env.browser.newContext();
  try {
    const { page, problems } = await openPage(context, server.url);
    const old = versionOf(dir);
    assert.deepEqual(await workerReady(page), [`carpet-${old}`]);

    // The next build: another page, and its worker written as the build does.
    const html = path.join(dir, 'index.html');
    fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace('</body>', '<!-- next build -->\n</body>'));
    writeWorker(dir);
    const next = versionOf(dir);
    assert.notEqual(next, old, 'a changed file must change the cache version');

    // The new worker takes over the open page and deletes the old cache.
    const takenOver = page.evaluate(() => new Promise((resolve) => {
      navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true });
    }));
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    await takenOver;
    await page.waitForFunction((name) => caches.keys().then((k) => k.length === 1 && k[0] === name), `carpet-${next}`);
    await server.close();
    await context.setOffline(true);
    await page.reload();
    await page.waitForSelector('canvas[data-state=running]');
    assert.match(await page.content(), /<!-- next build -->/, 'the old page came from the cache');
    assert.deepEqual(problems, [], 'the console reported problems');
  } finally {
    await context.close();
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the manifest parses, names the 192 and 512 pixel icons, and they load', LIMIT, async () => {
  const server = await serve(SITE);
  const context = await env.browser.newContext();
  try {
    const { page, problems } = await openPage(context, server.url);
    const cdp = await context.newCDPSession(page);
    const got = await cdp.send('Page.getAppManifest');
    assert.deepEqual(got.errors, [], 'the browser found errors in the manifest');
    const manifest = JSON.parse(got.data);
    assert.equal(manifest.display, 'standalone');
    assert.match(manifest.name, /Sierpinski Carpet/);
    const sizes = manifest.icons.map((icon) => icon.sizes).sort();
    assert.deepEqual(sizes, ['192x192', '512x512']);
    for (const icon of manifest.icons) {
      const loaded = await page.evaluate((src) => new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve(`${img.naturalWidth}x${img.naturalHeight}`);
        img.onerror = () => resolve('failed');
        img.src = src;
      }), new URL(icon.src, got.url).href);
      assert.equal(loaded, icon.sizes, `${icon.src} did not load at its size`);
    }
    assert.deepEqual(problems, [], 'the console reported problems');
  } finally {
    await context.close();
    await server.close();
  }
});
