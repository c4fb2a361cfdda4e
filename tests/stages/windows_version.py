"""Reads back the version resource of a Windows program.

wrestool (icoutils) extracts the raw resource (type 16, RT_VERSION); this
module parses the VS_VERSIONINFO tree itself: the fixed part
(VS_FIXEDFILEINFO, the numbers Windows compares) and the string table (the
texts its file properties show).

    report, problems = windows_version.check(exe, version="1.1.0",
        strings={"ProductName": "Sierpinski Carpet"}, present=["InternalName"])

problems lists what does not hold, each as a sentence:
  - the program has exactly one version resource, well formed;
  - version: the fixed file and product versions are X.Y.Z.0, and the
    strings FileVersion and ProductVersion are X.Y.Z;
  - the strings are US English, Unicode (table 040904B0, translation
    0x0409 / 1200);
  - strings: each string KEY is exactly VALUE;
  - present: each string KEY is there and not empty.
report says what was found (the versions, translations and strings).
"""
import struct
import subprocess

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
    """The fixed versions, the string tables and the translations of one
    raw VS_VERSIONINFO resource."""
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
    return subprocess.run(["wrestool", *map(str, args)], check=True, capture_output=True).stdout


def describe(info):
    lines = [f"fixed: file {info['file']}, product {info['product']}",
             "translations: " + ", ".join(f"{l:#06x}/{c}" for l, c in info["translations"])]
    for table, strings in info["tables"].items():
        lines += [f"{table} {k}: {v}" for k, v in strings.items()]
    return "\n".join(lines)


def problems_of(info, version=None, strings=None, present=()):
    """What of the expectations INFO (read_resource's) does not meet."""
    problems = []
    wanted_table = f"{US_ENGLISH:04X}{UNICODE:04X}"
    table = info["tables"].get(wanted_table)
    if table is None:
        problems.append(f"no string table {wanted_table} (has {sorted(info['tables'])})")
        table = {}
    if (US_ENGLISH, UNICODE) not in info["translations"]:
        problems.append(f"no translation {US_ENGLISH:#06x}/{UNICODE}")
    expected = {}
    if version:
        four = ".".join((version.split(".") + ["0"] * 4)[:4])
        for which in ("file", "product"):
            if info[which] != four:
                problems.append(f"fixed {which} version is {info[which]}, not {four}")
        expected["FileVersion"] = expected["ProductVersion"] = version
    expected.update(strings or {})
    for k, v in expected.items():
        if table.get(k) != v:
            problems.append(f"string {k} is {table.get(k)!r}, not {v!r}")
    for k in present:
        if not table.get(k):
            problems.append(f"string {k} is missing or empty")
    return problems


def check(exe, version=None, strings=None, present=()):
    """(report, problems) for the program EXE: what its version resource
    holds, and what of the expectations it does not meet (empty when all
    hold)."""
    try:
        listed = wrestool("-l", "--type=16", exe).decode().splitlines()
        if len(listed) != 1:
            return "", [f"{exe} has {len(listed)} version resources, not 1"]
        info = read_resource(wrestool("-x", "-R", "--type=16", exe))
    except subprocess.CalledProcessError as e:
        return "", [f"wrestool cannot read {exe}: {e.stderr.decode().strip()}"]
    except Malformed as e:
        return "", [f"malformed version resource: {e}"]
    return describe(info), problems_of(info, version, strings, present)
