"""The fuzz programs (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer).

Each program of the fuzz preset runs for CARPET_FUZZ_SECONDS seconds (60 by
default) from a copy of its seed corpus in tests/fuzz/corpus/, which is never
written to, and must end without a finding; its runs, executions per second
and the coverage it reached (libFuzzer's cov and ft) are printed. Each also
replays its seeds and its saved findings (tests/fuzz/regressions/) once
under the sanitizers.

The preset is built beforehand (scripts/test.sh does it; by hand:
`cmake --preset fuzz && cmake --build --preset fuzz -j2`); a program missing
from the build is built here. CARPET_FUZZ_BUILD names another build folder.

    CARPET_FUZZ_SECONDS=5 /usr/bin/python3 -m pytest tests/stages/test_fuzz.py -k fuzz_render
"""
import os
import re
import shutil
from pathlib import Path

import pytest

import stagelib
from stagelib import ROOT

# Each program's run and replay are tests of their own on either core.
SPREAD = True
PROGRAMS = ["fuzz_render", "fuzz_desktop", "fuzz_handheld", "fuzz_explore_text"]
CORPUS = ROOT / "tests/fuzz/corpus"
REGRESSIONS = ROOT / "tests/fuzz/regressions"
SYMBOLIZER = "/usr/bin/llvm-symbolizer-14"


def fuzz_seconds():
    value = os.environ.get("CARPET_FUZZ_SECONDS", "60")
    if not value.isdigit() or int(value) < 1:
        pytest.fail("CARPET_FUZZ_SECONDS must be a whole number of seconds, at least 1, not %r" % value)
    return int(value)


@pytest.fixture(scope="module")
def fuzz_build():
    """The fuzz preset's build folder."""
    stagelib.need("clang++-14", "cmake", SYMBOLIZER)
    return Path(os.environ.get("CARPET_FUZZ_BUILD", ROOT / "build/fuzz"))


def program(build, name):
    """The libFuzzer program NAME of BUILD, built when missing."""
    path = build / "tests" / name
    with stagelib.build_lock(build):
        make(build, name, path)
    assert path.is_file(), "the fuzz build made no %s" % path
    return path


def make(build, name, path):
    if not path.is_file():
        if not (build / "CMakeCache.txt").is_file():
            if build != ROOT / "build/fuzz":
                pytest.fail("%s is not configured: configure it with the fuzz preset's settings" % build)
            stagelib.run(["cmake", "--preset", "fuzz"], cwd=ROOT, timeout=600)
        stagelib.run(["cmake", "--build", build, "--target", name, "-j", "2"], cwd=ROOT, timeout=1800)


def sanitizer_env():
    # Any finding stops the program with a symbolised stack.
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    env["ASAN_OPTIONS"] = "halt_on_error=1:detect_leaks=1:symbolize=1:external_symbolizer_path=" + SYMBOLIZER
    env["UBSAN_OPTIONS"] = "halt_on_error=1:print_stacktrace=1:external_symbolizer_path=" + SYMBOLIZER
    return env


def inputs(folder):
    """The input files of FOLDER (not .keep and the like)."""
    return sorted(p for p in folder.iterdir() if p.is_file() and not p.name.startswith("."))


def final_stats(log):
    """What libFuzzer's log says at the end: runs, exec/s, cov, ft; None
    for any it does not say."""
    done = [l for l in log.splitlines() if re.match(r"^#\d+\s+DONE", l)]
    got = {"done": done[-1] if done else None}
    for key, pattern in (("cov", r" cov: (\d+)"), ("ft", r" ft: (\d+)")):
        m = re.search(pattern, got["done"] or "")
        got[key] = m.group(1) if m else None
    for key, stat in (("runs", "number_of_executed_units"), ("rate", "average_exec_per_sec")):
        m = re.search(r"^stat::%s:\s*(\d+)" % stat, log, re.M)
        got[key] = m.group(1) if m else None
    return got


@pytest.mark.parametrize("name", PROGRAMS)
def test_fuzzing_finds_nothing(name, fuzz_build, record_property):
    seconds = fuzz_seconds()
    binary = program(fuzz_build, name)
    # A fresh copy of the seeds: new inputs go there, a failing one to
    # work/crash-*, slow-unit-*, leak-*...
    work = fuzz_build / "run" / name
    shutil.rmtree(work, ignore_errors=True)
    (work / "corpus").mkdir(parents=True)
    for seed in inputs(CORPUS / name):
        shutil.copy(seed, work / "corpus")
    # -timeout: no input may take longer than 10 s.
    with open(work / "log", "w") as log:
        out = stagelib.run([binary, "-max_total_time=%d" % seconds, "-timeout=10", "-print_final_stats=1",
                            "-artifact_prefix=%s/" % work, work / "corpus"],
                           check=False, stdout=log, stderr=log, env=sanitizer_env(),
                           timeout=2 * seconds + 300, what=name)
    text = (work / "log").read_text(errors="replace")
    stats = final_stats(text)
    if out.returncode != 0 or not stats["done"]:
        found = sorted(p.name for p in work.iterdir()
                       if re.match(r"^(crash|leak|timeout|slow-unit|oom)-", p.name))
        pytest.fail("a finding in %s (exit status %d, %s); the end of its log (%s):\n%s\n"
                    "inputs kept: %s\nreproduce: %s FILE; minimise: %s -minimize_crash=1 -runs=100000 FILE;\n"
                    "then keep it as a test: copy it into tests/fuzz/regressions/%s/."
                    % (name, out.returncode, "libFuzzer said DONE" if stats["done"] else "no DONE line",
                       work / "log", stagelib.tail(text), " ".join(found) or "none",
                       binary, binary, name))
    print("%-14s %8s runs  %6s exec/s  cov %5s  ft %6s  (%d s)"
          % (name, stats["runs"], stats["rate"], stats["cov"], stats["ft"], seconds))
    for key in ("runs", "rate", "cov", "ft"):
        record_property(key, stats[key])


@pytest.mark.parametrize("name", PROGRAMS)
def test_seeds_and_saved_findings_replay_cleanly(name, fuzz_build):
    """Every seed and every saved finding, run once under the sanitizers."""
    binary = program(fuzz_build, name)
    files = inputs(CORPUS / name) + inputs(REGRESSIONS / name)
    assert files, "no inputs in %s" % (CORPUS / name)
    out = stagelib.run([binary, "-timeout=10"] + files, check=False, env=sanitizer_env(),
                       timeout=600, what=name)
    log = out.stdout + out.stderr
    assert out.returncode == 0, "%s on its %d seeds and saved findings: exit status %d\n%s" % (
        name, len(files), out.returncode, stagelib.tail(log))
    ran = len(re.findall(r"^Executed .* in \d+ ms$", log, re.M))
    assert ran == len(files), "%s ran %d of its %d inputs\n%s" % (name, ran, len(files), stagelib.tail(log))
