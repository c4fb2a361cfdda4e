#!/usr/bin/env python3
"""Writes the OPTIONS list of carpet_render's man page from the program's
own --help, so the two never disagree.

    render_man.py --program CARPET_RENDER [--root DIR] [--check]

The list goes between the roff comments .\\" BEGIN generated options and
.\\" END generated options of packaging/linux/carpet_render.1.in. With
--check nothing is written: a list that differs is reported with a diff,
and the status is 1 (as it is when the markers are missing).
"""
import argparse
import difflib
import os
import re
import subprocess
import sys

BEGIN, END = '.\\" BEGIN generated options', '.\\" END generated options'
PAGE = "packaging/linux/carpet_render.1.in"


def options(help_text):
    """[(term, description)] from the usage's option lines: a term at two
    spaces, its description after two or more spaces, continued on lines
    indented further."""
    rows = []
    for line in help_text.splitlines():
        m = re.match(r"^  (\S.*?)(?:\s{2,}(\S.*))?$", line)
        if m and not line.startswith("   "):
            rows.append([m.group(1), m.group(2) or ""])
        elif rows and line.startswith("   ") and line.strip():
            rows[-1][1] = (rows[-1][1] + " " + line.strip()).strip()
        elif not line.strip() and rows:
            break
    return rows


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in ".'" else text


def term(text):
    """Options bold, their values italic: -s, --size WxH."""
    parts = []
    for word in text.split(" "):
        comma = word.endswith(",")
        bare = word.rstrip(",")
        font = "\\fB" if bare.startswith("-") else "\\fI"
        parts.append(font + roff(bare) + "\\fR" + ("," if comma else ""))
    return " ".join(parts)


def man_list(rows):
    out = []
    for i, (t, d) in enumerate(rows):
        out.append(".TP 20" if i == 0 else ".TP")
        out.append(term(t))
        d = d[0].upper() + d[1:] if d else d
        out.append(roff(d if d.endswith(".") or not d else d + "."))
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    ap.add_argument("--check", action="store_true")
    a = ap.parse_args()
    help_text = subprocess.run([a.program, "--help"], capture_output=True, text=True, check=True).stdout
    rows = [r for r in options(help_text) if r[0] != "--help, --version"]
    rows.append(["--help", "print the usage and exit"])
    rows.append(["--version", "print the version and exit"])
    path = os.path.join(a.root, PAGE)
    with open(path, encoding="utf-8") as f:
        old = f.read()
    if BEGIN not in old or END not in old:
        print("%s: no markers %s ... %s" % (PAGE, BEGIN, END), file=sys.stderr)
        return 1
    head, rest = old.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    new = head + BEGIN + "\n" + man_list(rows) + END + tail
    if new == old:
        return 0
    if a.check:
        sys.stderr.writelines(difflib.unified_diff(old.splitlines(True), new.splitlines(True), PAGE, PAGE))
        return 1
    with open(path, "w", encoding="utf-8") as f:
        f.write(new)
    return 0


if __name__ == "__main__":
    sys.exit(main())
