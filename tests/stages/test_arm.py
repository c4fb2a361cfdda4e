"""The ARM Linux download, carpet-<version>-linux-arm.tar.gz, as a user gets it.

Unpacked: one folder with the program, carpet_render, README.txt,
LICENSE.txt and licenses/ (SDL's LGPL 2.1 and the note naming Debian's
libsdl1.2 source, libpng's and zlib's licences and notes naming their
Debian sources, the C and C++ runtime licences); carpet_render is the
release build's, static and stripped, and its pictures under qemu-arm equal
the native build's for the same views; the program is a static ARM EABI5
soft-float executable, stripped, and exactly the release build's
carpet_handheld stripped (whose symbols are checked and given to gdb). The
unpacked program then runs under qemu-arm on SDL's dummy drivers, on the
oldest core Debian's armel port supports (ARM926, ARMv5TE), so nothing
newer slips into the product:
  - its first picture, read from its own video surface when it is first
    presented (qemu's gdb stub + gdb-multiarch), equals the native
    reference renderer's picture;
  - SIGTERM ends it through the exit hook: it changes to /usr/gp2x and
    execs /usr/gp2x/gp2xmenu with that path as its only argument (qemu's
    system call log), and, in a private mount namespace, a stand-in menu put
    at that path takes the process over;
  - SIGTERM or SIGINT at random moments, from start-up to the idle loop
    (STRESS_ARM_RUNS, default 30, half of them with the stand-in menu):
    every run ends within 5 s the same way.
The checks that need a private mount namespace (root, overlayfs) are
unavailable without one: a skip, a failure under CI=true.

Environment: CARPET_NATIVE_BUILD (the native render_reference, built when
missing); CARPET_WAIT (default 60) bounds each wait.
"""
import os
import random
import re
import signal
import struct
import subprocess
import time
from pathlib import Path

import pytest

import images
import stagelib
from stagelib import VERSION, WAIT

V = VERSION
TOP = "carpet-%s-linux-arm" % V
MENU = "/usr/gp2x/gp2xmenu"
QEMU_CPU = "arm926"

# Where the program presents a picture (its present step, which shows
# screen), and who calls it there: gdb stops at the step's first
# instruction, where lr is the return address into the caller.
PRESENT_BREAK = "hh_Present"
PRESENT_CALLER = "DrawSierpinskiCarpet(point, int, int)"

pytestmark = pytest.mark.usefixtures("arm_tools")


@pytest.fixture(scope="module")
def arm_tools():
    stagelib.need("file", "arm-linux-gnueabi-readelf", "arm-linux-gnueabi-strip", "arm-linux-gnueabi-nm")


@pytest.fixture(scope="module")
def download(release, tmp_path_factory):
    """The tarball unpacked into an empty folder."""
    tgz = release.download("carpet-%s-linux-arm.tar.gz" % V)
    folder = tmp_path_factory.mktemp("arm")
    stagelib.run(["tar", "-xzf", tgz, "-C", folder])
    print("%10d  %s" % (tgz.stat().st_size, tgz.name))
    return folder


@pytest.fixture(scope="module")
def dl(download):
    return download / TOP


@pytest.fixture(scope="module")
def program(dl):
    p = dl / "carpet_handheld"
    assert p.is_file(), "no %s/carpet_handheld in the tarball" % TOP
    print("%10d  %s/carpet_handheld (unpacked)" % (p.stat().st_size, TOP))
    return p


@pytest.fixture(scope="module")
def unstripped(release):
    p = release.tree / "build/arm-linux/src/carpet_handheld"
    assert p.is_file(), "no %s (the release build's program)" % p
    return p


# --- the files ---------------------------------------------------------------------

def test_tarball_files(download):
    want = [TOP + "/" + n for n in ("", "LICENSE.txt", "README.txt", "carpet_handheld", "carpet_render", "licenses/",
                                    "licenses/GPL-3.txt", "licenses/LGPL-2.1.txt", "licenses/SDL-1.2-SOURCE.txt",
                                    "licenses/SDL-1.2.txt", "licenses/gcc-runtime.txt", "licenses/glibc.txt",
                                    "licenses/libpng-SOURCE.txt", "licenses/libpng.txt",
                                    "licenses/zlib-SOURCE.txt", "licenses/zlib.txt")]
    got = stagelib.list_tree(download)
    assert got == sorted(want, key=str.encode), "the tarball's files are not the expected ones: missing %s, " \
        "unexpected %s" % (sorted(set(want) - set(got)), sorted(set(got) - set(want)))


@pytest.mark.parametrize("check", stagelib.download_text_checks("the tarball", "arm-linux"), ids=lambda c: c[0])
def test_texts(dl, release, check):
    problem = check[1](dl, release)
    assert problem is None, problem


def same_file(a, b):
    return Path(a).is_file() and Path(b).is_file() and Path(a).read_bytes() == Path(b).read_bytes()


def text(path):
    return Path(path).read_text(errors="replace") if Path(path).is_file() else ""


LICENCE_CHECKS = [
    ("SDL-note-Debian-source",
     lambda d: re.search(r"^Debian's source package libsdl1\.2, version 1\.2\.[0-9]", text(d / "licenses/SDL-1.2-SOURCE.txt"), re.M),
     "the SDL note does not name Debian's libsdl1.2 source and its version"),
    ("GPL-3", lambda d: same_file(d / "licenses/GPL-3.txt", "/usr/share/common-licenses/GPL-3"),
     "licenses/GPL-3.txt is not the GPL 3"),
    ("LGPL-2.1", lambda d: same_file(d / "licenses/LGPL-2.1.txt", "/usr/share/common-licenses/LGPL-2.1"),
     "licenses/LGPL-2.1.txt is not the LGPL 2.1"),
    ("glibc", lambda d: "GNU C Library" in text(d / "licenses/glibc.txt"),
     "licenses/glibc.txt is not glibc's copyright"),
    ("gcc-runtime", lambda d: "GCC RUNTIME LIBRARY EXCEPTION" in text(d / "licenses/gcc-runtime.txt"),
     "licenses/gcc-runtime.txt lacks the runtime exception"),
    ("README-title", lambda d: text(d / "README.txt").split("\n", 1)[0] == "Sierpinski Carpet %s for ARM Linux" % V,
     "README.txt's title is not 'Sierpinski Carpet %s for ARM Linux'" % V),
    ("README-needs", lambda d: "ARMv5TE" in text(d / "README.txt") and "Linux 3.2" in text(d / "README.txt"),
     "README.txt does not say what the program needs (ARMv5TE, Linux 3.2)"),
    ("README-render", lambda d: "./carpet_render --help" in text(d / "README.txt")
     and all(n in text(d / "README.txt") for n in ("libpng.txt", "zlib.txt", "libpng-SOURCE.txt", "zlib-SOURCE.txt")),
     "README.txt does not say how to run carpet_render, or does not name libpng's and zlib's licence files"),
]


@pytest.mark.parametrize("check", stagelib.png_licence_checks("the tarball"), ids=lambda c: c[0])
def test_png_licences(dl, check):
    problem = check[1](dl)
    assert problem is None, problem


@pytest.mark.parametrize("check", LICENCE_CHECKS, ids=lambda c: c[0])
def test_licences_and_readme(dl, check):
    _, ok, problem = check
    assert ok(dl), problem


# --- a static, stripped ARM executable ---------------------------------------------

def test_executable(program):
    assert os.access(program, os.X_OK), "carpet_handheld is not executable as unpacked"


def test_static_arm_eabi5(program):
    desc = stagelib.output(["file", "-b", program]).strip()
    assert desc.startswith("ELF 32-bit LSB executable, ARM, EABI5") and "statically linked" in desc, \
        "not a statically linked 32-bit ARM EABI5 executable: %s" % desc


# --- carpet_render: static like carpet_handheld, and drawing as the native build -------

@pytest.fixture(scope="module")
def render_program(dl):
    p = dl / "carpet_render"
    assert p.is_file() and os.access(p, os.X_OK), "no executable %s/carpet_render in the tarball" % TOP
    return p


def test_render_static_stripped_release_build(render_program, release, tmp_path):
    desc = stagelib.output(["file", "-b", render_program]).strip()
    assert desc.startswith("ELF 32-bit LSB executable, ARM, EABI5") and "statically linked" in desc \
        and desc.endswith(", stripped"), "not a stripped, statically linked ARM EABI5 executable: %s" % desc
    unstripped = release.tree / "build/arm-linux/src/render/carpet_render"
    assert unstripped.is_file(), "no %s (the release build's program)" % unstripped
    stagelib.run(["arm-linux-gnueabi-strip", "-o", tmp_path / "restripped", unstripped])
    assert same_file(tmp_path / "restripped", render_program), "not the release build's %s, stripped" % unstripped


@pytest.mark.parametrize("case", stagelib.RENDER_CASES, ids=lambda c: c[0])
def test_render_under_qemu_equals_native(render_program, native, tmp_path, case):
    """On the oldest core the port supports, with two threads: the native
    build's pixels and view chunk."""
    qemu = stagelib.need("qemu-arm")
    _, view, size = case
    want, got = tmp_path / "native.png", tmp_path / "arm.png"
    stagelib.run([native.tool("carpet_render"), "-q", "-s", size, "-o", want, view], what="the native carpet_render")
    out = stagelib.run([qemu, "-cpu", QEMU_CPU, render_program, "-q", "-j", "2", "-s", size, "-o", got, view],
                       check=False, timeout=900)
    assert out.returncode == 0, "carpet_render under qemu-arm: status %d\n%s" % (out.returncode, out.stderr)
    problem = stagelib.render_problem(got, want, "carpet_render under qemu-arm")
    assert problem is None, problem


@pytest.fixture(scope="module")
def readelf(program):
    return {part: stagelib.output(["arm-linux-gnueabi-readelf", "-" + part, program]) for part in "hldS"}


ELF_CHECKS = [
    ("machine-ARM", lambda e: re.search(r"Machine:\s*ARM$", e["h"], re.M), "ELF machine is not ARM"),
    ("soft-float", lambda e: re.search(r"Flags:.*soft-float ABI", e["h"]), "not the soft-float ABI"),
    ("no-interpreter", lambda e: "INTERP" not in e["l"], "has a program interpreter (dynamic loader)"),
    ("no-dynamic-section", lambda e: "no dynamic section" in e["d"], "has a dynamic section"),
    ("stripped", lambda e: not re.search(r"\s\.symtab\s", e["S"]), "not stripped: it has a symbol table"),
]


@pytest.mark.parametrize("check", ELF_CHECKS, ids=lambda c: c[0])
def test_elf(readelf, check):
    _, ok, problem = check
    assert ok(readelf), problem


def test_stripped_release_build(program, unstripped, tmp_path):
    """Exactly the release build's program, stripped."""
    stagelib.run(["arm-linux-gnueabi-strip", "-o", tmp_path / "restripped", unstripped])
    assert same_file(tmp_path / "restripped", program), "not the release build's %s, stripped" % unstripped


@pytest.fixture(scope="module")
def symbols(unstripped):
    """The symbols of the program as built (gdb takes them from there too)."""
    return stagelib.output(["arm-linux-gnueabi-nm", "-C", unstripped])


@pytest.mark.parametrize("name", ["main", "DrawSierpinskiCarpet", "ReturnToMenu", PRESENT_BREAK, "SDL_Flip"])
def test_symbol(symbols, unstripped, name):
    assert re.search(r"\s%s(\(.*\))?$" % re.escape(name), symbols, re.M), "no symbol %s in %s" % (name, unstripped)


# --- the first picture, read from the program's own surface ----------------------

SDL_DUMMY = stagelib.SDL_DUMMY_ENV


@pytest.fixture(scope="module")
def first_picture(program, unstripped, tmp_path_factory):
    """gdb's report and the surface's bytes at the first presented picture.
    gdb reads the symbols from the release build's program, which qemu runs
    stripped: the same code at the same addresses; SDL was built with debug
    information, so gdb knows SDL_Surface."""
    gdb = stagelib.need("gdb-multiarch")
    work = tmp_path_factory.mktemp("gdb")
    port = stagelib.free_tcp_port()
    run = stagelib.start_qemu_arm(work, program, cpu=QEMU_CPU, env=SDL_DUMMY, gdb_port=port, name="gdb-run")
    try:
        stagelib.wait_until(lambda: stagelib.tcp_listening(port), WAIT, "qemu's gdb stub listening on %d" % port,
                            proc=run.proc, on_fail=run.stderr)
        raw = work / "surface.raw"
        script = work / "dump.gdb"
        script.write_text("""set pagination off
set confirm off
target remote 127.0.0.1:%(port)d
break *%(brk)s
continue
set $s = *(SDL_Surface **) &screen
set $f = $s->format
printf "surface %%d %%d %%d %%d\\n", $s->w, $s->h, $s->pitch, $f->BitsPerPixel
printf "format %%u %%u %%u %%u %%u %%u %%u %%u %%u\\n", $f->Rmask, $f->Gmask, $f->Bmask, $f->Rshift, $f->Gshift, $f->Bshift, $f->Rloss, $f->Gloss, $f->Bloss
info symbol $lr
dump binary memory %(raw)s $s->pixels (char *) $s->pixels + $s->pitch * $s->h
kill
""" % {"port": port, "brk": PRESENT_BREAK, "raw": raw})
        out = stagelib.run([gdb, "-q", "-batch", "-nx", "-x", script, unstripped], check=False, timeout=WAIT,
                           stderr=subprocess.STDOUT)
        assert out.returncode == 0, "gdb session: status %d\n%s" % (out.returncode, out.stdout)
        stagelib.wait_ended(run.proc, WAIT)
    finally:
        run.kill()
    return out.stdout, raw


def test_first_picture_from_the_renderer(first_picture):
    report, _ = first_picture
    assert re.search(r"^%s \+ [0-9]+ in section \.text$" % re.escape(PRESENT_CALLER), report, re.M), \
        "the first %s is not called from %s:\n%s" % (PRESENT_BREAK, PRESENT_CALLER, report)


def test_reference_is_a_carpet(reference_picture):
    """The native reference: a black background and many square colours."""
    colours = images.read_bmp(reference_picture("handheld")).colours()
    assert (0, 0, 0) in colours and len(colours) >= 100, \
        "the reference has %d colours%s; not a carpet picture" % (len(colours), "" if (0, 0, 0) in colours else ", no black")


def test_first_picture_equals_native_reference(first_picture, reference_picture):
    """Each 16-bit component's stored bits equal the reference BMP byte's
    top bits (SDL saves 16-bit surfaces as 24-bit BMPs, widening each
    component by its format's loss)."""
    report, raw_path = first_picture
    info = {l.split()[0]: [int(v) for v in l.split()[1:]] for l in report.splitlines()
            if l.startswith(("surface ", "format "))}
    assert "surface" in info and "format" in info, "gdb did not report the surface:\n%s" % report
    w, h, pitch, bpp = info["surface"]
    rmask, gmask, bmask, rshift, gshift, bshift, rloss, gloss, bloss = info["format"]
    assert (w, h, bpp) == (320, 240, 16), "surface is %dx%dx%d, expected 320x240x16" % (w, h, bpp)
    raw = raw_path.read_bytes() if raw_path.is_file() else b""
    assert len(raw) == pitch * h, "the dump holds %d bytes, expected %d" % (len(raw), pitch * h)
    ref = images.read_bmp(reference_picture("handheld"))
    assert (ref.w, ref.h) == (w, h), "the reference is %dx%d, expected %dx%d" % (ref.w, ref.h, w, h)
    bad, shown = 0, []
    for y in range(h):
        for x in range(w):
            p, = struct.unpack_from("<H", raw, y * pitch + 2 * x)
            r, g, b = ref.colour(x, y)
            if ((p & rmask) >> rshift, (p & gmask) >> gshift, (p & bmask) >> bshift) != \
                    (r >> rloss, g >> gloss, b >> bloss):
                if len(shown) < 5:
                    shown.append("(%d,%d): ARM %#06x, reference rgb(%d,%d,%d)" % (x, y, p, r, g, b))
                bad += 1
    assert bad == 0, "first picture differs from the native reference: %d of %d pixels differ; %s" % (
        bad, w * h, "; ".join(shown))


# --- SIGTERM: the exit hook and the menu ---------------------------------------------

@pytest.fixture(scope="module")
def quit_run(program, tmp_path_factory):
    """SIGTERM with no menu program: the exec fails."""
    assert not os.path.exists(MENU), "this machine has its own %s" % MENU
    return stagelib.qemu_run_to_sigterm(tmp_path_factory.mktemp("quit"), program)


def test_sigterm_status_0(quit_run):
    run, status = quit_run
    assert status == 0, "exit status %d after SIGTERM, expected 0 (the menu exec fails here); standard error: %s" % (
        status, run.stderr())


def test_sigterm_silent(quit_run):
    run, _ = quit_run
    assert run.stderr() == "", "unexpected standard error: %s" % run.stderr()


def test_sigterm_ends_through_the_menu_hook(quit_run):
    run, _ = quit_run
    assert stagelib.log_tail(run, 3) == stagelib.HOOK_QUIT_TAIL, "the program did not end through the menu hook: its last system " \
        "calls were %s, expected %s" % (stagelib.log_tail(run, 3), stagelib.HOOK_QUIT_TAIL)


def test_sigterm_execs_once(quit_run):
    run, _ = quit_run
    n = len(re.findall(r"execve\(", run.log_text()))
    assert n == 1, "%d execs, expected 1" % n


class MenuPlace:
    """The stand-in menu (it records "pid P args N cwd D" and exits 42) and
    the command prefix that runs a program where it is the menu: a private
    mount namespace with /usr overlaid, /usr/gp2x holding the stand-in (a
    host shell script: qemu-arm passes the exec to the host), and
    /dev/input hidden so no joystick is found."""

    def __init__(self, work):
        self.work = Path(work)
        self.record = self.work / "menu.record"
        standin = stagelib.write_standin_menu(self.work / "gp2xmenu", self.record)
        self.prefix = stagelib.namespace_prefix(self.work / "ns", menu=standin)

    def works(self):
        return stagelib.namespace_works(self.prefix)

    def recorded(self):
        return self.record.read_text().strip() if self.record.exists() else None


@pytest.fixture(scope="module")
def menu_place(tmp_path_factory):
    """The stand-in menu's place; unavailable without a private mount
    namespace with overlayfs (needs root)."""
    place = MenuPlace(tmp_path_factory.mktemp("menu"))
    if not place.works():
        stagelib.unavailable("no private mount namespace with overlayfs here (needs root): no stand-in menu")
    return place


def menu_problems(run, status, place):
    """What is wrong with a run the stand-in menu should have taken over:
    the menu replaced the program (same process, from /usr/gp2x, no
    arguments) and the exec was its last act."""
    problems = []
    if status != 42:
        problems.append("exit status %d, expected the stand-in menu's 42" % status)
    if run.stderr():
        problems.append("unexpected standard error: %s" % run.stderr())
    pids = re.findall(r"^([0-9]+) execve\(", run.log_text(), re.M)
    want = "pid %s args 0 cwd /usr/gp2x" % (pids[-1] if pids else "?")
    if place.recorded() != want:
        problems.append("the menu was started as [%s], expected [%s]" % (place.recorded(), want))
    if stagelib.log_tail(run, 2) != stagelib.HOOK_MENU_TAIL:
        problems.append("the exec of the menu was not its last act: last system calls %s, expected %s"
                        % (stagelib.log_tail(run, 2), stagelib.HOOK_MENU_TAIL))
    return problems


@pytest.fixture(scope="module")
def menu_run(program, menu_place):
    if menu_place.record.exists():
        menu_place.record.unlink()
    return stagelib.qemu_run_to_sigterm(menu_place.work, program, prefix=menu_place.prefix, name="menu")


def test_sigterm_menu_started(menu_run, menu_place):
    assert menu_place.record.exists(), "the menu was not started"


def test_sigterm_menu_takes_over(menu_run, menu_place):
    run, status = menu_run
    problems = menu_problems(run, status, menu_place)
    assert not problems, "; ".join(problems)


# --- signals at random moments ----------------------------------------------------------

RUNS = int(os.environ.get("STRESS_ARM_RUNS", "30"))


@pytest.mark.parametrize("place", ["no menu", "stand-in menu"])
def test_signals_at_random_moments(program, request, tmp_path, place):
    """Half of STRESS_ARM_RUNS runs here, each sent SIGTERM or SIGINT (at
    random) at a moment drawn evenly from 0 to 1 s after the program has
    installed its handler for SIGINT (the second of the two): through
    start-up and into the idle loop. Each must end within 5 s through the
    exit hook: with the stand-in menu taking over (its status, its record,
    the exec the last system call), or with status 0 after the failed exec."""
    menu = request.getfixturevalue("menu_place") if place == "stand-in menu" else None
    if menu is None:
        assert not os.path.exists(MENU), "this machine has its own %s" % MENU
    runs = RUNS // 2 + (RUNS % 2 if menu is None else 0)
    failures = []
    t0 = time.monotonic()
    for i in range(1, runs + 1):
        sig = random.choice([signal.SIGTERM, signal.SIGINT])
        delay = random.randint(0, 32767) / 32767
        if menu is not None and menu.record.exists():
            menu.record.unlink()
        run = stagelib.start_qemu_arm(menu.work if menu else tmp_path, program, cpu=QEMU_CPU, env=SDL_DUMMY,
                                      strace=True, prefix=menu.prefix if menu else (), name="stress")
        try:
            run.wait_in_log(stagelib.HOOK_HANDLED)
            time.sleep(delay)
            status = run.end_by(sig, 5)
        finally:
            run.kill()
        what = "run %d (%s %.3fs after the handler, %s)" % (i, sig.name, delay, place)
        if status is None:
            failures.append("%s: still running 5s after the signal" % what)
            continue
        if menu is not None:
            problems = menu_problems(run, status, menu)
        else:
            problems = []
            if status != 0:
                problems.append("exit status %d, expected 0" % status)
            if run.stderr():
                problems.append("unexpected standard error: %s" % run.stderr())
            if stagelib.log_tail(run, 3) != stagelib.HOOK_QUIT_TAIL:
                problems.append("it did not end through the menu hook: last system calls %s" % stagelib.log_tail(run, 3))
        failures += ["%s: %s" % (what, p) for p in problems]
    print("%d runs (%s) ended within 5 s through the exit hook in %.1f s"
          % (runs, place, time.monotonic() - t0))
    assert not failures, "\n".join(failures)
