#!/usr/bin/env python3
"""The release's downloads, as packaging/downloads.tsv lists them, and the
download lists of the docs, written from it.

    tools/downloads.py files VERSION [PART...]  "FROM FILE" per download of
                                                the PARTs (all without)
    tools/downloads.py parts                    the parts scripts/release.sh
                                                builds (all but source)
    tools/downloads.py docs [--check] [ROOT]    writes the lists between the
                                                generated-downloads markers
                                                of README.md and
                                                docs/install.md; --check only
                                                says whether they are current
                                                (status 1 when not)

The docs write the version as <version>, so a new version changes no
document. Standard library only; also imported by the test stages.
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
LIST = Path("packaging/downloads.tsv")
INSTALL = Path("docs/install.md")
# The documents with a generated list, and how each links to docs/install.md.
DOCS = {Path("README.md"): "docs/install.md", INSTALL: ""}
BEGIN = "<!-- BEGIN generated downloads -->"
END = "<!-- END generated downloads -->"
PLACEHOLDER = "{version}"
# The checksums beside the downloads: made from them, so not in the list.
SUMS = ("SHA256SUMS", "checking-a-download", "the checksums of all of them")


class ListError(Exception):
    pass


class Download:
    def __init__(self, pattern, part, preset, how, purpose):
        self.pattern, self.part, self.preset, self.how, self.purpose = pattern, part, preset, how, purpose

    def name(self, version):
        return self.pattern.replace(PLACEHOLDER, version)


def read(root=ROOT):
    """The downloads of ROOT's list, in its order; ListError names the line
    of a malformed one."""
    path = Path(root) / LIST
    got, seen = [], set()
    for n, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = line.split(None, 4)
        where = "%s:%d" % (LIST, n)
        if len(fields) != 5:
            raise ListError("%s: expected FILE PART FROM HOW FOR, got %r" % (where, line))
        d = Download(*fields)
        if d.pattern.count(PLACEHOLDER) != 1 or re.search(r"[{}\s/]", d.pattern.replace(PLACEHOLDER, "")):
            raise ListError("%s: %s must hold %s once and no other braces, spaces or slashes"
                            % (where, d.pattern, PLACEHOLDER))
        if d.pattern in seen:
            raise ListError("%s: %s is listed twice" % (where, d.pattern))
        if not re.fullmatch(r"[a-z0-9-]+", d.part) or not re.fullmatch(r"[a-z0-9-]+", d.how):
            raise ListError("%s: PART and HOW are lower-case words with hyphens" % where)
        if (d.part == "source") != (d.preset == "-"):
            raise ListError("%s: FROM is - for the source, and only for it" % where)
        seen.add(d.pattern)
        got.append(d)
    if sum(1 for d in got if d.part == "source") != 1:
        raise ListError("%s: exactly one download must be the source" % LIST)
    return got


def parts(downloads):
    """The parts release.sh builds, in the list's order (the source is always made)."""
    out = []
    for d in downloads:
        if d.part != "source" and d.part not in out:
            out.append(d.part)
    return out


def slug(heading):
    """A Markdown heading's anchor as GitHub makes it."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def anchors(text):
    """{anchor: heading text} of a Markdown text's headings."""
    out = {}
    for m in re.finditer(r"^#{1,6}\s+(.+?)\s*#*\s*$", text, re.M):
        out.setdefault(slug(m.group(1)), m.group(1))
    return out


def block(downloads, doc, link_base, headings):
    """The generated list of DOC (a path relative to the root)."""
    rows = [(d.name("<version>"), d.how, d.purpose) for d in downloads] + [SUMS]
    if doc == INSTALL:
        lines = ["| File | For | How to install it |", "|---|---|---|"]
        lines += ["| `%s` | %s | [%s](%s#%s) |" % (f, what, headings[how], link_base, how) for f, how, what in rows]
    else:
        lines = ["- [`%s`](%s#%s): %s" % (f, link_base, how, what) for f, how, what in rows]
    return "\n".join([BEGIN] + lines + [END])


def docs(root=ROOT, check=False):
    """Writes (or, with CHECK, compares) the generated lists; returns the
    problems found, as texts (none: everything current)."""
    root = Path(root)
    try:
        downloads = read(root)
    except ListError as e:
        return [str(e)]
    headings = anchors((root / INSTALL).read_text(encoding="utf-8"))
    linked = [(d.pattern, d.how) for d in downloads] + [SUMS[:2]]
    problems = ["%s: no section with the anchor #%s (for %s)" % (INSTALL, how, f)
                for f, how in linked if how not in headings]
    if problems:
        return problems
    for doc, link_base in DOCS.items():
        path = root / doc
        text = path.read_text(encoding="utf-8")
        if text.count(BEGIN) != 1 or text.count(END) != 1 or text.index(BEGIN) > text.index(END):
            problems.append("%s: needs one %s ... %s block" % (doc, BEGIN, END))
            continue
        start, end = text.index(BEGIN), text.index(END) + len(END)
        want = block(downloads, doc, link_base, headings)
        if text[start:end] == want:
            continue
        if check:
            problems.append("%s: the download list is not the one %s gives; run tools/downloads.py docs"
                            % (doc, LIST))
        else:
            path.write_text(text[:start] + want + text[end:], encoding="utf-8")
    return problems


def main(argv):
    if len(argv) >= 2 and argv[0] == "files":
        want = set(argv[2:])
        downloads = read()
        unknown = want - {d.part for d in downloads}
        if unknown:
            sys.exit("downloads.py: no part %s in %s" % (" ".join(sorted(unknown)), LIST))
        for d in downloads:
            if not want or d.part in want:
                print("%s %s" % (d.preset, d.name(argv[1])))
    elif argv == ["parts"]:
        print(" ".join(parts(read())))
    elif argv and argv[0] == "docs" and len(argv) <= 3:
        rest = argv[1:]
        check = "--check" in rest
        roots = [a for a in rest if a != "--check"]
        problems = docs(roots[0] if roots else ROOT, check)
        for p in problems:
            print("downloads.py: " + p, file=sys.stderr)
        return 1 if problems else 0
    else:
        sys.exit(__doc__.split("\n\n")[1])
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except ListError as e:
        sys.exit("downloads.py: %s" % e)
