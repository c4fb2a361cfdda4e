"""A second release of the same commit gives the same bytes.

The second release is made with scripts/release.sh from a clone of its own
in another folder (a path of another length), later, under another umask
and time zone; every download in its dist/ must equal the first release's,
and so must SHA256SUMS. The outside sources in dist/ are copied bytes of
the pinned files, so they are the same too. A download that differs is shown with diffoscope
(an installer's tables first with msidiff) in its test's failure.

The first release's checkout must have nothing uncommitted, and its dist/
must be the release of its HEAD. The clone's release is made from scratch
(its own unpacked tarball and build folders), taking only what release.sh
always reuses: the SDL builds (and the GP2X's C library) and the checked
outside sources in ${CARPET_SDL_CACHE:-~/.cache/carpet-sdl}.

  CARPET_REPRO_KEEP=1      keeps the clone and its release, and says where
  CARPET_REPRO_SECOND=DIR  compares with the release already made in DIR
                           (a kept clone) instead of making one

    /usr/bin/python3 -m pytest tests/stages/test_reproducible.py -k msi
"""
import difflib
import hashlib
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

import stagelib
from stagelib import VERSION

V = VERSION
DOWNLOADS = stagelib.DOWNLOADS + stagelib.SOURCE_ARCHIVES
SUMS = "SHA256SUMS"
SECOND_TZ, OTHER_TZ = "Pacific/Kiritimati", "America/Anchorage"  # UTC+14; the other if that was the first's


def git(checkout, *args):
    return stagelib.output(["git", "-C", checkout, *args], what="git " + " ".join(args)).strip()


@pytest.fixture(scope="module")
def first(release):
    """The release to compare with, and the commit it was made from: HEAD
    of its checkout, with nothing uncommitted (only a commit can be built
    twice)."""
    stagelib.need("git", "gzip")
    checkout = release.checkout
    if git(checkout, "status", "--porcelain", "--untracked-files=no"):
        pytest.fail("uncommitted changes in %s: only a commit can be built twice; commit them "
                    "and make the release again" % checkout)
    rev = git(checkout, "rev-parse", "HEAD")
    # The release in dist/ is of HEAD: its source tarball is HEAD's.
    archive = subprocess.run(["bash", "-c", 'set -o pipefail; git -C "$1" archive --format=tar --prefix="$2/" "$3" '
                              '| gzip -n -9', "-", str(checkout), "carpet-" + V, rev],
                             stdout=subprocess.PIPE, check=True).stdout
    if archive != release.download("carpet-%s.tar.gz" % V).read_bytes():
        pytest.fail("%s is not the release of HEAD (%s) of %s: run scripts/release.sh"
                    % (release.dist, rev[:7], checkout))
    return release, rev


@pytest.fixture(scope="module")
def second(first):
    """The dist/ folder of the second release."""
    release, rev = first
    given = os.environ.get("CARPET_REPRO_SECOND")
    if given:
        dist = Path(given) / "dist"
        if not (dist / SUMS).is_file():
            pytest.fail("CARPET_REPRO_SECOND=%s holds no release (no dist/%s)" % (given, SUMS))
        print("the second release: the one already made in %s" % given)
        yield dist
        return

    work = Path(tempfile.mkdtemp(prefix="carpet-repro.", dir=os.environ.get("TMPDIR", "/tmp")))
    try:
        # Another folder, another umask and time zone than the first release's.
        clone = work / "second-release.of" / "carpet"
        first_tz = os.environ.get("TZ") or (Path("/etc/timezone").read_text().strip()
                                            if Path("/etc/timezone").is_file() else "UTC")
        second_tz = OTHER_TZ if first_tz == SECOND_TZ else SECOND_TZ
        umask = os.umask(0o022)
        os.umask(umask)
        made = time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime((release.dist / SUMS).stat().st_mtime))
        print("the second release: %s cloned into %s" % (rev[:7], clone))
        print("first:  %s, umask %04o, TZ=%s, dist/ made %s" % (release.checkout, umask, first_tz, made))
        print("second: %s, umask 0077, TZ=%s, now %s" % (clone, second_tz,
                                                        time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime())))
        stagelib.run(["git", "clone", "-q", "--no-checkout", release.checkout, clone])
        stagelib.run(["git", "-C", clone, "checkout", "-q", "--detach", rev])
        # Compiled afresh, not through ccache (which scripts/test.sh uses):
        # equal bytes then also show that the first release's cached
        # objects are what the compilers make.
        env = dict(os.environ, TZ=second_tz, CCACHE_DISABLE="1")
        start = time.monotonic()
        with open(work / "release.log", "w") as log:
            status = subprocess.run([str(clone / "scripts/release.sh")], cwd=clone, env=env, stdout=log,
                                    stderr=subprocess.STDOUT, preexec_fn=lambda: os.umask(0o077)).returncode
        text = (work / "release.log").read_text(errors="replace")
        if status != 0:
            pytest.fail("the second release: scripts/release.sh exit status %d; the end of its log:\n%s"
                        % (status, stagelib.tail(text)))
        listing = text[text.find("== dist/"):] if "== dist/" in text else ""
        print(listing.rstrip())
        print("-- time: the second release took %.0f s" % (time.monotonic() - start))
        yield clone / "dist"
    finally:
        if os.environ.get("CARPET_REPRO_KEEP"):
            print("kept %s (CARPET_REPRO_SECOND=%s compares with it again)" % (work, work / "second-release.of/carpet"))
        else:
            shutil.rmtree(work, ignore_errors=True)


def sha(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def first_lines(cmd, n, timeout=600):
    """The first N lines of what CMD prints, or why there are none."""
    if not shutil.which(cmd[0]):
        return "(%s is not installed: no account of the difference)" % cmd[0]
    try:
        out = subprocess.run([str(c) for c in cmd], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True, errors="replace", timeout=timeout).stdout
    except subprocess.TimeoutExpired:
        return "(%s: still running after %d s)" % (cmd[0], timeout)
    return "\n".join(out.splitlines()[:n])


def explain(a, b):
    """What differs between the files A and B, as diffoscope sees it (its
    first 300 lines); it reads an installer only as bytes, so first its
    tables and summary, as msidiff (msitools) reads them."""
    parts = []
    if a.name.endswith(".msi"):
        parts.append("msidiff:\n" + first_lines(["msidiff", a, b], 100))
    parts.append("diffoscope:\n" + first_lines(["diffoscope", "--no-progress", "--text", "-", a, b], 300))
    return "\n".join(parts)


def compare(a_dist, b_dist, name):
    a, b = a_dist / name, b_dist / name
    if not a.is_file() and not b.is_file():
        pytest.skip("%s is in neither release (test_release.py checks what dist/ holds)" % name)
    assert a.is_file() and b.is_file(), "%s is only in the %s release" % (name, "first" if a.is_file() else "second")
    if a.read_bytes() != b.read_bytes():
        detail = explain(a, b)
        if name == SUMS:
            detail = "".join(difflib.unified_diff(a.read_text().splitlines(True), b.read_text().splitlines(True),
                                                  str(a), str(b)))
        pytest.fail("%s differs between two releases of the same commit:\n%s" % (name, detail))
    print("same: %s (%d bytes, sha256 %s...)" % (name, a.stat().st_size, sha(a)[:16]))


@pytest.mark.parametrize("name", DOWNLOADS + [SUMS])
def test_same_bytes(first, second, name):
    compare(first[0].dist, second, name)


def test_same_files(first, second):
    a = sorted(p.name for p in first[0].dist.iterdir())
    b = sorted(p.name for p in second.iterdir())
    assert a == b, "only in the first release: %s; only in the second: %s" % (
        sorted(set(a) - set(b)) or "none", sorted(set(b) - set(a)) or "none")

