#!/usr/bin/env python3
"""The cost table of docs/testing.md, from one run of scripts/test.sh.

scripts/test.sh writes what each step took to build/suite-costs/steps.tsv
(name, seconds; the release's downloads as "release: PART") and the stages'
JUnit XML to build/suite-costs/stages.xml. This prints a Markdown table: each
step, then each stage file with its tests and seconds (setup and teardown
included, so a module's shared fixture counts where it first runs).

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
    total = sum(int(s) for _, s in steps)
    print("| Step | Tests | Time (m:ss) |")
    print("|---|---|---|")
    for name, seconds in steps:
        print("| %s |  | %s |" % (name, minutes(int(seconds))))
    for name, (tests, seconds) in sorted(files.items(), key=lambda kv: -kv[1][1]):
        print("| stages: `%s` | %d | %s |" % (name, tests, minutes(seconds)))
    print("| **the whole run** | %d stage tests | **%s** |" % (sum(t for t, _ in files.values()), minutes(total)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
