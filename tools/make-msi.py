#!/usr/bin/env python3
"""Makes the Windows installer (.msi) of a folder with wixl (msitools):

    make-msi.py --version X.Y.Z --arch x64|x86 --mtime SECONDS \\
                --icon carpet.ico --template carpet.wxs OUT.msi FOLDER

FOLDER holds carpet_desktop.exe and the files that go beside it
(carpet_render.exe, README.txt, LICENSE.txt, licenses/...). TEMPLATE (packaging/windows/carpet.wxs) is the
product; this writes a second source with one component per file of FOLDER
but the program (the component group Documents) and runs wixl on both.

The same inputs give the same bytes, whenever and wherever this runs:

  - the ProductCode and the package code (the summary's revision number)
    are derived from the version and the architecture instead of being
    random: a name-based UUID (version 5) under a namespace of this project.
    wixl itself always makes a random package code, so it is replaced
    afterwards with msibuild -s;
  - wixl ignores SOURCE_DATE_EPOCH and writes the moment it runs into the
    summary (created, last saved): it runs under faketime, frozen at
    SECONDS, and in UTC (it writes local time);
  - the cabinet dates every file by its modification time, in local time:
    the files are copied and dated SECONDS first.

Component codes are wixl's Guid="*": derived from each file's installed path.
Only the standard library is used; wixl, msibuild, msiinfo and faketime
must be on PATH (Debian: wixl, msitools, faketime).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import uuid
from xml.sax.saxutils import quoteattr

# Every code this tool derives is a UUID named under this one.
NAMESPACE = uuid.uuid5(uuid.NAMESPACE_DNS, "msi.sierpinski-carpet.example.org")
PROGRAM = "carpet_desktop.exe"
WIX_NS = "http://schemas.microsoft.com/wix/2006/wi"


def code(kind, arch, version):
    """{GUID} of kind "product" or "package" for one version and architecture."""
    return "{%s}" % str(uuid.uuid5(NAMESPACE, "%s %s %s" % (kind, arch, version))).upper()


def wix_id(prefix, rel):
    """An identifier for a path: letters, digits, '_' and '.', at most 72."""
    ident = prefix + re.sub(r"[^A-Za-z0-9_.]", "_", rel)
    if len(ident) > 72:
        ident = prefix + uuid.uuid5(NAMESPACE, rel).hex
    return ident


def documents(folder):
    """The component group Documents: every file under folder but the
    program, in sorted order, each its own component keyed by the file."""
    tree = {}
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        rel_root = os.path.relpath(root, folder)
        for name in sorted(files):
            rel = name if rel_root == "." else os.path.join(rel_root, name).replace(os.sep, "/")
            if rel == PROGRAM:
                continue
            node = tree
            for part in rel.split("/")[:-1]:
                node = node.setdefault(part + "/", {})
            node[name] = rel
    ids = set()
    comps = []
    lines = []

    def unique(ident):
        if ident in ids:
            raise SystemExit("make-msi: two files give the identifier %s" % ident)
        ids.add(ident)
        return ident

    def emit(node, indent, rel_dir):
        for key in sorted(node):
            if key.endswith("/"):
                sub = rel_dir + key
                lines.append('%s<Directory Id=%s Name=%s>' % (
                    indent, quoteattr(unique(wix_id("dir_", sub[:-1]))), quoteattr(key[:-1])))
                emit(node[key], indent + "  ", sub)
                lines.append("%s</Directory>" % indent)
            else:
                rel = node[key]
                comp = unique(wix_id("doc_", rel))
                comps.append(comp)
                lines.append('%s<Component Id=%s Guid="*" Win64="$(var.Win64)">' % (indent, quoteattr(comp)))
                lines.append('%s  <File Id=%s Source=%s KeyPath="yes"/>' % (
                    indent, quoteattr(unique(wix_id("file_", rel))),
                    quoteattr("$(var.SourceDir)/" + rel)))
                lines.append("%s</Component>" % indent)

    emit(tree, "      ", "")
    if not comps:
        raise SystemExit("make-msi: %s holds nothing beside %s" % (folder, PROGRAM))
    refs = ['      <ComponentRef Id=%s/>' % quoteattr(c) for c in comps]
    return "\n".join([
        '<?xml version="1.0" encoding="utf-8"?>',
        '<Wix xmlns="%s">' % WIX_NS,
        '<?if $(var.Arch) = x64 ?>',
        '  <?define Win64 = "yes" ?>',
        '<?else?>',
        '  <?define Win64 = "no" ?>',
        '<?endif?>',
        "  <Fragment>",
        '    <DirectoryRef Id="INSTALLDIR">',
        *lines,
        "    </DirectoryRef>",
        '    <ComponentGroup Id="Documents">',
        *refs,
        "    </ComponentGroup>",
        "  </Fragment>",
        "</Wix>",
        ""])


def copy_dated(src, dst, mtime):
    """Copies folder src to dst, every file and folder dated mtime."""
    shutil.copytree(src, dst)
    for root, dirs, files in os.walk(dst, topdown=False):
        for name in files + dirs:
            os.utime(os.path.join(root, name), (mtime, mtime), follow_symlinks=False)
    os.utime(dst, (mtime, mtime))


def run(argv, env, what, cwd=None):
    proc = subprocess.run(argv, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True)
    out = proc.stdout.strip()
    if proc.returncode != 0:
        raise SystemExit("make-msi: %s failed (status %d):\n%s" % (what, proc.returncode, out))
    return out


def summary(msi, env):
    """msiinfo suminfo's fields, by name."""
    fields = {}
    for line in run(["msiinfo", "suminfo", msi], env, "msiinfo suminfo").splitlines():
        name, sep, value = line.partition(": ")
        if sep:
            fields[name.strip()] = value
    return fields


def main():
    ap = argparse.ArgumentParser(description="Makes the Windows installer of a folder with wixl.")
    ap.add_argument("--version", required=True)
    ap.add_argument("--arch", required=True, choices=["x64", "x86"])
    ap.add_argument("--mtime", required=True, type=int, help="Unix time for every date in the file")
    ap.add_argument("--icon", required=True)
    ap.add_argument("--template", required=True)
    ap.add_argument("out")
    ap.add_argument("folder")
    args = ap.parse_args()

    # Windows Installer compares major.minor.build, at most 255.255.65535.
    m = re.fullmatch(r"(\d+)\.(\d+)\.(\d+)", args.version)
    if not m or int(m.group(1)) > 255 or int(m.group(2)) > 255 or int(m.group(3)) > 65535:
        raise SystemExit("make-msi: version %r is not major.minor.patch within 255.255.65535"
                         % args.version)
    if not os.path.isfile(os.path.join(args.folder, PROGRAM)):
        raise SystemExit("make-msi: no %s in %s" % (PROGRAM, args.folder))
    for tool in ("wixl", "msibuild", "msiinfo", "faketime"):
        if not shutil.which(tool):
            raise SystemExit("make-msi: %s is not installed (Debian: wixl, msitools, faketime)" % tool)

    product = code("product", args.arch, args.version)
    package = code("package", args.arch, args.version)
    # In faketime's own format (-f) a date without "@" freezes the clock at
    # that moment, read in TZ; the plain form would start a running clock
    # there, and wixl's dates would depend on how long it takes.
    frozen = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(args.mtime))
    env = dict(os.environ, TZ="UTC", LC_ALL="C", SOURCE_DATE_EPOCH=str(args.mtime))

    work = tempfile.mkdtemp(prefix="make-msi.")
    try:
        files = os.path.join(work, "files")
        copy_dated(args.folder, files, args.mtime)
        icon = os.path.join(work, "carpet.ico")
        shutil.copyfile(args.icon, icon)
        fragment = os.path.join(work, "documents.wxs")
        with open(fragment, "w", encoding="utf-8") as f:
            f.write(documents(files))
        msi = os.path.join(work, "out.msi")
        # wixl takes sources by paths relative to the folder it runs in.
        out = run(["faketime", "-f", frozen, "wixl", "--arch", args.arch,
                   "-D", "Arch=" + args.arch, "-D", "Version=" + args.version,
                   "-D", "ProductCode=" + product, "-D", "SourceDir=files", "-D", "Icon=carpet.ico",
                   "-o", msi, os.path.abspath(args.template), fragment], env, "wixl", cwd=work)
        # wixl passes over what it does not implement, and attributes it
        # does not know, with a message and builds anyway; such an
        # installer is not the one described.
        if any(word in out for word in ("unimplemented", "WARNING", "CRITICAL")):
            raise SystemExit("make-msi: wixl left something out:\n" + out)
        if out:
            print(out)
        info = summary(msi, env)
        run(["faketime", "-f", frozen, "msibuild", msi, "-s", info.get("Subject", ""),
             info.get("Author", ""), info.get("Template", ""), package], env, "msibuild -s")
        got = summary(msi, env).get("Revision number (UUID)")
        if got != package:
            raise SystemExit("make-msi: the package code is %s, not %s" % (got, package))
        shutil.copyfile(msi, args.out + ".tmp")
        os.replace(args.out + ".tmp", args.out)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("make-msi: %s (%s %s, product %s, package %s)" % (
        args.out, args.arch, args.version, product, package))
    return 0


if __name__ == "__main__":
    sys.exit(main())
