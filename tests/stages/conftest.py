"""Fixtures of the end-to-end stages: the release, the native build's tools,
an X display, a clean Debian root, a wine prefix, programs under qemu-arm,
the GP2X's devices stood in for.

Environment:
  CARPET_RELEASE_FROM  a checkout whose dist/ and build/release/carpet-<V>
                       are tested as they are (default: this checkout,
                       where scripts/release.sh makes them when missing)
  CARPET_NATIVE_BUILD  the native build folder (default build/native)
  CARPET_WAIT          seconds any one wait may take (default 60)
  CI=true              a missing tool or privilege fails instead of skipping
"""
import os
import select
import shutil
import subprocess
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
import clean_roots  # noqa: E402
import images  # noqa: E402
import stagelib  # noqa: E402
from stagelib import ROOT, VERSION  # noqa: E402
# The Debian 13 root with the package installed, for two stages.
from debian13 import debian13  # noqa: E402,F401

WAIT = stagelib.WAIT

# How the stages share the cores (scripts/test.sh runs pytest-xdist with
# --dist loadgroup, a worker per core): every test gets a group, and a group
# runs on one worker, in file order. A group is what shares an expensive
# fixture: by default a whole file (its module fixtures: one scenario run,
# one build); a file whose module fixture is parametrized (a scenario per
# program) is one group per parameter; a file that sets SPREAD = True has a
# group per test (independent tests, like one fuzz program each); the tests
# on the Debian 13 root (mark debian13), wherever they are, are one group
# with test_trixie.py, so the root is made once. The files that take longest
# come first, so that both workers end at about the same time; a run
# without xdist takes the same order.
SLOW_FIRST = ("test_desktop_view.py", "test_web.py", "test_fuzz.py", "test_reproducible.py", "test_fresh_run.py",
              "test_sources.py", "test_release.py", "test_deb.py", "test_windows.py", "test_msi.py",
              "test_desktop.py", "test_trixie.py")
DEBIAN13_GROUP = "debian13"


def stage_group(item):
    """ITEM's group name (never with a "]": xdist reads a name after the
    last "]" of a test's id only)."""
    return group_name(item).replace("[", "(").replace("]", ")")


def group_name(item):
    if item.get_closest_marker("debian13") is not None or item.path.name == "test_trixie.py":
        return DEBIAN13_GROUP
    callspec = getattr(item, "callspec", None)
    if callspec is not None:
        for name in callspec.params:
            defs = item._fixtureinfo.name2fixturedefs.get(name)
            if defs and defs[-1].scope == "module":
                return "%s(%s=%s)" % (item.path.name, name, callspec.params[name])
    if getattr(item.module, "SPREAD", False):
        return item.nodeid
    return item.path.name


@pytest.hookimpl(tryfirst=True)
def pytest_collection_modifyitems(session, config, items):
    def rank(item):
        group = stage_group(item)
        name = "test_trixie.py" if group == DEBIAN13_GROUP else item.path.name
        return SLOW_FIRST.index(name) if name in SLOW_FIRST else len(SLOW_FIRST)
    items.sort(key=rank)  # a stable sort keeps each file's own order
    for item in items:
        item.add_marker(pytest.mark.xdist_group(stage_group(item)))


def once_per_run(tmp_path_factory, name, make):
    """The folder NAME of this run, made by MAKE(folder) once whichever
    xdist worker asks first (the others wait for it): the workers'
    temporary folders sit side by side in the run's."""
    base = tmp_path_factory.getbasetemp()
    folder = (base.parent if os.environ.get("PYTEST_XDIST_WORKER") else base) / name
    done = folder.parent / (name + ".done")
    with stagelib.Locked(folder.parent / (name + ".lock")):
        if not done.is_file():
            shutil.rmtree(folder, ignore_errors=True)
            folder.mkdir()
            make(folder)
            done.write_text("")
    return folder


# --- the release ---------------------------------------------------------------------

class Release:
    """The downloads in .dist, and .tree: the unpacked source tarball they
    were built from, whose build/<preset> folders hold the release builds."""

    def __init__(self, checkout):
        self.checkout = Path(checkout)
        self.version = VERSION
        self.dist = self.checkout / "dist"
        self.tree = self.checkout / "build" / "release" / ("carpet-" + VERSION)

    def complete(self):
        return (self.dist / "SHA256SUMS").is_file() and \
            (self.dist / ("carpet-%s.tar.gz" % VERSION)).is_file() and self.tree.is_dir()

    def download(self, name):
        """dist/NAME; the test fails when the release lacks it."""
        p = self.dist / name
        if not p.is_file():
            pytest.fail("no %s in %s" % (name, self.dist))
        return p

    def build(self, preset):
        """The release build folder of PRESET (build/<preset> in the tree)."""
        p = self.tree / "build" / preset
        if not (p / "CMakeCache.txt").is_file():
            pytest.fail("no release build %s (no CMakeCache.txt)" % p)
        return p


@pytest.fixture(scope="session")
def release():
    src = os.environ.get("CARPET_RELEASE_FROM")
    rel = Release(src or ROOT)
    if not rel.complete():
        if src:
            pytest.fail("CARPET_RELEASE_FROM=%s holds no complete release (dist/SHA256SUMS, "
                        "the source tarball, build/release/carpet-%s)" % (src, VERSION))
        # Made once, as scripts/test.sh makes it (by the first worker to
        # get here; the others wait and take it).
        with stagelib.Locked(ROOT / "build" / "release.lock"):
            if not rel.complete():
                status = subprocess.run([str(ROOT / "scripts/release.sh")], cwd=ROOT).returncode
                if status != 0 or not rel.complete():
                    pytest.fail("scripts/release.sh (status %d) made no complete release" % status)
    return rel


# --- the native build ---------------------------------------------------------

class Native:
    """The native build folder; tool(TARGET) builds a target there when
    its file is missing and returns its path."""

    def __init__(self, build):
        self.build = Path(build)

    def _find(self, target):
        for p in (self.build / "tests" / target, self.build / "tests" / ("lib%s.so" % target),
                  self.build / "src" / target, self.build / "src" / "render" / target,
                  self.build / "bench" / target):
            if p.is_file():
                return p
        return None

    def tool(self, *targets):
        missing = [t for t in targets if self._find(t) is None]
        if missing:
            with stagelib.build_lock(self.build):
                self._make([t for t in missing if self._find(t) is None])
        paths = []
        for t in targets:
            p = self._find(t)
            if p is None:
                pytest.fail("the native build %s made no file for target %s" % (self.build, t))
            paths.append(p)
        return paths[0] if len(paths) == 1 else paths

    def _make(self, missing):
        if missing:
            stagelib.need("cmake")
            if not (self.build / "CMakeCache.txt").is_file():
                if self.build.resolve() == (ROOT / "build/native").resolve():
                    stagelib.run(["cmake", "--preset", "native"], cwd=ROOT, what="cmake --preset native")
                else:
                    stagelib.run(["cmake", "-S", ROOT, "-B", self.build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                                  "-DCARPET_BENCH=OFF"], what="configuring %s" % self.build)
            stagelib.run(["cmake", "--build", self.build, "--target", *missing, "-j", "2"],
                         timeout=1800, what="building %s in %s" % (" ".join(missing), self.build))


@pytest.fixture(scope="session")
def native():
    build = Path(os.environ.get("CARPET_NATIVE_BUILD", "build/native"))
    if not build.is_absolute():
        build = ROOT / build
    return Native(build)


# --- the first picture as the programs draw it ------------------------------------

def render_reference(tool, program, out, env=None, runner=()):
    """Runs the reference renderer TOOL (through RUNNER, e.g. wine) to write
    PROGRAM's ("desktop" or "handheld") first picture to OUT as a BMP: the
    tool starts the program's own view on a surface of the program's mode."""
    env = dict(os.environ if env is None else env, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    stagelib.run([*runner, tool, program, out], env=env, timeout=120,
                 what="render_reference for the %s" % program)
    if not Path(out).is_file():
        pytest.fail("render_reference wrote no %s" % out)
    return Path(out)


@pytest.fixture(scope="session")
def reference_picture(native, tmp_path_factory):
    """reference_picture(PROGRAM) -> Path of the native renderer's BMP of
    PROGRAM's first picture (made once per session)."""
    made = {}

    def make(program):
        if program not in made:
            out = tmp_path_factory.mktemp("reference") / ("%s.bmp" % program)
            made[program] = render_reference(native.tool("render_reference"), program, out)
        return made[program]
    return make


# --- X displays ----------------------------------------------------------------------

class XDisplay:
    """Xvfb on a display of its own (.name ":N", .env with DISPLAY), and
    openbox on it unless bare."""

    def __init__(self, folder, wait=WAIT):
        self.folder = Path(folder)
        self.wait = wait
        self.xvfb = self.wm = None
        self.number = None

    @property
    def name(self):
        return ":%d" % self.number

    @property
    def env(self):
        return dict(os.environ, DISPLAY=self.name)

    def start(self):
        """Starts Xvfb on a free display (tries 20 numbers: one taken
        meanwhile by a test running alongside makes Xvfb fail).
        -noreset: the server would otherwise reset whenever its last client
        leaves and drop connections meanwhile; SDL_Init connects twice."""
        stagelib.need("Xvfb")
        log = self.folder / "xvfb.log"
        for _ in range(20):
            n = stagelib.free_display()
            rfd, wfd = os.pipe()
            with open(log, "w") as out:
                proc = subprocess.Popen(["Xvfb", ":%d" % n, "-displayfd", str(wfd), "-screen", "0", "1024x768x24",
                                         "-nolisten", "tcp", "-noreset"], stdout=out, stderr=subprocess.STDOUT,
                                        pass_fds=(wfd,))
            os.close(wfd)
            got = b""
            end = time.monotonic() + self.wait
            while b"\n" not in got and time.monotonic() < end:
                ready, _, _ = select.select([rfd], [], [], max(0.0, end - time.monotonic()))
                if not ready:
                    break
                chunk = os.read(rfd, 64)
                if not chunk:
                    break
                got += chunk
            os.close(rfd)
            if got.strip() == str(n).encode() and "already running" not in log.read_text(errors="replace"):
                self.xvfb, self.number = proc, n
                return self
            stagelib.stop(proc, timeout=10)
        pytest.fail("could not start Xvfb (last log %s: %s)" % (log, stagelib.tail(log.read_text(errors="replace"))))

    def start_wm(self):
        """openbox, waited for until it has taken over the display."""
        stagelib.need("openbox", "xprop")
        log = open(self.folder / "openbox.log", "w")
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=log, stderr=subprocess.STDOUT, env=self.env)
        log.close()

        def managed():
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            return "window id #" in out.stdout
        stagelib.wait_until(managed, self.wait, "openbox taking over display %s" % self.name, interval=0.1,
                            proc=self.wm, on_fail=lambda: (self.folder / "openbox.log").read_text(errors="replace"))
        return self

    def screenshot(self, window="root"):
        """The screen (or a window id) as an images.Image, through xwd."""
        stagelib.need("xwd")
        args = ["-root"] if window == "root" else ["-id", str(window)]
        out = subprocess.run(["xwd", *args, "-silent"], env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=30)
        if out.returncode != 0:
            pytest.fail("xwd %s: status %d %s" % (" ".join(args), out.returncode, out.stderr.decode(errors="replace")))
        return images.read_xwd(out.stdout)

    def stop(self):
        stagelib.stop(self.wm, signal_term(), timeout=10)
        stagelib.stop(self.xvfb, signal_term(), timeout=10)
        self.wm = self.xvfb = None


def signal_term():
    import signal
    return signal.SIGTERM


@pytest.fixture
def xdisplay(tmp_path):
    d = XDisplay(tmp_path)
    try:
        d.start().start_wm()
        yield d
    finally:
        d.stop()


@pytest.fixture
def xdisplay_bare(tmp_path):
    d = XDisplay(tmp_path)
    try:
        d.start()
        yield d
    finally:
        d.stop()


# --- a clean Debian root -------------------------------------------------------------

class CleanRoot:
    """A clean Debian SUITE for amd64 unpacked in .path, and a holder
    process in a private mount namespace for it (/proc and /dev mounted
    there, the host's resolv.conf copied in): every command in the root
    enters that namespace, so the mounts never show outside and vanish with
    the holder. .how is "made" or "cached"."""

    def __init__(self, suite, path, how, use=""):
        self.suite, self.path, self.how, self.use = suite, Path(path), how, use
        self.holder = None
        self.display = None
        self.player_uid = self.player_gid = None

    def namespace(self, wait=WAIT):
        self.holder = subprocess.Popen(["unshare", "-m", "--propagation", "private", "--", "sleep", "infinity"])
        own = os.readlink("/proc/self/ns/mnt")

        def entered():
            try:
                return os.readlink("/proc/%d/ns/mnt" % self.holder.pid) != own
            except OSError:
                return False
        stagelib.wait_until(entered, wait, "a private mount namespace (unshare -m needs root)", proc=self.holder)
        self.in_ns(["mount", "-t", "proc", "proc", self.path / "proc"])
        self.in_ns(["mount", "--rbind", "/dev", self.path / "dev"])
        shutil.copyfile(os.path.realpath("/etc/resolv.conf"), self.path / "etc/resolv.conf")
        return self

    def keep_apt_archives(self):
        """What apt downloads in the root is kept outside it, per suite and
        use, for the next run (CARPET_DEBOOTSTRAP_CACHE): two roots at once
        never share the folder, whose lock apt would refuse to wait for;
        and a root thrown away after the run needs no fsync per file.
        Needs the namespace."""
        archives = clean_roots.cache_folder() / "-".join(filter(None, (self.suite, self.use, "apt-archives")))
        archives.mkdir(parents=True, exist_ok=True)
        (self.path / "etc/dpkg/dpkg.cfg.d/carpet-test-unsafe-io").write_text("force-unsafe-io\n")
        self.in_ns(["mount", "--bind", archives, self.path / "var/cache/apt/archives"])

    def ns_command(self, cmd):
        """CMD as run in the root's namespace (a list to start yourself)."""
        return ["nsenter", "-t", str(self.holder.pid), "-m", "--", *[str(c) for c in cmd]]

    def in_ns(self, cmd, **kw):
        return stagelib.run(self.ns_command(cmd), **kw)

    def root_command(self, cmd):
        """CMD as run by root in the root, with a plain environment."""
        return self.ns_command(["chroot", self.path, "/usr/bin/env", "-i", "HOME=/root", "LANG=C.UTF-8",
                                "DEBIAN_FRONTEND=noninteractive",
                                "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", *cmd])

    def in_root(self, cmd, **kw):
        return stagelib.run(self.root_command(cmd), **kw)

    def player_command(self, cmd, env=()):
        """CMD run as the ordinary user "player" (made by with_display) in
        the root, with HOME, USER, LOGNAME, DISPLAY and the pairs ENV;
        nsenter, chroot and env each exec the next, so a Popen of it has the
        program's own pid."""
        base = ["HOME=/home/player", "USER=player", "LOGNAME=player"]
        if self.display is not None:
            base.append("DISPLAY=" + self.display.name)
        return self.ns_command(["chroot", "--userspec=%d:%d" % (self.player_uid, self.player_gid), self.path,
                                "/usr/bin/env", "-i", *base, *env, *cmd])

    def with_display(self, folder, wait=WAIT, wm=False):
        """An ordinary user "player" in the root, and an Xvfb of the host
        (openbox on it when WM) whose socket is bound into the root, so a
        program started there shows its window on the host's display."""
        self.in_root(["useradd", "-m", "-s", "/bin/bash", "player"])
        self.player_uid = int(self.in_root(["id", "-u", "player"]).stdout)
        self.player_gid = int(self.in_root(["id", "-g", "player"]).stdout)
        self.display = XDisplay(folder, wait).start()
        if wm:
            self.display.start_wm()
        (self.path / "tmp/.X11-unix").mkdir(parents=True, exist_ok=True)
        self.in_ns(["mount", "--bind", "/tmp/.X11-unix", self.path / "tmp/.X11-unix"])
        return self.display

    def close(self):
        if self.display is not None:
            self.display.stop()
        stagelib.stop(self.holder, signal_term(), timeout=10)
        self.holder = None


def unpack_clean_root(suite, folder):
    """Unpacks a clean SUITE root into FOLDER (which must not exist), from
    the tarball clean_roots.py keeps (made first when missing). Returns
    "made" or "cached"."""
    try:
        tarball, how = clean_roots.tarball(suite, stagelib.need)
    except clean_roots.Failed as e:
        pytest.fail(str(e))
    Path(folder).mkdir()
    stagelib.run(["tar", "-C", folder, "--numeric-owner", "-xzf", tarball])
    return how


@pytest.fixture(scope="session")
def clean_root(tmp_path_factory):
    """clean_root(SUITE, USE="") -> a CleanRoot with its namespace, one per
    suite and use per session (a stage that must start from nothing names a
    use of its own). Needs root (unavailable otherwise)."""
    roots = {}

    def get(suite, use=""):
        key = (suite, use)
        if key not in roots:
            stagelib.need_root("a clean Debian root (debootstrap, unshare -m, mount)")
            stagelib.need("unshare", "nsenter", "tar")
            folder = tmp_path_factory.mktemp("-".join(filter(None, ("root", suite, use)))) / "root"
            how = unpack_clean_root(suite, folder)
            roots[key] = CleanRoot(suite, folder, how, use)
            roots[key].namespace()
        return roots[key]
    yield get
    for r in roots.values():
        r.close()
        # The mounts were in the holder's namespace only: gone with it.
        shutil.rmtree(r.path, ignore_errors=True)


# --- wine ---------------------------------------------------------------------------------

class WinePrefix:
    """A 64-bit WINEPREFIX (.path): .env for wine's commands (no Mono or
    Gecko prompts, no menu entries on this machine for what is installed in
    the prefix, no debug output), run() a wine command to its end, idle()
    waits until the prefix's processes have ended, kill() ends them."""

    def __init__(self, path):
        self.path = Path(path)

    @property
    def env(self):
        return dict(os.environ, WINEPREFIX=str(self.path), WINEARCH="win64",
                    WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=", WINEDEBUG="-all")

    def env_on(self, display):
        """.env with DISPLAY naming DISPLAY (an XDisplay or ":N")."""
        return dict(self.env, DISPLAY=getattr(display, "name", display))

    @property
    def drive(self):
        return self.path / "drive_c"

    @property
    def pictures(self):
        """The user's Pictures folder (the known folder a program asks
        Windows for)."""
        import getpass
        return self.drive / "users" / getpass.getuser() / "Pictures"

    def run(self, cmd, display=None, timeout=120, check=False, **kw):
        env = self.env_on(display) if display is not None else self.env
        return stagelib.run([str(c) for c in cmd], env=env, timeout=timeout, check=check, **kw)

    def winepath(self, path, windows=True):
        """PATH as a Windows path (or, not WINDOWS, a Windows path as a Unix one)."""
        return self.run(["winepath", "-w" if windows else "-u", path], check=True).stdout.strip()

    def idle(self, timeout=60):
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=timeout,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def kill(self):
        """Ends every process of the prefix (wine's desktop too, which
        holds on to the display the first program came up on)."""
        for args in (["-k"], ["-w"]):
            try:
                subprocess.run(["wineserver", *args], env=self.env, timeout=20,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            except subprocess.TimeoutExpired:
                pass


def initialised_wine_prefix(tmp_path_factory):
    """The folder of an initialised 64-bit WINEPREFIX, made once per run
    (wineboot on a display of its own, its processes ended) for every
    module to copy: wineboot takes a good part of a minute."""
    def make(folder):
        prefix = WinePrefix(folder / "prefix")
        prefix.path.mkdir()
        display = XDisplay(folder)
        try:
            display.start()
            stagelib.run(["wine", "wineboot", "-i"], env=prefix.env_on(display), timeout=180, what="wineboot -i")
            stagelib.run(["wineserver", "-w"], env=prefix.env, timeout=60, what="wineserver -w")
        finally:
            prefix.kill()
            display.stop()
        # wineboot links the profile's folders (Pictures among them) to this
        # machine's home, or to the home itself; folders of the prefix's own
        # keep what the programs save in the prefix, as on Windows.
        for p in prefix.pictures.parent.iterdir():
            if p.is_symlink():
                p.unlink()
                p.mkdir()
    return once_per_run(tmp_path_factory, "wine-initialised", make) / "prefix"


@pytest.fixture(scope="module")
def wine_prefix(tmp_path_factory):
    """An initialised 64-bit WINEPREFIX of the module's own, in a temporary
    folder (a copy of the run's initialised one: what a module installs
    stays its own); wine's server is ended at teardown."""
    stagelib.need("wine", "wineserver", "winepath", "Xvfb")
    initialised = initialised_wine_prefix(tmp_path_factory)
    prefix = WinePrefix(tmp_path_factory.mktemp("wine") / "prefix")
    stagelib.run(["cp", "-a", initialised, prefix.path], what="copying the initialised wine prefix")
    yield prefix
    prefix.kill()


@pytest.fixture(scope="module")
def wine_display(wine_prefix, tmp_path_factory):
    """An Xvfb without a window manager for a module's wine runs (as a
    Windows desktop without one); the prefix's processes are ended before
    it stops."""
    stagelib.need("xdotool", "xwininfo", "xwd")
    display = XDisplay(tmp_path_factory.mktemp("wine-display")).start()
    yield display
    wine_prefix.kill()
    display.stop()


def pe_machine(path):
    """The COFF header's machine field of the PE file PATH (0x8664: x86-64,
    0x14c: i386); None when it is no PE file."""
    import struct
    data = Path(path).read_bytes()
    if len(data) < 0x40:
        return None
    pe = struct.unpack_from("<I", data, 0x3c)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", data, pe + 4)[0]


@pytest.fixture(scope="session")
def windows_package(release, tmp_path_factory):
    """windows_package(ARCH) -> Path of the folder a user unpacks from the
    ARCH ("x86": dist's carpet-<V>-windows-x86.zip; "x64": the one the
    release's windows-x64 build made) zip, unpacked once per session."""
    unpacked = {}

    def get(arch):
        if arch not in unpacked:
            stagelib.need("unzip")
            name = "carpet-%s-windows-%s" % (release.version, arch)
            if arch == "x86":
                zip_path = release.download(name + ".zip")
            else:
                zip_path = release.build("windows-x64") / (name + ".zip")
                if not zip_path.is_file():
                    pytest.fail("the release made no %s" % zip_path)
            folder = tmp_path_factory.mktemp("windows-" + arch)
            stagelib.run(["unzip", "-q", zip_path, "-d", folder])
            unpacked[arch] = folder / name
        return unpacked[arch]
    return get


class WineDesktop:
    """The x86-64 Windows carpet_desktop.exe, as the x64 zip holds it, to be
    started under wine in the module's prefix.

      .exe       Path of the program (in the unpacked zip)
      .argv      ["wine", exe]: what to start (a Popen of it is the program:
                 its exit status is the program's)
      .env       the prefix's environment, without DISPLAY: add the display's
                 (dict(wine_desktop.env, DISPLAY=xdisplay.name))
      .pictures  where F12 saves: the prefix user's Pictures folder
      .prefix    the WinePrefix
      .end()     ends every process of the prefix; call it when a run is
                 over and before its display stops, so that wine's desktop
                 process does not stay tied to a display that is gone

    Only the x86-64 build runs here: there is no 32-bit wine, and wine64
    given a 32-bit program ends with status 0 without running it. So the
    fixture fails unless the program is an x86-64 PE file, and a run counts
    only when its window showed: a status 0 alone is never a pass (the
    driver fails when the program ends before its window shows)."""

    def __init__(self, exe, prefix):
        self.exe, self.prefix = Path(exe), prefix
        self.argv = ["wine", str(self.exe)]

    @property
    def env(self):
        return self.prefix.env

    @property
    def pictures(self):
        return self.prefix.pictures

    def end(self):
        self.prefix.kill()


@pytest.fixture(scope="module")
def wine_desktop(wine_prefix, windows_package):
    """The launcher of the x86-64 Windows program under wine (WineDesktop)."""
    exe = windows_package("x64") / "carpet_desktop.exe"
    if not exe.is_file():
        pytest.fail("the x64 zip holds no %s" % exe.name)
    machine = pe_machine(exe)
    if machine != 0x8664:
        pytest.fail("%s is not an x86-64 Windows program (PE machine %s): wine64 would end it "
                    "with status 0 without running it" % (exe, "none" if machine is None else hex(machine)))
    yield WineDesktop(exe, wine_prefix)
    wine_prefix.kill()


@pytest.fixture(scope="session")
def windows_dialog(tmp_path_factory):
    """tests/e2e/windows_dialog.cpp built for x86-64 Windows: run under wine
    beside a program, it prints the text and buttons of its message box
    (windows_dialog.exe TITLE TIMEOUT-SECONDS)."""
    gxx = stagelib.need("x86_64-w64-mingw32-g++")
    exe = tmp_path_factory.mktemp("windows-dialog") / "windows_dialog.exe"
    stagelib.run([gxx, "-std=c++17", "-O2", "-Wall", "-Wextra", "-static", "-o", exe,
                  ROOT / "tests/e2e/windows_dialog.cpp"], timeout=300, what="building windows_dialog.exe")
    return exe


# --- qemu-arm -----------------------------------------------------------------------------

@pytest.fixture
def qemu_arm(tmp_path):
    """qemu_arm(PROGRAM, cpu="arm926", kernel=None, strace=False, env=None,
    prefix=(), args=(), name="prog", gdb_port=None) -> stagelib.QemuRun:
    PROGRAM started under qemu-arm in the test's folder (see
    stagelib.start_qemu_arm). Every run still going is killed at teardown."""
    started = []

    def start(program, **kw):
        run = stagelib.start_qemu_arm(tmp_path, program, **kw)
        started.append(run)
        return run
    yield start
    for run in started:
        run.kill()


# --- the GP2X's devices ----------------------------------------------------------------

@pytest.fixture
def device_dir(tmp_path):
    """A stagelib.DeviceDir in the test's folder: /dev/fb0 a regular file of
    153,600 bytes and /dev/GPIO a FIFO the test feeds with 32-bit button
    words, in a private mount namespace (unshare -m) that its prefix(menu)
    runs a program in; unavailable where that namespace cannot be had. Run
    a program there with qemu_arm(..., prefix=device_dir.prefix(menu))."""
    d = stagelib.open_device_dir(tmp_path / "device")
    yield d
    d.close()
