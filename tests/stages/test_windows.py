"""The Windows downloads as a user gets them, unzipped from the release: the
32-bit zip a user downloads (a GUI program for i386 carrying the icon and
the version resource, its readme and the licence texts), and the 64-bit zip
built the same way, whose program runs under wine64 on Xvfb: window, title,
first picture, held keys, closing, and the start-up error message box.
32-bit Windows programs cannot run here (no wine32), so the 64-bit build of
the same sources stands in for it at run time. (The mouse, full screen and
F12 under wine are test_desktop_view.py's "wine" cases.) Beside it,
carpet_render.exe: a console program needing only system DLLs, the
release's program stripped, with libpng's and zlib's licences and source
notes in the zip; under wine64 (the x64 build: a 32-bit program under
wine64 ends with status 0 without running, so a picture written is what
counts) its pictures equal the native build's for the same views, a PNG it
wrote draws the same picture again, and a bad size is refused with status 2.

Test tools come from the release's build folders: the unstripped programs
(for the symbols, and to show the zips hold exactly them, stripped) and
render_reference.exe.

    /usr/bin/python3 -m pytest tests/stages/test_windows.py -k "x86 and stripped"
"""
import os
import re
import struct
import subprocess
import time
import zipfile
from pathlib import Path

import pytest

import desktop_driver
import images
import stagelib
import windows_version
import windows_x11 as x11
from conftest import WAIT, pe_machine, render_reference

FIRST_SIDE = stagelib.FIRST_SIDE

ARCHS = {
    "x86": {"preset": "windows-i686", "tools": "i686-w64-mingw32-"},
    "x64": {"preset": "windows-x64", "tools": "x86_64-w64-mingw32-"},
}
BOTH = pytest.mark.parametrize("arch", list(ARCHS))

# The only DLLs the program may import: those every Windows has (no SDL.dll,
# no MinGW runtime to ship).
SYSTEM_DLLS = re.compile(r"^(kernel32|user32|gdi32|winmm|advapi32|msvcrt|shell32|ole32|imm32|version)\.dll$")
# The icon group's images: width x height x bits.
ICON_IMAGES = sorted(["48x48x4", "32x32x4", "24x24x4", "16x16x4", "48x48x8", "32x32x8", "16x16x8",
                      "128x128x32", "48x48x32", "32x32x32", "16x16x32"])


# The program's window, from its Desktop.h rather than retyped here.
WIDTH, HEIGHT, TITLE = desktop_driver.header_values()


def package_name(release, arch):
    return "carpet-%s-windows-%s" % (release.version, arch)


def release_program(release, arch):
    """The unstripped program the release built."""
    p = release.build(ARCHS[arch]["preset"]) / "src" / "carpet_desktop.exe"
    if not p.is_file():
        pytest.fail("the release made no %s" % p)
    return p


def same_text(a, b):
    """The same text, whatever the line ends."""
    return Path(a).read_bytes().replace(b"\r", b"") == Path(b).read_bytes().replace(b"\r", b"")


def source_time(release):
    """The sources' time: the unpacked tarball's files carry the commit's."""
    return int((release.tree / "CMakeLists.txt").stat().st_mtime)


def utc(t):
    return time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(t))


def objdump(exe, arch="x86"):
    return stagelib.output([stagelib.need(ARCHS[arch]["tools"] + "objdump"), "-p", exe])


def imported_dlls(exe, arch="x86"):
    """The DLLs a PE file (for ARCH) imports, lower case."""
    return sorted({m.group(1).lower() for m in re.finditer(r"^\s*DLL Name: (\S+)", objdump(exe, arch), re.M)})


def imports_from(exe, dll):
    """The functions it imports from one DLL."""
    names, on = [], False
    for line in objdump(exe).splitlines():
        m = re.search(r"DLL Name: (\S+)", line)
        if m:
            on = m.group(1).lower() == dll.lower()
            continue
        f = line.split()
        if on and len(f) >= 3 and re.fullmatch(r"[0-9a-f]+", f[0]):
            names.append(f[-1])
    return names


def is_crlf(path):
    """Every line ends in CR LF (and there is at least one)."""
    lines = Path(path).read_bytes().split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return bool(lines) and all(l.endswith(b"\r") for l in lines)


# --- the packages --------------------------------------------------------------------

@BOTH
def test_zip_holds_the_program_readme_and_licences_only(release, arch):
    """What a Windows user unpacks: one folder named after the version,
    holding the program, the readme and every licence text the build
    gathered, nothing else."""
    folder = package_name(release, arch)
    licences = release.build(ARCHS[arch]["preset"]) / "licenses"
    want = sorted(["README.txt", "carpet_desktop.exe", "carpet_render.exe"] +
                  [str(p.relative_to(licences)) for p in licences.rglob("*") if p.is_file()])
    want = ["%s/%s" % (folder, n) for n in want]
    with zipfile.ZipFile(stagelib.windows_zip(release, arch)) as z:
        got = sorted(n for n in z.namelist() if not n.endswith("/"))
    assert got == want, "the %s zip holds %s, expected %s" % (arch, got, want)


@BOTH
def test_zip_carries_our_licence(release, windows_package, arch):
    got = windows_package(arch) / "LICENSE.txt"
    assert got.is_file() and same_text(got, release.tree / "LICENSE"), \
        "the %s zip's LICENSE.txt is not the text of %s" % (arch, release.tree / "LICENSE")


def sdl_prefix(release, arch):
    build = release.build(ARCHS[arch]["preset"])
    prefix = stagelib.cmake_cache_value(build, "CARPET_SDL_PREFIX")
    assert prefix, "%s was built without CARPET_SDL_PREFIX" % build
    return Path(prefix)


@BOTH
def test_zip_carries_sdl_lgpl(release, windows_package, arch):
    """SDL's licence, the LGPL 2.1, as the SDL it was built with has it."""
    got = windows_package(arch) / "licenses" / "SDL-1.2.txt"
    copying = sdl_prefix(release, arch) / "share/doc/SDL/COPYING"
    assert got.is_file() and same_text(got, copying), "licenses/SDL-1.2.txt is not the text of %s" % copying
    text = got.read_text(errors="replace")
    assert "GNU LESSER GENERAL PUBLIC LICENSE" in text and "Version 2.1" in text, \
        "licenses/SDL-1.2.txt is not the LGPL 2.1"


@BOTH
def test_zip_carries_sdl_source_note(release, windows_package, arch):
    """The note names the Debian libsdl1.2 version it was built from, its
    files with their SHA-256 (published beside the download), and how to
    relink with the same preset."""
    # scripts/build-sdl.sh keeps each SDL source version in a folder of its own.
    sdl_version = sdl_prefix(release, arch).parent.name
    preset = ARCHS[arch]["preset"]
    path = windows_package(arch) / "licenses" / "SDL-1.2-SOURCE.txt"
    assert path.is_file(), "the %s zip has no licenses/SDL-1.2-SOURCE.txt" % arch
    note = path.read_text(errors="replace")
    assert "libsdl1.2, version %s " % sdl_version in note, \
        "SDL-1.2-SOURCE.txt does not name libsdl1.2 %s" % sdl_version
    assert "cmake --preset %s -DCARPET_SDL_PREFIX=PREFIX" % preset in note, \
        "SDL-1.2-SOURCE.txt does not say how to relink with preset %s" % preset
    problem = stagelib.source_note_problem(note, "libsdl1.2")
    assert problem is None, "the %s zip's SDL-1.2-SOURCE.txt %s" % (arch, problem)


@BOTH
def test_zip_carries_runtime_licences(release, windows_package, arch):
    """One licence text for each runtime library the toolchain links in,
    with Windows line ends."""
    build = release.build(ARCHS[arch]["preset"])
    problems = stagelib.runtime_licence_problems(windows_package(arch), build, crlf=True)
    print("runtime licences: %d" % len(stagelib.runtime_licences(build)))
    assert not problems, "; ".join(problems)


@BOTH
def test_program_is_the_release_program_stripped(release, windows_package, arch, tmp_path):
    """The zip's program is the release's program, stripped the way the
    build strips it: its PE header dated by SOURCE_DATE_EPOCH."""
    strip = stagelib.need(ARCHS[arch]["tools"] + "strip")
    out = tmp_path / "restripped.exe"
    stagelib.run([strip, "-o", out, release_program(release, arch)],
                 env=dict(os.environ, SOURCE_DATE_EPOCH=str(source_time(release))))
    assert out.read_bytes() == (windows_package(arch) / "carpet_desktop.exe").read_bytes(), \
        "the %s zip's carpet_desktop.exe is not %s stripped" % (arch, release_program(release, arch))


def pe_time(exe):
    """The COFF header's TimeDateStamp, read from the file itself."""
    d = Path(exe).read_bytes()
    pe = struct.unpack_from("<I", d, 0x3c)[0]
    assert d[pe:pe + 4] == b"PE\0\0", "%s has no PE signature" % exe
    return struct.unpack_from("<I", d, pe + 8)[0]


@BOTH
def test_pe_header_dated_by_sources(release, windows_package, arch):
    t, want = pe_time(windows_package(arch) / "carpet_desktop.exe"), source_time(release)
    assert t == want, "the %s program's PE header says %s, the sources %s" % (arch, utc(t), utc(want))


def test_x86_program_is_pe32_gui_for_i386(windows_package):
    exe = windows_package("x86") / "carpet_desktop.exe"
    desc = stagelib.output([stagelib.need("file"), "-b", exe]).strip()
    assert re.match(r"^PE32 executable \(GUI\) Intel 80386[ ,]", desc), "file says: " + desc
    headers = objdump(exe)
    assert re.search(r"^Subsystem\s+00000002\s+\(Windows GUI\)", headers, re.M), "objdump: not a Windows GUI subsystem"
    assert "file format pei-i386" in headers, "objdump: not pei-i386"


def test_x86_program_imports_messagebox(windows_package):
    exe = windows_package("x86") / "carpet_desktop.exe"
    got = imports_from(exe, "USER32.dll")
    assert "MessageBoxA" in got, "imports from USER32.dll: %s (DLLs: %s)" % (got, imported_dlls(exe))


def test_x86_program_links_in_sdl_and_winmain(release):
    """SDL and its entry shim are linked in: the unstripped program the
    zip's copy was stripped from defines them."""
    out = stagelib.output([stagelib.need("i686-w64-mingw32-nm"), "--defined-only", release_program(release, "x86")])
    syms = {f[2] for f in (l.split() for l in out.splitlines()) if len(f) >= 3 and f[1] in ("T", "t")}
    missing = [s for s in ("_SDL_Init", "_SDL_main", "_WinMain@16") if s not in syms]
    assert not missing, "carpet_desktop.exe does not define " + ", ".join(missing)


def test_x86_program_needs_only_system_dlls(windows_package):
    other = [d for d in imported_dlls(windows_package("x86") / "carpet_desktop.exe") if not SYSTEM_DLLS.match(d)]
    assert not other, "carpet_desktop.exe also imports " + ", ".join(other)


def test_x86_program_carries_the_eleven_icons(windows_package, tmp_path):
    """One icon group, and in it exactly the eleven images Windows picks from."""
    wrestool, icotool = stagelib.need("wrestool", "icotool")
    exe = windows_package("x86") / "carpet_desktop.exe"
    stagelib.run([wrestool, "-x", "--type=14", "-o", tmp_path, exe])
    groups = sorted(tmp_path.glob("*.ico"))
    assert len(groups) == 1, "icon groups: %d" % len(groups)
    listed = stagelib.output([icotool, "-l", groups[0]])
    got = sorted("%sx%sx%s" % m.groups() for m in
                 re.finditer(r"--width=(\d+) --height=(\d+) --bit-depth=(\d+)", listed))
    assert got == ICON_IMAGES, "icon images %s, expected %s" % (got, ICON_IMAGES)
    icons = stagelib.output([wrestool, "-l", "--type=3", exe]).splitlines()
    assert len(icons) == 11, "%d icon resources, expected 11" % len(icons)


def test_readme_has_windows_line_ends(windows_package):
    assert is_crlf(windows_package("x86") / "README.txt"), "README.txt is not CRLF throughout"


def test_licences_have_windows_line_ends(windows_package):
    pkg = windows_package("x86")
    files = [pkg / "LICENSE.txt"] + sorted(p for p in (pkg / "licenses").iterdir() if p.is_file())
    bad = [str(f.relative_to(pkg)) for f in files if not is_crlf(f)]
    assert not bad, "not CRLF throughout: " + ", ".join(bad)


def test_readme_names_version_and_every_licence(release, windows_package):
    """The readme's title names the version; its Licences section names
    every licence file the zip carries."""
    pkg = windows_package("x86")
    text = (pkg / "README.txt").read_text(errors="replace").replace("\r", "")
    first = text.split("\n", 1)[0]
    want = "Sierpinski Carpet %s for Windows (x86)" % release.version
    assert first == want, "the readme's title is %r, expected %r" % (first, want)
    assert re.search(r"^Licences", text, re.M), "the readme has no Licences section"
    unnamed = [f for f in ["LICENSE.txt", "licenses/"] + sorted(p.name for p in (pkg / "licenses").iterdir())
               if f not in text]
    assert not unnamed, "the readme does not name " + ", ".join(unnamed)


# --- carpet_render.exe ---------------------------------------------------------------------

def pe_subsystem(exe):
    """The optional header's Subsystem (2: Windows GUI, 3: console)."""
    d = Path(exe).read_bytes()
    pe = struct.unpack_from("<I", d, 0x3c)[0]
    assert d[pe:pe + 4] == b"PE\0\0", "%s has no PE signature" % exe
    return struct.unpack_from("<H", d, pe + 24 + 68)[0]


@BOTH
def test_render_is_a_console_program_needing_only_system_dlls(windows_package, arch):
    exe = windows_package(arch) / "carpet_render.exe"
    assert exe.is_file(), "the %s zip holds no carpet_render.exe" % arch
    assert pe_subsystem(exe) == 3, "carpet_render.exe is not a console program (subsystem %d)" % pe_subsystem(exe)
    assert pe_machine(exe) == {"x86": 0x14c, "x64": 0x8664}[arch], "carpet_render.exe is not for %s" % arch
    other = [d for d in imported_dlls(exe, arch) if not SYSTEM_DLLS.match(d)]
    assert not other, "carpet_render.exe also imports %s (libpng and zlib are to be linked in)" % \
        ", ".join(other)


@BOTH
def test_render_is_the_release_program_stripped(release, windows_package, arch, tmp_path):
    unstripped = release.build(ARCHS[arch]["preset"]) / "src/render/carpet_render.exe"
    assert unstripped.is_file(), "the release made no %s" % unstripped
    out = tmp_path / "restripped.exe"
    stagelib.run([stagelib.need(ARCHS[arch]["tools"] + "strip"), "-o", out, unstripped],
                 env=dict(os.environ, SOURCE_DATE_EPOCH=str(source_time(release))))
    assert out.read_bytes() == (windows_package(arch) / "carpet_render.exe").read_bytes(), \
        "the %s zip's carpet_render.exe is not %s stripped" % (arch, unstripped)


@pytest.mark.parametrize("check", stagelib.png_licence_checks("the x86 zip"), ids=lambda c: c[0])
def test_zip_carries_png_licences(windows_package, check):
    problem = check[1](windows_package("x86"))
    assert problem is None, problem


@pytest.fixture(scope="module")
def wine_render(wine_prefix, wine_display, windows_package):
    """run(ARG...) -> the completed carpet_render.exe of the x64 zip under
    wine64, its paths given as Windows paths by the caller."""
    exe = windows_package("x64") / "carpet_render.exe"
    if not exe.is_file():
        pytest.fail("the x64 zip holds no carpet_render.exe")
    if pe_machine(exe) != 0x8664:
        pytest.fail("%s is not an x86-64 program: wine64 would end it with status 0 without running it" % exe)

    def run(*args):
        return wine_prefix.run(["wine", exe, *args], display=wine_display, timeout=600)
    run.winepath = wine_prefix.winepath
    yield run
    wine_prefix.kill()


@pytest.fixture(scope="module")
def linux_render(native):
    return native.tool("carpet_render")


@pytest.mark.parametrize("case", stagelib.RENDER_CASES, ids=lambda c: c[0])
def test_wine_render_equals_linux(wine_render, linux_render, tmp_path, case):
    """The Windows program's PNG of a view has the Linux build's pixels and
    view chunk; that PNG, given back as the view, draws the same again."""
    _, view, size = case
    want, got, again = tmp_path / "linux.png", tmp_path / "windows.png", tmp_path / "again.png"
    stagelib.run([linux_render, "-q", "-s", size, "-o", want, view], what="the native carpet_render")
    out = wine_render("-q", "-s", size, "-o", wine_render.winepath(got), view)
    assert out.returncode == 0, "carpet_render.exe under wine: status %d\n%s" % (out.returncode, out.stderr)
    problem = stagelib.render_problem(got, want, "carpet_render.exe under wine")
    assert problem is None, problem
    out = wine_render("-q", "-s", size, "-o", wine_render.winepath(again), wine_render.winepath(got))
    assert out.returncode == 0, "carpet_render.exe from its own PNG: status %d\n%s" % (out.returncode, out.stderr)
    problem = stagelib.render_problem(again, want, "carpet_render.exe from the PNG it wrote")
    assert problem is None, problem


def test_wine_render_refuses_a_bad_size(wine_render, tmp_path):
    """Refused before any work: status 2, a message naming the program and
    the size, nothing written. (Status 2 also shows the program ran at all.)"""
    out = wine_render("-s", "0x480", "-o", wine_render.winepath(tmp_path / "p.png"))
    assert out.returncode == 2, "carpet_render.exe -s 0x480: status %d, not 2\n%s" % (out.returncode, out.stderr)
    lines = [l for l in out.stderr.replace("\r", "").splitlines() if l.strip()]
    assert lines and lines[0].startswith("carpet_render: ") and "size" in lines[0], "its message: %r" % out.stderr
    assert not any(tmp_path.iterdir()), "it wrote %s" % sorted(p.name for p in tmp_path.iterdir())


# --- the version resource ---------------------------------------------------------------

def read_version(release, exe):
    """The version resource of EXE against what the release says: the
    fixed numbers and the texts Windows' file properties show."""
    stagelib.need("wrestool")
    copyright = next(l for l in (release.tree / "LICENSE").read_text().splitlines() if l.startswith("Copyright "))
    return windows_version.check(exe, version=release.version,
                                 strings={"ProductName": "Sierpinski Carpet",
                                          "OriginalFilename": "carpet_desktop.exe",
                                          "LegalCopyright": copyright},
                                 present=["FileDescription", "InternalName"])


@BOTH
def test_version_resource(release, windows_package, arch):
    report, problems = read_version(release, windows_package(arch) / "carpet_desktop.exe")
    print(report)
    assert not problems, "the %s carpet_desktop.exe's version resource: %s" % (arch, "; ".join(problems))


def test_version_reader_rejects_a_program_without_one(release):
    """The reader itself finds what is missing: here, the whole resource."""
    exe = release.build("windows-x64") / "tests" / "render_reference.exe"
    assert exe.is_file(), "the release made no %s" % exe
    _, problems = read_version(release, exe)
    assert any("has 0 version resources" in p for p in problems), \
        "expected 'has 0 version resources', the reader said: %s" % (problems or "nothing wrong")


def test_version_reader_rejects_numbers_without_texts(release, tmp_path):
    """A resource with the right numbers and no texts: the texts are
    missing, the numbers are not wrong."""
    windres, gcc = stagelib.need("x86_64-w64-mingw32-windres", "x86_64-w64-mingw32-gcc")
    a, b, c = (release.version.split(".") + ["0", "0"])[:3]
    rc = tmp_path / "numbers_only.rc"
    rc.write_text("1 VERSIONINFO\nFILEVERSION %s,%s,%s,0\nPRODUCTVERSION %s,%s,%s,0\nBEGIN\nEND\n" % (a, b, c, a, b, c))
    stagelib.run([windres, "-O", "coff", "-o", tmp_path / "numbers_only.o", rc])
    main = tmp_path / "main.c"
    main.write_text("int main(void) { return 0; }\n")
    exe = tmp_path / "numbers_only.exe"
    stagelib.run([gcc, main, tmp_path / "numbers_only.o", "-o", exe])
    _, problems = read_version(release, exe)
    assert any("string ProductName is None" in p for p in problems), \
        "expected 'string ProductName is None', the reader said: %s" % (problems or "nothing wrong")
    assert not [p for p in problems if re.match(r"fixed .* version is", p)], \
        "the reader faults the right numbers: %s" % problems


# --- the 64-bit program under wine64 -----------------------------------------------------

def wait_status(proc, timeout):
    """The exit status of PROC, or 124 when it was still running after
    TIMEOUT seconds (it is then killed)."""
    status = stagelib.wait_ended(proc, timeout)
    if status is None:
        stagelib.stop(proc)
        return 124
    return status


class FirstRun:
    """What one run of the program showed, step by step; None for a step
    that could not be reached."""
    window = title = size = first_diff = right = up = closed = None
    log = ""


def hold(display, win, key, before):
    """Holds KEY for a moment, lets go, and measures how far the carpet
    moved since BEFORE: (dx, dy, shape_ok, the screenshot after, text).
    shape_ok: the same shape, moved, with the first square's side
    unchanged."""
    env = display.env
    x11.focus(env, win)
    x11.xdotool(env, "keydown", key)
    time.sleep(0.25)
    x11.xdotool(env, "keyup", key)
    time.sleep(1)   # the last redraw lands; nothing is held after it
    after = display.screenshot(win)
    a, b = images.centre_square(before), images.centre_square(after)
    if a is None or b is None:
        return None, None, False, after, "no square before (%s) or after (%s)" % (a, b)
    dx, dy = b.left - a.left, b.top - a.top
    bad, compared = images.mask_mismatch(before, after, dx, dy)
    unmoved, _ = images.mask_mismatch(before, after, 0, 0)
    # Up to the odd square whose random colour is black, the shapes match;
    # a one-pixel miss alone mismatches thousands.
    ok = bad <= 100 and unmoved > 1000 and a.width == FIRST_SIDE and b.width == FIRST_SIDE
    text = ("%s held: dx=%d dy=%d side_before=%d side_after=%d mismatched=%d compared=%d unmoved_mismatched=%d"
            % (key, dx, dy, a.width, b.width, bad, compared, unmoved))
    return dx, dy, ok, after, text


@pytest.fixture(scope="module")
def first_run(release, wine_desktop, wine_display, tmp_path_factory):
    """The program started under wine64 on a display without a window
    manager: its window, the first picture (compared with the one
    render_reference.exe draws under wine: msvcrt's rand, not glibc's),
    Right and then Up held, and closing the window."""
    work = tmp_path_factory.mktemp("wine-first")
    env = dict(wine_desktop.env, DISPLAY=wine_display.name)
    run = FirstRun()
    tool = release.build("windows-x64") / "tests" / "render_reference.exe"
    if not tool.is_file():
        pytest.fail("the release made no %s" % tool)
    reference = render_reference(tool, "desktop", work / "first.bmp", env=env, runner=["wine"])
    first = images.read_bmp(reference)
    log = open(work / "run.log", "w")
    proc = subprocess.Popen(wine_desktop.argv, cwd=wine_desktop.exe.parent, env=env,
                            stdout=log, stderr=subprocess.STDOUT)
    try:
        run.window = x11.find_window(env, "^Sierpinski Carpet", WAIT, proc)
        if run.window is None:
            run.log = "status %s; %s" % (proc.poll(), (work / "run.log").read_text(errors="replace"))
            return run
        win = run.window
        run.title = x11.window_name(env, win)
        run.size = x11.window_size(env, win)
        # Nothing is held, so once drawn the first picture stays: poll for it.
        shown = None
        for _ in range(40):
            shown = wine_display.screenshot(win)
            run.first_diff = images.differing(shown, first)
            if run.first_diff == 0:
                break
            time.sleep(0.5)
        if run.first_diff:
            run.first_diff_at = images.first_differences(shown, first)
            shown.save_ppm(work / "shown.ppm")
        run.right = hold(wine_display, win, "Right", shown)
        print(run.right[4])
        run.up = hold(wine_display, win, "Up", run.right[3])
        print(run.up[4])
        x11.close(win, wine_display.name)
        run.closed = wait_status(proc, 30)
        return run
    finally:
        stagelib.stop(proc)
        log.close()
        # A program that outlived its window must not stay on into the next run.
        wine_desktop.end()


def test_wine_program_opens_its_window(first_run):
    assert first_run.window is not None, \
        "carpet_desktop.exe showed no window named 'Sierpinski Carpet...' within %ss: %s" % (WAIT, first_run.log)


def opened(run):
    if run.window is None:
        pytest.fail("carpet_desktop.exe showed no window (see test_wine_program_opens_its_window)")


def test_wine_window_title(first_run):
    opened(first_run)
    assert first_run.title == TITLE, "the window's title is %r, expected %r" % (first_run.title, TITLE)


def test_wine_window_size(first_run):
    opened(first_run)
    assert first_run.size == (WIDTH, HEIGHT), "the window is %s, expected %dx%d" % (first_run.size, WIDTH, HEIGHT)


def test_wine_first_picture_is_render_reference(first_run):
    """The first picture equals render_reference.exe's, pixel for pixel."""
    opened(first_run)
    assert first_run.first_diff == 0, "%s pixels differ from render_reference's, first: %s" % (
        first_run.first_diff, getattr(first_run, "first_diff_at", []))


def test_wine_holding_right_moves_the_carpet_left(first_run):
    opened(first_run)
    dx, dy, ok, _, text = first_run.right
    assert ok and dx < 0 and dy == 0, "expected the same carpet moved left only; " + text


def test_wine_holding_up_moves_the_carpet_down(first_run):
    """The screen stays one adjustment behind the state after a release, so
    the first picture drawn for Up also shows Right's last step of one
    pixel."""
    opened(first_run)
    dx, dy, ok, _, text = first_run.up
    assert ok and dy > 0 and dx == -1, "expected the same carpet moved down, and 1 px left; " + text


def test_wine_closing_the_window_ends_with_status_0(first_run):
    opened(first_run)
    assert first_run.closed == 0, "closing the window: status %s, expected 0 (124: still running)" % first_run.closed


# --- the start-up error under wine64 -----------------------------------------------------

@pytest.fixture(scope="module")
def failure_box(wine_desktop, wine_display, windows_dialog, tmp_path_factory):
    """A video driver that does not exist makes SDL_Init fail: the message
    box, read by windows_dialog.exe, then dismissed with Return. Gives
    (the box's lines, the program's status)."""
    work = tmp_path_factory.mktemp("wine-failure")
    env = dict(wine_desktop.env, DISPLAY=wine_display.name)
    log = open(work / "fail.log", "w")
    proc = subprocess.Popen(wine_desktop.argv, cwd=wine_desktop.exe.parent,
                            env=dict(env, SDL_VIDEODRIVER="no_such_driver"), stdout=log, stderr=subprocess.STDOUT)
    try:
        try:
            box = subprocess.run(["wine", windows_dialog, "Error", "60"], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, timeout=90).stdout
        except subprocess.TimeoutExpired:
            box = b""
        lines = box.decode(errors="replace").replace("\r", "").splitlines()
        print("\n".join(lines))
        for w in x11.visible_windows(env, "^Error$")[:1]:
            x11.focus(env, w)
            x11.xdotool(env, "key", "Return")
        return lines, wait_status(proc, 30)
    finally:
        stagelib.stop(proc)
        log.close()
        wine_desktop.end()


def test_wine_startup_failure_box_text(failure_box):
    """One message, titled "Error": the fixed words, SDL's reason, the
    newline (escaped as \\n by the reader)."""
    lines, _ = failure_box
    texts = [l[len("text="):] for l in lines if l.startswith("text=")]
    assert len(texts) == 1 and re.fullmatch(r"Couldn't initialize SDL: .+\\n", texts[0]), \
        "expected one box titled 'Error' whose text starts \"Couldn't initialize SDL: \" and ends in a newline; " \
        "the reader saw %s" % (lines or "no box")


def test_wine_startup_failure_box_has_one_ok_button(failure_box):
    lines, _ = failure_box
    buttons = [l[len("button="):] for l in lines if l.startswith("button=")]
    assert buttons == ["OK"], "the box's buttons: %s, expected a single OK" % (buttons or "none")


def test_wine_startup_failure_ends_with_status_1(failure_box):
    _, status = failure_box
    assert status == 1, "after the box is dismissed: status %s, expected 1 (124: still running)" % status
