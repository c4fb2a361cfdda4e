#!/usr/bin/env python3
"""Writes the Debian changelog of the package from CHANGELOG.md.

    deb-changelog.py CHANGELOG.md PACKAGE VERSION MAINTAINER OUT

CHANGELOG.md lists releases newest first, each under a heading
"## <version> — <yyyy-mm-dd>" (an en or em dash or a hyphen between them),
its text made of paragraphs and "- " list items. Every release becomes one
Debian entry, each paragraph and item one "  * " line wrapped at 79 columns,
dated at midnight UTC of its day; a release made on the same day as the one
before it is dated an hour after that one, so every entry is newer than the
last (lintian refuses a newest entry without a newer date). Releases must
not go back in time. The newest release must be VERSION: a
package whose changelog is behind its version fails here instead of on a
user's machine.
"""
import datetime
import re
import sys
import textwrap

HEADING = re.compile(r"^## +(\S+) +[\u2014\u2013-] +(\d{4}-\d{2}-\d{2})\s*$")


def releases(text):
    """[(version, date, [item, ...]), ...] in the file's order."""
    out = []
    items = None
    for line in text.splitlines():
        m = HEADING.match(line)
        if m:
            items = []
            out.append((m.group(1), datetime.date.fromisoformat(m.group(2)), items))
        elif line.startswith("#"):
            items = None          # another heading ends the release's text
        elif items is None:
            continue
        elif not line.strip():
            items.append(None)    # ends a paragraph
        elif line.startswith("- ") or not items or items[-1] is None:
            items.append(line[2:] if line.startswith("- ") else line.strip())
        else:
            items[-1] += " " + line.strip()
    return [(v, d, [i.replace("`", "") for i in its if i]) for v, d, its in out]


def times(rel):
    """The Debian date of each release (newest first, as REL): midnight UTC
    of its day, or an hour after the release before it on the same day.
    None when a release is dated before the one it follows."""
    out = []
    for _, date, _ in reversed(rel):
        when = datetime.datetime(date.year, date.month, date.day, tzinfo=datetime.timezone.utc)
        if out and when.date() < out[-1].date():
            return None
        if out and when <= out[-1]:
            when = out[-1] + datetime.timedelta(hours=1)
        out.append(when)
    return out[::-1]


def entry(package, version, when, items, maintainer):
    lines = ["%s (%s) stable; urgency=medium" % (package, version), ""]
    for item in items:
        lines += textwrap.wrap(item, 79, initial_indent="  * ", subsequent_indent="    ",
                               break_on_hyphens=False)
    lines += ["", " -- %s  %s" % (maintainer, when.strftime("%a, %d %b %Y %H:%M:%S +0000")), ""]
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) != 6:
        sys.stderr.write("usage: deb-changelog.py CHANGELOG.md PACKAGE VERSION MAINTAINER OUT\n")
        return 64
    source, package, version, maintainer, out = argv[1:]
    with open(source, encoding="utf-8") as f:
        rel = releases(f.read())
    if not rel:
        sys.stderr.write("%s: no release headings (## <version> — <date>)\n" % source)
        return 1
    if rel[0][0] != version:
        sys.stderr.write("%s: the newest release is %s, not %s\n" % (source, rel[0][0], version))
        return 1
    for v, _, items in rel:
        if not items:
            sys.stderr.write("%s: release %s says nothing\n" % (source, v))
            return 1
    when = times(rel)
    if when is None:
        sys.stderr.write("%s: a release is dated before the one it follows\n" % source)
        return 1
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(entry(package, v, w, items, maintainer) for (v, _, items), w in zip(rel, when)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
