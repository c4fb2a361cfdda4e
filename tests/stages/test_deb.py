"""Debian package stage: dist/carpet_<version>_amd64.deb as a user gets it.

- lintian reports no errors (its whole output is printed);
- the files: owned by root, directories and the program 0755, the rest
  0644; the programs (carpet_desktop, carpet_render) are the release
  build's, stripped as the package strips them; Depends was worked out by
  dpkg-shlibdeps (SDL, libpng and libc with a version); the control fields,
  Recommends: ffmpeg among them;
- in a clean Debian 12 root (conftest's clean_root) `apt-get install
  ./carpet_<version>_amd64.deb` pulls in libsdl1.2debian, which was not
  there before, and the program finds every library it needs; carpet_render,
  run by name, draws the native build's picture of a view;
- there, an ordinary user's login shell starts carpet_desktop by name (from
  /usr/games on its PATH) on the host's Xvfb: its window shows the first
  picture equal pixel for pixel to render_reference's, its class is the
  desktop entry's StartupWMClass, and closing it ends the program with
  status 0 and nothing on stderr;
- desktop-file-validate and appstreamcli validate (offline) accept the
  installed desktop entry and AppStream file, which name one id, that of the
  icons (PNG, 16 to 256 pixels); the installed man pages (carpet_desktop(6),
  carpet_render(1)) render without warnings with NAME, SYNOPSIS,
  DESCRIPTION and the rest; the changelog is
  one Debian entry per release of CHANGELOG.md, this version first, as
  dpkg-parsechangelog reads it;
- `apt-get purge carpet` (and autoremove of what it pulled in: SDL,
  libpng, and ffmpeg, which apt installs as recommended) leaves none of the
  package's files behind.
"""
import email.utils
import os
import re
import shutil
import struct
import subprocess
from datetime import timezone
from pathlib import Path

import pytest

import desktop_driver as dd
import images
import stagelib
from conftest import WAIT

SUITE = "bookworm"
PROGRAM = "/usr/games/carpet_desktop"
RENDER = "/usr/bin/carpet_render"


@pytest.fixture(scope="module")
def deb(release):
    return release.download("carpet_%s_amd64.deb" % release.version)


# --- the package as a file ---------------------------------------------------------

def test_lintian_no_errors(deb):
    stagelib.need("lintian")
    out = stagelib.run(["lintian", "--info", "--pedantic", deb], check=False, stderr=subprocess.STDOUT).stdout
    print(out)
    errors = [line for line in out.splitlines() if line.startswith("E: ")]
    warnings = [line for line in out.splitlines() if line.startswith("W: ")]
    print("lintian: %d errors, %d warnings" % (len(errors), len(warnings)))
    assert not errors, "lintian reports errors:\n" + "\n".join(errors)


def test_owners_and_modes(deb):
    """Each file belongs to root/root; directories and the program are
    0755, the rest 0644."""
    problems = []
    for line in stagelib.output(["dpkg-deb", "-c", deb]).splitlines():
        f = line.split()
        mode, owner, path = f[0], f[1], f[5]
        if owner != "root/root":
            problems.append("owner %s: %s" % (owner, path))
        want = "drwxr-xr-x" if mode.startswith("d") else \
            "-rwxr-xr-x" if path in ("." + PROGRAM, "." + RENDER) else "-rw-r--r--"
        if mode != want:
            problems.append("mode %s: %s" % (mode, path))
    assert not problems, "files with the wrong owner or mode:\n" + "\n".join(problems)


@pytest.fixture(scope="module")
def unpacked(deb, tmp_path_factory):
    folder = tmp_path_factory.mktemp("deb") / "deb"
    stagelib.run(["dpkg-deb", "-x", deb, folder])
    return folder


# Each packaged program and the release build it is stripped from.
PROGRAMS = [(PROGRAM, "build/deb/src/carpet_desktop"), (RENDER, "build/deb/src/render/carpet_render")]


@pytest.mark.parametrize("program", [p for p, _ in PROGRAMS])
def test_program_is_stripped_x86_64(unpacked, program):
    prog = unpacked / program.lstrip("/")
    assert prog.is_file() and os.access(prog, os.X_OK), "no %s in the package" % program
    desc = stagelib.output(["file", "-b", prog]).strip()
    assert re.match(r"^ELF 64-bit LSB pie executable, x86-64.*dynamically linked.*, stripped$", desc), \
        "%s is not a stripped x86-64 program: %s" % (program, desc)


@pytest.mark.parametrize("program,build", PROGRAMS)
def test_program_is_release_build_stripped(unpacked, release, tmp_path, program, build):
    unstripped = release.tree / build
    assert unstripped.is_file(), "no %s (the release build's program)" % unstripped
    # dh_strip's options, as the package's install step uses them.
    stagelib.run(["strip", "--remove-section=.comment", "--remove-section=.note", "--strip-unneeded",
                  "-o", tmp_path / "stripped", unstripped])
    packaged = unpacked / program.lstrip("/")
    assert (tmp_path / "stripped").read_bytes() == packaged.read_bytes(), \
        "the packaged program is not the release build's %s stripped" % unstripped
    print("the program is %s stripped (%d -> %d bytes)" % (unstripped, unstripped.stat().st_size,
                                                           packaged.stat().st_size))


def control(deb, field):
    return stagelib.output(["dpkg-deb", "-f", deb, field]).strip()


@pytest.mark.parametrize("library", ["libsdl1.2debian", "libc6", "libpng16-16"])
def test_depends_from_shlibdeps(deb, library):
    """dpkg-shlibdeps names each library package with the lowest version the
    program's symbols need; a typed list would not have to."""
    depends = control(deb, "Depends")
    assert re.search(r"(^|, )%s \(>= [0-9]" % re.escape(library), depends), \
        "Depends does not name %s (>= version): %s" % (library, depends)


@pytest.mark.parametrize("field,want", [("Package", "carpet"), ("Version", stagelib.VERSION),
                                        ("Architecture", "amd64"), ("Section", "games"),
                                        ("Recommends", "ffmpeg")])
def test_control_field(deb, field, want):
    got = control(deb, field)
    assert got == want, "%s is '%s', expected '%s'" % (field, got, want)


# --- installed in a clean Debian 12 --------------------------------------------------

def root_files(root):
    """Every file and directory of the root but the virtual and scratch ones."""
    out = subprocess.run(["find", ".", "-xdev", "(", "-path", "./proc", "-o", "-path", "./dev", "-o", "-path", "./tmp",
                          "-o", "-path", "./run", "-o", "-path", "./var/lib/apt/lists", "-o", "-path", "./var/cache",
                          "-o", "-path", "./var/log", ")", "-prune", "-o", "-print"],
                         cwd=root, stdout=subprocess.PIPE, text=True, check=True).stdout
    return set(out.splitlines())


class Installed:
    """What the install, the login start and the purge saw (checks by name),
    and a copy of the package's installed files (.files, a folder laid out
    as the root), taken before the purge."""

    def __init__(self):
        self.checks = dd.Checks("the package in a clean Debian 12")
        self.files = None
        self.listed = []


def installed_state(root, pkg):
    out = stagelib.run(root.root_command(["dpkg-query", "-W", "-f=${Status}", pkg]), check=False).stdout
    return "ok installed" in out


@pytest.fixture(scope="module")
def installed(deb, clean_root, native, reference_picture, tmp_path_factory):
    stagelib.need("dpkg-deb", "xdotool", "xwd", "xprop")
    laps = stagelib.Laps()
    root = clean_root(SUITE)
    print("clean root: %s and unpacked in %.1f s" % (root.how, laps.lap("root")), flush=True)
    got = Installed()
    check = got.checks.check
    check("before_no_sdl", not installed_state(root, "libsdl1.2debian"),
          "libsdl1.2debian is not in the clean root before the install")
    check("before_no_carpet", not installed_state(root, "carpet"), "carpet is not in the clean root before the install")
    before = root_files(root.path)
    shutil.copyfile(deb, root.path / "tmp" / deb.name)
    os.chmod(root.path / "tmp" / deb.name, 0o644)
    root.in_root(["apt-get", "update", "-q"], what="apt-get update in the root")
    out = root.in_root(["sh", "-c", "cd /tmp && apt-get install -y -q ./" + deb.name],
                       what="apt-get install ./" + deb.name).stdout
    new = re.search(r"^The following NEW packages.*\n((?:  .*\n)*)", out, re.M)
    print("NEW packages:" + (new.group(1) if new else " (none listed)"), flush=True)
    check("carpet_installed", installed_state(root, "carpet"), "carpet is installed")
    check("sdl_pulled_in", installed_state(root, "libsdl1.2debian"), "apt-get pulled in libsdl1.2debian")
    ldd = stagelib.run(root.root_command(["ldd", PROGRAM]), check=False, stderr=subprocess.STDOUT)
    check("libraries_found", ldd.returncode == 0 and "not found" not in ldd.stdout,
          "ldd %s in the root finds every library (status %d):\n%s" % (PROGRAM, ldd.returncode, ldd.stdout))
    got.listed = [p for p in root.in_root(["dpkg", "-L", "carpet"]).stdout.splitlines() if p and p != "/."]
    got.files = tmp_path_factory.mktemp("installed")
    for p in got.listed:
        src = root.path / p.lstrip("/")
        if src.is_file() and not src.is_symlink():
            dst = got.files / p.lstrip("/")
            dst.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(src, dst)
    laps.lap("install")

    # carpet_render by name (from /usr/bin), as an ordinary command: the
    # native build's picture of the same view.
    _, view, size = stagelib.RENDER_CASES[1]
    work = tmp_path_factory.mktemp("deb-render")
    stagelib.run([native.tool("carpet_render"), "-q", "-s", size, "-o", work / "native.png", view],
                 what="the native carpet_render")
    out = root.in_root(["carpet_render", "-q", "-s", size, "-o", "/tmp/render.png", view], check=False, timeout=600)
    drawn = root.path / "tmp/render.png"
    problem = "status %d: %s" % (out.returncode, stagelib.tail(out.stderr, 5)) if out.returncode else \
        stagelib.render_problem(drawn, work / "native.png", "the installed carpet_render")
    check("render_runs", problem is None, problem or "carpet_render in the root draws the native build's picture")
    if drawn.exists():
        drawn.unlink()

    login_start(root, got, native, reference_picture, tmp_path_factory.mktemp("login"))
    laps.lap("login start")

    # apt-get purge: nothing of the package is left.
    purge = root.in_root(["apt-get", "purge", "-y", "-q", "carpet"], check=False)
    check("purge_runs", purge.returncode == 0, "apt-get purge carpet: status %d %s" % (
        purge.returncode, stagelib.tail(purge.stdout + purge.stderr, 10)))
    status = stagelib.run(root.root_command(["dpkg-query", "-W", "-f=${Status}\n", "carpet"]), check=False).stdout.strip()
    check("purge_forgets", status in ("", "unknown ok not-installed"),
          "dpkg knows carpet after the purge as '%s'" % status)
    # What the install pulled in (SDL, libpng, and ffmpeg, which apt installs
    # as recommended) goes with autoremove, as a user's cleaning up does;
    # their files share the package's folders.
    auto = root.in_root(["apt-get", "autoremove", "--purge", "-y", "-q"], check=False)
    check("autoremove_runs", auto.returncode == 0, "apt-get autoremove --purge: status %d %s" % (
        auto.returncode, stagelib.tail(auto.stdout + auto.stderr, 10)))
    # Each path the package had is gone, unless it was there before (/usr, ...).
    left = [p for p in got.listed if (os.path.lexists(root.path / p.lstrip("/")) and "." + p not in before)]
    check("purge_leaves_no_package_file", not left, "the purge left the package's files behind: %s" % left)
    # Nor anything else under the places the package installed to.
    # (man1 and bin are shared with everything else: only our names there.)
    under = re.compile(r"^\./usr/(games|bin/carpet|share/(applications|icons|metainfo|man/man6|man/man1/carpet|doc/carpet))(/|$)")
    extra = sorted(p for p in root_files(root.path) - before if under.match(p))
    check("purge_leaves_nothing_new", not extra, "new files under the package's folders after the purge: %s" % extra)
    if not left:
        print("purge: none of the package's %d paths left behind" % len(got.listed), flush=True)
    print("-- time: %s" % laps, flush=True)
    return got


def login_start(root, got, native, reference_picture, folder):
    """An ordinary user's login shell starts carpet_desktop by name: bash -l
    reads /etc/profile, whose PATH for an ordinary user ends in /usr/games.
    The window appears on the host's Xvfb through its socket, bound into
    the root."""
    check = got.checks.check
    close_tool = native.tool("x_close_window")
    want = images.read_bmp(reference_picture("desktop"))
    display = root.with_display(folder)
    env = display.env
    out, err = folder / "prog.out", folder / "prog.err"
    with open(out, "w") as o, open(err, "w") as e:
        proc = subprocess.Popen(root.player_command(
            ["/bin/bash", "-lc", "command -v carpet_desktop && exec carpet_desktop"], env=["SHELL=/bin/bash"]),
            stdout=o, stderr=e, env=env)
    try:
        win = dd.find_window_of(env, proc, WAIT)
        diff, text = dd.wait_for_picture(env, win, want, folder, WAIT)
        check("login_first_picture", diff == 0,
              "the window shows render_reference's first picture: %s pixels differ %s" % (diff, text))
        wm_class = dd.run(["xprop", "-id", win, "WM_CLASS"], env).stdout.strip()
        entries = list((got.files / "usr/share/applications").glob("*.desktop"))
        entry_class = ""
        if entries:
            m = re.search(r"^StartupWMClass=(.*)$", entries[0].read_text(), re.M)
            entry_class = m.group(1) if m else ""
        check("login_wm_class", entry_class and wm_class.endswith('"%s"' % entry_class),
              "the window's class is %s, the desktop entry says %s" % (wm_class, entry_class or "nothing"))
        dd.run([close_tool, win], env)
        status = stagelib.wait_ended(proc, WAIT)
        if status is None:
            raise dd.Abort("carpet_desktop did not end within %ds of its window's close" % WAIT)
        stderr = err.read_text(errors="replace")
        check("login_exit_status", status == 0,
              "exit status %d after the close, expected 0 (stderr: %s)" % (status, stderr))
        check("login_no_stderr", stderr == "", "nothing on stderr (seen: '%s')" % stderr)
        found = out.read_text().strip()
        check("login_found_in_games", found == PROGRAM,
              "the login shell found '%s', expected %s" % (found, PROGRAM))
    except dd.Abort as e:
        got.checks.stopped = str(e)
    finally:
        stagelib.stop(proc)
        display.stop()
        root.display = None


@pytest.mark.parametrize("check", ["before_no_sdl", "before_no_carpet", "carpet_installed", "sdl_pulled_in", "render_runs",
                                   "libraries_found"])
def test_install(installed, check):
    installed.checks.verdict(check)


@pytest.mark.parametrize("check", ["login_first_picture", "login_wm_class", "login_exit_status", "login_no_stderr",
                                   "login_found_in_games"])
def test_login_start(installed, check):
    installed.checks.verdict(check)


@pytest.mark.parametrize("check", ["purge_runs", "purge_forgets", "autoremove_runs", "purge_leaves_no_package_file",
                                   "purge_leaves_nothing_new"])
def test_purge(installed, check):
    installed.checks.verdict(check)


# --- the desktop entry, the AppStream data, the man page, the changelog --------------

def one(installed, pattern, what):
    found = [p for p in installed.listed if re.match(pattern, p)]
    assert len(found) == 1, "expected one %s, the package has %d: %s" % (what, len(found), found)
    return found[0], installed.files / found[0].lstrip("/")


def desktop_entry(installed):
    return one(installed, r"^/usr/share/applications/.*\.desktop$", "desktop entry")


def metainfo(installed):
    return one(installed, r"^/usr/share/metainfo/.*\.metainfo\.xml$", "AppStream file")


def entry_id(installed):
    return Path(desktop_entry(installed)[0]).name[:-len(".desktop")]


def test_desktop_file_validate(installed):
    stagelib.need("desktop-file-validate")
    name, path = desktop_entry(installed)
    out = stagelib.run(["desktop-file-validate", path], check=False)
    assert out.returncode == 0, "desktop-file-validate %s:\n%s%s" % (name, out.stdout, out.stderr)


def test_appstream_validate(installed):
    stagelib.need("appstreamcli")
    name, path = metainfo(installed)
    out = stagelib.run(["appstreamcli", "validate", "--no-net", path], check=False)
    print(out.stdout)
    assert out.returncode == 0, "appstreamcli validate %s:\n%s%s" % (name, out.stdout, out.stderr)


def test_appstream_named_as_entry(installed):
    ident = entry_id(installed)
    name, _ = metainfo(installed)
    assert Path(name).name == ident + ".metainfo.xml", "the AppStream file %s is not named %s" % (name, ident)


def test_appstream_launches_entry(installed):
    ident = entry_id(installed)
    _, path = metainfo(installed)
    assert '<launchable type="desktop-id">%s.desktop</launchable>' % ident in path.read_text(), \
        "the AppStream file does not launch %s.desktop" % ident


@pytest.mark.parametrize("line", ["Exec=carpet_desktop", "Icon={id}"])
def test_entry_line(installed, line):
    line = line.format(id=entry_id(installed))
    _, path = desktop_entry(installed)
    assert line in path.read_text().splitlines(), "the desktop entry has no line %s" % line


@pytest.mark.parametrize("size", [16, 22, 24, 32, 48, 64, 128, 256])
def test_icon(installed, size):
    ident = entry_id(installed)
    icon = installed.files / ("usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, ident))
    assert icon.is_file(), "no %dx%d icon" % (size, size)
    try:
        w, h = struct.unpack(">II", images.png_chunks(icon)[b"IHDR"][0][:8])
    except images.ImageError as e:
        pytest.fail("the %dx%d icon is not a PNG: %s" % (size, size, e))
    assert (w, h) == (size, size), "the %dx%d icon is %dx%d" % (size, size, w, h)


# Each installed manual page and the sections it must have.
MAN_PAGES = {
    "carpet_desktop": ("usr/share/man/man6/carpet_desktop.6.gz",
                       ["NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "EXIT STATUS", "ENVIRONMENT"]),
    "carpet_render": ("usr/share/man/man1/carpet_render.1.gz",
                      ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILMS", "EXIT STATUS", "EXAMPLES"]),
}


@pytest.fixture(scope="module")
def man_pages(installed):
    """man_pages(NAME) -> man's rendering of the installed page (made once)."""
    stagelib.need("man")
    made = {}

    def get(name):
        if name not in made:
            path = installed.files / MAN_PAGES[name][0]
            if not path.is_file():
                pytest.fail("no man page %s" % MAN_PAGES[name][0])
            made[name] = stagelib.run(["man", "--warnings", "-l", path],
                                      env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80"), check=False)
        return made[name]
    return get


@pytest.mark.parametrize("name", sorted(MAN_PAGES))
def test_man_page_renders_without_warnings(man_pages, name):
    page = man_pages(name)
    assert page.returncode == 0, "man -l %s: status %d" % (MAN_PAGES[name][0], page.returncode)
    assert page.stderr == "", "the man page %s renders with warnings:\n%s" % (name, page.stderr)
    print("man page %s: %d lines, no warnings" % (name, len(page.stdout.splitlines())))


@pytest.mark.parametrize("name,section", [(n, s) for n in sorted(MAN_PAGES) for s in MAN_PAGES[n][1]])
def test_man_page_section(man_pages, name, section):
    assert section in man_pages(name).stdout.splitlines(), "the man page of %s has no %s section" % (name, section)


@pytest.fixture(scope="module")
def changelog(installed, release, tmp_path_factory):
    """The installed changelog as dpkg-parsechangelog reads it, and the
    releases CHANGELOG.md lists: (versions, dates, complaints, wanted
    versions, wanted dates)."""
    stagelib.need("dpkg-parsechangelog")
    path = installed.files / "usr/share/doc/carpet/changelog.gz"
    if not path.is_file():
        pytest.fail("no /usr/share/doc/carpet/changelog.gz")
    plain = tmp_path_factory.mktemp("changelog") / "changelog"
    plain.write_bytes(stagelib.run(["zcat", path], text=False).stdout)
    out = stagelib.run(["dpkg-parsechangelog", "-l", plain, "--all", "--format", "rfc822"], check=False)
    versions = re.findall(r"^Version: (.*)$", out.stdout, re.M)
    dates = re.findall(r"^Date: (.*)$", out.stdout, re.M)
    wanted = re.findall(r"^## (\S+) .* ([0-9-]+)$", (release.tree / "CHANGELOG.md").read_text(), re.M)
    return out, versions, dates, wanted


def test_changelog_parses(changelog):
    out = changelog[0]
    assert out.returncode == 0 and out.stderr == "", \
        "dpkg-parsechangelog on the changelog: status %d, complaints:\n%s" % (out.returncode, out.stderr)


def test_changelog_one_entry_per_release(changelog):
    _, versions, _, wanted = changelog
    want = [v for v, _ in wanted]
    assert versions == want, "the changelog lists %s, CHANGELOG.md %s" % (versions, want)


def test_changelog_newest_first(changelog):
    versions = changelog[1]
    assert versions and versions[0] == stagelib.VERSION, \
        "the changelog's newest entry is %s, not %s" % (versions[:1], stagelib.VERSION)


def test_changelog_date(changelog):
    _, _, dates, wanted = changelog
    want = dict(wanted).get(stagelib.VERSION)
    got = email.utils.parsedate_to_datetime(dates[0]).astimezone(timezone.utc).date().isoformat() if dates else None
    assert got == want, "the changelog dates %s %s, CHANGELOG.md %s" % (stagelib.VERSION, dates[:1], want)
