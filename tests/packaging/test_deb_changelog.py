#!/usr/bin/env python3
"""tools/deb-changelog.py: CHANGELOG.md turned into the Debian changelog,
checked with dpkg's own parser where dpkg-parsechangelog is installed.

    test_deb_changelog.py TOOL
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = None
MAINTAINER = "The Authors <authors@example.org>"

TWO_RELEASES = """# Changelog

Intro text, not a release.

## 1.1.0 — 2027-02-03

Fixes.

- `carpet_desktop`: a first item that is long enough to be wrapped over more
  than one line of the Debian changelog, since it goes on well past the width.
- A second item.

## 1.0.0 - 2026-12-12

The first release.
"""


def run(changelog, version):
    """(status, stderr, output text or None)."""
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "CHANGELOG.md")
        out = os.path.join(d, "changelog")
        with open(src, "w", encoding="utf-8") as f:
            f.write(changelog)
        p = subprocess.run([sys.executable, TOOL, src, "carpet", version, MAINTAINER, out],
                           capture_output=True, text=True)
        text = None
        if os.path.exists(out):
            with open(out, encoding="utf-8") as f:
                text = f.read()
        return p.returncode, p.stderr, text


class Refused(unittest.TestCase):
    CASES = [
        # (what, CHANGELOG.md, version asked for, words the error must hold)
        ("newest release is another version", TWO_RELEASES, "1.0.0", "newest release is 1.1.0"),
        ("version missing altogether", TWO_RELEASES, "2.0.0", "not 2.0.0"),
        ("no release headings", "# Changelog\n\nNothing yet.\n", "1.0.0", "no release headings"),
        ("heading without a date", "## 1.0.0\n\nText.\n", "1.0.0", "no release headings"),
        ("release with no text", "## 1.0.0 — 2026-12-12\n\n## 0.9.0 — 2026-01-01\n\nOld.\n",
         "1.0.0", "release 1.0.0 says nothing"),
        ("newer release dated earlier", "## 1.1.0 — 2026-12-11\n\nNew.\n\n## 1.0.0 — 2026-12-12\n\nOld.\n",
         "1.1.0", "dated before the one it follows"),
    ]

    def test_cases(self):
        for what, changelog, version, words in self.CASES:
            with self.subTest(what):
                status, err, text = run(changelog, version)
                self.assertEqual(status, 1)
                self.assertIn(words, err)
                self.assertIsNone(text, "no changelog may be written")


class Written(unittest.TestCase):
    def setUp(self):
        status, err, self.text = run(TWO_RELEASES, "1.1.0")
        self.assertEqual((status, err), (0, ""))

    def test_entries_newest_first_with_items_and_dates(self):
        self.assertEqual(self.text.count("urgency=medium"), 2)
        first, second = self.text.index("carpet (1.1.0) stable;"), self.text.index("carpet (1.0.0) stable;")
        self.assertEqual(first, 0)
        self.assertLess(first, second)
        self.assertIn(" -- %s  Wed, 03 Feb 2027 00:00:00 +0000\n" % MAINTAINER, self.text)
        self.assertIn(" -- %s  Sat, 12 Dec 2026 00:00:00 +0000\n" % MAINTAINER, self.text)
        items = [l for l in self.text.splitlines() if l.startswith("  * ")]
        self.assertEqual(items[0], "  * Fixes.")
        self.assertTrue(items[1].startswith("  * carpet_desktop: a first item"), "backticks dropped")
        self.assertEqual(items[2], "  * A second item.")
        self.assertEqual(items[3], "  * The first release.")
        self.assertNotIn("Intro text", self.text)

    def test_lines_fit_and_continue_indented(self):
        lines = self.text.splitlines()
        self.assertTrue(all(len(l) <= 79 for l in lines if not l.startswith(" -- ")))
        at = next(i for i, l in enumerate(lines) if "a first item" in l)
        self.assertTrue(lines[at + 1].startswith("    ") and not lines[at + 1].startswith("     "))
        joined = " ".join(l.strip() for l in lines[at:at + 3])
        self.assertIn("a first item that is long enough to be wrapped over more than one line", joined)

    @unittest.skipUnless(shutil.which("dpkg-parsechangelog"), "dpkg-parsechangelog (dpkg-dev) not installed")
    def test_dpkg_reads_it(self):
        with tempfile.NamedTemporaryFile("w", suffix="changelog", delete=False) as f:
            f.write(self.text)
        try:
            p = subprocess.run(["dpkg-parsechangelog", "-l", f.name, "--all", "--format", "rfc822"],
                               capture_output=True, text=True)
        finally:
            os.unlink(f.name)
        self.assertEqual((p.returncode, p.stderr), (0, ""))
        fields = [l for l in p.stdout.splitlines() if l.startswith(("Version:", "Date:"))]
        self.assertEqual(fields, ["Version: 1.1.0", "Date: Wed, 03 Feb 2027 00:00:00 +0000",
                                  "Version: 1.0.0", "Date: Sat, 12 Dec 2026 00:00:00 +0000"])


class SameDay(unittest.TestCase):
    """Releases made on one day: each Debian entry is an hour after the one
    before, so the newest is always the newest by date too."""

    def test_dated_an_hour_apart(self):
        changelog = ("## 1.2.0 — 2026-12-13\n\nThird.\n\n## 1.1.0 — 2026-12-13\n\nSecond.\n\n"
                     "## 1.0.1 — 2026-12-13\n\nFirst fix.\n\n## 1.0.0 — 2026-12-12\n\nFirst.\n")
        status, err, text = run(changelog, "1.2.0")
        self.assertEqual((status, err), (0, ""))
        dates = [l.split("  ", 1)[1] for l in text.splitlines() if l.startswith(" -- ")]
        self.assertEqual(dates, ["Sun, 13 Dec 2026 02:00:00 +0000", "Sun, 13 Dec 2026 01:00:00 +0000",
                                 "Sun, 13 Dec 2026 00:00:00 +0000", "Sat, 12 Dec 2026 00:00:00 +0000"])


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()
