// The on-screen controls on a phone (touch through CDP, several fingers at
// once) and with a mouse: each acts as the keys its data-key names while
// held and stops when released, however the press ends. Needs the web build
// (tests/stages/test_web.py).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  assertStill, centreOf, control, countPresents, coverage, DEVICES, direction, frames, grab,
  openPage, sameShape, seedChangedFrom, seedSquare, setUp, shapeOf, touchScreen,
} from './harness.mjs';

const LIMIT = { timeout: 60000 };

// What each held key does to the seed square, sign by sign (y grows
// downward: Up moves the picture down).
const EFFECT = {
  ArrowRight: { x: -1 }, ArrowLeft: { x: 1 }, ArrowUp: { y: 1 }, ArrowDown: { y: -1 }, w: { side: 1 }, s: { side: -1 },
};
const effectOf = (keys) => keys.split(' ').reduce((sum, key) => ({
  x: sum.x + (EFFECT[key].x || 0), y: sum.y + (EFFECT[key].y || 0), side: sum.side + (EFFECT[key].side || 0),
}), { x: 0, y: 0, side: 0 });

const env = setUp({ expected: true });
let phone;

// The phone tests share one page: each starts from the reset view with
// nothing held (every test releases what it holds) and must leave the
// console clean.
async function onPhone(body) {
  if (!phone) {
    const context = await env.browser.newContext(DEVICES['phone portrait']);
    phone = await openPage(context, env.server.url);
    phone.touch = await touchScreen(phone.page);
  }
  const { page, touch, problems } = phone;
  await page.keyboard.press('e');
  await assertStill(page, 'after the reset before the test');
  await body(page, touch);
  assert.deepEqual(problems, [], 'the console reported problems');
}

// Finger `id` on the centre of the control for `keys`.
async function finger(page, keys, id) {
  return { ...(await centreOf(control(page, keys))), id };
}

// A tap: down and up a few frames apart.
async function tap(page, touch, keys) {
  const f = await finger(page, keys, 9);
  await touch('touchStart', [f]);
  await frames(page, 3);
  await touch('touchEnd', []);
  await frames(page, 2);
}

describe('each control acts as its keys while held', () => {
  const table = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'ArrowUp ArrowLeft', 'ArrowUp ArrowRight',
    'ArrowDown ArrowLeft', 'ArrowDown ArrowRight', 'w', 's'];
  for (const keys of table) {
    test(`"${keys}": moves while a finger holds it, stops when it lifts`, LIMIT, () => onPhone(async (page, touch) => {
      const want = effectOf(keys);
      const start = seedSquare(await grab(page));
      await touch('touchStart', [await finger(page, keys, 1)]);
      const first = await seedChangedFrom(page, start);
      const second = await seedChangedFrom(page, first.seed);
      await touch('touchEnd', []);
      assert.deepEqual(direction(start, first.seed), want, 'first change while held');
      assert.deepEqual(direction(first.seed, second.seed), want, 'it kept going');
      const last = seedSquare(await assertStill(page, `after lifting the finger from ${keys}`));
      const moved = direction(second.seed, last);
      for (const k of ['x', 'y', 'side']) assert.ok([0, want[k]].includes(moved[k]), `after lifting it went another way (${k})`);
    }));
  }
});

// Two fingers on two controls: both act together, and when one lifts the
// other goes on alone, also when the two share a key. (Moves of a pixel a
// frame: a growing seed would soon leave the canvas on a busy machine, where
// many frames pass between captures.)
const twoFingers = [
  { name: 'two fingers on two controls: both act, and lifting one leaves the other held',
    first: 'ArrowRight', second: 'ArrowDown', both: { x: -1, y: -1, side: 0 },
    lifts: 'first', left: { x: 0, y: -1, side: 0 }, why: 'Down should go on alone' },
  { name: 'a key two held controls share stays down until both are released',
    first: 'ArrowUp', second: 'ArrowUp ArrowLeft', both: { x: 1, y: 1, side: 0 },
    lifts: 'second', left: { x: 0, y: 1, side: 0 }, why: 'Up should go on alone' },
];
for (const c of twoFingers) {
  test(c.name, LIMIT, () => onPhone(async (page, touch) => {
    const first = await finger(page, c.first, 1), second = await finger(page, c.second, 2);
    const start = seedSquare(await grab(page));
    await touch('touchStart', [first]);
    await touch('touchStart', [first, second]);
    const both = await seedChangedFrom(page, start);
    const both2 = await seedChangedFrom(page, both.seed);
    assert.deepEqual(direction(both.seed, both2.seed), c.both);

    await touch('touchEnd', [c.lifts === 'first' ? first : second]);
    await frames(page, 3);
    const a = seedSquare(await grab(page));
    const b = (await seedChangedFrom(page, a)).seed;
    assert.deepEqual(direction(a, b), c.left, c.why);
    await touch('touchEnd', []);
    await assertStill(page, 'after both fingers lifted');
  }));
}

describe('a press ends however the finger goes', () => {
  // Each ends the press; true when the finger is still on the screen.
  const endings = {
    'a cancelled touch': (page, touch) => touch('touchCancel', []).then(() => false),
    'sliding off the control': async (page, touch) => {
      const box = await control(page, 'ArrowRight').boundingBox();
      for (let dy = 10; dy <= 120; dy += 10) await touch('touchMove', [{ x: box.x + box.width / 2, y: box.y - dy, id: 1 }]);
      return true;
    },
    'the page going out of sight': (page) => page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { value: true, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
      delete document.hidden;
      delete document.visibilityState;
      return true;
    }),
  };
  for (const [how, end] of Object.entries(endings)) {
    test(`${how} releases the control`, LIMIT, () => onPhone(async (page, touch) => {
      const start = seedSquare(await grab(page));
      await touch('touchStart', [await finger(page, 'ArrowRight', 1)]);
      await seedChangedFrom(page, start);
      const down = await end(page, touch);
      await assertStill(page, `after ${how}`);
      assert.equal(await control(page, 'ArrowRight').evaluate((b) => b.classList.contains('held')), false);
      if (down) await touch('touchEnd', []);
    }));
  }
});

test('step controls change the movement per frame; reset brings back the first geometry', LIMIT, () => onPhone(async (page, touch) => {
  await countPresents(page);
  // Pixels the seed moves per picture while Right is held.
  async function perFrame() {
    await touch('touchStart', [await finger(page, 'ArrowRight', 1)]);
    await frames(page, 3);
    const a = await grab(page);
    await frames(page, 8);
    const b = await grab(page);
    await touch('touchEnd', []);
    await assertStill(page, 'after Right was lifted');
    const pictures = b.presents - a.presents;
    assert.ok(pictures >= 4, `only ${pictures} pictures`);
    return (seedSquare(a).cx - seedSquare(b).cx) / pictures;
  }
  await tap(page, touch, 'q');
  assert.equal(await perFrame(), 2, 'step + once: 2 pixels a frame');
  for (let i = 0; i < 3; ++i) await tap(page, touch, 'a');
  assert.equal(await perFrame(), -1, 'step - three times: -1, the other way');

  const before = await grab(page);
  await tap(page, touch, 'e');
  const reset = await assertStill(page, 'after reset');
  assert.ok(!sameShape(shapeOf(before), shapeOf(reset)), 'reset changed nothing');
  assert.ok(sameShape(shapeOf(reset), coverage(env.expected.rgb, 640, 480, 3)), 'reset is not the first geometry');
  assert.equal(await perFrame(), 1, 'reset brings step back to 1');
}));

test('holding a control selects nothing, opens no menu, scrolls and zooms nothing', LIMIT, () => onPhone(async (page, touch) => {
  const f = await finger(page, 'ArrowDown', 1);
  await touch('touchStart', [f]);
  await page.waitForTimeout(800);  // a long press
  const state = await page.evaluate(() => {
    const b = document.querySelector('button[data-key="ArrowDown"]');
    const menu = b.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    const style = getComputedStyle(b);
    return {
      selected: String(window.getSelection()), menu, scroll: [window.scrollX, window.scrollY],
      zoom: window.visualViewport.scale, touchAction: style.touchAction, userSelect: style.userSelect,
      focus: document.activeElement && document.activeElement.id,
    };
  });
  await touch('touchEnd', []);
  assert.deepEqual(state, {
    selected: '', menu: false, scroll: [0, 0], zoom: 1, touchAction: 'none', userSelect: 'none', focus: 'canvas',
  });
}));

test('with a mouse: a control acts while the button is down, and the keyboard keeps working', LIMIT, async () => {
  const context = await env.browser.newContext(DEVICES.desktop);
  try {
    const { page, problems } = await openPage(context, env.server.url);
    const start = seedSquare(await grab(page));
    const at = await centreOf(control(page, 'ArrowLeft'));
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    const moved = await seedChangedFrom(page, start);
    assert.deepEqual(direction(start, moved.seed), { x: 1, y: 0, side: 0 });
    await page.mouse.up();
    const still = seedSquare(await assertStill(page, 'after the mouse button went up'));
    // The canvas kept the focus: a key still acts. (Its first picture
    // still shows the last step of the control: each picture is drawn
    // before that frame's step.)
    await page.keyboard.down('ArrowDown');
    const keyed = await seedChangedFrom(page, still);
    const keyed2 = await seedChangedFrom(page, keyed.seed);
    await page.keyboard.up('ArrowDown');
    assert.deepEqual(direction(keyed.seed, keyed2.seed), { x: 0, y: -1, side: 0 });
    assert.deepEqual(problems, [], 'the console reported problems');
  } finally {
    await context.close();
  }
});
