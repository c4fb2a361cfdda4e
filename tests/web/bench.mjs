// Frame rate of the web page in headless Chromium while an input is held,
// beside the native desktop frame (a Google Benchmark program) in the same
// run, and the size of what the page downloads.
//
//   node tests/web/bench.mjs NATIVE_BENCH [SECONDS]
//
// The web rows include the page with Chromium's CPU throttled 4x (through
// CDP's Emulation.setCPUThrottlingRate), as on a phone; the target there
// is every frame of a 60 Hz display (at least 55 fps).
//
// NATIVE_BENCH is the native_frame program; it runs on SDL's dummy driver
// and, when DISPLAY names an X server, in an X11 window too. The page holds
// Left and Right together, so every frame redraws the start picture (count
// 9000) and nothing moves: the native program's workload exactly. The
// explore rows do the same in explore mode (d), at the start view and 3^40
// deeper (191 wheel notches at a point on the central square's edge).
//
//   node tests/web/bench.mjs --sites OLD_SITE NEW_SITE [SECONDS] [ROUNDS]
//
// compares two builds of the page instead (each a site folder, e.g. two
// unpacked web zips): the CPU-throttled rows only, the two sites taking
// turns for ROUNDS rounds (default 3) in one run, and each row's frame rate
// of NEW_SITE over OLD_SITE, from the medians of the rounds.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { countPresents, frames, grab, launch, openPage, seedSquare, serve, SITE } from './harness.mjs';

const args = process.argv.slice(2);
const compareSites = args[0] === '--sites';
const [nativeBench, secondsArg] = compareSites ? [] : args;
if (compareSites ? args.length < 3 : !nativeBench) {
  console.error('usage: node bench.mjs NATIVE_BENCH [SECONDS]\n' +
    '       node bench.mjs --sites OLD_SITE NEW_SITE [SECONDS] [ROUNDS]');
  process.exit(64);
}
const SECONDS = Number((compareSites ? args[3] : secondsArg) || 4);

function native(driver) {
  const out = execFileSync(nativeBench, [
    `--benchmark_min_time=${SECONDS}`, '--benchmark_format=json',
  ], { env: { ...process.env, SDL_VIDEODRIVER: driver }, stdio: ['ignore', 'pipe', 'inherit'] });
  const run = JSON.parse(out).benchmarks[0];
  // Real time: the renderer's pause and the display are part of a frame.
  return { msPerFrame: run.real_time, cpuMsPerFrame: run.cpu_time, fps: run.fps, frames: run.iterations };
}

// Wheel notches for 3^40 of zoom (three notches double the scale), and a
// point on the central square's left edge (a point names a pixel's centre,
// so the border left of pixel 199 is at 198.5).
const DEEP_NOTCHES = Math.ceil(3 * 40 * Math.log2(3));
const EDGE = [198.5, 300.5];

// `throttle`: Chromium's CPU throttling rate (4: a phone's CPU, roughly),
// set through CDP before anything is measured. `explore`: measured in
// explore mode, at the start view ('start') or 3^40 deeper ('deep').
async function web(server, label, flags, throttle = 1, explore = null) {
  const browser = await launch(flags);
  try {
    const { page, problems } = await openPage(browser.context, server.url);
    if (throttle !== 1) {
      const cdp = await browser.context.newCDPSession(page);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
    }
    await countPresents(page);

    // Frames are counted by the pictures the program puts on the canvas.
    // Check that count: with step 1 a held Right moves the seed square one
    // pixel per program frame.
    await page.keyboard.down('ArrowRight');
    await frames(page, 3);
    const a = await grab(page);
    await frames(page, 20);
    const b = await grab(page);
    await page.keyboard.up('ArrowRight');
    const moved = seedSquare(a).cx - seedSquare(b).cx, counted = b.presents - a.presents;
    if (moved !== counted || counted < 10) throw new Error(`${label}: ${counted} pictures but ${moved} program frames`);

    await page.keyboard.press('e');
    if (explore) {
      await page.keyboard.press('d');
      await page.waitForSelector('#explore[aria-pressed=true]', { timeout: 20000 });
      if (explore === 'deep') {
        await page.evaluate(([n, [x, y]]) => {
          for (let i = 0; i < n; ++i) window.Module._web_GestureWheel(x, y, 1);
        }, [DEEP_NOTCHES, EDGE]);
      }
    }
    await page.keyboard.down('ArrowLeft');
    await page.keyboard.down('ArrowRight');
    await frames(page, 30);  // warm up
    const result = await page.evaluate((seconds) => new Promise((resolve) => {
      const first = window.carpetPresentTimes.length;
      setTimeout(() => {
        const times = window.carpetPresentTimes.slice(first);
        const gaps = times.slice(1).map((t, i) => t - times[i]).sort((x, y) => x - y);
        resolve({
          frames: times.length - 1,
          elapsed: times[times.length - 1] - times[0],
          medianGap: gaps[Math.floor(gaps.length / 2)],
        });
      }, seconds * 1000);
    }), SECONDS);
    await page.keyboard.up('ArrowRight');
    await page.keyboard.up('ArrowLeft');
    if (problems.length) throw new Error(`${label}: ${problems.join('; ')}`);
    if (result.frames < SECONDS * 10) throw new Error(`${label}: only ${result.frames} pictures in ${SECONDS} s`);
    return {
      msPerFrame: result.elapsed / result.frames,
      medianMs: result.medianGap,
      fps: (1000 * result.frames) / result.elapsed,
      frames: result.frames,
    };
  } finally {
    await browser.close();
  }
}

const size = (name, site = SITE) => {
  const bytes = fs.readFileSync(path.join(site, name));
  return `${bytes.length} B (${zlib.gzipSync(bytes, { level: 9 }).length} B gzipped)`;
};

// The throttled rows of two sites, taking turns, in one run.
async function compare(oldSite, newSite, rounds) {
  const sites = [['old', path.resolve(oldSite)], ['new', path.resolve(newSite)]];
  const servers = {};
  for (const [name, dir] of sites) servers[name] = await serve(dir);
  const kinds = [
    ['60 Hz, CPU throttled 4x', [], 4],
    ['unpaced, CPU throttled 4x', ['--disable-frame-rate-limit', '--disable-gpu-vsync'], 4],
  ];
  const fps = {};
  try {
    for (let round = 0; round < rounds; ++round) {
      for (const [kind, flags, throttle] of kinds) {
        // The order alternates between rounds, so neither site always goes first.
        for (const [name] of round % 2 ? [...sites].reverse() : sites) {
          const r = await web(servers[name], `${name}, ${kind}`, flags, throttle);
          (fps[`${kind}|${name}`] ||= []).push(r.fps);
          console.log(`round ${round + 1}  ${name.padEnd(4)} ${kind.padEnd(28)} ${r.fps.toFixed(1).padStart(7)} fps  ` +
            `${r.msPerFrame.toFixed(2).padStart(7)} ms/frame  ${r.frames} frames`);
        }
      }
    }
  } finally {
    for (const server of Object.values(servers)) await server.close();
  }
  const median = (v) => [...v].sort((x, y) => x - y)[Math.floor(v.length / 2)];
  console.log(`held input, count 9000, ${SECONDS} s a measurement, ${rounds} rounds; median fps`);
  for (const [kind] of kinds) {
    const o = median(fps[`${kind}|old`]), n = median(fps[`${kind}|new`]);
    console.log(`${kind.padEnd(28)} old ${o.toFixed(1).padStart(6)}  new ${n.toFixed(1).padStart(6)}  new/old ${(n / o).toFixed(3)}`);
  }
  for (const [name, dir] of sites) {
    console.log(`${name}: ${dir}: carpet_web.wasm ${size('carpet_web.wasm', dir)}, carpet_web.js ${size('carpet_web.js', dir)}`);
  }
}

if (compareSites) {
  await compare(args[1], args[2], Number(args[4] || 3));
  process.exit(0);
}

const server = await serve(SITE);
const rows = [];
try {
  rows.push(['native, SDL dummy driver', native('dummy')]);
  if (process.env.DISPLAY) {
    try {
      rows.push(['native, SDL x11 driver (Xvfb)', native('x11')]);
    } catch (e) {
      console.error(`no x11 row: ${e.message.split('\n')[0]}`);
    }
  }
  // Chromium paces animation frames to the display (60 Hz) unless told not to.
  rows.push(['web, Chromium unpaced', await web(server, 'unpaced', ['--disable-frame-rate-limit', '--disable-gpu-vsync'])]);
  rows.push(['web, Chromium paced to 60 Hz', await web(server, 'paced', [])]);
  // A phone: the CPU 4x slower, the display at 60 Hz.
  rows.push(['web, 60 Hz, CPU throttled 4x', await web(server, 'throttled', [], 4)]);
  rows.push(['web, unpaced, CPU throttled 4x', await web(server, 'throttled, unpaced', ['--disable-frame-rate-limit', '--disable-gpu-vsync'], 4)]);
  // Explore mode, at the start view and 3^40 deep, the same ways.
  for (const [depth, name] of [['start', 'explore'], ['deep', 'explore 3^40']]) {
    rows.push([`web ${name}, 60 Hz, CPU throttled 4x`, await web(server, `${name}, throttled`, [], 4, depth)]);
    rows.push([`web ${name}, unpaced, throttled 4x`,
      await web(server, `${name}, throttled, unpaced`, ['--disable-frame-rate-limit', '--disable-gpu-vsync'], 4, depth)]);
  }
  rows.push(['native, SDL dummy driver (again)', native('dummy')]);
} finally {
  await server.close();
}

const fmt = (v, d = 2) => v.toFixed(d).padStart(8);
console.log(`held input, count 9000, 640x480x32, ${SECONDS} s a row`);
// Native rows also give the CPU time of a frame: the rest of their frame
// time is the renderer's 1 ms pause, which oversleeps on a busy machine.
console.log(`${'run'.padEnd(40)} ${'ms/frame'.padStart(8)} ${'fps'.padStart(8)} ${'frames'.padStart(8)} ${'cpu ms'.padStart(8)}`);
for (const [name, r] of rows) {
  const cpu = r.cpuMsPerFrame === undefined ? '' : fmt(r.cpuMsPerFrame);
  console.log(`${name.padEnd(40)} ${fmt(r.msPerFrame)} ${fmt(r.fps, 1)} ${String(r.frames).padStart(8)} ${cpu}`);
}

const nativeMs = Math.min(...rows.filter(([n]) => n.startsWith('native, SDL dummy')).map(([, r]) => r.msPerFrame));
const nativeCpuMs = Math.min(...rows.filter(([n]) => n.startsWith('native, SDL dummy')).map(([, r]) => r.cpuMsPerFrame));
const x11 = rows.find(([n]) => n.includes('x11'));
for (const [name, r] of rows.filter(([n]) => n.startsWith('web'))) {
  let line = `frame time ratio web/native (${name.replace(/^web,? /, '')}): ${(r.msPerFrame / nativeMs).toFixed(2)} vs dummy`;
  if (x11) line += `, ${(r.msPerFrame / x11[1].msPerFrame).toFixed(2)} vs x11`;
  line += `, ${(r.msPerFrame / nativeCpuMs).toFixed(2)} vs native CPU time`;
  console.log(line);
}
// Explore beside the standard mode, each unpaced at 4x throttling.
const plain = rows.find(([n]) => n === 'web, unpaced, CPU throttled 4x')[1];
for (const name of ['explore', 'explore 3^40']) {
  const r = rows.find(([n]) => n === `web ${name}, unpaced, throttled 4x`)[1];
  console.log(`frame time ratio ${name}/standard mode (unpaced, throttled 4x): ${(r.msPerFrame / plain.msPerFrame).toFixed(2)}`);
}
console.log(`carpet_web.wasm: ${size('carpet_web.wasm')}`);
console.log(`carpet_web.js:   ${size('carpet_web.js')}`);
console.log(`index.html:      ${size('index.html')}`);
