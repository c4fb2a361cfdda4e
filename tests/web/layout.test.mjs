// The page on phones held both ways, a tablet and a desktop window: the
// canvas shown whole and as large as fits, every control on the screen, no
// sideways scrolling or page zoom, the first picture intact, the hint line
// for the device; and full screen. Needs the web build (tests/stages/test_web.py).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { DEVICES, diffAgainstRgb, grab, openPage, setUp } from './harness.mjs';

const LIMIT = { timeout: 60000 };
// The page's margin at each edge and the gap between its parts (index.html).
const MARGIN = 8, GAP = 8;

const env = setUp({ expected: true });

// Everything the checks need, measured in the page (CSS pixels).
function measure(page) {
  return page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    const root = document.documentElement;
    return {
      width: root.clientWidth,
      height: window.innerHeight,
      scrollWidth: root.scrollWidth,
      scrollHeight: root.scrollHeight,
      zoom: window.visualViewport.scale,
      canvas: box(document.getElementById('canvas')),
      pad: box(document.getElementById('pad')),
      actions: box(document.getElementById('actions')),
      hint: box(document.getElementById('keys')),
      hintText: document.getElementById('keys').textContent,
      // The room the layout keeps for the hint line (--hint-h: two lines).
      hintRoom: parseFloat(getComputedStyle(document.getElementById('keys')).minHeight),
      rendering: getComputedStyle(document.getElementById('canvas')).imageRendering,
      buttons: [...document.querySelectorAll('.controls button')].filter((b) => !b.hidden)
        .map((b) => ({ name: b.getAttribute('aria-label'), ...box(b) })),
    };
  });
}

const inside = (b, m) => b.left >= 0 && b.top >= 0 && b.right <= m.width && b.bottom <= m.height;

for (const [name, device] of Object.entries(DEVICES)) {
  test(`${name}: the canvas fits whole and as large as it can, the controls are on the screen`, LIMIT, async () => {
    const context = await env.browser.newContext(device);
    try {
      const p = await openPage(context, env.server.url);
      const m = await measure(p.page);
      const where = JSON.stringify(m.canvas);

      assert.ok(m.scrollWidth <= m.width, `sideways scrolling: ${m.scrollWidth} > ${m.width}`);
      assert.ok(m.scrollHeight <= m.height, `the page scrolls: ${m.scrollHeight} > ${m.height}`);
      assert.equal(m.zoom, 1, 'the page is zoomed');
      assert.ok(inside(m.canvas, m), `the canvas leaves the screen: ${where}`);
      assert.ok(Math.abs(m.canvas.width * 3 - m.canvas.height * 4) <= 4, `not 4:3: ${where}`);
      for (const b of m.buttons) assert.ok(inside(b, m), `${b.name} is off the screen: ${JSON.stringify(b)}`);
      assert.equal(m.buttons.length, 16, 'eight directions, six others, full screen and save');

      // As large as fits: either its width reaches the margins or the
      // control groups beside it, or its height (with the hint line below
      // it, and the controls in portrait) reaches the top and bottom margins.
      const beside = m.pad.right <= m.canvas.left;
      const leftLimit = beside ? m.pad.right + GAP : MARGIN;
      const rightLimit = beside ? m.actions.left - GAP : m.width - MARGIN;
      const lowest = Math.max(m.hint.bottom, beside ? 0 : m.actions.bottom, beside ? 0 : m.pad.bottom);
      const fillsWidth = m.canvas.left <= leftLimit + 2 && m.canvas.right >= rightLimit - 2;
      const fillsHeight = m.canvas.top <= MARGIN + 2 && lowest >= m.height - MARGIN - 2;
      assert.ok(fillsWidth || fillsHeight, `the canvas could be larger: ${where} in ${m.width}x${m.height}`);

      assert.equal(m.rendering, 'pixelated', 'the canvas is blurred when scaled');
      assert.ok(m.hint.height <= m.hintRoom + 1, `the hint line takes ${m.hint.height} pixels, more than its ${m.hintRoom}`);
      if (device.hasTouch) {
        assert.match(m.hintText, /pinch/, 'a touch device gets the touch hint');
        assert.match(m.hintText, /\bsave\b/, 'the touch hint names the save control');
      } else {
        assert.match(m.hintText, /^Arrows move/, 'a keyboard device gets the keys');
        assert.match(m.hintText, /\bp saves\b/, 'the keys hint names the save key');
      }

      const diff = diffAgainstRgb(await grab(p.page), env.expected);
      assert.equal(diff.count, 0, `${diff.count} pixels differ, first at ${diff.first}`);
      assert.deepEqual(p.problems, [], 'the console reported problems');
    } finally {
      await context.close();
    }
  });
}

test('full screen takes the canvas with its controls, and gives it back', LIMIT, async () => {
  const context = await env.browser.newContext(DEVICES.desktop);
  try {
    const { page, problems } = await openPage(context, env.server.url);
    const toggle = page.locator('#fullscreen');
    await toggle.click();
    await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'app');
    await page.waitForSelector('#fullscreen[aria-pressed=true]');
    const m = await measure(page);
    assert.ok(inside(m.canvas, m), 'in full screen the canvas leaves the screen');
    for (const b of m.buttons) assert.ok(inside(b, m), `in full screen ${b.name} is off the screen`);
    await toggle.click();
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.waitForSelector('#fullscreen[aria-pressed=false]');
    assert.deepEqual(problems, [], 'the console reported problems');
  } finally {
    await context.close();
  }
});
