"""The GP2X download, carpet-<version>-gp2x.zip, as a user gets it, and its
program on an emulated GP2X.

Unzipped: the folder carpet/ with carpet.gpe, carpet.png (the menu's 20 x 15
icon), README.txt, LICENSE.txt and licenses/ (SDL's LGPL, dietlibc's GPL,
libgcc's GPL 3 with the runtime exception, and notes naming their sources).

carpet.gpe is a static ARM program, the release build's stripped. Its code
is scanned: no instruction newer than the GP2X's ARMv4T core, no EABI
system call (svc 0), and every old-ABI one (swi 0x900000 + n) a call Linux
2.4.25 has. It then runs under qemu-arm on an ARMv4T core (ti925t, where a
clz faults: shown too) reporting Linux 2.4.25, in a private mount namespace
where /dev/fb0 is a regular file of 153,600 bytes (its screen) and /dev/GPIO
a FIFO fed with 32-bit button words: its first picture equals a reference
made with dietlibc's generator; held buttons move and resize the carpet,
R and L change the step, volume up and down the count, Y resets, all as
the button table says, judged by the pictures drawn (counted in qemu's
system call log), not by time; B ends it through the exit hook, which
hands over to a stand-in menu; SIGTERM or SIGINT at random moments end it
the same way. Last, the instruction-count benchmark runs (numbers printed).

Environment: CARPET_GP2X_BUILD tests a gp2x build folder (its zip and
program) instead of the release's; STRESS_GP2X_RUNS (default 30) the
signal runs; CARPET_WAIT (default 60) bounds each wait.
"""
import os
import random
import re
import signal
import subprocess
import time
from pathlib import Path

import pytest

import gp2x_support as g
import images
import stagelib
from stagelib import ROOT, WAIT

V = stagelib.VERSION
ARM_OBJDUMP = "arm-none-eabi-objdump"


# --- what is tested ---------------------------------------------------------------------

class Gp2x:
    """The zip, the build folder it came from (with the unstripped program)
    and the source tree it was built from."""

    def __init__(self, build, tree, zip_path):
        self.build, self.tree, self.zip = Path(build), Path(tree), Path(zip_path)
        self.program = self.build / "src" / "carpet_handheld"


@pytest.fixture(scope="module")
def gp2x(request):
    dev = os.environ.get("CARPET_GP2X_BUILD")
    if dev:
        b = Path(dev).resolve()
        return Gp2x(b, ROOT, b / ("carpet-%s-gp2x.zip" % V))
    # The release of conftest.py where there is one; else this checkout's,
    # made by scripts/release.sh when missing.
    try:
        rel = request.getfixturevalue("release")
        tree = rel.tree
        z = rel.download("carpet-%s-gp2x.zip" % V)
    except pytest.FixtureLookupError:
        checkout = Path(os.environ.get("CARPET_RELEASE_FROM") or ROOT)
        tree = checkout / "build" / "release" / ("carpet-" + V)
        z = checkout / "dist" / ("carpet-%s-gp2x.zip" % V)
        if not z.is_file() or not (tree / "build/gp2x/CMakeCache.txt").is_file():
            if os.environ.get("CARPET_RELEASE_FROM"):
                pytest.fail("CARPET_RELEASE_FROM=%s has no GP2X zip and build" % checkout)
            subprocess.run([str(ROOT / "scripts/release.sh")], cwd=ROOT, check=True)
    if not z.is_file():
        pytest.fail("no %s" % z)
    return Gp2x(tree / "build" / "gp2x", tree, z)


@pytest.fixture(scope="module")
def folder(gp2x, tmp_path_factory):
    """The zip unzipped into an empty folder."""
    stagelib.need("unzip")
    f = tmp_path_factory.mktemp("gp2x")
    stagelib.run(["unzip", "-q", gp2x.zip, "-d", f])
    print("%10d  %s" % (gp2x.zip.stat().st_size, gp2x.zip.name))
    return f


@pytest.fixture(scope="module")
def gp(folder):
    return folder / "carpet"


@pytest.fixture(scope="module")
def gpe(gp):
    p = gp / "carpet.gpe"
    assert p.is_file(), "no carpet/carpet.gpe in the zip"
    print("%10d  carpet/carpet.gpe (unzipped)" % p.stat().st_size)
    return p


# --- the zip ----------------------------------------------------------------------------------

def test_zip_files(folder, gp2x):
    want = ["carpet/" + n for n in ("", "LICENSE.txt", "README.txt", "carpet.gpe", "carpet.png", "licenses/",
                                    "licenses/SDL-1.2-SOURCE.txt", "licenses/SDL-1.2.txt")]
    want += ["carpet/licenses/" + name for name, _ in stagelib.runtime_licences(gp2x.build)]
    want = sorted(want, key=str.encode)
    got = stagelib.list_tree(folder)
    assert got == want, "the GP2X zip's files: missing %s, unexpected %s" % (
        sorted(set(want) - set(got)), sorted(set(got) - set(want)))


def test_runtime_licences(gp, gp2x):
    pairs = stagelib.runtime_licences(gp2x.build)
    names = {n for n, _ in pairs}
    # What the program has linked in: dietlibc and libgcc.
    assert {"dietlibc.txt", "dietlibc-SOURCE.txt", "gcc-runtime.txt", "GPL-3.txt"} <= names, \
        "runtime licences of the gp2x build: %s" % sorted(names)
    wrong = [n for n, p in pairs if (gp / "licenses" / n).read_bytes() != Path(p).read_bytes()]
    assert not wrong, "licenses/%s are not the texts the build names" % wrong


def _read(p):
    try:
        return Path(p).read_text(errors="replace")
    except OSError:
        return ""


TEXT_CHECKS = [
    ("LICENSE.txt is the project's", lambda gp, t: _read(gp / "LICENSE.txt") == _read(t / "LICENSE")),
    ("SDL-1.2.txt is the LGPL 2.1", lambda gp, t: "GNU LESSER GENERAL PUBLIC LICENSE" in _read(gp / "licenses/SDL-1.2.txt")
     and "Version 2.1" in _read(gp / "licenses/SDL-1.2.txt")),
    ("the SDL note names the version", lambda gp, t: "Sierpinski Carpet %s" % V in _read(gp / "licenses/SDL-1.2-SOURCE.txt")),
    ("the SDL note says how to relink", lambda gp, t: "cmake --preset gp2x -DCARPET_SDL_PREFIX=PREFIX"
     in _read(gp / "licenses/SDL-1.2-SOURCE.txt")),
    ("the SDL note names Debian's libsdl1.2 and the GP2X drivers",
     lambda gp, t: re.search(r"^Debian's source package libsdl1\.2, version 1\.2\.\d", _read(gp / "licenses/SDL-1.2-SOURCE.txt"), re.M)
     and "GP2X video and joystick drivers" in _read(gp / "licenses/SDL-1.2-SOURCE.txt")),
    ("dietlibc.txt is the GPL 2", lambda gp, t: "GNU GENERAL PUBLIC LICENSE" in _read(gp / "licenses/dietlibc.txt")
     and "Version 2, June 1991" in _read(gp / "licenses/dietlibc.txt")),
    ("dietlibc-SOURCE.txt names Debian's dietlibc and every patch",
     lambda gp, t: "Debian's source package dietlibc, version" in _read(gp / "licenses/dietlibc-SOURCE.txt")
     and all(p.name in _read(gp / "licenses/dietlibc-SOURCE.txt") for p in (t / "packaging/gp2x/dietlibc").glob("*.patch"))),
    ("gcc-runtime.txt has the runtime library exception",
     lambda gp, t: "GCC RUNTIME LIBRARY EXCEPTION" in _read(gp / "licenses/gcc-runtime.txt")),
    ("README.txt says the program is under the GPL 2 or later and where its source is",
     lambda gp, t: "GNU General Public License, version 2 or later" in re.sub(r"\s+", " ", _read(gp / "README.txt"))
     and "carpet-%s.tar.gz" % V in _read(gp / "README.txt") and "dietlibc and libsdl1.2" in _read(gp / "README.txt")),
    ("the SDL note names libsdl1.2's files with their SHA-256, from the same place as this download",
     lambda gp, t: stagelib.source_note_problem(_read(gp / "licenses/SDL-1.2-SOURCE.txt"), "libsdl1.2") is None),
    ("dietlibc-SOURCE.txt names dietlibc's tarball with its SHA-256, from the same place as this download",
     lambda gp, t: stagelib.source_note_problem(_read(gp / "licenses/dietlibc-SOURCE.txt"), "dietlibc") is None),
    ("README.txt names every source archive with its SHA-256, from the same place as this download",
     lambda gp, t: all(stagelib.source_note_problem(_read(gp / "README.txt"), p) is None
                       for p in stagelib.GP2X_SOURCES)),
    ("README.txt says libgcc needs no source offer, and why",
     lambda gp, t: "libgcc needs no source offer: the GCC Runtime Library Exception covers it"
     in re.sub(r"\s+", " ", _read(gp / "README.txt"))),
    ("no placeholder left", lambda gp, t: not re.search(r"@[A-Za-z_]*@", _read(gp / "README.txt") + _read(gp / "licenses/SDL-1.2-SOURCE.txt"))),
    ("README.txt's title", lambda gp, t: _read(gp / "README.txt").split("\n", 1)[0] == "Sierpinski Carpet %s for the GP2X" % V),
]


@pytest.mark.parametrize("check", TEXT_CHECKS, ids=[c[0] for c in TEXT_CHECKS])
def test_texts(gp, gp2x, check):
    assert check[1](gp, gp2x.tree), "the GP2X zip: not so: %s" % check[0]


def test_icon(gp):
    """The menu shows carpet.png, 20 x 15 pixels, beside the program's name."""
    try:
        icon = images.read_png(gp / "carpet.png")
    except (images.ImageError, ValueError, OSError) as e:
        pytest.fail("carpet.png: %s" % e)
    w, h = icon.w, icon.h
    assert (w, h) == (20, 15), "carpet.png is %dx%d, not the menu's 20x15" % (w, h)
    shown = icon.colours()
    assert len(shown) >= 2, "carpet.png is all one colour %s" % (shown.pop(),)


# --- the program as a file ----------------------------------------------------------------

def readelf(*args):
    return stagelib.run([stagelib.need("arm-none-eabi-readelf"), *args]).stdout


def test_gpe_executable(gpe):
    assert os.access(gpe, os.X_OK), "carpet.gpe is not executable as unzipped"


def test_gpe_static_arm_old_abi(gpe):
    header = readelf("-h", gpe)
    assert re.search(r"Machine:\s+ARM$", header, re.M), "not an ARM program:\n" + header
    assert re.search(r"Type:\s+EXEC", header), "not an executable:\n" + header
    flags = re.search(r"Flags:\s+(0x[0-9a-f]+)", header).group(1)
    # The EABI version lives in the top byte of the flags: 0 is the old ABI.
    assert int(flags, 16) >> 24 == 0, "an EABI program (flags %s), not the old ABI:\n%s" % (flags, header)
    assert "INTERP" not in readelf("-l", gpe), "carpet.gpe has a program interpreter"
    assert "no dynamic section" in readelf("-d", gpe), "carpet.gpe has a dynamic section"


def test_gpe_stripped(gpe):
    assert not re.search(r"\s\.symtab\s", readelf("-S", gpe)), "carpet.gpe is not stripped"


def test_gpe_is_the_build_stripped(gpe, gp2x, tmp_path):
    strip = stagelib.cmake_cache_value(gp2x.build, "CMAKE_STRIP")
    stagelib.run([strip, "-o", tmp_path / "restripped", gp2x.program])
    assert (tmp_path / "restripped").read_bytes() == gpe.read_bytes(), \
        "carpet.gpe is not %s stripped" % gp2x.program


def test_compiled_for_the_gp2x(gp2x):
    """The program's own code with the GP2X's flags (which the scan below
    checks in the result)."""
    flags = (gp2x.build / "src/CMakeFiles/carpet_core.dir/flags.make").read_text()
    for f in ("-march=armv4t", "-mtune=arm920t", "-marm", "-mfloat-abi=soft", "-mabi=apcs-gnu"):
        assert f in flags, "the renderer was not compiled with %s:\n%s" % (f, flags)
    attrs = readelf("-A", gp2x.build / "src/CMakeFiles/carpet_core.dir/core/Carpet.cpp.o")
    assert re.search(r"Tag_CPU_arch: v4T$", attrs, re.M), "renderer not compiled for ARMv4T:\n" + attrs


def test_linked_with_the_gp2x_sdl_and_c_library(gp2x):
    """Linked with the SDL of scripts/build-sdl.sh gp2x and the dietlibc in
    its prefix, not with any other C library."""
    prefix = stagelib.cmake_cache_value(gp2x.build, "CARPET_SDL_PREFIX")
    link = (gp2x.build / "src/CMakeFiles/carpet_handheld.dir/link.txt").read_text()
    for lib in ("lib/libSDL.a", "libc/lib/libc.a", "libc/lib/start.o", "libc/lib/libcarpet-rt.a"):
        assert re.search(r"(^|\s)%s/%s(\s|$)" % (re.escape(prefix), re.escape(lib)), link), \
            "carpet_handheld was not linked with %s/%s:\n%s" % (prefix, lib, link)
    assert "-nostdlib" in link.split(), "linked with the compiler's own C library (no -nostdlib):\n" + link


# The seeds of dietlibc's rand_r to try on the emulated core: rand's start 1,
# srand(0)'s 23, around Q = 44488 and M = 2^31 - 1, and 2^31 and beyond,
# which the C code takes as negative numbers.
RAND_R_SEEDS = (0, 1, 2, 23, 44487, 44488, 44489, 48271, 2147480248, 2147483646, 2147483647,
                2147483648, 2147483649, 3000000000, 4294967294, 4294967295)


def _rand_r_division(seed):
    """dietlibc's rand_r before packaging/gp2x/dietlibc/04: Schrage's
    method on the seed as a signed 32-bit number, C's truncating / and %."""
    x = seed - (1 << 32) if seed >= 1 << 31 else seed
    q = abs(x) // 44488 * (1 if x >= 0 else -1)
    x = 48271 * (x - q * 44488) - 3399 * q
    return x + 2147483647 if x < 0 else x


def test_rand_r_on_the_core_is_the_division(gp2x, tmp_path):
    """The program's C library's rand_r (without the division since
    04-rand-r-without-division.patch), run on the emulated ARMv4T core,
    gives what the division gave: for edge seeds, and along the sequences
    of rand() from its start and after srand(0)."""
    qemu, gcc = stagelib.need("qemu-arm", "arm-none-eabi-gcc")
    libc = Path(stagelib.cmake_cache_value(gp2x.build, "CARPET_SDL_PREFIX")) / "libc"
    flags = re.search(r'^set\(CARPET_GP2X_CPU_FLAGS "(.*)"\)$',
                      (ROOT / "cmake/toolchains/gp2x.cmake").read_text(), re.M).group(1).split()
    (tmp_path / "r.c").write_text(r"""
#include <stdio.h>
#include <stdlib.h>
static const unsigned seeds[] = { %s };
int main(void)
{
    unsigned i, s;
    for (i = 0; i < sizeof seeds / sizeof seeds[0]; ++i) {
        s = seeds[i];
        printf("%%d %%u\n", rand_r(&s), s);
    }
    for (i = 0; i < 1000; ++i)
        printf("%%d\n", rand());
    srand(0);
    for (i = 0; i < 1000; ++i)
        printf("%%d\n", rand());
    return 0;
}
""" % ", ".join("%du" % s for s in RAND_R_SEEDS))
    # Linked as the program is: libgcc is built for the EABI, the rest not.
    stagelib.run([gcc] + flags + ["-O2", "-nostdinc", "-isystem", libc / "include", "-nostdlib", "-Wl,--no-warn-mismatch",
                 "-static", "-o", tmp_path / "r", libc / "lib/start.o", tmp_path / "r.c", libc / "lib/libc.a",
                 "-lgcc"])
    out = subprocess.run([qemu, "-cpu", "ti925t", "-r", "2.4.25", tmp_path / "r"], stdout=subprocess.PIPE,
                         timeout=60, check=True, text=True).stdout.split("\n")
    want = ["%d %d" % (_rand_r_division(s), _rand_r_division(s)) for s in RAND_R_SEEDS]
    for start in (1, 23):
        x = start
        for _ in range(1000):
            x = _rand_r_division(x)
            want.append(str(x))
    assert out[:len(want)] == want, "rand_r on the core differs from the division: %s" % [
        (i, o, w) for i, (o, w) in enumerate(zip(out, want)) if o != w][:5]


# --- the static scan ---------------------------------------------------------------------------

@pytest.fixture(scope="module")
def scan(gp2x):
    """The unstripped program disassembled (its mapping symbols tell code
    from literal pools); the stripped one is it stripped (tested above)."""
    stagelib.need(ARM_OBJDUMP)
    insns = g.disassemble(ARM_OBJDUMP, gp2x.program)
    print("%d instructions" % len(insns))
    return insns


def test_scan_covers_the_code(scan, gp2x):
    sections = readelf("-S", "-W", gp2x.program)
    m = re.search(r"\s\.text\s+PROGBITS\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)", sections)
    text = int(m.group(1), 16)
    # Literal pools are a few per cent of the code.
    assert len(scan) * 4 >= 0.8 * text, "only %d instructions in %d bytes of .text" % (len(scan), text)


@pytest.mark.parametrize("what", list(g.NEWER_THAN_V4T) + ["VFP/coprocessor"])
def test_no_instruction_newer_than_armv4t(scan, what):
    found = g.newer_instructions(scan).get(what, [])
    assert not found, "%d instructions of kind %s, e.g. %s" % (
        len(found), what, ["%#x: %s" % f for f in found[:8]])


def test_no_eabi_system_calls(scan):
    calls = g.system_calls(scan)
    assert calls, "no system call at all in the program"
    other = [(a, n) for a, n in calls if not g.OABI_BASE <= n < g.OABI_BASE + 0x100000]
    assert not other, "system calls not of the old kind (swi 0x900000 + n): %s" % [
        "%#x: svc %#x" % c for c in other]


def test_system_calls_in_linux_2_4_25(scan):
    numbers = sorted({n - g.OABI_BASE for _, n in g.system_calls(scan) if n >= g.OABI_BASE})
    print("system calls: " + ", ".join("%d %s" % (n, g.LINUX_2_4_25_ARM.get(n, "?")) for n in numbers))
    unknown = [n for n in numbers if n not in g.LINUX_2_4_25_ARM]
    assert not unknown, "system calls Linux 2.4.25 does not have: %s" % unknown


SCANNER_SAMPLE = """
    .arch armv7-a
    .fpu vfpv3
    .arm
    .text
    .global _start
_start:
    mov r0, r0
    clz r0, r1
    blx r2
    ldrd r0, r1, [r2]
    pld [r0]
    smulbb r0, r1, r2
    vldr d0, [r0]
    rev r0, r1
    ldrex r0, [r1]
    svc 0
    swi 0x900001
    ldr r0, =0xe16f0f11
    bx lr
    .ltorg
"""


def test_scanner_finds_what_it_looks_for(tmp_path):
    """The scan itself: a small object with one instruction of each kind, a
    literal word that reads as clz in a literal pool (data: not flagged),
    svc 0 and an old-ABI call."""
    stagelib.need("arm-none-eabi-as")
    (tmp_path / "s.s").write_text(SCANNER_SAMPLE)
    stagelib.run(["arm-none-eabi-as", "-o", tmp_path / "s.o", tmp_path / "s.s"])
    insns = g.disassemble(ARM_OBJDUMP, tmp_path / "s.o")
    found = {k: len(v) for k, v in g.newer_instructions(insns).items()}
    want = {"clz (ARMv5)": 1, "blx (ARMv5)": 1, "ldrd/strd (ARMv5TE)": 1, "pld (ARMv5TE)": 1,
            "v5 DSP multiplies and saturating arithmetic (ARMv5TE)": 1, "VFP/coprocessor": 1,
            "v6 and later": 2}
    assert found == want, "the scan found %s in the sample, expected %s" % (found, want)
    assert [n for _, n in g.system_calls(insns)] == [0, 0x900001], "system calls: %s" % g.system_calls(insns)


@pytest.fixture(scope="module")
def clz_programs(tmp_path_factory):
    """Two tiny static programs that exit(0) through the old ABI, one after a clz."""
    stagelib.need("arm-none-eabi-as", "arm-none-eabi-ld")
    d = tmp_path_factory.mktemp("clz")
    progs = {}
    for name, first in (("plain", "mov r0, r1"), ("clz", "clz r0, r1")):
        (d / (name + ".s")).write_text(
            "    .arch armv5te\n    .arm\n    .text\n    .global _start\n_start:\n"
            "    %s\n    mov r0, #0\n    swi 0x900001\n" % first)
        stagelib.run(["arm-none-eabi-as", "-o", d / (name + ".o"), d / (name + ".s")])
        stagelib.run(["arm-none-eabi-ld", "-o", d / name, d / (name + ".o")])
        progs[name] = d / name
    return progs


@pytest.mark.parametrize("cpu,program,status", [
    ("ti925t", "plain", 0), ("ti925t", "clz", -signal.SIGILL), ("arm926", "clz", 0)])
def test_ti925t_is_armv4t(clz_programs, cpu, program, status):
    """The emulated core the program runs on below has no ARMv5 instruction:
    a clz faults there (and not on an ARMv5 core)."""
    qemu = stagelib.need("qemu-arm")
    got = subprocess.run([qemu, "-cpu", cpu, "-r", "2.4.25", clz_programs[program]],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60).returncode
    assert got == status, "%s on %s: status %d, expected %d" % (program, cpu, got, status)


# --- on an emulated GP2X -------------------------------------------------------------------

@pytest.fixture(scope="module")
def device(tmp_path_factory):
    """The GP2X's devices stood in for, in a private mount namespace."""
    stagelib.need("qemu-arm", "unshare")
    d = stagelib.open_device_dir(tmp_path_factory.mktemp("device"))
    yield d
    d.close()


SLEPT = re.compile(r"^\d+ nanosleep\(")
GPIO_OPEN = re.compile(r'^\d+ open\("/dev/GPIO",O_RDONLY\|O_NONBLOCK\) = (\d+)$')


class GpioReads:
    """The reads of /dev/GPIO in a run's system call log: where each is
    (line index), how many bytes it asked for and what it returned. The
    n-th read that returned 4 bytes got the device's given[n]."""

    def __init__(self, run):
        self.run = run
        self.fd = None
        self.pattern = None
        self.scanned = 0
        self.reads = []   # (line index, asked, result)

    def update(self):
        lines = self.run.lines()
        if self.fd is None:
            m = next((GPIO_OPEN.match(l) for l in lines if GPIO_OPEN.match(l)), None)
            if m is None:
                return self.reads
            self.fd = int(m.group(1))
            self.pattern = re.compile(r"^\d+ read\(%d,0x[0-9a-f]+,(\d+)\) = (-?\d+)" % self.fd)
        for i in range(self.scanned, len(lines)):
            m = self.pattern.match(lines[i])
            if m:
                self.reads.append((i, int(m.group(1)), int(m.group(2))))
        self.scanned = len(lines)
        return self.reads

    def word_read(self, n, what):
        """The line index of the read that returned the device's given[n]."""
        def found(_):
            whole = [r for r in self.update() if r[2] == 4]
            return whole[n][0] + 1 if len(whole) > n else None
        return self.run.wait_for(found, what) - 1

    def polls_after(self, index, count, what):
        """Waits for COUNT reads of the device after line INDEX."""
        self.run.wait_for(lambda _: sum(1 for r in self.update() if r[0] > index) >= count, what)


def pictures_between(run, start, end=None):
    return sum(1 for l in run.lines()[start:end] if SLEPT.match(l))


# (label, button) in the order pressed; each is pressed, held for some
# pictures (or a few frames), released.
PHASES = [
    ("stick right", 6), ("stick left", 2), ("stick up", 0), ("stick down", 4),
    ("stick up-left", 1), ("stick up-right", 7), ("stick down-left", 3), ("stick down-right", 5),
    ("A", 12), ("X", 14), ("R", 11), ("stick right at step 2", 6), ("L", 10), ("stick left at step 1", 2),
    ("volume up", 16), ("volume down", 17), ("volume down to 0", 17), ("volume down at 0", 17),
    ("volume up from 0", 16), ("Y", 15), ("stick right after Y", 6),
]
HELD = {0: ("cy", 1), 4: ("cy", -1), 2: ("cx", 1), 6: ("cx", -1), 12: ("base", 1), 14: ("base", -1)}
DIAGONAL = {1: (0, 2), 7: (0, 6), 3: (4, 2), 5: (4, 6)}
HOLD_PICTURES = 6


class Session:
    """One run of carpet.gpe driven through PHASES: the first picture, then
    for each phase the pictures drawn while it was pressed (counted in the
    system call log between the reads of its press and release words) and
    the screen after; then B, and how it ended."""

    def __init__(self):
        self.first = None
        self.records = []
        self.failed = None
        self.status = None
        self.run = None
        self.reads = None


@pytest.fixture(scope="module")
def session(gpe, device, tmp_path_factory):
    work = tmp_path_factory.mktemp("session")
    device.reset()
    s = Session()
    run = s.run = stagelib.start_qemu_arm(work, gpe, prefix=device.prefix(menu=True), name="session", **g.GP2X_QEMU)
    try:
        run.wait_for(lambda L: any(SLEPT.match(l) for l in L), "the first picture")
        s.first = device.screen()
        reads = s.reads = GpioReads(run)
        for label, button in PHASES:
            word, n0 = 1 << button, len(device.given)
            device.buttons(word)
            n = device.wait_given(lambda G: next((k + 1 for k in range(n0, len(G)) if G[k] == word), None),
                                  "%s's press" % label) - 1
            i_press = reads.word_read(n, "the read of %s's press" % label)
            if button in HELD or button in DIAGONAL:
                run.wait_for(lambda L: sum(1 for l in L[i_press:] if SLEPT.match(l)) >= HOLD_PICTURES,
                             "%d pictures while %s is held" % (HOLD_PICTURES, label))
            else:
                reads.polls_after(i_press, 3, "three polls after %s's press" % label)
            device.buttons(0)
            n = device.wait_given(lambda G: next((k + 1 for k in range(n + 1, len(G)) if G[k] == 0), None),
                                  "%s's release" % label) - 1
            i_release = reads.word_read(n, "the read of %s's release" % label)
            reads.polls_after(i_release, 2, "two polls after %s's release" % label)
            s.records.append((label, button, pictures_between(run, i_press, i_release), device.screen()))
        device.buttons(1 << 13)  # B
        try:
            s.status = run.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            s.failed = "still running %ss after B" % WAIT
    except (Exception, pytest.fail.Exception) as e:  # a failed wait: the phases after it report it
        s.failed = "the run stopped: %s" % e
    finally:
        run.kill()
    print("phases: " + ", ".join("%s %d" % (r[0], r[2]) for r in s.records))
    return s


def test_first_picture_is_the_reference(session):
    """The first picture, read from /dev/fb0, equals the picture drawn with
    dietlibc's generator in its start state: side 243 at (160, 120), 500
    squares expanded."""
    assert session.first is not None, session.failed
    want = g.reference_picture(160, 120, 243, 500, g.DietRand())
    got = session.first
    bad = [(i // 2 % g.W, i // 2 // g.W) for i in range(0, g.FB_SIZE, 2) if got[i:i + 2] != want[i:i + 2]]
    colours = len({got[i:i + 2] for i in range(0, g.FB_SIZE, 2)})
    assert colours > 100, "the first picture has %d colours: not a carpet" % colours
    assert not bad, "%d of %d pixels differ from the reference, first at %s" % (len(bad), g.W * g.H, bad[:5])


def expected_pictures(records):
    """For each phase: (label, what the screen must show (cx, cy, side,
    count), what it showed before, how many pictures it must have drawn
    (None: any from 2 up)), following the button table."""
    st = dict(cx=160, cy=120, base=81, step=1, count=500)
    shown = (160, 120, 243, 500)
    out = []
    for label, button, pictures, _ in records:
        before = shown
        if button in HELD or button in DIAGONAL:
            parts = DIAGONAL.get(button, (button,))
            for k in range(pictures):
                shown = (st["cx"], st["cy"], 3 * st["base"], st["count"])
                for b in parts:
                    field, sign = HELD[b]
                    st[field] += sign * st["step"]
            want = None
        elif button == 11:
            st["step"] += 1
            want = 0
        elif button == 10:
            st["step"] -= 1
            want = 0
        elif button in (16, 17):
            if button == 16:
                st["count"] += 500
            elif st["count"] != 0:
                st["count"] -= 500
            shown = (st["cx"], st["cy"], 3 * st["base"], st["count"])
            want = 1
        elif button == 15:
            st.update(cx=160, cy=120, count=500)
            shown = (160, 120, 243, 500)
            st.update(base=81, step=1)
            want = 1
        out.append((label, shown, before, want))
    return out


@pytest.mark.parametrize("index", range(len(PHASES)), ids=[p[0] for p in PHASES])
def test_button(session, index):
    """The screen after a button, against the carpet the button table says
    it shows (which pixels are covered: the colours come from a generator
    the program has reseeded from the clock by then)."""
    if index >= len(session.records):
        pytest.fail("phase not reached: %s" % session.failed)
    label, button, pictures, screen = session.records[index]
    _, shown, before, want = expected_pictures(session.records)[index]
    if want is None:
        assert pictures >= 2, "%s: %d pictures while held" % (label, pictures)
    else:
        assert pictures == want, "%s: %d pictures drawn, expected %d" % (label, pictures, want)
    extra, missing, covered = g.compare_coverage(screen, *shown)
    assert extra == 0 and missing <= covered // 200, \
        "%s (%d pictures): the screen is not the carpet at (%d, %d), side %d, count %d: " \
        "%d pixels lit outside it, %d of its %d pixels black" % ((label, pictures) + shown + (extra, missing, covered))
    # Where the carpets before and after differ on the screen, the screen
    # must not still be the one before.
    a, b = g.coverage(*shown), g.coverage(*before)
    if sum(1 for x, y in zip(a, b) if x != y) > sum(b) // 100:
        extra, missing, covered = g.compare_coverage(screen, *before)
        assert extra > 0 or missing > covered // 200, \
            "%s: the screen still matches the picture before it %s" % (label, before)


def test_only_linux_2_4_25_system_calls(session):
    names = {g.syscall_name(l) for l in session.run.all_lines()} - {None}
    known = set(g.LINUX_2_4_25_ARM.values())
    assert names, "no system calls in the log"
    print("system calls made: " + ", ".join(sorted(names)))
    assert names <= known, "calls Linux 2.4.25 does not have: %s" % sorted(names - known)


def test_screen_and_buttons_are_the_devices(session):
    text = "\n".join(session.run.all_lines())
    for what, pattern in (("opens /dev/fb0", r'open\("/dev/fb0",O_RDWR\) = \d+'),
                          ("maps 153,600 bytes of it", r"mmap\([^)]*153600,PROT_READ\|PROT_WRITE,MAP_SHARED,"),
                          ("opens /dev/GPIO without blocking", r'open\("/dev/GPIO",O_RDONLY\|O_NONBLOCK\) = \d+')):
        assert re.search(pattern, text), "the program never %s (qemu's log)" % what


def test_b_returns_to_the_menu(session, device):
    """B ends the program through the exit hook: it changes to /usr/gp2x
    and execs /usr/gp2x/gp2xmenu with that path as its only argument, and
    the stand-in menu replaces it (same process, from /usr/gp2x, no
    arguments)."""
    assert session.failed is None, session.failed
    tail = [g.strip_pid(l) for l in session.run.all_lines()[-2:]]
    assert tail == stagelib.HOOK_MENU_TAIL, \
        "the program did not end in the exec of the menu: last system calls %s" % tail
    assert session.status == 42, "exit status %s, expected the stand-in menu's 42" % session.status
    pid = session.run.all_lines()[-1].split()[0]
    record = device.menu_record.read_text().strip() if device.menu_record.exists() else None
    assert record == "pid %s args 0 cwd /usr/gp2x" % pid, "the menu was started as %r" % record
    assert session.run.stderr() == "", "standard error: %s" % session.run.stderr()


def test_button_device_reads_one_word(session):
    """Every read of /dev/GPIO asks for exactly one 32-bit word, the buttons
    as they are now: the device gives one word per read and is no queue."""
    reads = session.reads.update() if session.reads else []
    assert reads, "no read of /dev/GPIO in the log (%s)" % session.failed
    sizes = sorted({asked for _, asked, _ in reads})
    print("%d reads of /dev/GPIO, %d of them a whole word" % (len(reads), sum(1 for r in reads if r[2] == 4)))
    assert sizes == [4], "reads of /dev/GPIO asked for %s bytes, not 4" % sizes


def test_press_and_release_one_poll_each(gpe, device_dir, qemu_arm):
    """Buttons pressed for exactly one read of the device, then released for
    one, are seen, in order: volume up redraws once (and only once); the
    stick right is not left held (its release, read after its press, ends
    the pictures); B for one read ends the program through the menu. First,
    with nothing writing to the device, its reads see end of file and the
    program carries on."""
    stagelib.need("qemu-arm", "unshare")
    device = device_dir
    device.close()  # no writer yet
    run = qemu_arm(gpe, prefix=device.prefix(menu=True), name="taps", **g.GP2X_QEMU)
    try:
        reads = GpioReads(run)
        run.wait_for(lambda _: sum(1 for r in reads.update() if r[2] == 0) >= 5, "five reads at end of file")
        assert run.proc.poll() is None, "the program ended at the device's end of file"
        device.open()
        device.wait_given(lambda G: len(G) >= 2, "the buttons at rest")

        def tap(button, what):
            n0 = len(device.given)
            device.tap([1 << button, 0], then=0)
            n = device.wait_given(lambda G: next((k + 1 for k in range(n0, len(G) - 1)
                                                  if G[k] == 1 << button and G[k + 1] == 0), None), what) - 1
            return reads.word_read(n, what + ": the press"), reads.word_read(n + 1, what + ": the release")

        up_press, up_release = tap(16, "volume up for one read")
        right_press, right_release = tap(6, "stick right for one read")
        reads.polls_after(right_release, 10, "ten polls after the stick's release")
        pictures = pictures_between(run, up_press, right_press)
        assert pictures == 1, "volume up pressed for one read drew %d pictures, expected 1" % pictures
        held = pictures_between(run, right_release)
        assert held == 0, "the stick's release was lost: %d pictures after it" % held
        assert pictures_between(run, right_press, right_release) <= 1, "the stick pressed for one read drew more than once"
        extra, missing, covered = g.compare_coverage(device.screen(), 160, 120, 243, 1000)
        assert extra == 0 and missing <= covered // 200, \
            "the screen is not the carpet at count 1000: %d pixels lit outside it, %d of %d black" % (
                extra, missing, covered)
        device.tap([1 << 13, 0], then=0)
        try:
            status = run.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            pytest.fail("B pressed for one read did not end the program")
    finally:
        run.kill()
        device.close()
    assert status == 42 and device.menu_record.exists(), "status %s: the menu did not take over" % status
    assert run.stderr() == "", "standard error: %s" % run.stderr()


# The exit hook's end without a menu: as stagelib.HOOK_QUIT_TAIL, but
# dietlibc ends a process with exit (Linux 2.4 has no exit_group).
QUIT_TAIL = stagelib.HOOK_QUIT_TAIL[:2] + ["exit(0)"]


def test_signals_at_random_moments(gpe, device, qemu_arm):
    """SIGTERM or SIGINT (at random) at a moment drawn evenly from 0 to 1 s
    after the program installed its SIGINT handler, through start-up into
    the loop: every run ends within 5 s through the exit hook; every second
    run has the stand-in menu take over, the others end with status 0
    after the failed exec."""
    runs = int(os.environ.get("STRESS_GP2X_RUNS", "30"))
    handled = re.compile(stagelib.HOOK_HANDLED + "$")
    t0 = time.monotonic()
    for i in range(1, runs + 1):
        sig = random.choice((signal.SIGTERM, signal.SIGINT))
        delay = random.random()
        menu = i % 2 == 0
        device.reset()
        run = qemu_arm(gpe, prefix=device.prefix(menu), name="stress", **g.GP2X_QEMU)
        what = "run %d (%s %.3f s after the handler, %s)" % (i, sig.name, delay, "menu" if menu else "no menu")
        try:
            run.wait_for(lambda L: any(handled.match(l) for l in L), what + ": the SIGINT handler")
            time.sleep(delay)
            run.proc.send_signal(sig)
            try:
                status = run.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pytest.fail("%s: still running 5 s after the signal" % what)
        finally:
            run.kill()
        assert run.stderr() == "", "%s: standard error %s" % (what, run.stderr())
        lines = [g.strip_pid(l) for l in run.all_lines()]
        if menu:
            assert status == 42 and device.menu_record.exists(), "%s: status %s, no menu" % (what, status)
            assert lines[-2:] == stagelib.HOOK_MENU_TAIL, \
                "%s: the exec of the menu was not its last act: %s" % (what, lines[-3:])
        else:
            assert status == 0, "%s: exit status %s, expected 0" % (what, status)
            assert lines[-3:] == QUIT_TAIL, "%s: it did not end through the menu hook: %s" % (what, lines[-3:])
    print("%d runs ended within 5 s through the exit hook in %.1f s" % (runs, time.monotonic() - t0))


# --- the benchmark ---------------------------------------------------------------------------

def test_instruction_count_benchmark(gp2x, device, tmp_path):
    """bench/gp2x/run-bench.py counts the instructions of held-button
    frames on the emulated core (a qemu plugin); the numbers are printed,
    and must be plausible: a clear of the whole screen, fills, a flip that
    copies the whole screen, all within a total. The median frame stays
    within the budget of 50 pictures a second on the device: 1,000,000
    instructions (the benchmark's header says why). Frames differ a little
    as the carpet moves, and a lot only where the pool's refill runs (one
    frame in several), so the median of 20 is an ordinary frame."""
    out = stagelib.run(["/usr/bin/python3", ROOT / "bench/gp2x/run-bench.py", "--frames", "20", "--build", gp2x.build,
                 "--work", tmp_path], timeout=900).stdout
    print(out)
    m = re.search(r"^median frame: clear (\d+), fills (\d+), flip (\d+), other (\d+), total (\d+)$", out, re.M)
    assert m, "no median frame in the benchmark's output:\n" + out
    clear, fills, flip, other, total = map(int, m.groups())
    # 76,800 pixels cleared and 153,600 bytes copied take thousands of
    # instructions at the least; 4,001 squares more than the clear.
    assert clear > 5000 and flip > 5000, "clear %d, flip %d: too few to be the screen's" % (clear, flip)
    assert fills > clear, "fills %d no more than the clear %d" % (fills, clear)
    assert clear + fills + flip + other == total and total < 100_000_000, "total %d" % total
    assert total <= 1_000_000, "median frame %d instructions: over the 1,000,000 of 50 pictures a second" % total
