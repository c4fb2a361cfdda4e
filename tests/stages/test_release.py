"""The release as a whole:
  - dist/ holds every download, each with this version in its name, the
    outside sources linked into the programs (dietlibc's upstream tarball,
    libsdl1.2's .dsc and every file it names), each the file
    packaging/sources.lock pins, and nothing else; SHA256SUMS lists exactly
    them and `sha256sum -c` passes;
  - the source tarball holds one folder carpet-<version>/ with exactly the
    files git tracks, none of the build's products; unpacked into an empty
    folder, without .git, the native preset configures, builds and passes
    its unit tests.
The downloads themselves are checked by the stages of their platforms, and
that a second release gives the same bytes by test_reproducible.py.
"""
import os
import subprocess
import tarfile

import pytest

import stagelib
from stagelib import VERSION

V = VERSION
WANT = stagelib.DOWNLOADS + stagelib.SOURCE_ARCHIVES
TOP = "carpet-%s" % V


@pytest.mark.parametrize("name", WANT)
def test_download_present(release, name):
    p = release.dist / name
    assert p.is_file() and p.stat().st_size > 0, "no %s in dist/ (or it is empty)" % name
    print("%10d  %s" % (p.stat().st_size, name))


def test_dist_holds_nothing_else(release):
    allowed = set(WANT) | {"SHA256SUMS"}
    extra = sorted(p.name for p in release.dist.iterdir() if p.name not in allowed)
    assert not extra, "dist/ also holds: %s" % " ".join(extra)


def test_sha256sums_lists_every_download_once(release):
    listed = []
    for line in (release.dist / "SHA256SUMS").read_text().splitlines():
        fields = line.split(None, 1)
        assert len(fields) == 2, "SHA256SUMS line %r is not 'SUM  NAME'" % line
        listed.append(fields[1].lstrip("*"))
    present = sorted(p.name for p in release.dist.iterdir() if p.name != "SHA256SUMS")
    assert sorted(listed) == present, "SHA256SUMS lists %s, dist/ holds %s" % (sorted(listed), present)


def test_sha256sums_match(release):
    out = stagelib.run(["sha256sum", "-c", "SHA256SUMS"], cwd=release.dist, check=False)
    assert out.returncode == 0, "sha256sum -c SHA256SUMS: status %d\n%s%s" % (out.returncode, out.stdout, out.stderr)


@pytest.mark.parametrize("name", stagelib.SOURCE_ARCHIVES)
def test_source_archive_is_the_pinned_file(release, name):
    pin = next(f for f in stagelib.pinned_sources() if f.name == name)
    got = stagelib.sha256_of(release.download(name))
    assert got == pin.sha256, "dist/%s: SHA-256 %s, packaging/sources.lock pins %s %s with %s" % (
        name, got, pin.package, pin.version, pin.sha256)


def test_source_package_complete(release):
    """Every file a .dsc in dist/ names is there, with the .dsc's SHA-256:
    the source package can be unpacked from dist/ alone."""
    dscs = sorted(release.dist.glob("*.dsc"))
    assert dscs, "no .dsc in dist/ (libsdl1.2's source package)"
    for dsc in dscs:
        named, inside = [], False
        for line in dsc.read_text().splitlines():
            if line.startswith("Checksums-Sha256:"):
                inside = True
            elif inside and line.startswith(" "):
                named.append(line.split())
            else:
                inside = False
        assert named, "%s names no files" % dsc.name
        for sha, _, name in named:
            p = release.dist / name
            assert p.is_file(), "%s names %s, which dist/ lacks" % (dsc.name, name)
            assert stagelib.sha256_of(p) == sha, "dist/%s is not the file %s names" % (name, dsc.name)


@pytest.fixture(scope="module")
def tarball_names(release):
    with tarfile.open(release.download("carpet-%s.tar.gz" % V)) as t:
        return [(m.name, m.isdir()) for m in t.getmembers()]


def test_tarball_has_one_top_folder(tarball_names):
    outside = [n for n, _ in tarball_names if not (n == TOP or n.startswith(TOP + "/"))]
    assert not outside, "the tarball has entries outside %s/: %s" % (TOP, outside[:10])


def test_tarball_holds_the_tracked_files(release, tarball_names):
    files = sorted(n[len(TOP) + 1:] for n, is_dir in tarball_names if not is_dir and n.startswith(TOP + "/"))
    # The files git tracks in the checkout the release was made from.
    tracked = sorted(stagelib.output(["git", "-C", release.checkout, "ls-files"]).splitlines())
    missing = sorted(set(tracked) - set(files))
    extra = sorted(set(files) - set(tracked))
    assert not missing and not extra, \
        "the tarball's files are not the ones git tracks: missing %s; not tracked %s" % (missing[:20], extra[:20])
    print("%s/ with the %d files git tracks" % (TOP, len(files)))


@pytest.fixture(scope="module")
def unpacked(release, tmp_path_factory):
    folder = tmp_path_factory.mktemp("unpacked")
    stagelib.run(["tar", "-xzf", release.download("carpet-%s.tar.gz" % V), "-C", folder])
    return folder / TOP


def test_unpacked_source_has_no_git(unpacked):
    assert not (unpacked / ".git").exists(), "the unpacked source has a .git"


@pytest.fixture(scope="module")
def unpacked_build(unpacked):
    """The unpacked source's native preset: configured, built and its unit
    tests run, with no git around (the build must not need it). The
    status and output of the step that failed, or of ctest."""
    stagelib.need("cmake", "ctest")
    env = dict(os.environ, GIT_DIR="/nonexistent", GIT_CEILING_DIRECTORIES=str(unpacked.parent))
    # Where scripts/test.sh compiles through ccache, paths are hashed
    # relative to this tree, so the checkout's own native build lends the
    # objects of every file that is the same here (a file missing from the
    # tarball still fails: its preprocessing does).
    if env.get("CCACHE_BASEDIR"):
        env["CCACHE_BASEDIR"] = str(unpacked)
    jobs = str(os.cpu_count() or 2)
    steps = [("configure", ["cmake", "--preset", "native"]),
             ("build", ["cmake", "--build", "--preset", "native", "-j", jobs]),
             ("unit tests", ["ctest", "--preset", "native", "-L", "unit", "-j", jobs])]
    for name, cmd in steps:
        out = subprocess.run(cmd, cwd=unpacked, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True, timeout=3600)
        if out.returncode != 0:
            return name, out.returncode, out.stdout
    return "unit tests", 0, out.stdout


def test_unpacked_source_builds_and_passes_unit_tests(unpacked_build):
    step, status, text = unpacked_build
    assert status == 0, "the unpacked source did not configure, build and pass its unit tests: %s " \
        "ended with status %d\n%s" % (step, status, stagelib.tail(text))


def test_unpacked_source_builds_this_version(unpacked, unpacked_build):
    cache = unpacked / "build/native/CMakeCache.txt"
    assert cache.is_file(), "the unpacked source did not configure (no %s)" % cache
    got = stagelib.cmake_cache_value(unpacked / "build/native", "CMAKE_PROJECT_VERSION")
    assert got == V, "the unpacked source builds version %r, expected %s" % (got, V)
