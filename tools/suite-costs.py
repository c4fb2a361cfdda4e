#!/usr/bin/env python3
"""The cost table of docs/testing.md, from one run of scripts/test.sh.

scripts/test.sh writes what each step took to build/suite-costs/steps.tsv
(name, seconds, and when it started, in seconds from the start: the release
runs beside the native builds) and the stages' JUnit XML to
build/suite-costs/stages.xml. This prints a Markdown table: each step, then
each stage file with its tests and seconds on the worker that ran them
(setup and teardown included, so a module's shared fixture counts where it
first runs; two workers run at once, so these add up to about twice the
stages' own time). The whole run is the end of the last step.

    tools/suite-costs.py [FOLDER]     (default build/suite-costs)
"""
import collections
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def minutes(seconds):
    seconds = int(round(seconds))
    return "%d:%02d" % (seconds // 60, seconds % 60)


def main(argv):
    folder = Path(argv[1] if len(argv) > 1 else "build/suite-costs")
    steps = [line.split("\t") for line in (folder / "steps.tsv").read_text().splitlines() if line.strip()]
    files = collections.OrderedDict()
    xml = folder / "stages.xml"
    if xml.is_file():
        for case in ET.parse(xml).iter("testcase"):
            name = case.get("classname", "").split(".")[0] + ".py"
            tests, seconds = files.get(name, (0, 0.0))
            files[name] = (tests + 1, seconds + float(case.get("time", 0)))
    # Older runs wrote no start: their steps ran one after another.
    rows, at = [], 0
    for step in steps:
        name, seconds = step[0], int(step[1])
        start = int(step[2]) if len(step) > 2 else at
        rows.append((name, seconds, start))
        at = max(at, start + seconds)
    total = max((start + seconds for _, seconds, start in rows), default=0)
    print("| Step | Tests | Starts at | Time (m:ss) |")
    print("|---|---|---|---|")
    for name, seconds, start in rows:
        print("| %s |  | %s | %s |" % (name, minutes(start), minutes(seconds)))
    for name, (tests, seconds) in sorted(files.items(), key=lambda kv: -kv[1][1]):
        print("| stages: `%s` | %d |  | %s |" % (name, tests, minutes(seconds)))
    print("| **the whole run** | %d stage tests |  | **%s** |" % (sum(t for t, _ in files.values()), minutes(total)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
