// Dragging, pinching and the wheel on the canvas: a drag moves the figure
// with the finger or the mouse, a pinch resizes it about the fingers'
// midpoint, a wheel notch about the pointer; the picture holds still once
// the gesture ends. Needs the web build (tests/stages/test_web.py).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  assertStill, DEVICES, grab, openPage, seedSquare, setUp, touchScreen,
} from './harness.mjs';

const LIMIT = { timeout: 60000 };
const env = setUp();

async function onDevice(device, body) {
  const context = await env.browser.newContext(DEVICES[device]);
  try {
    const { page, problems } = await openPage(context, env.server.url);
    const box = await page.locator('#canvas').boundingBox();
    // CSS pixels <-> canvas pixels.
    const scale = 640 / box.width;
    const css = (p) => ({ x: box.x + p.x / scale, y: box.y + p.y / scale });
    await body({ page, box, scale, css, touch: device === 'desktop' ? null : await touchScreen(page) });
    assert.deepEqual(problems, [], 'the console reported problems');
  } finally {
    await context.close();
  }
}

const near = (got, want, what, tolerance = 1) =>
  assert.ok(Math.abs(got - want) <= tolerance, `${what}: ${got}, expected ${want} within ${tolerance}`);

// Drags of (dx, dy) CSS pixels in `steps` moves: with a finger on a phone
// (fast and in tiny steps of less than a canvas pixel) and with the mouse.
const drags = [
  { how: 'a finger', device: 'phone portrait', dx: 60, dy: -35, steps: 6 },
  { how: 'a finger, slowly', device: 'phone portrait', dx: 24, dy: 12, steps: 120 },
  { how: 'the mouse', device: 'desktop', dx: -90, dy: 50, steps: 10 },
];
for (const d of drags) {
  test(`a drag with ${d.how} moves the figure with the pointer`, LIMIT, () => onDevice(d.device, async ({ page, box, scale, touch }) => {
    const start = seedSquare(await grab(page));
    const from = { x: box.x + box.width * 0.4, y: box.y + box.height * 0.6 };
    const at = (i) => ({ x: from.x + (d.dx * i) / d.steps, y: from.y + (d.dy * i) / d.steps, id: 1 });
    if (touch) {
      await touch('touchStart', [at(0)]);
      for (let i = 1; i <= d.steps; ++i) await touch('touchMove', [at(i)]);
      await touch('touchEnd', []);
    } else {
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      for (let i = 1; i <= d.steps; ++i) await page.mouse.move(at(i).x, at(i).y);
      await page.mouse.up();
    }
    const end = seedSquare(await assertStill(page, 'after the drag'));
    near(end.cx - start.cx, d.dx * scale, 'moved across');
    near(end.cy - start.cy, d.dy * scale, 'moved down');
    assert.equal(end.side, start.side, 'a drag changed the size');
  }));
}

test('a pinch resizes about the midpoint of the fingers: a third, then twice', LIMIT, () => onDevice('phone portrait', async ({ page, css, touch }) => {
  // Fingers spread along a line through midpoint m (canvas pixels), moved
  // in steps from spread `from` to spread `to` (CSS pixels).
  async function pinch(m, from, to, steps = 8) {
    const c = css(m);
    const at = (spread) => [{ x: c.x - spread / 2, y: c.y - spread / 4, id: 1 }, { x: c.x + spread / 2, y: c.y + spread / 4, id: 2 }];
    await touch('touchStart', at(from));
    for (let i = 1; i <= steps; ++i) await touch('touchMove', at(from + ((to - from) * i) / steps));
    await touch('touchEnd', []);
    return seedSquare(await assertStill(page, 'after the pinch'));
  }
  const start = seedSquare(await grab(page));
  const m1 = { x: 400, y: 200 };
  const third = await pinch(m1, 150, 50);
  assert.equal(third.side, start.side / 3, 'the side went to a third');
  near(third.cx, m1.x + (start.cx - m1.x) / 3, 'centre x about the midpoint');
  near(third.cy, m1.y + (start.cy - m1.y) / 3, 'centre y about the midpoint');

  const m2 = { x: 260, y: 300 };
  const twice = await pinch(m2, 60, 120);
  assert.equal(twice.side, third.side * 2, 'the side doubled');
  near(twice.cx, m2.x + (third.cx - m2.x) * 2, 'centre x about the midpoint', 2);
  near(twice.cy, m2.y + (third.cy - m2.y) * 2, 'centre y about the midpoint', 2);
}));

test('wheel notches resize about the pointer, 2^(1/3) a notch', LIMIT, () => onDevice('desktop', async ({ page, css }) => {
  const start = seedSquare(await grab(page));
  const p = { x: 200, y: 150 };
  const at = css(p);
  // The base and centre expected after the wheel has turned `notches` up
  // in all, about p.
  const check = (seed, notches, what) => {
    const base = Math.round(81 * Math.pow(2, notches / 3));
    assert.equal(seed.side, 3 * base, `${what}: side`);
    near(seed.cx, p.x + ((start.cx - p.x) * base) / 81, `${what}: centre x about the pointer`);
    near(seed.cy, p.y + ((start.cy - p.y) * base) / 81, `${what}: centre y about the pointer`);
  };
  await page.mouse.move(at.x, at.y);
  await page.mouse.wheel(0, -100);
  check(seedSquare(await assertStill(page, 'after one notch up')), 1, 'one notch up');
  for (let i = 0; i < 3; ++i) await page.mouse.wheel(0, 100);
  check(seedSquare(await assertStill(page, 'after three notches down')), -2, 'then three down');
  // The page itself did not scroll or zoom.
  assert.deepEqual(await page.evaluate(() => [window.scrollX, window.scrollY, window.visualViewport.scale]), [0, 0, 1]);
}));
