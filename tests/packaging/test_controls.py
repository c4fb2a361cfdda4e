#!/usr/bin/env python3
"""tools/controls.py: the lists of controls in the docs, the packages and
the web page are the ones the tables of bindings give, and the tool notices
when one is not.

    test_controls.py TOOL PRINT_CONTROLS ROOT
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = PRINT = ROOT = None

# Every file the tool fills, with a line of its generated text and what a
# hand edit makes of it.
PLANTED = [
    ("README.md", "| e |", "| E |"),
    ("packaging/linux/carpet_desktop.6.in", "While held, move the carpet down.", "While held, move it down."),
    ("packaging/windows/README.txt", "  q               raise the step by 1", "  q               step + 1"),
    ("packaging/handheld/buttons.txt", "  B (13)                 quit", "  B (13)                 stop"),
    ("src/web/index.html", "e resets &middot;", "e starts over &middot;"),
]
FILES = sorted({f for f, _, _ in PLANTED})


def run(root, *more):
    return subprocess.run([sys.executable, TOOL, "--tables", PRINT, "--root", root] + list(more),
                          capture_output=True, text=True)


def read(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def edit(path, old, new):
    text = read(path)
    assert old in text, "%s has no %r" % (path, old)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text.replace(old, new, 1))


class Controls(unittest.TestCase):
    def setUp(self):
        """A scratch copy of the files the tool reads and writes, current."""
        self.tmp = tempfile.mkdtemp()
        for f in FILES:
            os.makedirs(os.path.join(self.tmp, os.path.dirname(f)), exist_ok=True)
            shutil.copyfile(os.path.join(ROOT, f), os.path.join(self.tmp, f))
        self.copy = lambda f: os.path.join(self.tmp, f)
        # Written first, so that these cases start from current texts
        # whether or not the committed ones are (the first case says that).
        p = run(self.tmp)
        self.assertEqual(p.returncode, 0, p.stderr)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_committed_texts_are_what_the_tables_give(self):
        p = run(ROOT, "--check")
        self.assertEqual(p.returncode, 0, "stale texts; run the target `controls`:\n" + p.stdout + p.stderr)

    def test_a_hand_edit_of_any_generated_text_is_caught_and_written_back(self):
        for path, old, new in PLANTED:
            with self.subTest(path=path):
                before = read(self.copy(path))
                edit(self.copy(path), old, new)
                p = run(self.tmp, "--check")
                self.assertEqual(p.returncode, 1, p.stdout + p.stderr)
                self.assertIn("%s is stale" % path, p.stderr)
                # The diff shows the hand edit going and the tables' text coming.
                lines = p.stdout.splitlines()
                self.assertTrue(any(l.startswith("-") and new in l for l in lines), p.stdout)
                self.assertTrue(any(l.startswith("+") and old in l for l in lines), p.stdout)
                # The others are still current: only the edited file is named.
                self.assertEqual(p.stderr.count(" is stale"), 1, p.stderr)
                p = run(self.tmp)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(read(self.copy(path)), before, "writing did not restore " + path)

    def test_a_text_outside_the_generated_parts_is_left_alone(self):
        edit(self.copy("README.md"), "<!-- BEGIN generated controls -->", "Hand-written.\n\n<!-- BEGIN generated controls -->")
        p = run(self.tmp, "--check")
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)

    def test_missing_markers_or_headings_fail(self):
        cases = [
            ("README.md", "<!-- END generated controls -->", "<!-- END -->"),
            ("packaging/linux/carpet_desktop.6.in", '.\\" BEGIN generated mouse', '.\\" mouse'),
            ("packaging/windows/README.txt", "Mouse and full screen\n---", "Mouse\n---"),
            ("packaging/handheld/buttons.txt", "Buttons\n-------", "Buttons"),
            ("src/web/index.html", "<!-- BEGIN generated controls -->", ""),
        ]
        for path, old, new in cases:
            with self.subTest(path=path):
                before = read(self.copy(path))
                edit(self.copy(path), old, new)
                for mode in (["--check"], []):
                    p = run(self.tmp, *mode)
                    self.assertEqual(p.returncode, 1, p.stdout + p.stderr)
                    self.assertIn(path, p.stderr)
                with open(self.copy(path), "w", encoding="utf-8", newline="") as f:
                    f.write(before)

    def test_page_controls_must_be_the_tables(self):
        """An on-screen control that presses other keys than its row says."""
        edit(self.copy("src/web/index.html"), 'data-key="ArrowUp ArrowLeft"', 'data-key="ArrowUp"')
        p = run(self.tmp, "--check")
        self.assertEqual(p.returncode, 1, p.stdout + p.stderr)
        self.assertIn("on-screen controls", p.stderr)


if __name__ == "__main__":
    TOOL, PRINT, ROOT = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(verbosity=2)
