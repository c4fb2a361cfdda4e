// Explore mode on the page: the explore control and d switch it on and off
// and the control says which; a drag there and back gives the same picture;
// 3^40 and more of zoom at a square's corner or edge keeps the picture as
// full as the start; the address carries the view and a page opened at it
// shows the same picture; a bad address is passed over; reduced motion
// starts in explore; saving and full screen work there. Needs the web build
// (tests/stages/test_web.py).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { describe, test } from 'node:test';

import {
  centreOf, control, coverage, deskTitle, DEVICES, exploreTextMax, diffAgainstRgb, diffRgba, frames, grab, openPage, readPng,
  sameBytes, sameShape, setUp, shapeOf, touchScreen,
} from './harness.mjs';

const LIMIT = { timeout: 120000 };
const EXPLORE_TITLE = `${deskTitle()} - explore`;
// The longest view text the page takes (EXPLORE_TEXT_MAX - 1).
const TEXT_MAX = exploreTextMax();
// Wheel notches for 3^40 of zoom: three notches double the scale.
const DEEP_NOTCHES = Math.ceil((3 * 40 * Math.log(3)) / Math.log(2));

const env = setUp({ expected: true });

// A page in a context of its own (closed by the caller through `close`),
// whose console messages are all kept in `notes` besides openPage's
// `problems` (errors and warnings).
async function pageIn(options, url = env.server.url) {
  const context = await env.browser.newContext({ ...DEVICES.desktop, ...options });
  const notes = [];
  context.on('console', (msg) => notes.push({ type: msg.type(), text: msg.text() }));
  const p = await openPage(context, url);
  return { ...p, notes, context, close: () => context.close() };
}

// What the page says of the mode: the control, the title, the address.
function mode(page) {
  return page.evaluate(() => {
    const b = document.getElementById('explore');
    return { pressed: b.getAttribute('aria-pressed'), words: b.textContent, title: document.title, hash: location.hash };
  });
}

const ON = { pressed: 'true', words: 'exploring', title: EXPLORE_TITLE };
const OFF = { pressed: 'false', words: 'explore', title: deskTitle(), hash: '' };

// The mode once the control has caught up with the program.
async function modeWhen(page, on) {
  await page.waitForSelector(`#explore[aria-pressed=${on}]`, { timeout: 10000 });
  // The address follows within a quarter of a second.
  await page.waitForTimeout(400);
  const m = await mode(page);
  if (on) {
    assert.match(m.hash, /^#e1,/, 'while exploring the address carries the view');
    delete m.hash;
  }
  return m;
}

// The picture once nothing has changed it for some frames.
async function settled(page) {
  let a = await grab(page);
  for (let i = 0; i < 50; ++i) {
    await frames(page, 4);
    const b = await grab(page);
    if (sameBytes(a, b)) return b;
    a = b;
  }
  assert.fail('the picture does not settle');
}

// The page's address once it holds the view shown (it follows the view a
// quarter of a second later at most).
async function addressOfView(page) {
  await page.waitForFunction(
    () => location.hash === '#' + window.Module.ccall('web_ExploreText', 'string', [], []), null, { timeout: 5000 });
  return page.url();
}

// Non-black pixels' share of the picture, and how many colours it has.
function fullness(shot) {
  const lit = coverage(shot.rgba, shot.width, shot.height, 4).reduce((a, b) => a + b, 0);
  const colours = new Set();
  const px = new Uint32Array(Uint8Array.from(shot.rgba).buffer);
  for (const c of px) colours.add(c);
  return { lit: lit / px.length, colours: colours.size };
}

describe('switching', () => {
  // Each way of switching, on then off, on its device: the mouse on the
  // control, the keyboard's d, a finger on the control.
  const ways = {
    'the explore control, with the mouse': { device: 'desktop', press: (page) => page.click('#explore') },
    'the key d': { device: 'desktop', press: (page) => page.keyboard.press('d') },
    'the explore control, with a finger': {
      device: 'phone portrait',
      press: async (page) => {
        const touch = page.touch || (page.touch = await touchScreen(page));
        await touch('touchStart', [{ ...(await centreOf(control(page, 'd'))), id: 1 }]);
        await frames(page, 3);
        await touch('touchEnd', []);
      },
    },
  };
  for (const [how, way] of Object.entries(ways)) {
    test(`${how} switches explore on and off; the control, the title and the address say so`, LIMIT, async () => {
      const p = await pageIn(DEVICES[way.device]);
      try {
        const { page } = p;
        assert.deepEqual(await mode(page), OFF, 'at start');
        const first = await grab(page);
        const entries = await page.evaluate(() => history.length);

        await way.press(page);
        assert.deepEqual(await modeWhen(page, true), { pressed: ON.pressed, words: ON.words, title: ON.title });
        const explored = await settled(page);
        assert.ok(!sameBytes(explored, first), 'the picture did not change');
        // Explore's colours stay: with step 0 a held key draws the same
        // view again every frame, in the same colours.
        await page.keyboard.press('a');
        await page.keyboard.down('ArrowRight');
        await frames(page, 6);
        assert.ok(sameBytes(await grab(page), explored), 'a picture of the same view in other colours');
        await page.keyboard.up('ArrowRight');
        await page.keyboard.press('q');

        await way.press(page);
        assert.deepEqual(await modeWhen(page, false), OFF, 'after switching off');
        // Off again at the start view: the first picture's geometry.
        const back = await settled(page);
        assert.ok(sameShape(shapeOf(back), coverage(env.expected.rgb, 640, 480, 3)), 'not the first geometry');
        assert.equal(await page.evaluate(() => history.length), entries, 'history entries piled up');
        assert.deepEqual(p.problems, [], 'the console reported problems');
      } finally {
        await p.close();
      }
    });
  }
});

test('a drag there and back gives the same picture, with the mouse and with a finger', LIMIT, async () => {
  for (const device of ['desktop', 'phone portrait']) {
    const p = await pageIn(DEVICES[device]);
    try {
      const { page } = p;
      await page.keyboard.press('d');
      await modeWhen(page, true);
      const before = await settled(page);
      const box = await page.locator('#canvas').boundingBox();
      const from = { x: box.x + box.width * 0.3, y: box.y + box.height * 0.55 };
      const path = [[0, 0], [13, 4], [37, -21], [58, -40], [21, -9], [-7, 3], [0, 0]];
      const touch = device === 'desktop' ? null : await touchScreen(page);
      const at = ([dx, dy]) => ({ x: from.x + dx, y: from.y + dy, id: 1 });
      let away = null;
      if (touch) await touch('touchStart', [at(path[0])]);
      else {
        await page.mouse.move(from.x, from.y);
        await page.mouse.down();
      }
      for (const [i, step] of path.entries()) {
        if (touch) await touch('touchMove', [at(step)]);
        else await page.mouse.move(at(step).x, at(step).y, { steps: 3 });
        await frames(page, 2);
        if (i === 3) away = await grab(page);
      }
      if (touch) await touch('touchEnd', []);
      else await page.mouse.up();
      const after = await settled(page);
      assert.ok(!sameBytes(away, before), `${device}: the drag did not move the picture`);
      const diff = diffRgba(after, before);
      assert.equal(diff.count, 0, `${device}: ${diff.count} pixels differ after the drag back, first at ${diff.first}`);
      assert.deepEqual(p.problems, [], 'the console reported problems');
    } finally {
      await p.close();
    }
  }
});

describe('deep zoom', () => {
  // Points of the start view, whose outer square's edges run along the
  // pixel borders -44 and 685 across, -124 and 605 down: the central
  // square (side 243) runs from 199 to 442 across and from 119 to 362
  // down, and a square of side 27 in the cell above it from 226 to 253 and
  // from 65 to 92. (A point names a pixel's centre, so the border left of
  // pixel 199 is at 198.5.) Each is a corner of the grid of squares of
  // side 1 (the edge point too), so the carpet about it looks the same at
  // 3^40 times the size once the zoom is past that grid: the pictures
  // DEEP_NOTCHES apart from SHALLOW notches on are alike, pixel detail and
  // all, when none has run out of depth. (The start picture is no match
  // for them: at a square's edge, half the screen is that square.)
  const points = [
    { name: 'the central square\'s corner', x: 198.5, y: 118.5 },
    { name: 'the central square\'s left edge', x: 198.5, y: 300.5 },
    { name: 'the corner of a square of side 27', x: 252.5, y: 91.5 },
  ];
  // 3 log2(3) notches make a factor of 3: 190 notches are 3^40 to 0.07
  // notches (a side 4.5% smaller).
  const APART = 190, SHALLOW = 30, LOOKS = 3;
  for (const pt of points) {
    test(`${SHALLOW + APART + LOOKS} wheel notches in at ${pt.name}: as full as 3^40 shallower; back out to the start`, LIMIT, async () => {
      const p = await pageIn({});
      try {
        const { page } = p;
        await page.keyboard.press('d');
        await modeWhen(page, true);
        const start = await settled(page);
        const first = fullness(start);
        const seen = [];
        // The wheel's notches as the page hands them to the program (an
        // exact point, which a pointer on a scaled canvas cannot give), one
        // a frame.
        const turn = (n) => page.evaluate(([x, y, notches]) => window.Module._web_GestureWheel(x, y, notches), [pt.x, pt.y, n]);
        const total = SHALLOW + APART + LOOKS;
        for (let i = 1; i <= total; ++i) {
          await turn(1);
          await frames(page, 1);
          const look = (i >= SHALLOW && i < SHALLOW + LOOKS) || i >= SHALLOW + APART || i % 16 === 0;
          if (!look) continue;
          const got = fullness(await settled(page));
          seen[i] = got;
          if (process.env.CARPET_EXPLORE_TRACE) console.log(pt.name, i, got);
          // Never near empty on the way. (How many squares show, and so how
          // many colours, swings fourfold with the zoom between one power
          // of 3 and the next, and by half again with the point: at an
          // edge, half the screen is one square. A picture that has run
          // out of depth, squares of 20 pixels and black between, has
          // some hundreds.)
          assert.ok(got.lit >= 0.65 * first.lit && got.colours >= first.colours / 16,
            `in ${i} notches: ${(100 * got.lit).toFixed(1)}% lit and ${got.colours} colours; ` +
            `the start ${(100 * first.lit).toFixed(1)}%, ${first.colours}`);
          const twin = seen[i - APART];
          if (i - APART >= SHALLOW && twin) {
            const what = `${i} notches against ${i - APART}`;
            assert.ok(Math.abs(got.lit - twin.lit) <= 0.1 * twin.lit,
              `${what}: ${(100 * got.lit).toFixed(1)}% lit, not ${(100 * twin.lit).toFixed(1)}%`);
            assert.ok(got.colours >= twin.colours / 1.5 && got.colours <= twin.colours * 1.5,
              `${what}: ${got.colours} colours, not ${twin.colours}`);
          }
        }
        const zoom = Number(new URL(await addressOfView(page)).hash.split(',')[2]);
        assert.ok(zoom >= 40 * Math.log2(3) * 720, `the address says zoom ${zoom} units, less than 3^40`);
        // Out again, notch by notch, to the start picture exactly.
        for (let i = 0; i < total; ++i) {
          await turn(-1);
          if (i % 8 === 0) await frames(page, 1);
        }
        const diff = diffRgba(await settled(page), start);
        assert.equal(diff.count, 0, `back out: ${diff.count} pixels differ from the start, first at ${diff.first}`);
        assert.deepEqual(p.problems, [], 'the console reported problems');
      } finally {
        await p.close();
      }
    });
  }
});

test('a page opened at the address shows the same picture, and explores from there', LIMIT, async () => {
  const a = await pageIn({});
  try {
    const { page } = a;
    await page.keyboard.press('d');
    await modeWhen(page, true);
    // Deep, then off the centre by a drag and the arrow keys.
    for (let i = 0; i < 90; ++i) {
      await page.evaluate(() => window.Module._web_GestureWheel(211.25, 131.5, 1));
      if (i % 10 === 0) await frames(page, 1);
    }
    const box = await page.locator('#canvas').boundingBox();
    await page.mouse.move(box.x + 300, box.y + 200);
    await page.mouse.down();
    await page.mouse.move(box.x + 223, box.y + 251, { steps: 5 });
    await page.mouse.up();
    await page.keyboard.down('ArrowUp');
    await frames(page, 5);
    await page.keyboard.up('ArrowUp');
    const shown = await settled(page);
    const url = await addressOfView(page);
    assert.match(new URL(url).hash, /^#e1,81,2\d{4},-?\d+\.[012]*,-?\d+\.[012]*$/);

    const b = await pageIn({}, url);
    try {
      assert.deepEqual(await modeWhen(b.page, true), { pressed: ON.pressed, words: ON.words, title: ON.title });
      const diff = diffRgba(await settled(b.page), shown);
      assert.equal(diff.count, 0, `${diff.count} pixels differ from the linked picture, first at ${diff.first}`);
      assert.equal(b.page.url(), url, 'the address changed though the view did not');
      // It explores on from there, the address following.
      await b.page.mouse.move(box.x + 100, box.y + 100);
      await b.page.mouse.wheel(0, -100);
      assert.notEqual(await addressOfView(b.page), url);
      assert.deepEqual(b.problems, [], 'the linked page\'s console reported problems');
    } finally {
      await b.close();
    }
    // The view pasted into the address of a page already open goes there;
    // a bad one is passed over with a note.
    await page.evaluate(() => window.Module._web_GestureWheel(20, 30, -4));
    await settled(page);
    const { hash } = new URL(url);
    await page.evaluate((h) => { location.hash = h; }, hash);
    await page.waitForFunction((h) => location.hash === h, hash);
    const pasted = await settled(page);
    assert.ok(sameBytes(pasted, shown), 'the pasted view is not the linked picture');
    await page.evaluate(() => { location.hash = 'e1,81,0,0.3,0.1'; });
    await page.waitForFunction(() => location.hash === '#' + window.Module.ccall('web_ExploreText', 'string', [], []));
    assert.ok(sameBytes(await settled(page), pasted), 'a bad view in the address changed the picture');
    assert.equal(a.notes.filter((n) => n.type === 'info' && /address .* ignored/.test(n.text)).length, 1);
    assert.deepEqual(a.problems, [], 'the console reported problems');
  } finally {
    await a.close();
  }
});

// carpet_render (CARPET_RENDER, the native build's by default) draws the
// page's canvas for the same link, pixel for pixel, at any depth.
test('the canvas is carpet_render\'s picture of the same link', LIMIT, async () => {
  const render = process.env.CARPET_RENDER || new URL('../../build/native/src/render/carpet_render', import.meta.url).pathname;
  const links = [
    'e1,81,0,0.111111,0.111111',
    'e1,81,45656,0.1,0.0201',
    'e1,81,46797,0.1,0.0210000000000000000000000000000000000000001',
    'e1,81,-2000,0.1,0.1',
  ];
  for (const link of links) {
    const p = await pageIn({}, `${env.server.url}#${link}`);
    try {
      const shown = await settled(p.page);
      const ppm = execFileSync(render, ['-q', '-o', '-', link], { maxBuffer: 1 << 24 });
      // P6, 640 480, 255, then the rows.
      let at = 0;
      for (let fields = 0; fields < 4; ++at) if (ppm[at] === 0x0a || ppm[at] === 0x20) ++fields;
      const diff = diffAgainstRgb(shown, { rgb: ppm.subarray(at) });
      assert.equal(diff.count, 0, `${link}: ${diff.count} pixels differ, first at ${diff.first}`);
      assert.deepEqual(p.problems, [], 'the console reported problems');
    } finally {
      await p.close();
    }
  }
});

describe('a bad address is passed over: the page starts as usual', () => {
  const long = `e1,81,0,0.${'1'.repeat(TEXT_MAX)},0.1`;
  const table = {
    'garbage': 'hello',
    'script': '<script>alert(1)</script>',
    'javascript: text': 'javascript:alert(document.cookie)',
    'HTML, encoded': '%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E',
    'too long for the page': long,
    'a megabyte': 'e1,81,0,0.' + '1'.repeat(1 << 20) + ',0.1',
    'a huge zoom': 'e1,81,99999999999999999999,0.1,0.1',
    'a zoom past the deepest': 'e1,81,2147483647,0.1,0.1',
    'a huge place': 'e1,81,0,9999999999999.1,0.1',
    'base 0': 'e1,0,0,0.1,0.1',
    'a negative base': 'e1,-81,0,0.1,0.1',
    'digits 3 and up': 'e1,81,0,0.13,0.1',
    'a field too few': 'e1,81,0,0.1',
    'a field too many': 'e1,81,0,0.1,0.1,0',
    'another version': 'e2,81,0,0.1,0.1',
    'a leading zero': 'e1,081,0,0.1,0.1',
    'spaces': 'e1, 81,0,0.1,0.1',
  };
  for (const [name, fragment] of Object.entries(table)) {
    test(`${name}`, LIMIT, async () => {
      const p = await pageIn({}, `${env.server.url}#${fragment}`);
      try {
        const { page } = p;
        const diff = diffAgainstRgb(await settled(page), env.expected);
        assert.equal(diff.count, 0, `not the first picture: ${diff.count} pixels differ, first at ${diff.first}`);
        const m = await mode(page);
        assert.deepEqual({ pressed: m.pressed, words: m.words, title: m.title }, { pressed: OFF.pressed, words: OFF.words, title: OFF.title });
        const notes = p.notes.filter((n) => /address .* ignored/.test(n.text));
        assert.equal(notes.length, 1, 'one note on the console');
        assert.equal(notes[0].type, 'info');
        assert.ok(notes[0].text.length < 200, 'the note repeats the address');
        // The page's limit is the program's own.
        if (fragment === long) assert.match(notes[0].text, new RegExp(`longer than ${TEXT_MAX} characters`));
        // The page works as ever.
        await page.keyboard.press('d');
        await modeWhen(page, true);
        assert.deepEqual(p.problems, [], 'the console reported problems');
      } finally {
        await p.close();
      }
    });
  }
});

describe('reduced motion', () => {
  test('starts in explore; off, it shows the start in the colours a reset would have', LIMIT, async () => {
    const calm = await pageIn({ reducedMotion: 'reduce' });
    const plain = await pageIn({});
    try {
      assert.deepEqual(await modeWhen(calm.page, true), { pressed: ON.pressed, words: ON.words, title: ON.title });
      await calm.page.keyboard.press('d');
      await modeWhen(calm.page, false);
      // Explore draws no rand() values, so the plain page's reset draws
      // the same colours as this first picture in the other mode.
      await plain.page.keyboard.press('e');
      const diff = diffRgba(await settled(calm.page), await settled(plain.page));
      assert.equal(diff.count, 0, `${diff.count} pixels differ from a reset, first at ${diff.first}`);
      assert.deepEqual(calm.problems, [], 'the console reported problems');
    } finally {
      await calm.close();
      await plain.close();
    }
  });

  test('a link\'s view wins over it', LIMIT, async () => {
    const a = await pageIn({});
    try {
      await a.page.keyboard.press('d');
      await modeWhen(a.page, true);
      await a.page.evaluate(() => window.Module._web_GestureWheel(100, 100, 5));
      const shown = await settled(a.page);
      const url = await addressOfView(a.page);
      const b = await pageIn({ reducedMotion: 'reduce' }, url);
      try {
        await modeWhen(b.page, true);
        assert.ok(sameBytes(await settled(b.page), shown), 'not the linked picture');
      } finally {
        await b.close();
      }
    } finally {
      await a.close();
    }
  });
});

test('in explore, the save control saves the explore picture and full screen keeps it', LIMIT, async () => {
  const p = await pageIn({});
  try {
    const { page } = p;
    await page.keyboard.press('d');
    await modeWhen(page, true);
    await page.evaluate(() => window.Module._web_GestureWheel(250, 180, 7));
    const shown = await settled(page);

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
    const png = readPng(fs.readFileSync(await download.path()));
    const diff = diffRgba(png, shown);
    assert.equal(diff.count, 0, `the saved picture: ${diff.count} pixels differ, first at ${diff.first}`);

    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'app');
    assert.deepEqual(await modeWhen(page, true), { pressed: ON.pressed, words: ON.words, title: ON.title });
    assert.ok(sameBytes(await settled(page), shown), 'full screen changed the picture');
    // (The full-screen control took the keyboard focus.)
    await page.click('#explore');
    await modeWhen(page, false);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement === null);
    assert.deepEqual(p.problems, [], 'the console reported problems');
  } finally {
    await p.close();
  }
});
