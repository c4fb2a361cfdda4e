"""The outside sources the builds fetch, pinned in packaging/sources.lock.

  - scripts/fetch-source.sh refuses what the lock does not pin: a scratch
    copy of the scripts and the lock, with one hash or version made wrong,
    stops with a message naming what was expected and what was found; so
    do the build scripts themselves (build-gp2x-libc.sh, build-sdl.sh), and
    so does a file in the folder whose bytes differ;
  - the release rebuilt from its own files, offline: its source tarball
    unpacked afresh, dietlibc, SDL for the GP2X and the gp2x preset built
    with CARPET_SOURCES_DIR=dist/, an empty cache and (as root) the network
    cut by unshare -n; its carpet.gpe and the whole GP2X zip are the
    release's, byte for byte.

What dist/ holds of the sources is checked by test_release.py, the notes
naming them by the stages of their downloads.

    /usr/bin/python3 -m pytest tests/stages/test_sources.py -k refuses
"""
import os
import shutil
import subprocess
import tarfile
import time

import pytest

import stagelib
from stagelib import ROOT, VERSION

V = VERSION
ZERO = "0" * 64


def pinned(package, pick):
    """The first of PACKAGE's pinned files for which PICK(file) is true."""
    return next(f for f in stagelib.pinned_sources(package) if pick(f))


# --- refusing what is not pinned -------------------------------------------------------------

@pytest.fixture(scope="module")
def sources_dir(release):
    """The release's dist/, which holds the dietlibc and libsdl1.2 files."""
    for name in stagelib.SOURCE_ARCHIVES:
        release.download(name)
    return release.dist


def scratch_tree(folder, lock_text):
    """A copy of what the fetch and build scripts read, in FOLDER, with
    LOCK_TEXT as packaging/sources.lock."""
    for sub in ("scripts", "packaging", "cmake"):
        shutil.copytree(ROOT / sub, folder / sub)
    shutil.copy(ROOT / "CMakeLists.txt", folder / "CMakeLists.txt")
    (folder / "packaging/sources.lock").write_text(lock_text)
    return folder


def replace_in_lock(old, new):
    def edit(text):
        assert old in text, "packaging/sources.lock has no %r" % old
        return text.replace(old, new)
    return edit


DIET = pinned("dietlibc", lambda f: ".orig.tar." in f.name)
SDL_DSC = pinned("libsdl1.2", lambda f: f.name.endswith(".dsc"))
SDL_ORIG = pinned("libsdl1.2", lambda f: ".orig.tar." in f.name)
PNG_ORIG = pinned("libpng1.6", lambda f: ".orig.tar." in f.name)
ZLIB_DSC = pinned("zlib", lambda f: f.name.endswith(".dsc"))
OTHER_SDL_VERSION = SDL_DSC.version + "really2"

# (id, command in the scratch tree, edit of the lock, file of the sources
# folder to corrupt or None, what the message must say: every string in it)
REFUSALS = [
    ("dietlibc-hash", ["scripts/fetch-source.sh", "dietlibc", "out"], replace_in_lock(DIET.sha256, ZERO), None,
     [DIET.name, "expected SHA-256 " + ZERO, "found " + DIET.sha256]),
    ("sdl-orig-hash", ["scripts/fetch-source.sh", "libsdl1.2", "out"], replace_in_lock(SDL_ORIG.sha256, ZERO), None,
     [SDL_ORIG.name, "expected SHA-256 " + ZERO, "found " + SDL_ORIG.sha256]),
    ("sdl-file-altered", ["scripts/fetch-source.sh", "libsdl1.2", "out"], None, SDL_ORIG.name,
     [SDL_ORIG.name, "expected SHA-256 " + SDL_ORIG.sha256, "found "]),
    ("sdl-version", ["scripts/fetch-source.sh", "libsdl1.2", "out"],
     replace_in_lock(" %s " % SDL_DSC.version, " %s " % OTHER_SDL_VERSION), None,
     [SDL_DSC.name, "expected version " + OTHER_SDL_VERSION, "found version " + SDL_DSC.version]),
    ("dietlibc-version", ["scripts/fetch-source.sh", "dietlibc", "out"],
     replace_in_lock(" %s " % DIET.version, " 0.35-1 "), None,
     ["expected its upstream tarball dietlibc_0.35.orig.tar.", "found " + DIET.name]),
    # The build scripts stop on it before building anything.
    ("build-gp2x-libc", ["scripts/build-gp2x-libc.sh"], replace_in_lock(DIET.sha256, ZERO), None,
     ["expected SHA-256 " + ZERO, "found " + DIET.sha256]),
    ("build-sdl", ["scripts/build-sdl.sh", "gp2x"], replace_in_lock(SDL_DSC.sha256, ZERO), None,
     [SDL_DSC.name, "expected SHA-256 " + ZERO, "found " + SDL_DSC.sha256]),
    # zlib and libpng: checked both before either is unpacked.
    ("build-png-libpng", ["scripts/build-png.sh", "x86_64-w64-mingw32", "prefix"], None, PNG_ORIG.name,
     [PNG_ORIG.name, "expected SHA-256 " + PNG_ORIG.sha256, "found "]),
    ("build-png-zlib", ["scripts/build-png.sh", "arm-linux-gnueabi", "prefix"], replace_in_lock(ZLIB_DSC.sha256, ZERO),
     None, [ZLIB_DSC.name, "expected SHA-256 " + ZERO, "found " + ZLIB_DSC.sha256]),
]


def run_scratch(tmp_path, sources, cmd, edit=None, corrupt=None):
    """CMD run in a scratch tree whose lock is EDIT(the real lock), with
    CARPET_SOURCES_DIR a copy of SOURCES (CORRUPT's last byte flipped) and
    an empty cache: its completed process."""
    lock = stagelib.SOURCES_LOCK.read_text()
    tree = scratch_tree(tmp_path / "tree", edit(lock) if edit else lock)
    folder = tmp_path / "sources"
    folder.mkdir()
    for name in stagelib.SOURCE_ARCHIVES:
        shutil.copy(sources / name, folder / name)
    if corrupt:
        data = bytearray((folder / corrupt).read_bytes())
        data[-1] ^= 0xFF
        (folder / corrupt).write_bytes(bytes(data))
    env = dict(os.environ, CARPET_SOURCES_DIR=str(folder), CARPET_SDL_CACHE=str(tmp_path / "cache"))
    return subprocess.run([str(tree / cmd[0]), *cmd[1:]], cwd=tree, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=600), tree


@pytest.mark.parametrize("case", REFUSALS, ids=[c[0] for c in REFUSALS])
def test_pinned_sources_refuse_a_mismatch(sources_dir, tmp_path, case):
    _, cmd, edit, corrupt, says = case
    out, tree = run_scratch(tmp_path, sources_dir, cmd, edit, corrupt)
    assert out.returncode != 0, "%s went on with a source the lock does not pin:\n%s" % (
        " ".join(cmd), stagelib.tail(out.stderr))
    missing = [s for s in says if s not in out.stderr]
    assert not missing, "%s's message does not say %s:\n%s" % (" ".join(cmd), missing, stagelib.tail(out.stderr))
    # Stopped before any build: nothing unpacked or compiled in the cache.
    built = sorted(str(p.relative_to(tmp_path)) for p in (tmp_path / "cache").glob("**/*")
                   if p.name.startswith(("build", "src", "gp2x")))
    assert not built, "%s built something before stopping: %s" % (" ".join(cmd), built)


@pytest.mark.parametrize("package", stagelib.LINKED_SOURCES)
def test_pinned_sources_taken_from_a_folder(sources_dir, tmp_path, package):
    """The same scratch tree with the lock as it is: the files are taken
    from the folder, not the cache or the network, and are the pinned
    bytes."""
    out, tree = run_scratch(tmp_path, sources_dir, ["scripts/fetch-source.sh", package, "out"])
    assert out.returncode == 0, "scripts/fetch-source.sh %s: status %d\n%s" % (
        package, out.returncode, stagelib.tail(out.stderr))
    for f in stagelib.pinned_sources(package):
        got = tree / "out" / f.name
        assert got.is_file() and stagelib.sha256_of(got) == f.sha256, "out/%s is not the pinned file" % f.name
    downloaded = sorted(p.name for p in (tmp_path / "cache/sources").iterdir() if not p.name.startswith("."))
    assert not downloaded, "the cache got files although the folder had them: %s" % downloaded


# --- the release rebuilt from its own files, offline ----------------------------------------------

@pytest.fixture(scope="module")
def offline(release, sources_dir, tmp_path_factory):
    """The GP2X program built from the release's own files: its source
    tarball unpacked into an empty folder, the outside sources from its
    dist/, an empty cache, no network. The unpacked tree, its cache and
    the build's log."""
    stagelib.need("unshare", "cmake", "tar")
    stagelib.need_root("cutting the network (unshare -n)")
    work = tmp_path_factory.mktemp("offline")
    tarball = release.download("carpet-%s.tar.gz" % V)
    with tarfile.open(tarball) as t:
        epoch = t.getmember("carpet-%s/CMakeLists.txt" % V).mtime
    stagelib.run(["tar", "-xzf", tarball, "-C", work])
    tree = work / ("carpet-" + V)
    cache = work / "cache"
    env = dict(os.environ, CARPET_SOURCES_DIR=str(release.dist), CARPET_SDL_CACHE=str(cache),
               SOURCE_DATE_EPOCH=str(epoch), LC_ALL="C")
    env.pop("CARPET_SDL_GP2X", None)
    # As scripts/release.sh builds the gp2x part.
    script = ('set -euo pipefail; umask 022; '
              'if awk \'NR > 2 && $1 != "lo:"\' /proc/net/dev | grep -q .; then echo "not offline: a network '
              'interface besides lo"; exit 3; fi; '
              'export CARPET_SDL_GP2X="$(scripts/build-sdl.sh gp2x | tail -n 1)"; '
              'cmake --preset gp2x >/dev/null && cmake --build --preset gp2x -j 2')
    start = time.monotonic()
    out = subprocess.run(["unshare", "-n", "bash", "-c", script], cwd=tree, env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, timeout=3600)
    took = time.monotonic() - start
    (work / "build.log").write_text(out.stdout)
    if out.returncode != 0:
        pytest.fail("the offline build from the release's files: status %d\n%s" % (out.returncode,
                                                                                  stagelib.tail(out.stdout, 60)))
    print("-- time: the offline build of dietlibc, SDL and the gp2x preset took %.0f s" % took)
    return tree, cache, out.stdout


def test_offline_build_takes_the_sources_from_the_release(offline):
    tree, cache, log = offline
    for package in stagelib.GP2X_SOURCES:
        assert "fetch-source: %s " % package in log and "checked" in log, \
            "the offline build's log does not show %s's files checked:\n%s" % (package, stagelib.tail(log))
    downloaded = sorted(p.name for p in (cache / "sources").iterdir() if not p.name.startswith("."))
    assert not downloaded, "the offline build downloaded or cached %s" % downloaded


def test_offline_build_gives_the_releases_gpe(offline, release, tmp_path):
    tree, _, _ = offline
    stagelib.need("unzip")
    zip_name = "carpet-%s-gp2x.zip" % V
    for which, z in (("release", release.download(zip_name)), ("offline", tree / "build/gp2x" / zip_name)):
        assert z.is_file(), "the %s build made no %s" % (which, zip_name)
        stagelib.run(["unzip", "-q", z, "carpet/carpet.gpe", "-d", tmp_path / which])
    a, b = tmp_path / "release/carpet/carpet.gpe", tmp_path / "offline/carpet/carpet.gpe"
    assert a.read_bytes() == b.read_bytes(), "the offline build's carpet.gpe (%d bytes, sha256 %s) is not the " \
        "release's (%d bytes, sha256 %s)" % (b.stat().st_size, stagelib.sha256_of(b), a.stat().st_size,
                                             stagelib.sha256_of(a))
    print("same carpet.gpe: %d bytes, sha256 %s" % (a.stat().st_size, stagelib.sha256_of(a)))


def test_offline_build_gives_the_releases_zip(offline, release):
    tree, _, _ = offline
    zip_name = "carpet-%s-gp2x.zip" % V
    a, b = release.download(zip_name), tree / "build/gp2x" / zip_name
    assert b.is_file() and a.read_bytes() == b.read_bytes(), \
        "the offline build's %s differs from the release's (its notes or README?)" % zip_name
