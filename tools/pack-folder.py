#!/usr/bin/env python3
"""Packs one folder into a download, a .tar.gz or a .zip by OUT's name:

    pack-folder.py --mtime SECONDS OUT FOLDER

The archive holds FOLDER under its own name (FOLDER/x -> name/x). Packing
the same files gives the same bytes: entries in sorted order, every one
dated SECONDS (Unix time; a zip cannot go below 1980), owned by root,
mode 755 for folders and for files anyone may execute, 644 for the rest;
the gzip header carries no name and no time.

Only the standard library is used, so the build needs nothing beyond Python.
"""
import gzip
import io
import os
import sys
import tarfile
import time
import zipfile


def entries(folder):
    """(archive name, path, is folder) for the folder and all it holds, sorted."""
    top = os.path.basename(os.path.normpath(folder))
    found = [(top, folder, True)]
    for root, dirs, files in os.walk(folder):
        rel = os.path.relpath(root, folder)
        for name in dirs + files:
            path = os.path.join(root, name)
            if os.path.islink(path):
                raise SystemExit(f"pack-folder: {path} is a symbolic link")
            arc = "/".join(p for p in (top, rel if rel != "." else "", name) if p)
            found.append((arc, path, os.path.isdir(path)))
    return sorted(found)


def mode_of(path, is_dir):
    if is_dir or os.stat(path).st_mode & 0o111:
        return 0o755
    return 0o644


def write_tar_gz(out, items, mtime):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for arc, path, is_dir in items:
            info = tarfile.TarInfo(arc)
            info.mtime = mtime
            info.mode = mode_of(path, is_dir)
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            if is_dir:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = os.path.getsize(path)
                with open(path, "rb") as f:
                    tar.addfile(info, f)
    with open(out, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as gz:
        gz.write(buf.getvalue())


def write_zip(out, items, mtime):
    stamp = time.gmtime(max(mtime, 315532800))[:6]  # 1980-01-01, the zip epoch
    with zipfile.ZipFile(out, "w") as z:
        for arc, path, is_dir in items:
            info = zipfile.ZipInfo(arc + "/" if is_dir else arc, stamp)
            info.create_system = 3  # Unix, so that unzip restores the modes
            mode = mode_of(path, is_dir)
            if is_dir:
                info.external_attr = ((0o040000 | mode) << 16) | 0x10
                z.writestr(info, b"")
            else:
                info.external_attr = (0o100000 | mode) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    z.writestr(info, f.read(), compresslevel=9)


def main():
    args = sys.argv[1:]
    if len(args) != 4 or args[0] != "--mtime" or not args[1].isdigit() \
            or not os.path.isdir(args[3]):
        sys.stderr.write("usage: pack-folder.py --mtime SECONDS OUT.tar.gz|OUT.zip FOLDER\n")
        return 64
    mtime, out, folder = int(args[1]), args[2], args[3]
    items = entries(folder)
    tmp = out + ".tmp"
    if out.endswith(".tar.gz"):
        write_tar_gz(tmp, items, mtime)
    elif out.endswith(".zip"):
        write_zip(tmp, items, mtime)
    else:
        sys.stderr.write(f"pack-folder: {out}: neither .tar.gz nor .zip\n")
        return 64
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
