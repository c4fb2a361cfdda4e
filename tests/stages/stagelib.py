"""Plain helpers of the end-to-end stages (no fixtures here: see conftest.py).

The stages import it as `import stagelib` (pytest puts this folder on
sys.path through rootdir-relative imports: conftest.py lives beside it).
"""
import fcntl
import hashlib
import importlib.util
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import termios
import threading
import time
from collections import namedtuple
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]

# Under CI a missing tool or privilege fails the test; on a developer's
# machine it is a reported skip.
CI = os.environ.get("CI", "") == "true"

# Seconds any one wait may take on a loaded machine.
WAIT = float(os.environ.get("CARPET_WAIT", "60"))


def _version():
    text = (ROOT / "CMakeLists.txt").read_text()
    m = re.search(r"^project\(carpet VERSION ([0-9][0-9.]*)", text, re.M)
    if not m:
        raise RuntimeError("no project(carpet VERSION ...) in CMakeLists.txt")
    return m.group(1)


VERSION = _version()


def _first_side():
    """The first square's side: 3 x the view's start base, as src/core/View.h
    defines it (the one home of that value)."""
    m = re.search(r"^#define VIEW_START_BASE ([0-9]+)", (ROOT / "src/core/View.h").read_text(), re.M)
    if not m:
        raise RuntimeError("no VIEW_START_BASE in src/core/View.h")
    return 3 * int(m.group(1))


FIRST_SIDE = _first_side()


def _downloads():
    """tools/downloads.py, the reader of packaging/downloads.tsv."""
    spec = importlib.util.spec_from_file_location("carpet_downloads", ROOT / "tools" / "downloads.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# Every download scripts/release.sh makes, as named in dist/ (besides
# SHA256SUMS): packaging/downloads.tsv's list.
DOWNLOADS = [d.name(VERSION) for d in _downloads().read(ROOT)]

# The outside sources the builds fetch, pinned in packaging/sources.lock:
# one line per file, PACKAGE VERSION FILE SHA256.
SOURCES_LOCK = ROOT / "packaging" / "sources.lock"
Pinned = namedtuple("Pinned", "package version name sha256")


def pinned_sources(package=None, lock=SOURCES_LOCK):
    """The files LOCK pins (of PACKAGE only, when given), in its order."""
    rows = []
    for line in Path(lock).read_text().splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = line.split()
        if len(fields) != 4:
            raise RuntimeError("%s: not 'PACKAGE VERSION FILE SHA256': %r" % (lock, line))
        row = Pinned(*fields)
        if package is None or row.package == package:
            rows.append(row)
    return rows


# The sources linked into the programs, which scripts/release.sh puts
# into dist/ beside the downloads: dietlibc's upstream tarball (the GP2X's
# C library), libsdl1.2's source package (SDL in every static build), and
# zlib's and libpng1.6's (PNG in the Windows and ARM Linux programs).
LINKED_SOURCES = ("dietlibc", "libsdl1.2", "zlib", "libpng1.6")
# Those of them linked into the GP2X program.
GP2X_SOURCES = ("dietlibc", "libsdl1.2")
# Those of them linked into the Windows and ARM Linux programs.
STATIC_SOURCES = ("libsdl1.2", "zlib", "libpng1.6")
SOURCE_ARCHIVES = [f.name for f in pinned_sources() if f.package in LINKED_SOURCES]

def sha256_of(path):
    """The SHA-256 of the file PATH, in hex."""
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


# What a note about a linked-in source says of where its files are.
SAME_PLACE = "from the same place as this download"


def source_note_problem(text, package):
    """What a note (README.txt, an SDL or dietlibc SOURCE note) lacks of
    naming PACKAGE's pinned files: each file's name and SHA-256, and that
    they are published from the same place as the download. None when it
    lacks nothing."""
    flat = re.sub(r"\s+", " ", text)
    missing = ["%s (SHA-256 %s)" % (f.name, f.sha256) for f in pinned_sources(package)
               if f.name not in flat or f.sha256 not in flat]
    if missing:
        return "does not name %s's file %s" % (package, ", ".join(missing))
    if SAME_PLACE not in flat:
        return "does not say the %s files are published %s" % (package, SAME_PLACE)
    return None


# --- what a test needs ---------------------------------------------------------

def unavailable(reason):
    """The test cannot run here: a skip with REASON on a developer's
    machine, a failure under CI=true (CI must have everything)."""
    if CI:
        pytest.fail("unavailable under CI=true: " + reason)
    # Reported at the test's own line (as a skip mark is), not at this one,
    # so -ra's summary names the checks that did not run.
    try:
        raise pytest.skip.Exception(reason, allow_module_level=False, _use_item_location=True)
    except TypeError:
        pytest.skip(reason)


def need(*tools):
    """The paths of the named programs; unavailable() names those missing
    (scripts/lib.sh's need_packages installs them on a fresh machine)."""
    found, missing = [], []
    for t in tools:
        p = shutil.which(t)
        (found if p else missing).append(p or t)
    if missing:
        unavailable("not installed: " + " ".join(missing))
    return found[0] if len(found) == 1 else found


def need_root(what):
    if os.geteuid() != 0:
        unavailable("%s needs root" % what)


# --- running programs ------------------------------------------------------------

def tail(text, lines=40):
    if isinstance(text, bytes):
        text = text.decode(errors="replace")
    return "\n".join((text or "").rstrip("\n").split("\n")[-lines:])


def run(cmd, *, check=True, timeout=600, what=None, **kw):
    """Runs CMD (a list) to its end, its output captured as text unless
    told otherwise. With CHECK, a non-zero status fails the test with the
    command and the end of its output."""
    kw.setdefault("stdout", subprocess.PIPE)
    kw.setdefault("stderr", subprocess.PIPE)
    kw.setdefault("text", True)
    cmd = [str(c) for c in cmd]
    try:
        out = subprocess.run(cmd, timeout=timeout, **kw)
    except subprocess.TimeoutExpired as e:
        pytest.fail("%s: still running after %ss\n%s" % (what or " ".join(cmd), timeout,
                                                          tail(e.stderr or e.stdout or "")))
    if check and out.returncode != 0:
        pytest.fail("%s: exit status %d\n%s\n%s" % (what or " ".join(cmd), out.returncode,
                                                    tail(out.stdout or ""), tail(out.stderr or "")))
    return out


def output(cmd, **kw):
    """The standard output of CMD, which must succeed."""
    return run(cmd, **kw).stdout


def wait_until(predicate, timeout, what, interval=0.05, proc=None, on_fail=None):
    """Polls PREDICATE until it returns something true (which is returned).
    Fails the test after TIMEOUT seconds, or as soon as the process PROC
    (a Popen) has ended; ON_FAIL() adds text to the failure (e.g. a log)."""
    end = time.monotonic() + timeout
    while True:
        got = predicate()
        if got:
            return got
        extra = ("\n" + on_fail()) if on_fail else ""
        if proc is not None and proc.poll() is not None:
            pytest.fail("%s: the process ended (status %s) first%s" % (what, proc.returncode, extra))
        if time.monotonic() > end:
            pytest.fail("%s: not within %ss%s" % (what, timeout, extra))
        time.sleep(interval)


def wait_ended(proc, timeout):
    """The exit status of the Popen PROC, or None when it is still running
    after TIMEOUT seconds."""
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def stop(proc, sig=signal.SIGKILL, timeout=20):
    """Ends the Popen PROC if it is still running, and reaps it."""
    if proc is None:
        return
    if proc.poll() is None:
        try:
            proc.send_signal(sig)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def default_signals():
    """A preexec_fn: SIGINT and SIGTERM at their default dispositions in the
    child (a shell's background job has SIGINT ignored, and an ignored
    signal stays ignored across exec)."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)


# --- the X display -----------------------------------------------------------------

def free_display():
    """A display number whose lock file and socket are both absent, picked
    at random from 100-999 (Xvfb's own search from :0 can land on a display
    whose lock is gone while its abstract socket is still held)."""
    try:
        unix = Path("/proc/net/unix").read_text()
    except OSError:
        unix = ""
    for _ in range(50):
        n = random.randint(100, 999)
        if Path("/tmp/.X%d-lock" % n).exists():
            continue
        if re.search(r"/tmp/\.X11-unix/X%d$" % n, unix, re.M):
            continue
        return n
    pytest.fail("no free X display number in 100-999")


def _listening_ports():
    """The TCP ports something listens on (IPv4 and IPv6), from /proc."""
    listening = set()
    for name in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            lines = Path(name).read_text().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            f = line.split()
            if f[3] == "0A":
                listening.add(int(f[1].rsplit(":", 1)[1], 16))
    return listening


def free_tcp_port():
    """A TCP port in 20000-39999 that nothing listens on (no connection made)."""
    listening = _listening_ports()
    for _ in range(50):
        p = random.randint(20000, 39999)
        if p not in listening:
            return p
    pytest.fail("no free TCP port")


def tcp_listening(port):
    return port in _listening_ports()


# --- builds and downloads ------------------------------------------------------

def cmake_cache_value(build, key):
    """The value of KEY in BUILD/CMakeCache.txt ("" when absent)."""
    for line in (Path(build) / "CMakeCache.txt").read_text().splitlines():
        m = re.match(r"^%s:[A-Z]*=(.*)$" % re.escape(key), line)
        if m:
            return m.group(1)
    return ""


def list_tree(folder):
    """Every path under FOLDER, relative, sorted as C sorts, folders ending in /."""
    folder = Path(folder)
    names = []
    for dirpath, dirnames, filenames in os.walk(folder):
        rel = Path(dirpath).relative_to(folder)
        for d in dirnames:
            names.append(str(rel / d) + "/")
        for f in filenames:
            names.append(str(rel / f))
    return sorted((n[2:] if n.startswith("./") else n for n in names), key=lambda s: s.encode())


def runtime_licences(build):
    """BUILD's CARPET_RUNTIME_LICENSES as (name, path) pairs."""
    value = cmake_cache_value(build, "CARPET_RUNTIME_LICENSES")
    return [tuple(p.split("=", 1)) for p in value.split(";") if p]


def runtime_licence_problems(folder, build, crlf=False):
    """What is wrong with FOLDER/licenses against BUILD's runtime licences:
    each name=path must be there with the text of path as it is (with
    Windows line ends throughout when CRLF). Empty when all match and there
    is at least one."""
    pairs = runtime_licences(build)
    if not pairs:
        return ["%s has no CARPET_RUNTIME_LICENSES" % build]
    problems = []
    for name, path in pairs:
        want = Path(path).read_bytes()
        if crlf:  # as sed 's/\r$//; s/$/\r/' makes it
            lines = want.split(b"\n")
            last = lines.pop() if lines[-1] == b"" else None
            want = b"\n".join((l[:-1] if l.endswith(b"\r") else l) + b"\r" for l in lines)
            if last is not None:
                want += b"\n"
        got = Path(folder, "licenses", name)
        if not got.is_file() or got.read_bytes() != want:
            problems.append("licenses/%s is not the text of %s" % (name, path))
    return problems


def windows_zip(release, arch):
    """The Windows zip of ARCH (x86 or x64) of the conftest.py release: the
    x86 one is a download; the x64 one stays in its build."""
    name = "carpet-%s-windows-%s.zip" % (release.version, arch)
    if arch == "x86":
        return release.download(name)
    p = release.build("windows-x64") / name
    if not p.is_file():
        pytest.fail("the release made no %s" % p)
    return p


# valgrind's memcheck as the end-to-end memory tests run it: any error, and
# any block definitely lost, ends the run with status 99.
MEMCHECK = ["valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite,possible",
            "--errors-for-leak-kinds=definite", "--error-exitcode=99", "--track-origins=yes"]


def memcheck_summary(log):
    """The summary lines of memcheck's report LOG (errors, heap, leaks)."""
    keep = re.compile(r"ERROR SUMMARY|in use at exit|total heap usage|no leaks are possible|"
                      r"(definitely|indirectly|possibly) lost|still reachable|suppressed:")
    lines = []
    for line in Path(log).read_text(errors="replace").splitlines():
        m = re.match(r"^==\d+== (.*)$", line)
        if m and keep.search(m.group(1)):
            lines.append(m.group(1))
    return "\n".join(lines)


def debian_mirror():
    """The Debian archive the host's apt reads its own release from
    (deb822 sources first, then one-line ones); None when there is none."""
    suite = ""
    for line in Path("/etc/os-release").read_text().splitlines():
        if line.startswith("VERSION_CODENAME="):
            suite = line.split("=", 1)[1].strip().strip('"')
    sources = Path("/etc/apt/sources.list.d")
    for f in sorted(sources.glob("*.sources")) if sources.is_dir() else []:
        for stanza in re.split(r"\n\s*\n", f.read_text()):
            fields = {}
            for line in stanza.splitlines():
                if ":" in line and not line.startswith((" ", "\t", "#")):
                    k, v = line.split(":", 1)
                    fields[k.strip()] = v.split()
            if "deb" in fields.get("Types", []) and suite in fields.get("Suites", []) and fields.get("URIs"):
                return fields["URIs"][0]
    lists = [Path("/etc/apt/sources.list")] + (sorted(sources.glob("*.list")) if sources.is_dir() else [])
    for f in lists:
        if not f.is_file():
            continue
        for line in f.read_text().splitlines():
            w = line.split()
            if w and w[0] == "deb":
                for i in range(1, len(w) - 1):
                    if re.match(r"^[a-z]+://", w[i]) and w[i + 1] == suite:
                        return w[i]
    return None


# --- timing ---------------------------------------------------------------------------

class Laps:
    """A stage's timings: lap(PART) records the seconds since the last lap
    (or the start); str() lists them. Printed, never checked."""

    def __init__(self):
        self.start = self.last = time.monotonic()
        self.took = {}

    def lap(self, part):
        now = time.monotonic()
        self.took[part] = now - self.last
        self.last = now
        return self.took[part]

    def __str__(self):
        parts = ", ".join("%s %.1f s" % kv for kv in self.took.items())
        return "%s; in all %.1f s" % (parts, time.monotonic() - self.start)


# --- qemu-arm ------------------------------------------------------------------------

class QemuRun:
    """A program under qemu-arm: .proc (Popen), .log (qemu's -D log when
    straced), .out and .err (its output files)."""

    def __init__(self, proc, log, out, err, wait):
        self.proc, self.log, self.out, self.err, self.wait_limit = proc, log, out, err, wait
        self._seen = 0
        self._lines = []

    @property
    def pid(self):
        return self.proc.pid

    def log_text(self):
        try:
            return Path(self.log).read_text(errors="replace")
        except OSError:
            return ""

    def stderr(self):
        return Path(self.err).read_text(errors="replace")

    def lines(self):
        """The log's complete lines so far (read on from where the last call
        stopped)."""
        try:
            with open(self.log, "rb") as f:
                f.seek(self._seen)
                chunk = f.read()
        except OSError:
            return self._lines
        end = chunk.rfind(b"\n")
        if end >= 0:
            self._seen += end + 1
            self._lines.extend(chunk[:end].decode(errors="replace").split("\n"))
        return self._lines

    def all_lines(self):
        """Every line of the log, the last one even without its line end:
        an exec that succeeds never gets its result written."""
        try:
            return Path(self.log).read_text(errors="replace").rstrip("\n").split("\n")
        except OSError:
            return []

    def wait_for(self, test, what, timeout=None):
        """Waits until TEST(lines()) is true and returns what it returned;
        fails when the program ends first (TEST is asked once more after
        the end) or the wait is too long."""
        end = time.monotonic() + (timeout or self.wait_limit)
        while True:
            got = test(self.lines())
            if got:
                return got
            if self.proc.poll() is not None:
                got = test(self.lines())
                if got:
                    return got
                pytest.fail("%s: the program ended first (status %s); standard error: %s" % (
                    what, self.proc.returncode, self.stderr()))
            if time.monotonic() > end:
                pytest.fail("%s: not within %ss" % (what, timeout or self.wait_limit))
            time.sleep(0.01)

    def wait_in_log(self, pattern, timeout=None):
        """Waits until a line of the log matches the regular expression
        PATTERN; fails when the program ends first or the wait is too long."""
        rx = re.compile(pattern, re.M)
        wait_until(lambda: rx.search(self.log_text()), timeout or self.wait_limit,
                   "a log line matching %r" % pattern, interval=0.01, proc=self.proc,
                   on_fail=lambda: "standard error: " + self.stderr())

    def end_by(self, sig, timeout):
        """Sends SIG and returns the exit status (negative: a signal), or
        None when the program is still running TIMEOUT seconds later."""
        self.proc.send_signal(sig)
        return wait_ended(self.proc, timeout)

    def kill(self):
        stop(self.proc)


def start_qemu_arm(folder, program, cpu="arm926", kernel=None, strace=False, env=None, prefix=(), args=(),
                   name="prog", gdb_port=None):
    """PROGRAM started under qemu-arm -cpu CPU (-r KERNEL when given; -strace
    -D FOLDER/NAME.log when STRACE; -g PORT for gdb), through the command
    PREFIX (which must exec its arguments, e.g. unshare -m ...), with SIGINT
    and SIGTERM at their default dispositions; its output goes to
    FOLDER/NAME.out and .err. The caller kills it when done (QemuRun.kill)."""
    qemu = need("qemu-arm")
    folder = Path(folder)
    log, out, err = folder / ("%s.log" % name), folder / ("%s.out" % name), folder / ("%s.err" % name)
    for p in (log, out, err):
        if p.exists():
            p.unlink()
    cmd = [*prefix, qemu, "-cpu", cpu]
    if kernel:
        cmd += ["-r", kernel]
    if strace:
        cmd += ["-strace", "-D", log]
    if gdb_port:
        cmd += ["-g", gdb_port]
    cmd += [program, *args]
    with open(out, "w") as o, open(err, "w") as e:
        proc = subprocess.Popen([str(c) for c in cmd], stdout=o, stderr=e,
                                env=dict(os.environ if env is None else env), preexec_fn=default_signals)
    return QemuRun(proc, log, out, err, WAIT)


# --- a private mount namespace for the handheld programs -----------------------

# Runs "$@" (exec: the pid stays the same) in the private mount namespace
# that namespace_prefix describes. $1 a folder for the namespace's own
# files; $2 "keep" (/usr as it is), "empty" (/usr overlaid, /usr/gp2x an
# empty tmpfs) or the path of a stand-in menu (copied to
# /usr/gp2x/gp2xmenu there); $3 "" (the host's /dev with /dev/input hidden,
# so no joystick is found) or a DeviceDir's folder (a /dev of its own with
# the GP2X's fb0 and GPIO bound from there).
IN_NAMESPACE = r"""set -e
ns=$1 usr=$2 devices=$3
shift 3
if [ -n "$devices" ]; then
  mount -t tmpfs carpet-ns /dev
  mknod -m 666 /dev/null c 1 3
  mknod -m 666 /dev/zero c 1 5
  mknod -m 666 /dev/urandom c 1 9
  touch /dev/fb0 /dev/GPIO
  mount --bind "$devices/fb0" /dev/fb0
  mount --bind "$devices/GPIO" /dev/GPIO
elif [ -d /dev/input ]; then
  mount -t tmpfs carpet-ns /dev/input
fi
if [ "$usr" != keep ]; then
  mount -t tmpfs carpet-ns "$ns"
  mkdir -p "$ns/upper/gp2x" "$ns/work"
  mount -t overlay carpet-ns -o "lowerdir=/usr,upperdir=$ns/upper,workdir=$ns/work" /usr
  mount -t tmpfs carpet-ns /usr/gp2x
  if [ "$usr" != empty ]; then cp "$usr" /usr/gp2x/gp2xmenu; fi
fi
exec "$@"
"""


def namespace_prefix(ns, menu=None, devices=None):
    """The command prefix (unshare -m ...) that runs a program in a private
    mount namespace. MENU: None leaves /usr as it is; "" makes /usr/gp2x
    an empty folder; a path puts that stand-in menu at /usr/gp2x/gp2xmenu
    (nothing is written to the machine's /usr: it is overlaid). DEVICES: a
    DeviceDir's folder for the GP2X's /dev, else /dev/input is hidden. NS,
    a folder the namespace's tmpfs is mounted on, is made here."""
    Path(ns).mkdir(parents=True, exist_ok=True)
    usr = "keep" if menu is None else str(menu) if menu else "empty"
    return ["unshare", "-m", "--propagation", "private", "--", "sh", "-c", IN_NAMESPACE, "carpet-ns",
            str(ns), usr, str(devices or "")]


def namespace_works(prefix):
    """Whether the namespace of the command PREFIX can be had here (it
    needs root, unshare, tmpfs and overlayfs)."""
    if os.geteuid() != 0 or not shutil.which("unshare"):
        return False
    return subprocess.run([*prefix, "true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


# The stand-in menu: records how it was started (its pid, how many
# arguments, its working directory) in the file named, and exits 42.
STANDIN_MENU = '#!/bin/sh\necho "pid $$ args $# cwd $(pwd)" >"%s"\nexit 42\n'


def write_standin_menu(path, record):
    """The stand-in menu at PATH, recording into RECORD."""
    Path(path).write_text(STANDIN_MENU % record)
    Path(path).chmod(0o755)
    return Path(path)


GP2X_FB_SIZE = 320 * 240 * 2


class DeviceDir:
    """A folder with the stand-ins of the GP2X's devices: fb0, a regular file
    of 153,600 bytes (320 x 240 RGB565) the program maps as its screen, and
    GPIO, a FIFO that stands in for the button device. prefix(menu) is the
    command that runs a program in a private mount namespace where they are
    /dev/fb0 and /dev/GPIO, with a stand-in /usr/gp2x/gp2xmenu when MENU
    (which records how it was started in menu_record and exits with status
    42).

    The device gives the buttons as they are now, one 32-bit word (bit n:
    button n held) per read; it is no queue. The FIFO is kept that way: a
    thread keeps exactly one word waiting in it, the current state
    (buttons()), and puts the state in again once the program has read it.
    A change of state replaces the word waiting, so no backlog builds up.
    tap() gives words for exactly one read each, then the state again.
    given holds, in order, every word the program has read: the n-th read
    of /dev/GPIO that returned 4 bytes in qemu's log returned given[n]."""

    POLL = 0.0005  # how often the thread looks whether the word was read

    def __init__(self, folder):
        self.path = Path(folder)
        self.path.mkdir(parents=True, exist_ok=True)
        self.fb = self.path / "fb0"
        self.gpio = self.path / "GPIO"
        self.menu_record = self.path / "menu.record"
        self.fb.write_bytes(bytes(GP2X_FB_SIZE))
        if not self.gpio.exists():
            os.mkfifo(self.gpio)
        self.menu = write_standin_menu(self.path / "gp2xmenu", self.menu_record)
        self.given = []
        self._state = 0
        self._taps = []
        self._waiting = None  # the word in the FIFO, not read yet
        self._lock = threading.Condition()
        self._thread = None
        self.fd = None
        self.open()

    def open(self):
        """Opens this side of the FIFO (read and write: opening never waits
        for the reader, and writes never fail when the program has closed
        its end) and starts keeping a word in it."""
        self.fd = os.open(self.gpio, os.O_RDWR | os.O_NONBLOCK)
        self._drain()
        self._running = True
        self._thread = threading.Thread(target=self._serve, name="gp2x-gpio", daemon=True)
        self._thread.start()

    def _drain(self):
        """Takes back the word waiting, if the program has not read it."""
        try:
            while os.read(self.fd, 4096):
                pass
        except BlockingIOError:
            pass

    def _pending(self):
        return struct.unpack("i", fcntl.ioctl(self.fd, termios.FIONREAD, b"\0\0\0\0"))[0]

    def _take_back(self):
        """Under the lock: the word waiting is taken back, or counted as
        given when the program read it first."""
        if self._waiting is None:
            return
        try:
            got = os.read(self.fd, 4096)
        except BlockingIOError:
            got = b""
        if not got:
            self.given.append(self._waiting)
        self._waiting = None
        self._lock.notify_all()

    def _serve(self):
        while True:
            with self._lock:
                if not self._running:
                    return
                if self._waiting is not None and self._pending() == 0:
                    self.given.append(self._waiting)
                    self._waiting = None
                    self._lock.notify_all()
                if self._waiting is None:
                    word = self._taps.pop(0) if self._taps else self._state
                    os.write(self.fd, struct.pack("<I", word))
                    self._waiting = word
            time.sleep(self.POLL)

    def buttons(self, word):
        """The buttons held from now on: the word the next read gives."""
        with self._lock:
            self._state = word
            self._taps = []
            if self._waiting != word:
                self._take_back()

    def tap(self, words, then):
        """WORDS for one read each, in order, then the state THEN."""
        with self._lock:
            self._state = then
            self._take_back()
            self._taps = list(words)

    def wait_given(self, test, what, timeout=WAIT):
        """Waits until TEST(given) is true (the program has read the words it
        looks for) and returns what it returned."""
        end = time.monotonic() + timeout
        with self._lock:
            while True:
                got = test(self.given)
                if got:
                    return got
                left = end - time.monotonic()
                if left <= 0:
                    pytest.fail("%s: not read within %ss (read: %s)" % (what, timeout, self.given[-8:]))
                self._lock.wait(min(left, 0.5))

    def reset(self):
        """A black screen, no buttons held, nothing read yet, no menu record."""
        self.fb.write_bytes(bytes(GP2X_FB_SIZE))
        with self._lock:
            self._state = 0
            self._taps = []
            self._take_back()
            self.given = []
        if self.menu_record.exists():
            self.menu_record.unlink()

    def screen(self):
        return self.fb.read_bytes()

    def prefix(self, menu=False):
        """Without MENU, /usr as it is (no /usr/gp2x on a machine that is no
        GP2X)."""
        return namespace_prefix(self.path / "ns", self.menu if menu else None, self.path)

    def close(self):
        """Stops keeping a word in the FIFO and closes this side: with no
        writer left, the program's reads see end of file."""
        if self.fd is None:
            return
        with self._lock:
            self._running = False
        self._thread.join()
        os.close(self.fd)
        self.fd = None


def open_device_dir(folder):
    """A DeviceDir in FOLDER whose namespace works here (the caller closes
    it); unavailable() where it does not."""
    need("unshare")
    d = DeviceDir(folder)
    if not namespace_works(d.prefix(menu=True)):
        d.close()
        unavailable("a private mount namespace with tmpfs and overlayfs (needs root)")
    return d


# --- a handheld download's texts ---------------------------------------------------

def _read(path):
    try:
        return Path(path).read_text(errors="replace")
    except OSError:
        return ""


def download_text_checks(what, preset):
    """The checks of a handheld download's folder (check_texts of the ARM
    stage): (id, check(folder, release) -> a problem text or None). The
    folder holds the project's LICENSE.txt, SDL's LGPL 2.1 and SDL's note,
    which tells how to relink with PRESET; no placeholder is left in the
    note or README.txt."""
    def licence(d, rel):
        if not Path(d, "LICENSE.txt").is_file() or \
                Path(d, "LICENSE.txt").read_bytes() != (rel.tree / "LICENSE").read_bytes():
            return "%s: LICENSE.txt is not the project's LICENSE" % what

    def lgpl(d, rel):
        t = _read(Path(d, "licenses/SDL-1.2.txt"))
        if "GNU LESSER GENERAL PUBLIC LICENSE" not in t or "Version 2.1" not in t:
            return "%s: licenses/SDL-1.2.txt is not the LGPL 2.1" % what

    def note_version(d, rel):
        if "Sierpinski Carpet %s" % rel.version not in _read(Path(d, "licenses/SDL-1.2-SOURCE.txt")):
            return "%s: the SDL note does not name version %s" % (what, rel.version)

    def note_relink(d, rel):
        if "cmake --preset %s -DCARPET_SDL_PREFIX=PREFIX" % preset not in _read(Path(d, "licenses/SDL-1.2-SOURCE.txt")):
            return "%s: the SDL note does not say how to relink with preset %s" % (what, preset)

    def note_sources(d, rel):
        problem = source_note_problem(_read(Path(d, "licenses/SDL-1.2-SOURCE.txt")), "libsdl1.2")
        if problem:
            return "%s: the SDL note %s" % (what, problem)

    def placeholders(d, rel):
        left = [(n, m) for n in ("README.txt", "licenses/SDL-1.2-SOURCE.txt")
                for m in re.findall(r"@[A-Za-z_]*@", _read(Path(d, n)))]
        if left:
            return "%s: a placeholder was left in README.txt or the SDL note: %s" % (what, left)

    return [("LICENSE.txt", licence), ("SDL-LGPL-2.1", lgpl), ("SDL-note-version", note_version),
            ("SDL-note-relink", note_relink), ("SDL-note-sources", note_sources),
            ("no-placeholders", placeholders)]


# --- the handheld program's exit hook, seen in qemu-arm's system call log -----------

# The hook's last system calls when there is no menu: chdir, the exec with
# the path as argv[0] and nothing else, and (the exec failing) the exit.
HOOK_QUIT_TAIL = ['chdir("/usr/gp2x") = -1 errno=2 (No such file or directory)',
                  'execve("/usr/gp2x/gp2xmenu",{"/usr/gp2x/gp2xmenu",NULL}) = -1 errno=2 (No such file or directory)',
                  'exit_group(0)']
# With a menu: the log ends in the exec, whose result never comes.
HOOK_MENU_TAIL = ['chdir("/usr/gp2x") = 0', 'execve("/usr/gp2x/gp2xmenu",{"/usr/gp2x/gp2xmenu",NULL})']
# Slept after the first picture (the 1 ms pause after presenting it).
HOOK_SLEPT = r"^[0-9]+ (clock_nanosleep|nanosleep)\("
# The handler for SIGINT, the second of the two, installed.
HOOK_HANDLED = r"^[0-9]+ rt_sigaction\(SIGINT,0x[0-9a-f]+,NULL\) = 0"

SDL_DUMMY_ENV = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")


def log_tail(run, n):
    """The last N lines of a QemuRun's system call log, without their pids."""
    return [re.sub(r"^[0-9]+ ", "", l) for l in run.log_text().splitlines()[-n:]]


def qemu_run_to_sigterm(work, program, cpu="arm926", prefix=(), name="prog", env=None):
    """Runs PROGRAM under qemu-arm on SDL's dummy drivers, straced; once it
    has presented its first picture and slept it gets SIGTERM. The QemuRun
    and its exit status; fails when it is still running WAIT s later."""
    run = start_qemu_arm(work, program, cpu=cpu, env=env or SDL_DUMMY_ENV, strace=True, prefix=prefix, name=name)
    try:
        run.wait_in_log(HOOK_SLEPT)
        status = run.end_by(signal.SIGTERM, WAIT)
        if status is None:
            pytest.fail("still running %ss after SIGTERM" % WAIT)
    finally:
        run.kill()
    return run, status


# --- carpet_render in the downloads ---------------------------------------------------

# The views each download's carpet_render draws, as (id, VIEW, SIZE), to be
# compared with the native build's pictures of the same: the start at the
# view's own screen size, a place some way in at another shape (more carpet
# around it), and one 3^40 deep. The places are on the carpet's dust, so
# every picture is full of squares of all sizes.
RENDER_CASES = [
    ("start-640x480", "e1,81,0,0.111111,0.111111", "640x480"),
    ("near-800x300", "e1,81,2000,0.222200001120011021,0.11221201000210002", "800x300"),
    ("deep-320x240", "e1,81,45648,0.2222000011200110210000122001101120211120100101112201221210010111,"
     "0.112212010002100020000102021020022220221101222200000211022102102022", "320x240"),
]
# The keyword of the PNG text chunk that carries a picture's view.
PNG_VIEW_KEY = b"Carpet view"


def png_view(path):
    """The text of PATH's view chunk (bytes), None when it has none."""
    import images
    for body in images.png_chunks(path).get(b"tEXt", []):
        key, _, text = body.partition(b"\0")
        if key == PNG_VIEW_KEY:
            return text
    return None


def render_problem(got, want, what):
    """What the PNG GOT (a download's carpet_render) differs in from WANT
    (the native build's of the same view and size): its size, its pixels or
    its view chunk; None when nothing."""
    import images
    if not Path(got).is_file():
        return "%s wrote no %s (a program that did not run ends with status 0 too)" % (what, Path(got).name)
    a, b = images.read_png(got), images.read_png(want)
    if (a.w, a.h) != (b.w, b.h):
        return "%s drew %dx%d, the native build %dx%d" % (what, a.w, a.h, b.w, b.h)
    n = images.differing(a, b)
    if n:
        return "%s: %d pixels differ from the native build's picture, first %s" % (
            what, n, images.first_differences(a, b))
    if png_view(got) != png_view(want) or png_view(got) is None:
        return "%s: the view chunk is %r, the native build's %r" % (what, png_view(got), png_view(want))
    return None


def png_licence_checks(what):
    """The checks of a download that links libpng and zlib in (Windows,
    ARM Linux): (id, check(folder) -> a problem text or None). Each
    licence's text is there, and each note names its Debian source
    package's pinned files, published beside the download."""
    def text(d, lib):
        return _read(Path(d, "licenses/%s.txt" % lib))

    def libpng(d):
        if "PNG Reference Library License" not in text(d, "libpng"):
            return "%s: licenses/libpng.txt is not libpng's licence" % what

    def zlib_(d):
        t = text(d, "zlib")
        if "Jean-loup Gailly and Mark Adler" not in t or "This notice may not be removed" not in t:
            return "%s: licenses/zlib.txt is not zlib's licence" % what

    def note(lib, package):
        def check(d):
            t = _read(Path(d, "licenses/%s-SOURCE.txt" % lib))
            if "Debian's source package %s, version %s " % (package, pinned_sources(package)[0].version) not in t:
                return "%s: licenses/%s-SOURCE.txt does not name Debian's %s at the pinned version" % (
                    what, lib, package)
            problem = source_note_problem(t, package)
            if problem:
                return "%s: licenses/%s-SOURCE.txt %s" % (what, lib, problem)
        return check

    return [("libpng-licence", libpng), ("zlib-licence", zlib_),
            ("libpng-note", note("libpng", "libpng1.6")), ("zlib-note", note("zlib", "zlib"))]


class Locked:
    """with Locked(PATH): holds an exclusive lock on the file PATH (made if
    need be), so that one worker makes what the others then reuse."""

    def __init__(self, path):
        self.path = Path(path)

    def __enter__(self):
        import fcntl
        self.path.parent.mkdir(parents=True, exist_ok=True)
        self.file = open(self.path, "w")
        fcntl.flock(self.file, fcntl.LOCK_EX)
        return self

    def __exit__(self, *exc):
        self.file.close()


def build_lock(folder):
    """A Locked beside the build folder FOLDER: one build at a time in it,
    whichever worker asks."""
    folder = Path(folder)
    return Locked(folder.parent / (".%s.lock" % folder.name))
