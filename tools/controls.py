#!/usr/bin/env python3
"""Writes every list of controls in the docs, the packages and the web page
from the tables of bindings the programs are built with.

    controls.py --tables PRINT_CONTROLS [--root DIR] [--check]

PRINT_CONTROLS is the program tools/print_controls.cpp builds to (the
`native` preset's build/native/tests/print_controls); it prints the tables.
The texts written, each only between its markers or under its heading:

  README.md, docs/*.md    every control at a glance: one Markdown table
                          between <!-- BEGIN generated controls --> and
                          <!-- END generated controls -->, in each file
                          that has the markers
  packaging/linux/carpet_desktop.6.in
                          the KEYS and MOUSE lists, between the roff
                          comments .\\" BEGIN generated keys / mouse and
                          .\\" END generated keys / mouse
  packaging/windows/README.txt
                          the lists under "Keys" and "Mouse and full screen"
  packaging/handheld/buttons.txt
                          the list under "Buttons"
  src/web/index.html      the hint line, for a keyboard and (data-touch) for
                          a touch screen, between the HTML markers

A list under a heading runs from the heading's underline to the first empty
line. With --check nothing is written: every text that differs from what
the tables give is reported with a diff, and the status is 1. Either way the
status is 1 when a file lacks its markers or heading, or when index.html's
on-screen controls are not those of the page's table.
"""
import argparse
import difflib
import glob
import html
import os
import re
import subprocess
import sys
import textwrap

FIELDS = ("table", "input", "mods", "kind", "name", "help", "hint", "keys")
MD_BEGIN, MD_END = "<!-- BEGIN generated controls -->", "<!-- END generated controls -->"


class Stale(Exception):
    """A file the generator cannot fill: a marker or heading is missing."""


def read_tables(program):
    out = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) != len(FIELDS):
            raise SystemExit("%s: a line of %d fields, not %d: %r" % (program, len(parts), len(FIELDS), line))
        rows.append(dict(zip(FIELDS, parts)))
    return rows


def of(rows, *tables):
    return [r for r in rows if r["table"] in tables]


def cap(text):
    return text[:1].upper() + text[1:]


def does(row):
    return row["help"] + (" (while held)" if row["kind"] == "held" else "")


# --- the table at a glance ---------------------------------------------------------------

def glance(rows):
    """One Markdown table: a line per thing a control does, the inputs that
    do it in each column. Lines keep the order of every program's table: a
    line new to a table goes right after that table's previous line."""
    columns = ["Keyboard", "Mouse", "Touch (web page)", "GP2X"]
    sources = [  # (tables, column, how an input is named there)
        (("handheld",), "GP2X", lambda r: "%s (%s)" % (r["name"], r["input"])),
        (("desktop",), "Keyboard", lambda r: r["name"]),
        (("desktop-window",), "Keyboard", lambda r: r["name"] + " (desktop)"),
        (("web-key",), "Keyboard", lambda r: r["name"] + " (web page)"),
        (("desktop-mouse", "web-mouse"), "Mouse", lambda r: r["name"]),
        (("web-touch",), "Touch (web page)", lambda r: r["name"]),
    ]
    order, cells, held = [], {}, set()
    for tables, column, label in sources:
        previous = None
        for r in of(rows, *tables):
            h = r["help"]
            if h not in cells:
                cells[h] = {c: [] for c in columns}
                order.insert(order.index(previous) + 1 if previous is not None else len(order), h)
            if label(r) not in cells[h][column]:
                cells[h][column].append(label(r))
            if r["kind"] == "held":
                held.add(h)
            previous = h
    esc = lambda s: s.replace("|", "\\|")
    lines = ["| Does | " + " | ".join(columns) + " |", "|---" * (len(columns) + 1) + "|"]
    for h in order:
        what = h + (" (while held)" if h in held else "")
        lines.append("| " + " | ".join(esc(x) for x in [what] + [", ".join(cells[h][c]) for c in columns]) + " |")
    lines += ["", "Closing the desktop program's window quits it. On the web page the keyboard",
              "is the desktop's; each on-screen control holds the keys it stands for."]
    return "\n".join(lines)


# --- the man page, the Windows readme, the GP2X buttons ----------------------------------

def roff(text):
    """Text safe on a roff line of its own: backslashes doubled, and a
    leading dot or quote kept from reading as a request."""
    text = text.replace("\\", "\\e")
    return "\\&" + text if text[:1] in (".", "'") else text


def man_list(rows, held_words="While held, "):
    lines = []
    for i, r in enumerate(rows):
        lines.append(".TP 16" if i == 0 else ".TP")
        lines.append(".B " + roff(r["name"]))
        text = cap(r["help"]) if r["kind"] != "held" else held_words + r["help"]
        lines.append(roff(text) + ".")
    return "\n".join(lines)


def text_list(entries, indent=2, width=78):
    """Plain-text lines "  NAME   WHAT", WHAT wrapped under itself."""
    room = max(len(n) for n, _ in entries) + 3
    room = max(room, 16)
    out = []
    for name, what in entries:
        first = " " * indent + name.ljust(room)
        wrapped = textwrap.wrap(what, width - indent - room) or [""]
        out.append(first + wrapped[0])
        out += [" " * (indent + room) + w for w in wrapped[1:]]
    return "\n".join(out)


def windows_keys(rows):
    return text_list([(r["name"], does(r)) for r in of(rows, "desktop")])


def windows_mouse(rows):
    return text_list([(r["name"], r["help"]) for r in of(rows, "desktop-mouse") + of(rows, "desktop-window")])


def gp2x_buttons(rows):
    return text_list([("%s (%s)" % (cap(r["name"]), r["input"]), does(r)) for r in of(rows, "handheld")])


# --- the web page's hint ------------------------------------------------------------------

def hint(rows):
    """Each row's hint words once, in order, joined with middle dots."""
    words = []
    for r in rows:
        if r["hint"] and r["hint"] not in words:
            words.append(r["hint"])
    return cap(" \u00b7 ".join(words))


def page_hint(rows):
    keyboard = hint(of(rows, "desktop", "web-key", "web-mouse"))
    touch = hint(of(rows, "web-touch"))
    enc = lambda s: html.escape(s, quote=True).replace("\u00b7", "&middot;")
    return '<p id="keys" data-touch="%s">%s</p>' % (enc(touch), enc(keyboard))


def page_controls_problem(rows, page):
    """Why index.html's on-screen controls are not the page table's, or None."""
    have = re.findall(r'<button[^>]*\sdata-key="([^"]*)"', page)
    want = [r["keys"] for r in of(rows, "web-touch") if r["keys"]]
    if have != want:
        return ("src/web/index.html: its on-screen controls press %s; the page's table "
                "(src/web/WebControls.cpp) says %s" % (have, want))
    return None


# --- filling the files -------------------------------------------------------------------

def between(text, begin, end, body, where):
    """text with what lies between the lines begin and end replaced by body."""
    pattern = re.compile("(^%s\n)(.*?)(^%s$)" % (re.escape(begin), re.escape(end)), re.M | re.S)
    if not pattern.search(text):
        raise Stale("%s: no %r ... %r" % (where, begin, end))
    return pattern.sub(lambda m: m.group(1) + body + "\n" + m.group(3), text, count=1)


def under(text, heading, body, where):
    """text with the list under heading (its underline to the first empty
    line) replaced by body."""
    pattern = re.compile(r"(^%s\n-+\n)(.*?)(?=^\n)" % re.escape(heading), re.M | re.S)
    if not pattern.search(text):
        raise Stale("%s: no list under the heading %r" % (where, heading))
    return pattern.sub(lambda m: m.group(1) + body + "\n", text, count=1)


def texts(rows, root):
    """{path: (old text, new text)} for every file in the list."""
    docs = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    out = {}
    table = glance(rows)
    for path in docs:
        old = read(path)
        if old is not None and MD_BEGIN in old:
            out[path] = (old, between(old, MD_BEGIN, MD_END, table, path))
    if not any(MD_BEGIN in (read(p) or "") for p in docs):
        raise Stale("README.md, docs/*.md: none has the markers %s ... %s" % (MD_BEGIN, MD_END))

    path = os.path.join(root, "packaging/linux/carpet_desktop.6.in")
    old = read(path)
    new = between(old, '.\\" BEGIN generated keys', '.\\" END generated keys',
                  man_list(of(rows, "desktop", "desktop-window")), path)
    new = between(new, '.\\" BEGIN generated mouse', '.\\" END generated mouse',
                  man_list(of(rows, "desktop-mouse")), path)
    out[path] = (old, new)

    path = os.path.join(root, "packaging/windows/README.txt")
    old = read(path)
    new = under(old, "Keys", windows_keys(rows), path)
    out[path] = (old, under(new, "Mouse and full screen", windows_mouse(rows), path))

    path = os.path.join(root, "packaging/handheld/buttons.txt")
    old = read(path)
    out[path] = (old, under(old, "Buttons", gp2x_buttons(rows), path))

    path = os.path.join(root, "src/web/index.html")
    old = read(path)
    problem = page_controls_problem(rows, old)
    if problem:
        raise Stale(problem)
    out[path] = (old, between(old, MD_BEGIN, MD_END, page_hint(rows), path))
    return out


def read(path):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            return f.read()
    except FileNotFoundError:
        return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--tables", required=True, help="the print_controls program")
    ap.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                    help="the source tree (default: this tool's)")
    ap.add_argument("--check", action="store_true", help="write nothing; fail when a text is stale")
    args = ap.parse_args()

    try:
        result = texts(read_tables(args.tables), args.root)
    except Stale as e:
        print("controls.py: %s" % e, file=sys.stderr)
        return 1
    stale = 0
    for path, (old, new) in result.items():
        if old == new:
            continue
        rel = os.path.relpath(path, args.root)
        if args.check:
            stale += 1
            sys.stdout.writelines(difflib.unified_diff(old.splitlines(True), new.splitlines(True),
                                                       "a/" + rel, "b/" + rel))
            print("controls.py: %s is stale: the tables give the text above" % rel, file=sys.stderr)
        else:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(new)
            print("controls.py: wrote %s" % rel)
    if stale:
        print("controls.py: %d stale; run `cmake --build --preset native --target controls`" % stale,
              file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
