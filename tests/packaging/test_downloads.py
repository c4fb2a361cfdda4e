#!/usr/bin/env python3
"""tools/downloads.py: the list of downloads (packaging/downloads.tsv) and
the docs' download lists written from it.

    test_downloads.py TOOL

The repository's own docs must be current; in a scratch copy, a changed
list makes the check fail until the docs are written again, and malformed
lists are refused with the line named.
"""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOOL = None


def load():
    spec = importlib.util.spec_from_file_location("downloads", TOOL)
    m = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(m)
    return m


def run(*args, root=None):
    p = subprocess.run([sys.executable, TOOL, *args] + ([str(root)] if root else []),
                       capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


class Scratch(unittest.TestCase):
    """A copy of the list and the two documents, in a folder of its own."""

    def setUp(self):
        self.made = []
        self.fresh()

    def fresh(self):
        """A new scratch copy in self.d (its list in self.list)."""
        self.d = Path(tempfile.mkdtemp())
        self.made.append(self.d)
        root = Path(TOOL).resolve().parents[1]
        for rel in ("packaging/downloads.tsv", "README.md", "docs/install.md"):
            (self.d / rel).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(root / rel, self.d / rel)
        self.list = self.d / "packaging/downloads.tsv"

    def tearDown(self):
        for d in self.made:
            shutil.rmtree(d)

    def edit(self, path, old, new):
        text = path.read_text()
        self.assertIn(old, text)
        path.write_text(text.replace(old, new, 1))


class Docs(Scratch):
    def test_repository_docs_are_current(self):
        status, _, err = run("docs", "--check")
        self.assertEqual(status, 0, err)

    def test_changed_list_is_stale_until_written(self):
        cases = [
            # (what, old text in the list, new text)
            ("a purpose reworded", "the GP2X handheld (F-100, F-200)", "the GP2X handheld"),
            ("a file renamed", "carpet-{version}-web.zip ", "carpet-{version}-webpage.zip "),
            ("a download dropped", "carpet-{version}-windows-x86.zip   windows windows-i686 windows-zip"
             "       Windows PCs, 32- or 64-bit, without installing\n", ""),
        ]
        for what, old, new in cases:
            with self.subTest(what):
                self.fresh()
                self.edit(self.list, old, new)
                status, _, err = run("docs", "--check", root=self.d)
                self.assertEqual(status, 1, what)
                self.assertIn("run tools/downloads.py docs", err)
                self.assertEqual(run("docs", root=self.d)[0], 0)
                self.assertEqual(run("docs", "--check", root=self.d)[0], 0, what)
                self.assertEqual(("webpage" in (self.d / "README.md").read_text()), "webpage" in new)

    def test_hand_edit_of_a_generated_list_is_stale(self):
        self.edit(self.d / "docs/install.md", "| `carpet_<version>_amd64.deb` |", "| `carpet.deb` |")
        self.assertEqual(run("docs", "--check", root=self.d)[0], 1)

    def test_install_section_must_exist(self):
        self.edit(self.d / "docs/install.md", "## ARM Linux\n", "## ARM\n")
        status, _, err = run("docs", "--check", root=self.d)
        self.assertEqual(status, 1)
        self.assertIn("#arm-linux", err)

    def test_markers_must_be_there(self):
        self.edit(self.d / "README.md", "<!-- END generated downloads -->", "")
        status, _, err = run("docs", root=self.d)
        self.assertEqual(status, 1)
        self.assertIn("README.md", err)


class List(Scratch):
    CASES = [
        # (what, line appended to the list, words the error must hold)
        ("too few columns", "carpet-{version}-x.zip x x\n", "expected FILE PART FROM HOW FOR"),
        ("no version", "carpet-x.zip x x x what it is\n", "must hold {version} once"),
        ("a slash in the name", "a/carpet-{version}.zip x x x what it is\n", "must hold {version} once"),
        ("listed twice", "carpet-{version}-gp2x.zip gp2x gp2x the-gp2x again\n", "listed twice"),
        ("a second source", "carpet-{version}-src.tar.gz source - source again\n", "exactly one"),
        ("a built file without a preset", "carpet-{version}-x.zip x - x what it is\n", "FROM is -"),
    ]

    def test_malformed_lists_are_refused(self):
        for what, line, words in self.CASES:
            with self.subTest(what):
                self.fresh()
                with open(self.list, "a") as f:
                    f.write(line)
                status, _, err = run("docs", "--check", root=self.d)
                self.assertEqual(status, 1, what)
                self.assertIn(words, err, what)

    def test_files_and_parts_for_release(self):
        m = load()
        downloads = m.read(Path(TOOL).resolve().parents[1])
        self.assertEqual(m.parts(downloads), ["windows", "deb", "arm", "gp2x", "web"])
        status, out, _ = run("files", "9.8.7", "deb")
        self.assertEqual((status, out), (0, "deb carpet_9.8.7_amd64.deb\n"))
        status, _, err = run("files", "9.8.7", "nope")
        self.assertNotEqual(status, 0)
        self.assertIn("no part nope", err)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
