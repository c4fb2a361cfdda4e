"""Plain helpers of the end-to-end stages (no fixtures here: see conftest.py).

The stages import it as `import stagelib` (pytest puts this folder on
sys.path through rootdir-relative imports: conftest.py lives beside it).
"""
import os
import random
import re
import shutil
import signal
import subprocess
import time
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


# --- what a test needs ---------------------------------------------------------

def unavailable(reason):
    """The test cannot run here: a skip with REASON on a developer's
    machine, a failure under CI=true (CI must have everything)."""
    if CI:
        pytest.fail("unavailable under CI=true: " + reason)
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


def free_tcp_port():
    """A TCP port in 20000-39999 that nothing listens on (no connection made)."""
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
    for _ in range(50):
        p = random.randint(20000, 39999)
        if p not in listening:
            return p
    pytest.fail("no free TCP port")


def tcp_listening(port):
    for name in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            lines = Path(name).read_text().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            f = line.split()
            if f[3] == "0A" and int(f[1].rsplit(":", 1)[1], 16) == port:
                return True
    return False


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
