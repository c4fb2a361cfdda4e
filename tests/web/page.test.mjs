// The web page in headless Chromium: its first picture, its keys, its title
// and a quiet console. Needs the web build (tests/stages/test_web.py):
// CARPET_WEB_BUILD names it, build/web by default.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  assertStill, coverage, deskTitle, diffAgainstRgb, direction, frames, grab, launch, openPage,
  renderExpected, sameBytes, sameShape, seedChangedFrom, seedSquare, serve, shapeOf, SITE,
} from './harness.mjs';

// The desktop's window and its start view: side 3 x 81, 9000 squares.
const WIDTH = 640, HEIGHT = 480, START_SIDE = 3 * 81, COUNT = 9000;

// A broken page must fail a test, not stall the run.
const LIMIT = { timeout: 60000 };

let server, browser, expected;

before(async () => {
  expected = renderExpected(WIDTH, HEIGHT, START_SIDE, COUNT);
  server = await serve(SITE);
  browser = await launch();
}, { timeout: 120000 });

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

// A fresh page for one test; the test ends with `finish`, which also
// insists the console stayed clean.
async function fresh() {
  return openPage(browser.context, server.url);
}

async function finish({ page, problems }) {
  await page.close({ runBeforeUnload: false });
  assert.deepEqual(problems, [], 'the console reported problems');
}

// Holds `key` until the picture has moved on twice, then releases it.
// Returns the seeds seen: before, while held (twice) and after release.
async function hold(page, key) {
  const start = seedSquare(await grab(page));
  await page.keyboard.down(key);
  const first = await seedChangedFrom(page, start);
  const second = await seedChangedFrom(page, first.seed);
  await page.keyboard.up(key);
  return { start, first: first.seed, second: second.seed };
}

describe('first picture', () => {
  test('equals the core\'s picture for a fresh generator, pixel for pixel', LIMIT, async () => {
    const p = await fresh();
    const shot = await grab(p.page);
    assert.equal(shot.width, WIDTH);
    assert.equal(shot.height, HEIGHT);
    const diff = diffAgainstRgb(shot, expected);
    assert.equal(diff.count, 0, `${diff.count} pixels differ, first at ${diff.first}`);
    // The first picture stays put while no key is held.
    await assertStill(p.page, 'with no key held');
    await finish(p);
  });

  test('is the same on every load', LIMIT, async () => {
    const a = await fresh();
    const b = await fresh();
    assert.ok(sameBytes(await grab(a.page), await grab(b.page)));
    await finish(a);
    await finish(b);
  });
});

test('the page title is the desktop window title', LIMIT, async () => {
  const p = await fresh();
  const title = await p.page.title();
  assert.ok(title.startsWith('Sierpinski Carpet - '), title);
  assert.equal(title, deskTitle());
  await finish(p);
});

describe('held keys', () => {
  // Up moves the picture down the screen: y grows downward.
  const table = [
    { key: 'ArrowRight', x: -1, y: 0, side: 0 },
    { key: 'ArrowLeft', x: 1, y: 0, side: 0 },
    { key: 'ArrowUp', x: 0, y: 1, side: 0 },
    { key: 'ArrowDown', x: 0, y: -1, side: 0 },
    { key: 'w', x: 0, y: 0, side: 1 },
    { key: 's', x: 0, y: 0, side: -1 },
  ];
  for (const row of table) {
    test(`${row.key} redraws every frame while held and stops on release`, LIMIT, async () => {
      const p = await fresh();
      const seen = await hold(p.page, row.key);
      const want = { x: row.x, y: row.y, side: row.side };
      assert.deepEqual(direction(seen.start, seen.first), want, 'first change while held');
      assert.deepEqual(direction(seen.first, seen.second), want, 'it kept going');
      const last = seedSquare(await assertStill(p.page, `after releasing ${row.key}`));
      const moved = direction(seen.second, last);
      assert.ok([0, row.x].includes(moved.x) && [0, row.y].includes(moved.y) && [0, row.side].includes(moved.side),
        'after release the picture went another way');
      await finish(p);
    });
  }
});

test('e brings back the first picture\'s geometry, in new colours', LIMIT, async () => {
  const p = await fresh();
  const first = await grab(p.page);
  await p.page.keyboard.down('ArrowRight');
  await p.page.keyboard.down('s');
  await seedChangedFrom(p.page, seedSquare(first));
  await p.page.keyboard.up('s');
  await p.page.keyboard.up('ArrowRight');
  const moved = await assertStill(p.page, 'after the keys went up');
  assert.ok(!sameShape(shapeOf(moved), shapeOf(first)), 'the held keys changed nothing');

  await p.page.keyboard.press('e');
  const reset = await assertStill(p.page, 'after e');
  assert.ok(sameShape(shapeOf(reset), coverage(expected.rgb, WIDTH, HEIGHT, 3)),
    'the reset picture covers other pixels than the first one');
  assert.ok(!sameBytes(reset, first), 'the reset picture repeats the first colours');
  await finish(p);
});

test('a and q change the step of held keys: 0 holds still, -1 reverses', LIMIT, async () => {
  const p = await fresh();
  const { page } = p;
  const right = async () => direction((await hold(page, 'ArrowRight')).start, seedSquare(await assertStill(page, 'released')));

  // Step 0: Right redraws (new colours) but nothing moves.
  await page.keyboard.press('a');
  const before = await grab(page);
  await page.keyboard.down('ArrowRight');
  await frames(page, 6);
  const during = await grab(page);
  await page.keyboard.up('ArrowRight');
  assert.ok(!sameBytes(before, during), 'step 0: a held key no longer redraws');
  assert.ok(sameShape(shapeOf(before), shapeOf(during)), 'step 0: the figure moved');

  await page.keyboard.press('a');
  assert.deepEqual(await right(), { x: 1, y: 0, side: 0 }, 'step -1: Right should move the figure right');
  await page.keyboard.press('q');
  await page.keyboard.press('q');
  assert.deepEqual(await right(), { x: -1, y: 0, side: 0 }, 'step 1 again: Right should move the figure left');
  await finish(p);
});

test('keys act only while the canvas has focus', LIMIT, async () => {
  const p = await fresh();
  const { page } = p;
  const first = await grab(page);

  await page.evaluate(() => document.getElementById('canvas').blur());
  await page.keyboard.down('ArrowRight');
  await frames(page, 10);
  await page.keyboard.up('ArrowRight');
  assert.ok(sameBytes(await grab(page), first), 'a key pressed outside the canvas reached the carpet');

  // Focus back by clicking, hold Right, then lose the focus with the key
  // still down: its release goes elsewhere, yet the movement stops.
  await page.click('#canvas');
  await page.keyboard.down('ArrowRight');
  await seedChangedFrom(page, seedSquare(first));
  await page.evaluate(() => document.getElementById('canvas').blur());
  await assertStill(page, 'after the canvas lost the focus');
  await page.keyboard.up('ArrowRight');
  await finish(p);
});

test('the console shows no error from loading to leaving the page', LIMIT, async () => {
  const p = await fresh();
  const { page } = p;
  for (const key of ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'w', 's']) {
    await page.keyboard.down(key);
    await frames(page, 3);
    await page.keyboard.up(key);
  }
  for (const key of ['q', 'a', 'e', 'x', 'Shift', 'Enter']) await page.keyboard.press(key);
  await frames(page, 3);
  // Leaving the page sends the program its quit event.
  await page.goto('about:blank');
  await finish(p);
});

describe('serving', () => {
  test('a server that does not label .wasm files still serves a working page', LIMIT, async () => {
    const plain = await serve(SITE, { '.wasm': 'application/octet-stream' });
    try {
      const p = await openPage(browser.context, plain.url);
      const diff = diffAgainstRgb(await grab(p.page), expected);
      assert.equal(diff.count, 0, `${diff.count} pixels differ, first at ${diff.first}`);
      await finish(p);
    } finally {
      await plain.close();
    }
  });

  test('a page whose module is missing says so under the canvas', LIMIT, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'carpet-site-'));
    for (const name of ['index.html', 'carpet_web.js']) fs.copyFileSync(path.join(SITE, name), path.join(dir, name));
    const broken = await serve(dir);
    const page = await browser.context.newPage();
    try {
      const errors = [];
      page.on('console', (msg) => msg.type() === 'error' && errors.push(msg.text()));
      await page.goto(broken.url);
      const line = page.locator('#keys');
      await line.filter({ hasText: 'could not start' }).waitFor({ timeout: 10000 });
      assert.match(await line.textContent(), /^The carpet could not start: .*carpet_web\.wasm/);
      assert.ok(errors.length > 0, 'the failure went unreported on the console');
      assert.equal(await page.locator('canvas[data-state=running]').count(), 0);
    } finally {
      await page.close();
      await broken.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
