#!/usr/bin/env python3
"""Reads back the version resource of a Windows program and checks it.

    windows_version.py EXE [--version X.Y.Z] [--string KEY=VALUE]... [--present KEY]...

wrestool (icoutils) extracts the raw resource (type 16, RT_VERSION); this
script parses the VS_VERSIONINFO tree itself: the fixed part
(VS_FIXEDFILEINFO, the numbers Windows compares) and the string table
(the texts its file properties show), and prints what it found.

Checks, each reported on a line of its own:
  - the program has exactly one version resource, well formed;
  - --version: the fixed file and product versions are X.Y.Z.0, and the
    strings FileVersion and ProductVersion are X.Y.Z;
  - the strings are US English, Unicode (table 040904B0, translation
    0x0409 / 1200);
  - --string KEY=VALUE: the string KEY is exactly VALUE;
  - --present KEY: the string KEY is there and not empty.
Exits 0 when all hold, 1 when any does not (or there is no resource).
"""

import argparse
import struct
import subprocess
import sys

FIXED_SIGNATURE = 0xFEEF04BD
US_ENGLISH, UNICODE = 0x0409, 1200


class Malformed(Exception):
    pass


def align4(n):
    return (n + 3) & ~3


def utf16(raw):
    try:
        return raw.decode("utf-16-le")
    except UnicodeDecodeError as e:
        raise Malformed(f"not UTF-16: {e}") from None


def parse_block(data, start, end):
    """One node of the tree: (key, type, value bytes, children, next start).

    Every node is wLength, wValueLength, wType, a NUL-ended UTF-16 key,
    padding to 32 bits, the value, padding, then its children up to
    wLength. wValueLength counts UTF-16 units for text (wType 1), bytes
    otherwise."""
    if start + 6 > end:
        raise Malformed(f"node header at {start} runs past {end}")
    length, value_length, kind = struct.unpack_from("<HHH", data, start)
    node_end = start + length
    if length < 6 or node_end > end:
        raise Malformed(f"node at {start} claims {length} bytes, past {end}")
    pos = start + 6
    key_end = pos
    while True:
        if key_end + 2 > node_end:
            raise Malformed(f"key of node at {start} is not ended")
        if data[key_end:key_end + 2] == b"\0\0":
            break
        key_end += 2
    key = utf16(data[pos:key_end])
    pos = align4(key_end + 2)
    size = value_length * 2 if kind == 1 else value_length
    if pos + size > node_end:
        raise Malformed(f"value of {key!r} runs past its node")
    value = data[pos:pos + size]
    pos = align4(pos + size)
    children = []
    while pos < node_end:
        child = parse_block(data, pos, node_end)
        children.append(child)
        pos = align4(child[4])
    return key, kind, value, children, node_end


def text(value):
    return utf16(value).split("\0", 1)[0]


def version_of(ms, ls):
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def read_resource(data):
    """The fixed versions, the string tables and the translations."""
    key, _, value, children, _ = parse_block(data, 0, len(data))
    if key != "VS_VERSION_INFO":
        raise Malformed(f"the root is {key!r}, not 'VS_VERSION_INFO'")
    info = {"file": None, "product": None, "tables": {}, "translations": []}
    if len(value) >= 52:
        fields = struct.unpack_from("<13I", value)
        if fields[0] != FIXED_SIGNATURE:
            raise Malformed(f"fixed part signature {fields[0]:#x}, not {FIXED_SIGNATURE:#x}")
        info["file"] = version_of(fields[2], fields[3])
        info["product"] = version_of(fields[4], fields[5])
    for name, _, _, blocks, _ in children:
        if name == "StringFileInfo":
            for table, _, _, strings, _ in blocks:
                info["tables"][table] = {k: text(v) for k, _, v, _, _ in strings}
        elif name == "VarFileInfo":
            for var, _, v, _, _ in blocks:
                if var == "Translation":
                    info["translations"] += [struct.unpack_from("<HH", v, i)
                                             for i in range(0, len(v) - 3, 4)]
    return info


def wrestool(*args):
    return subprocess.run(["wrestool", *args], check=True, capture_output=True).stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("exe")
    parser.add_argument("--version")
    parser.add_argument("--string", action="append", default=[], metavar="KEY=VALUE")
    parser.add_argument("--present", action="append", default=[], metavar="KEY")
    args = parser.parse_args()

    try:
        listed = wrestool("-l", "--type=16", args.exe).decode().splitlines()
        if len(listed) != 1:
            print(f"FAIL: {args.exe} has {len(listed)} version resources, not 1")
            return 1
        info = read_resource(wrestool("-x", "-R", "--type=16", args.exe))
    except subprocess.CalledProcessError as e:
        print(f"FAIL: wrestool cannot read {args.exe}: {e.stderr.decode().strip()}")
        return 1
    except Malformed as e:
        print(f"FAIL: malformed version resource: {e}")
        return 1

    print(f"fixed: file {info['file']}, product {info['product']}")
    print("translations: " + ", ".join(f"{l:#06x}/{c}" for l, c in info["translations"]))
    for table, strings in info["tables"].items():
        for k, v in strings.items():
            print(f"{table} {k}: {v}")

    problems = []
    wanted_table = f"{US_ENGLISH:04X}{UNICODE:04X}"
    strings = info["tables"].get(wanted_table)
    if strings is None:
        problems.append(f"no string table {wanted_table} (has {sorted(info['tables'])})")
        strings = {}
    if (US_ENGLISH, UNICODE) not in info["translations"]:
        problems.append(f"no translation {US_ENGLISH:#06x}/{UNICODE}")

    expected = {}
    if args.version:
        four = ".".join((args.version.split(".") + ["0"] * 4)[:4])
        for which in ("file", "product"):
            if info[which] != four:
                problems.append(f"fixed {which} version is {info[which]}, not {four}")
        expected["FileVersion"] = expected["ProductVersion"] = args.version
    for pair in args.string:
        k, sep, v = pair.partition("=")
        if not sep:
            parser.error(f"--string {pair!r} is not KEY=VALUE")
        expected[k] = v
    for k, v in expected.items():
        if strings.get(k) != v:
            problems.append(f"string {k} is {strings.get(k)!r}, not {v!r}")
    for k in args.present:
        if not strings.get(k):
            problems.append(f"string {k} is missing or empty")

    for p in problems:
        print(f"FAIL: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
