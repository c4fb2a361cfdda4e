"""Reads a Windows shortcut (.lnk, the Shell Link format): what it points
at.

    fields = windows_lnk.read(path)
    fields["target"]   C:\\Program Files\\Sierpinski Carpet\\carpet_desktop.exe
    fields["workdir"], fields["icon"], fields["name"] (its description),
    fields["arguments"], fields["relative"]: when the link has them

The target is the link information's local base path followed by its
common path suffix. Raises Bad on anything that is not a well-formed shell
link, or one without a local target.
"""
import struct

LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")
HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80


class Bad(Exception):
    pass


def cstring(data, offset, wide):
    """A NUL-terminated string at offset: UTF-16LE or the ANSI code page."""
    if offset <= 0 or offset >= len(data):
        raise Bad("string offset %d outside the link" % offset)
    if wide:
        end = offset
        while end + 1 < len(data) and data[end:end + 2] != b"\0\0":
            end += 2
        return data[offset:end].decode("utf-16-le")
    end = data.find(b"\0", offset)
    if end < 0:
        raise Bad("unterminated string at %d" % offset)
    return data[offset:end].decode("cp1252")


def parse(data):
    """The fields of the shell link DATA (bytes)."""
    try:
        return _parse(data)
    except (struct.error, UnicodeDecodeError) as e:
        raise Bad(str(e)) from None


def _parse(data):
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        raise Bad("no shell link header")
    if data[4:20] != LINK_CLSID:
        raise Bad("not the shell link class")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    pos = 0x4C
    if flags & HAS_ID_LIST:
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    fields = {}
    if not flags & HAS_LINK_INFO:
        raise Bad("no link information (no local target)")
    info = data[pos:]
    size, header, info_flags, _vol, base_off, _net, suffix_off = struct.unpack_from("<7I", info, 0)
    if size > len(info) or header < 0x1C:
        raise Bad("link information cut short")
    if not info_flags & 1:
        raise Bad("the link information has no local base path")
    if header >= 0x24:
        base_w, suffix_w = struct.unpack_from("<2I", info, 0x1C)
        target = cstring(info, base_w, True) + cstring(info, suffix_w, True)
    else:
        target = cstring(info, base_off, False) + cstring(info, suffix_off, False)
    fields["target"] = target
    pos += size
    wide = bool(flags & IS_UNICODE)
    for flag, name in ((HAS_NAME, "name"), (HAS_RELATIVE_PATH, "relative"),
                       (HAS_WORKING_DIR, "workdir"), (HAS_ARGUMENTS, "arguments"),
                       (HAS_ICON_LOCATION, "icon")):
        if not flags & flag:
            continue
        if pos + 2 > len(data):
            raise Bad("string data cut short")
        count = struct.unpack_from("<H", data, pos)[0]
        pos += 2
        width = 2 if wide else 1
        raw = data[pos:pos + count * width]
        if len(raw) != count * width:
            raise Bad("string data cut short")
        # Some writers (wine) count a terminating NUL in.
        fields[name] = raw.decode("utf-16-le" if wide else "cp1252").rstrip("\0")
        pos += count * width
    return fields


def read(path):
    with open(path, "rb") as f:
        return parse(f.read())
