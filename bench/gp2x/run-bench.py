#!/usr/bin/python3
"""Instructions per held-button frame of the GP2X program, counted on the
emulated ARMv4T core by the qemu plugin insn-count.c beside this script.

    bench/gp2x/run-bench.py [--build DIR] [--frames N] [--work DIR]

DIR is a gp2x build folder (default build/gp2x; its src/carpet_handheld,
unstripped, and the objects of the program's own code). The program runs
under qemu-arm -cpu ti925t -r 2.4.25 with the GP2X's devices stood in for
(tests/stages/stagelib.py's DeviceDir: a private mount namespace, so as root),
holding the stick right from the start at the starting count (500), for N
frames (default 50). Printed: each frame's clear, fills, flip, the rest and
the total; the median frame; the frames that ran the pool refill (far above
the median: its search spins for up to 100 ms of the clock); and the median
frame against the budget of 1 million instructions. The budget: the GP2X's
Linux 2.4 kernel ticks at 100 Hz, and the program's 1 ms nanosleep after
each picture lasts until the second tick after it, so a picture comes at
most every 20 ms, 50 a second, and only when a frame's work ends within
the 10 ms tick it started in. 10 ms are 2 million cycles of the 200 MHz
core; 1 million instructions give each two cycles on average, for what a
count of instructions cannot show: cache misses, waits on memory, ldm/stm
taking a cycle a register.

The plugin is built against qemu-plugin.h of Debian's qemu source, the
upstream tarball packaging/sources.lock pins (scripts/fetch-source.sh
takes it from $CARPET_SOURCES_DIR, its cache or Debian's archive and checks
its SHA-256; only that header is kept), cached in
${CARPET_SDL_CACHE:-~/.cache/carpet-sdl}/qemu-<version>/. The installed
qemu-user must be of the pinned version: the plugin is loaded by it.
"""
import argparse
import fcntl
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tarfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "tests" / "stages"))
import stagelib  # noqa: E402

# Instructions per frame for 50 pictures a second on the GP2X (see above).
BUDGET = 1_000_000


def die(msg):
    print("run-bench: error: " + msg, file=sys.stderr)
    sys.exit(1)


def sh(cmd, **kw):
    out = subprocess.run([str(c) for c in cmd], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    if out.returncode != 0:
        die("%s: status %d\n%s%s" % (" ".join(str(c) for c in cmd), out.returncode, out.stdout[-2000:], out.stderr[-2000:]))
    return out.stdout


def plugin_header():
    """The folder holding qemu-plugin.h of the pinned qemu source, which
    must be the installed qemu-user's."""
    pinned = stagelib.pinned_sources("qemu")
    origs = [f for f in pinned if ".orig.tar." in f.name]
    if not origs:
        die("packaging/sources.lock pins no upstream tarball of qemu")
    version = origs[0].version
    installed = subprocess.run(["dpkg-query", "-W", "-f=${source:Version}", "qemu-user"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True).stdout.strip()
    if not installed:
        die("qemu-user is not installed")
    if installed != version:
        die("qemu-user: expected version %s (the qemu source packaging/sources.lock pins for the plugin "
            "header), found %s installed; install that version, or pin qemu %s in packaging/sources.lock "
            "with its upstream tarball's SHA-256 (apt-get source --print-uris qemu=%s lists it)"
            % (version, installed, installed, installed))
    cache = Path(os.environ.get("CARPET_SDL_CACHE", Path.home() / ".cache/carpet-sdl")) / ("qemu-" + version.split(":")[-1])
    header = cache / "qemu-plugin.h"
    cache.mkdir(parents=True, exist_ok=True)
    with open(cache / ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not header.is_file():
            fetch = cache / "fetch"
            shutil.rmtree(fetch, ignore_errors=True)
            fetch.mkdir()
            os.chmod(fetch, 0o755)
            print("run-bench: qemu %s's source for its plugin header" % version, file=sys.stderr)
            if subprocess.run([str(ROOT / "scripts/fetch-source.sh"), "qemu", str(fetch)]).returncode != 0:
                shutil.rmtree(fetch, ignore_errors=True)
                die("scripts/fetch-source.sh qemu gave no checked upstream tarball (its message is above)")
            with tarfile.open(fetch / origs[0].name) as t:
                member = next((m for m in t.getmembers() if m.name.endswith("/include/qemu/qemu-plugin.h")), None)
                if member is None:
                    die("no include/qemu/qemu-plugin.h in %s" % origs[0].name)
                header.write_bytes(t.extractfile(member).read())
            shutil.rmtree(fetch, ignore_errors=True)
    return cache


def build_plugin(cache):
    src = HERE / "insn-count.c"
    tag = hashlib.sha256(src.read_bytes()).hexdigest()[:12]
    lib = cache / ("libinsn-count-%s.so" % tag)
    if not lib.is_file():
        sh([shutil.which("gcc") or die("no gcc"), "-shared", "-fPIC", "-O2", "-Wall", "-I", cache, "-o",
            str(lib) + ".tmp", src])
        os.replace(str(lib) + ".tmp", lib)
    return lib


def symbols(nm, path):
    """{name: [(address, size)]} of the functions in PATH."""
    found = {}
    for line in sh([nm, "-S", "--defined-only", path]).splitlines():
        f = line.split()
        if len(f) == 4 and f[2] in "tTwW":
            found.setdefault(f[3], []).append((int(f[0], 16), int(f[1], 16)))
    return found


def own_names(nm, build):
    """The names of the functions of the program's own objects (src/)."""
    objects = list((build / "src").glob("*.a")) + list((build / "src/CMakeFiles").glob("carpet_handheld.dir/**/*.o"))
    if not objects:
        die("no objects of the program in %s" % build)
    names = set()
    for o in objects:
        for line in sh([nm, "--defined-only", o]).splitlines():
            f = line.split()
            if len(f) == 3 and f[1] in "tTwW":
                names.add(f[2])
    return names


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=str(ROOT / "build/gp2x"))
    ap.add_argument("--frames", type=int, default=50)
    ap.add_argument("--work", default=None)
    args = ap.parse_args()
    build = Path(args.build).resolve()
    program = build / "src/carpet_handheld"
    if not program.is_file():
        die("no %s (cmake --preset gp2x && cmake --build --preset gp2x)" % program)
    nm = shutil.which("arm-none-eabi-nm") or die("no arm-none-eabi-nm")
    qemu = shutil.which("qemu-arm") or die("no qemu-arm")
    work = Path(args.work or build / "bench-gp2x")
    work.mkdir(parents=True, exist_ok=True)

    lib = build_plugin(plugin_header())
    syms = symbols(nm, program)
    for name in ("SDL_FillRect", "SDL_Flip"):
        if name not in syms:
            die("no %s in %s" % (name, program))
    own = own_names(nm, build)
    ranges = sorted((a, a + s) for n in own for a, s in syms.get(n, []) if s > 0)
    if not ranges:
        die("none of the program's own functions found in %s" % program)
    (work / "code.txt").write_text("".join("%x %x\n" % r for r in ranges))
    entries = sorted({(a, n) for n, places in syms.items() for a, _ in places})
    seen, funcs = set(), []
    for a, n in entries:
        if a not in seen:
            seen.add(a)
            funcs.append("%x %s\n" % (a, n))
    (work / "funcs.txt").write_text("".join(funcs))
    out = work / "frames.txt"
    if out.exists():
        out.unlink()

    device = stagelib.DeviceDir(work / "device")
    device.reset()
    # The stick held right from the first frame on.
    device.buttons(1 << 6)
    plugin = "%s,fill=%x,flip=%x,code=%s,funcs=%s,frames=%d,out=%s" % (
        lib, syms["SDL_FillRect"][0][0], syms["SDL_Flip"][0][0], work / "code.txt", work / "funcs.txt",
        args.frames, out)
    cmd = device.prefix(menu=False) + [qemu, "-cpu", "ti925t", "-r", "2.4.25", "-plugin", plugin, str(program)]
    with open(work / "run.err", "w") as err:
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=err)
    try:
        end = time.monotonic() + 600
        while not out.exists():
            if proc.poll() is not None:
                die("the program ended (status %s) before %d frames: %s" % (
                    proc.returncode, args.frames, (work / "run.err").read_text()[-2000:]))
            if time.monotonic() > end:
                die("no %d frames within 600 s" % args.frames)
            time.sleep(0.2)
        time.sleep(0.2)
        device.buttons(1 << 13)  # B ends it
        try:
            proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            pass
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        device.close()

    text = out.read_text().split("callees\n")
    rows = [tuple(int(v) for v in line.split()) for line in text[0].splitlines() if line.strip()]
    callees = []
    if len(text) > 1:
        for line in text[1].splitlines():
            name, _, count = line.rpartition(" ")
            callees.append((int(count), name))
    if not rows:
        die("the plugin wrote no frames")
    print("%-6s %10s %10s %10s %10s %11s" % ("frame", "clear", "fills", "flip", "other", "total"))
    for i, (c, f, p, o) in enumerate(rows, 1):
        print("%-6d %10d %10d %10d %10d %11d" % (i, c, f, p, o, c + f + p + o))
    totals = [sum(r) for r in rows]
    med = statistics.median_low(totals)
    m = rows[totals.index(med)]
    print("median frame: clear %d, fills %d, flip %d, other %d, total %d" % (m + (med,)))
    refill = [i + 1 for i, t in enumerate(totals) if t > 3 * med]
    if refill:
        print("frames with the pool refill (over 3 x the median): %s, up to %d instructions"
              % (refill, max(totals[i - 1] for i in refill)))
    if callees:
        rest = sum(c for c, _ in callees)
        print("the other instructions, per frame on average, by where they ran (the own code, or what it called):")
        for c, name in sorted(callees, reverse=True)[:12]:
            print("  %-34s %10d  %5.1f%%" % (name, c // len(rows), 100.0 * c / rest))
    print("budget %d per frame (50 pictures a second: the 2.4 kernel's 100 Hz tick, 200 MHz): the median frame is %s, %.0f%% of it"
          % (BUDGET, "within it" if med <= BUDGET else "OVER it", 100.0 * med / BUDGET))


if __name__ == "__main__":
    main()
