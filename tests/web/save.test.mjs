// Saving the picture: the save control and the key p give a PNG, named after
// the local time, that decodes (here, not in the browser) to exactly the
// canvas's pixels; p is the page's alone and saves once per press; where
// the browser can share files, the share sheet gets the PNG instead, and
// the download stands in when sharing fails; in explore the PNG carries the
// view's link and the canvas's size in a tEXt chunk before IEND, and in the
// standard mode no such chunk. Offline saving is in
// offline.test.mjs. Needs the web build (tests/stages/test_web.py).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { describe, test } from 'node:test';

import {
  assertStill, centreOf, DEVICES, diffAgainstRgb, diffRgba, frames, grab, openPage, readPng, sameBytes, setUp,
  touchScreen,
} from './harness.mjs';

const LIMIT = { timeout: 60000 };
const NAME = /^carpet-\d{8}-\d{6}\.png$/;
// Fourteen hours ahead of UTC: a name made from UTC, or from the machine's
// own zone, has another hour.
const ZONE = 'Pacific/Kiritimati';

const env = setUp({ expected: true });

// The file name for the moment `ms`, in the time zone `zone`.
function nameAt(ms, zone) {
  const parts = Object.fromEntries(new Intl.DateTimeFormat('en-GB', {
    timeZone: zone, hourCycle: 'h23', year: 'numeric', month: '2-digit', day: '2-digit',
    hour: '2-digit', minute: '2-digit', second: '2-digit',
  }).formatToParts(new Date(ms)).map((p) => [p.type, p.value]));
  return `carpet-${parts.year}${parts.month}${parts.day}-${parts.hour}${parts.minute}${parts.second}.png`;
}

// Every name a save between `from` and `to` (ms) may have.
function namesBetween(from, to, zone) {
  const names = new Set();
  for (let s = Math.floor(from / 1000); s <= Math.floor(to / 1000); ++s) names.add(nameAt(s * 1000, zone));
  return names;
}

// The downloads of `page`, as they start.
function watchDownloads(page) {
  const seen = [];
  page.on('download', (d) => seen.push(d));
  return seen;
}

async function pngOf(download) {
  return readPng(fs.readFileSync(await download.path()));
}

// The types of a PNG's chunks in file order, and its tEXt chunks as
// { keyword, text }. Every CRC is checked by readPng.
function chunksOf(bytes) {
  const types = [], texts = [];
  for (let at = 8; at + 12 <= bytes.length;) {
    const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    types.push(type);
    if (type === 'tEXt') {
      const body = bytes.subarray(at + 8, at + 8 + length), nul = body.indexOf(0);
      assert.ok(nul > 0, 'a tEXt chunk without a keyword');
      texts.push({ keyword: body.toString('latin1', 0, nul), text: body.toString('latin1', nul + 1) });
    }
    at += 12 + length;
  }
  return { types, texts };
}

// The saved picture must be the canvas's, every pixel of it, alpha included.
function assertSamePixels(png, shot, what) {
  assert.equal(`${png.width}x${png.height}`, '640x480', `${what}: the size`);
  const diff = diffRgba(png, shot);
  assert.equal(diff.count, 0, `${what}: ${diff.count} pixels differ from the canvas, first at ${diff.first}`);
}

// Until `list` has `n` entries; then a while longer, for any that should
// not come.
async function settle(page, list, n) {
  const deadline = Date.now() + 10000;
  while (list.length < n && Date.now() < deadline) await frames(page, 2);
  await frames(page, 10);
  await page.waitForTimeout(300);
}

test('the save control downloads carpet-<local time>.png holding exactly the canvas', LIMIT, async () => {
  const context = await env.browser.newContext({ ...DEVICES.desktop, timezoneId: ZONE });
  try {
    const { page, problems } = await openPage(context, env.server.url);
    const before = await grab(page);
    const from = Date.now();
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
    const to = Date.now();

    const name = download.suggestedFilename();
    assert.match(name, NAME);
    assert.ok(namesBetween(from, to, ZONE).has(name), `${name} is not the local time of the click (${nameAt(from, ZONE)})`);
    const bytes = fs.readFileSync(await download.path());
    const png = readPng(bytes);
    assertSamePixels(png, before, 'the saved picture');
    assert.deepEqual(chunksOf(bytes).texts, [], 'a standard-mode picture carries a text chunk');
    const diff = diffAgainstRgb(png, env.expected);
    assert.equal(diff.count, 0, `the saved picture is not the first picture: ${diff.count} pixels differ, first at ${diff.first}`);

    // The program noticed nothing: the picture holds still, and the canvas
    // keeps the keyboard.
    assert.ok(sameBytes(await assertStill(page, 'after saving'), before), 'saving changed the picture');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas', 'the save control took the focus');
    assert.deepEqual(problems, [], 'the console reported problems');
  } finally {
    await context.close();
  }
});

test('p saves what is on the canvas now, once per press however long it is held, and never reaches the program',
  LIMIT, async () => {
    const context = await env.browser.newContext(DEVICES.desktop);
    try {
      const { page, problems } = await openPage(context, env.server.url);
      const downloads = watchDownloads(page);
      // The canvas's own listeners are where the program takes its keys.
      await page.evaluate(() => {
        window.canvasKeys = [];
        const canvas = document.getElementById('canvas');
        for (const type of ['keydown', 'keypress', 'keyup']) canvas.addEventListener(type, (e) => window.canvasKeys.push(`${type} ${e.key}`));
      });

      // Held: the browser's key repeat sends more keydowns, marked repeat.
      const first = await grab(page);
      await page.keyboard.down('p');
      for (let i = 0; i < 5; ++i) {
        await frames(page, 2);
        await page.keyboard.down('p');
      }
      await page.keyboard.up('p');
      await settle(page, downloads, 1);
      assert.equal(downloads.length, 1, 'holding p saved more than once');
      assert.match(downloads[0].suggestedFilename(), NAME);
      assertSamePixels(await pngOf(downloads[0]), first, 'the picture saved with p');
      assert.ok(sameBytes(await assertStill(page, 'after p'), first), 'saving changed the picture');

      // Another picture (reset draws the first geometry in new colours):
      // each press of p, or of Shift+p, saves it once.
      await page.keyboard.press('e');
      const shown = await assertStill(page, 'after e');
      assert.ok(!sameBytes(shown, first), 'e drew the same colours again');
      await page.keyboard.press('p');
      await page.keyboard.press('Shift+P');
      await settle(page, downloads, 3);
      assert.equal(downloads.length, 3, 'each press of p should save once');
      // e reached the canvas, so the listeners there would have seen p.
      const keys = await page.evaluate(() => window.canvasKeys);
      assert.ok(keys.includes('keydown e'), `the canvas did not get e: ${keys}`);
      assert.deepEqual(keys.filter((k) => /\bp$/i.test(k)), [], 'p reached the canvas, and so the program');
      assert.ok(sameBytes(await assertStill(page, 'after the saves'), shown), 'saving changed the picture');

      // With the focus elsewhere on the page, p still saves.
      await page.evaluate(() => document.getElementById('canvas').blur());
      await page.keyboard.press('p');
      await settle(page, downloads, 4);
      assert.equal(downloads.length, 4, 'p did not save with the focus off the canvas');
      for (const d of downloads.slice(1)) assertSamePixels(await pngOf(d), shown, 'a save after e');
      assert.deepEqual(problems, [], 'the console reported problems');
    } finally {
      await context.close();
    }
  });

test('in explore the saved PNG carries the view and the canvas size in a tEXt chunk before IEND; off explore, none',
  LIMIT, async () => {
    const context = await env.browser.newContext(DEVICES.desktop);
    try {
      const { page, problems } = await openPage(context, `${env.server.url}#e1,81,0,0.1,0.1`);
      const downloads = watchDownloads(page);
      // Deeper than the linked view, and off its centre: the chunk must hold
      // the view shown at the press, not the one the page opened at.
      for (let i = 0; i < 25; ++i) await page.evaluate(() => window.Module._web_GestureWheel(211.25, 131.5, 1));
      await frames(page, 3);
      const view = await page.evaluate(() => window.Module.ccall('web_ExploreText', 'string', [], []));
      assert.match(view, /^e1,81,\d+,/);
      assert.notEqual(view, 'e1,81,0,0.1,0.1', 'the wheel did not change the view');
      const shot = await assertStill(page, 'exploring');
      await page.click('#save');

      await page.keyboard.press('d');
      await page.waitForFunction(() => window.Module._web_Exploring() === 0);
      await frames(page, 3);
      const standard = await assertStill(page, 'after d');
      await page.click('#save');
      await settle(page, downloads, 2);
      assert.equal(downloads.length, 2, 'downloads');

      const explored = fs.readFileSync(await downloads[0].path());
      assertSamePixels(readPng(explored), shot, 'the picture saved in explore');
      const { types, texts } = chunksOf(explored);
      assert.deepEqual(texts, [{ keyword: 'Carpet view', text: `${view} 640x480` }], 'the view chunk');
      assert.deepEqual(types.slice(-2), ['tEXt', 'IEND'], `the chunk is not just before IEND: ${types}`);
      assert.equal(types.filter((t) => t === 'IEND').length, 1, 'IEND more than once');

      const plain = fs.readFileSync(await downloads[1].path());
      assertSamePixels(readPng(plain), standard, 'the picture saved off explore');
      assert.deepEqual(chunksOf(plain).texts, [], 'a standard-mode picture carries a text chunk');
      assert.deepEqual(problems, [], 'the console reported problems');
    } finally {
      await context.close();
    }
  });

describe('where the browser can share files (a phone), the save control shares the PNG', () => {
  // canShare: what navigator.canShare answers for files; failure: the
  // error name navigator.share rejects with, if any; then how many share
  // calls and downloads there must be.
  const table = [
    { name: 'the share sheet gets one PNG, and nothing is downloaded', canShare: true, failure: null, shares: 1, downloads: 0 },
    { name: 'closing the share sheet is no error, and downloads nothing', canShare: true, failure: 'AbortError', shares: 1, downloads: 0 },
    { name: 'a share that fails falls back to the download', canShare: true, failure: 'NotAllowedError', shares: 1, downloads: 1 },
    { name: 'a browser that cannot share files downloads', canShare: false, failure: null, shares: 0, downloads: 1 },
  ];
  for (const row of table) {
    test(row.name, LIMIT, async () => {
      const context = await env.browser.newContext(DEVICES['phone portrait']);
      try {
        // Stand-ins for the platform's sharing, in place before the page
        // runs: they keep what they are given.
        await context.addInitScript(({ canShare, failure }) => {
          window.shared = [];
          const files = (data) => !!data && Array.isArray(data.files) && data.files.length > 0
            && data.files.every((f) => f instanceof File);
          Object.defineProperty(navigator, 'canShare', { configurable: true, value: (data) => canShare && files(data) });
          Object.defineProperty(navigator, 'share', {
            configurable: true,
            value: async (data) => {
              const got = { title: data.title, files: [] };
              window.shared.push(got);
              for (const f of data.files || []) {
                const bytes = new Uint8Array(await f.arrayBuffer());
                let text = '';
                for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
                got.files.push({ name: f.name, type: f.type, base64: btoa(text) });
              }
              if (failure) throw new DOMException('a stand-in failure', failure);
            },
          });
        }, { canShare: row.canShare, failure: row.failure });

        const { page, problems } = await openPage(context, env.server.url);
        const downloads = watchDownloads(page);
        const shot = await grab(page);
        const touch = await touchScreen(page);
        const at = await centreOf(page.locator('#save'));
        await touch('touchStart', [{ ...at, id: 1 }]);
        await frames(page, 2);
        await touch('touchEnd', []);
        await settle(page, downloads, row.downloads);

        const shared = await page.evaluate(() => window.shared);
        assert.equal(shared.length, row.shares, 'share calls');
        for (const call of shared) {
          assert.equal(call.files.length, 1, 'the share holds one file');
          const [file] = call.files;
          assert.equal(file.type, 'image/png');
          assert.match(file.name, NAME);
          assertSamePixels(readPng(Buffer.from(file.base64, 'base64')), shot, 'the shared picture');
        }
        assert.equal(downloads.length, row.downloads, 'downloads');
        for (const d of downloads) {
          assert.match(d.suggestedFilename(), NAME);
          assertSamePixels(await pngOf(d), shot, 'the downloaded picture');
        }
        assert.ok(sameBytes(await assertStill(page, 'after saving'), shot), 'saving changed the picture');
        assert.deepEqual(problems, [], 'the console reported problems');
      } finally {
        await context.close();
      }
    });
  }
});
