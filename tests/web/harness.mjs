// What the browser tests and the frame-rate benchmark share: a static file
// server for the built page on 127.0.0.1, Debian's Chromium driven headless
// through playwright-core, canvas captures, and a little picture analysis.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { chromium } from 'playwright-core';

export const HERE = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(HERE, '../..');
// The web build (tools/render_expected.js), and the site: the build's site/,
// or CARPET_WEB_SITE (the page unpacked from the download).
export const BUILD = path.resolve(process.env.CARPET_WEB_BUILD || path.join(ROOT, 'build/web'));
export const SITE = path.resolve(process.env.CARPET_WEB_SITE || path.join(BUILD, 'site'));
const CHROMIUM = process.env.CARPET_CHROMIUM || '/usr/bin/chromium';

export const CHROMIUM_FLAGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
};

// Serves dir on 127.0.0.1 at a free port. Returns { url, close }. `types`
// overrides the content type per file extension.
export async function serve(dir, types = {}) {
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      const ext = path.extname(file);
      res.writeHead(200, { 'Content-Type': types[ext] || TYPES[ext] || 'application/octet-stream' });
      res.end(data);
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    // A browser keeps its connections open; close() alone would wait them out.
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

// Chromium, headless, in a fresh profile that is removed on close.
export async function launch(extraFlags = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'carpet-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...CHROMIUM_FLAGS, ...extraFlags],
    viewport: { width: 800, height: 600 },
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The screens the page must fit: phones held both ways, the narrowest
// phone and a tablet, with touch, and a desktop window with a mouse.
export const DEVICES = {
  'small phone': { viewport: { width: 320, height: 568 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
  'phone portrait': { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  'phone landscape': { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  tablet: { viewport: { width: 820, height: 1180 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
  desktop: { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1, isMobile: false, hasTouch: false },
};

// Chromium, headless, for browser contexts of one's own (newContext: a
// device's screen, touch, offline); each context is a fresh profile.
export function launchBrowser(extraFlags = []) {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: [...CHROMIUM_FLAGS, ...extraFlags] });
}

// For a test file: before its tests, serves the site (unless `server` is
// false), starts Chromium (launchBrowser) and, with `expected`, renders the
// desktop's first picture (640x480, side 243, count 9000); stops them after.
// Returns the object it fills: { server, browser, expected }.
export function setUp({ expected = false, server = true } = {}) {
  const got = {};
  before(async () => {
    if (expected) got.expected = renderExpected(640, 480, 243, 9000);
    if (server) got.server = await serve(SITE);
    got.browser = await launchBrowser();
  }, { timeout: 120000 });
  after(async () => {
    if (got.browser) await got.browser.close();
    if (got.server) await got.server.close();
  });
  return got;
}

// Opens the page and waits until the program runs. Every console error or
// warning and every uncaught page error is collected in `problems`.
export async function openPage(context, url) {
  const page = await context.newPage();
  const problems = [];
  page.on('console', (msg) => {
    if (msg.type() === 'error' || msg.type() === 'warning') problems.push(`console.${msg.type()}: ${msg.text()}`);
  });
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  await page.goto(url);
  await page.waitForSelector('canvas[data-state=running]', { timeout: 20000 });
  return { page, problems };
}

// Waits until the browser has run n more animation frames (the program draws
// in one of its own, so n frames allow at least n - 1 program frames).
export function frames(page, n) {
  return page.evaluate((count) => new Promise((resolve) => {
    const tick = () => (--count > 0 ? requestAnimationFrame(tick) : resolve());
    requestAnimationFrame(tick);
  }), n);
}

// The canvas as { width, height, rgba: Buffer, presents }. It is read
// through a copy: reading the page's own canvas again and again makes
// Chromium warn on the console, which the tests watch for warnings from the
// program. `presents` is countPresents' count at the same moment, if any.
export async function grab(page) {
  const got = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const ctx = copy.getContext('2d', { willReadFrequently: true });
    ctx.drawImage(canvas, 0, 0);
    const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, rgba: btoa(text), presents: window.carpetPresents };
  });
  return { width: got.width, height: got.height, rgba: Buffer.from(got.rgba, 'base64'), presents: got.presents };
}

// From now on, counts and times every picture the program puts on the canvas
// (one per redraw) in window.carpetPresents and window.carpetPresentTimes.
export function countPresents(page) {
  return page.evaluate(() => {
    const ctx = window.Module.ctx;
    const put = ctx.putImageData.bind(ctx);
    window.carpetPresents = 0;
    window.carpetPresentTimes = [];
    ctx.putImageData = (...args) => {
      window.carpetPresents++;
      window.carpetPresentTimes.push(performance.now());
      return put(...args);
    };
  });
}

// Runs the expectation renderer under node: the core's first picture for a
// fresh generator of emscripten's C library, as { width, height, rgb }.
export function renderExpected(width, height, side, count) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'carpet-expected-'));
  try {
    const out = path.join(dir, 'expected.ppm');
    execFileSync(process.execPath, [path.join(BUILD, 'tools/render_expected.js'),
      String(width), String(height), String(side), String(count), out], { stdio: 'inherit' });
    return readPpm(fs.readFileSync(out));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function readPpm(bytes) {
  // "P6\n<w> <h>\n255\n" then the pixels.
  const head = bytes.subarray(0, 64).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!head) throw new Error('not a binary PPM with 8-bit samples');
  const width = Number(head[1]), height = Number(head[2]);
  const rgb = bytes.subarray(head[0].length);
  if (rgb.length !== width * height * 3) throw new Error(`PPM holds ${rgb.length} bytes, not ${width * height * 3}`);
  return { width, height, rgb };
}

// CRC-32 as PNG chunks carry it (node's zlib.crc32 is newer than Debian's node).
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// A PNG's pixels as { width, height, rgba: Buffer }, decoded here rather
// than by the browser under test: 8-bit RGB or RGBA, not interlaced (what
// canvases encode); anything else throws, as does a chunk whose CRC is wrong.
export function readPng(bytes) {
  const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (bytes.length < 8 || Buffer.compare(bytes.subarray(0, 8), SIGNATURE) !== 0) throw new Error('not a PNG');
  let head = null;
  const data = [];
  for (let at = 8; ;) {
    if (at + 12 > bytes.length) throw new Error('PNG ends without IEND');
    const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (crc32(bytes.subarray(at + 4, at + 8 + length)) !== bytes.readUInt32BE(at + 8 + length)) {
      throw new Error(`PNG chunk ${type}: bad CRC`);
    }
    at += 12 + length;
    if (type === 'IHDR') {
      head = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] };
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
  }
  if (!head) throw new Error('PNG without IHDR');
  const { width, height, depth, colour, interlace } = head;
  const channels = { 2: 3, 6: 4 }[colour];
  if (depth !== 8 || !channels || interlace !== 0) throw new Error(`PNG of depth ${depth}, colour type ${colour}, interlace ${interlace}`);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  if (raw.length !== height * (stride + 1)) throw new Error(`PNG holds ${raw.length} bytes, not ${height * (stride + 1)}`);
  // Undo each row's filter (None, Sub, Up, Average, Paeth) against the row above.
  const rows = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride;
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? rows[out + i - channels] : 0;
      const b = y > 0 ? rows[out - stride + i] : 0;
      const c = y > 0 && i >= channels ? rows[out - stride + i - channels] : 0;
      let predicted;
      if (filter === 0) predicted = 0;
      else if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else throw new Error(`PNG row ${y}: filter ${filter}`);
      rows[out + i] = (line[i] + predicted) & 0xff;
    }
  }
  if (channels === 4) return { width, height, rgba: rows };
  const rgba = Buffer.alloc(width * height * 4, 255);
  for (let i = 0; i < width * height; ++i) rows.copy(rgba, i * 4, i * 3, i * 3 + 3);
  return { width, height, rgba };
}

// Where two pictures of one size differ, as { count, first } (first:
// "x,y a vs b"), every byte of RGBA compared.
export function diffRgba(a, b) {
  if (a.width !== b.width || a.height !== b.height) return { count: Infinity, first: `${a.width}x${a.height} vs ${b.width}x${b.height}` };
  let count = 0, first = null;
  for (let i = 0, n = a.width * a.height; i < n; ++i) {
    const p = a.rgba.subarray(i * 4, i * 4 + 4), q = b.rgba.subarray(i * 4, i * 4 + 4);
    if (Buffer.compare(p, q) !== 0 && count++ === 0) first = `${i % a.width},${Math.floor(i / a.width)}: ${[...p]} vs ${[...q]}`;
  }
  return { count, first };
}

// Where the pixels differ, as { count, first } (first: "x,y canvas vs expected").
export function diffAgainstRgb(shot, expected) {
  let count = 0, first = null;
  for (let i = 0, n = shot.width * shot.height; i < n; ++i) {
    const a = shot.rgba.subarray(i * 4, i * 4 + 4), e = expected.rgb.subarray(i * 3, i * 3 + 3);
    if (a[0] !== e[0] || a[1] !== e[1] || a[2] !== e[2] || a[3] !== 255) {
      if (count++ === 0) first = `${i % shot.width},${Math.floor(i / shot.width)}: canvas ${[...a]} vs expected ${[...e]},255`;
    }
  }
  return { count, first };
}

// Which pixels are covered (not black): the figure's geometry, whatever the
// colours. Works on captures (4 bytes a pixel) and PPMs (3).
export function coverage(pixels, width, height, bytesPerPixel) {
  const mask = new Uint8Array(width * height);
  for (let i = 0; i < mask.length; ++i) {
    const p = i * bytesPerPixel;
    mask[i] = pixels[p] | pixels[p + 1] | pixels[p + 2] ? 1 : 0;
  }
  return mask;
}

export const shapeOf = (shot) => coverage(shot.rgba, shot.width, shot.height, 4);

// The first (seed) square: the longest run of one colour along any row,
// extended up and down. Returns { cx, cy, side }, or
// null on a black picture. Needs the seed wholly on the canvas, as it is
// near the start position.
export function seedSquare(shot) {
  const { width, height, rgba } = shot;
  const px = new Uint32Array(Uint8Array.from(rgba).buffer);
  let best = { len: 0 };
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width;) {
      const c = px[y * width + x];
      let end = x + 1;
      while (end < width && px[y * width + end] === c) ++end;
      if ((c & 0xffffff) !== 0 && end - x > best.len) best = { len: end - x, x0: x, y, c };
      x = end;
    }
  }
  if (best.len === 0) return null;
  const at = (x, y) => px[y * width + x];
  let top = best.y, bottom = best.y;
  while (top > 0 && at(best.x0, top - 1) === best.c) --top;
  while (bottom < height - 1 && at(best.x0, bottom + 1) === best.c) ++bottom;
  // A square of side s centred on x covers x - s/2 ... (s/2 truncated), so
  // the centre is recovered exactly for odd and even sides alike.
  return { cx: best.x0 + Math.floor(best.len / 2), cy: top + Math.floor((bottom - top + 1) / 2), side: best.len };
}

export const sameBytes = (a, b) => Buffer.compare(a.rgba, b.rgba) === 0;

// Grabs until the seed square differs from `from` (the program has drawn a
// changed view), for at most `ms`.
export async function seedChangedFrom(page, from, ms = 5000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const shot = await grab(page);
    const seed = seedSquare(shot);
    if (JSON.stringify(seed) !== JSON.stringify(from)) return { shot, seed };
    if (Date.now() > deadline) assert.fail(`the picture did not change within ${ms} ms`);
    await frames(page, 2);
  }
}

const sign = (v) => Math.sign(v);

// The change a held input makes to the seed square, sign by sign.
export function direction(from, to) {
  return { x: sign(to.cx - from.cx), y: sign(to.cy - from.cy), side: sign(to.side - from.side) };
}

// After every input is released nothing is redrawn: two captures some frames
// apart are identical, colours included (any redraw draws new colours).
export async function assertStill(page, what) {
  await frames(page, 3);
  const a = await grab(page);
  await frames(page, 10);
  const b = await grab(page);
  assert.ok(sameBytes(a, b), `${what}: the picture still changes`);
  return b;
}

export function sameShape(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// DESK_TITLE from the desktop module's header.
export function deskTitle() {
  const header = fs.readFileSync(path.join(ROOT, 'src/desktop/Desktop.h'), 'utf8');
  const m = header.match(/#define\s+DESK_TITLE\s+"([^"]*)"/);
  if (!m) throw new Error('DESK_TITLE not found in Desktop.h');
  return m[1];
}

// The longest view text the program reads: EXPLORE_TEXT_MAX - 1, from its
// one home, src/core/ExploreText.h.
export function exploreTextMax() {
  const header = fs.readFileSync(path.join(ROOT, 'src/core/ExploreText.h'), 'utf8');
  const m = header.match(/#define\s+EXPLORE_TEXT_MAX\s+(\d+)/);
  if (!m) throw new Error('EXPLORE_TEXT_MAX not found in ExploreText.h');
  return Number(m[1]) - 1;
}

// Fingers on a touch screen through CDP's Input.dispatchTouchEvent, which
// takes several at once: touch(type, points) with points [{ x, y, id }] in
// CSS pixels. touchStart and touchMove name every finger down after the
// event; touchEnd names the fingers that lift (none: all of them), and
// touchCancel none. Needs a context with hasTouch.
export async function touchScreen(page) {
  const cdp = await page.context().newCDPSession(page);
  return (type, points = []) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map(({ x, y, id }) => ({ x, y, id, radiusX: 1, radiusY: 1, force: 1 })),
  });
}

// The centre of an element in CSS pixels.
export async function centreOf(locator) {
  const box = await locator.boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// The control standing for `keys` (its data-key).
export const control = (page, keys) => page.locator(`button[data-key="${keys}"]`);
