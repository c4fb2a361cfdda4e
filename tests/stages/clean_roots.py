"""Clean Debian roots' base tarballs: debootstrap --variant=minbase of a
suite from the host's mirror, made once and kept in CARPET_DEBOOTSTRAP_CACHE
(default ~/.cache/carpet-debootstrap), without package lists or downloads;
CARPET_DEBOOTSTRAP_REBUILD=1 makes them again. conftest.py's clean_root
unpacks them; scripts/test.sh runs this file at its start, so that a first
run downloads them while it compiles:

    python3 tests/stages/clean_roots.py SUITE...
"""
import fcntl
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import stagelib


class Failed(Exception):
    pass


def cache_folder():
    return Path(os.environ.get("CARPET_DEBOOTSTRAP_CACHE", Path.home() / ".cache/carpet-debootstrap"))


def tarball(suite, need=None):
    """The base tarball of SUITE, made when missing (or asked to be made
    again), and "made" or "cached". One maker at a time: a second waits
    and takes the first's. NEED (stagelib.need, in the stages) is asked for
    debootstrap when the tarball must be made."""
    cache = cache_folder()
    path = cache / ("%s-minbase-amd64.tar.gz" % suite)
    cache.mkdir(parents=True, exist_ok=True)
    rebuild = bool(os.environ.get("CARPET_DEBOOTSTRAP_REBUILD"))
    how = "made" if rebuild or not path.is_file() else "cached"
    with open(cache / "lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not path.is_file() or rebuild:
            if need is not None:
                need("debootstrap")
            elif not shutil.which("debootstrap"):
                raise Failed("no debootstrap: install it (Debian's package debootstrap)")
            mirror = stagelib.debian_mirror()
            if not mirror:
                raise Failed("no Debian mirror in /etc/apt/sources.list*")
            print("== debootstrap --variant=minbase %s from %s into %s" % (suite, mirror, path), flush=True)
            new = cache / ("new-" + suite)
            shutil.rmtree(new, ignore_errors=True)
            log = cache / ("debootstrap-%s.log" % suite)
            with open(log, "w") as out:
                status = subprocess.run(["debootstrap", "--variant=minbase", "--arch=amd64", suite, new / "root",
                                         mirror], stdout=out, stderr=subprocess.STDOUT).returncode
            if status != 0:
                shutil.rmtree(new, ignore_errors=True)
                raise Failed("debootstrap %s: status %d\n%s" % (suite, status, stagelib.tail(log.read_text(), 30)))
            for p in (new / "root/var/lib/apt/lists").glob("*"):
                if p.is_dir():
                    shutil.rmtree(p)
                else:
                    p.unlink()
            for p in (new / "root/var/cache/apt/archives").glob("*.deb"):
                p.unlink()
            stagelib.run(["tar", "-C", new / "root", "--numeric-owner", "-czf", new / "root.tar.gz", "."])
            os.replace(new / "root.tar.gz", path)
            shutil.rmtree(new, ignore_errors=True)
    return path, how


def main(suites):
    status = 0
    for suite in suites:
        try:
            path, how = tarball(suite)
            print("%s: %s (%s)" % (suite, path, how))
        except (Failed, OSError, subprocess.SubprocessError, pytest.fail.Exception) as e:
            print("clean_roots.py: %s: %s" % (suite, e), file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
