"""The Windows installers of the release.

Both installers, read with msitools: per-machine (ALLUSERS=1), for their
architecture (summary template, 64-bit components and Program Files for
x64, neither for x86), version, name and publisher; product, package and
upgrade codes of their own; older and newer versions detected, a downgrade
refused by a launch condition with a message; one Start-menu shortcut, to
the program, with the icon; the files they install, extracted, are the
zip's: the same program, licence texts and LICENSE.txt, and a readme of
their own.

The x64 installer under wine64 (32-bit programs cannot run here), on Xvfb,
in a fresh prefix, one step after the other (each step a module fixture
that records what it saw; the tests read those records):
  - installed: msiexec /i ... /qn installs it: the files in C:\\Program
    Files\\Sierpinski Carpet, equal to the installer's; the Start-menu
    shortcut points at the program; the Uninstall registry entry shows
    name, version, publisher and the product icon; the shortcut starts the
    installed program, whose window is titled as src/desktop/Desktop.h
    says; closing it ends it; the installed carpet_render.exe, run from
    there, draws the native build's picture of a view;
  - upgraded: an installer of a higher version, made from the same files
    with tools/make-msi.py, upgrades in place: one entry, the new version;
  - downgrade: the older installer then refuses to install, showing its
    message;
  - uninstalled: msiexec /x removes it: no file of it (the whole drive
    compared with before the install), no shortcut, nothing of it in the
    registry.

    /usr/bin/python3 -m pytest tests/stages/test_msi.py -k downgrade
"""
import os
import re
import subprocess
import sys
import time
import zipfile
from pathlib import Path

import pytest

import desktop_driver
import stagelib
import windows_lnk
import windows_x11 as x11
from conftest import WAIT
from stagelib import ROOT

NAME = "Sierpinski Carpet"
PUBLISHER = "The Sierpinski Carpet authors"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
ARCHS = ["x86", "x64"]
BOTH = pytest.mark.parametrize("arch", ARCHS)
GUID = re.compile(r"^\{[0-9A-F-]{36}\}$")
# Windows Installer's fatal error, as wine passes a status on: modulo 256.
FATAL = 1603 % 256


def title():
    return desktop_driver.header_values()[2]


def msi_of(release, arch):
    return release.download("carpet-%s-windows-%s.msi" % (release.version, arch))


# --- reading an installer with msitools ------------------------------------------------

def table(msi, name):
    """The rows of one table, each a list of fields, without the three
    header lines msiinfo export writes."""
    out = stagelib.output([stagelib.need("msiinfo"), "export", msi, name])
    return [l.split("\t") for l in out.replace("\r", "").split("\n")[3:] if l != ""]


def prop(msi, name):
    """One value of the Property table ("" when absent)."""
    return next((r[1] for r in table(msi, "Property") if r[0] == name and len(r) > 1), "")


def suminfo(msi, key):
    out = stagelib.output([stagelib.need("msiinfo"), "suminfo", msi])
    return next((l[len(key) + 2:] for l in out.splitlines() if l.startswith(key + ": ")), "")


@BOTH
def test_installer_properties(release, arch):
    """The product's name, version, publisher, icon, per-machine scope and
    architecture."""
    msi = msi_of(release, arch)
    got = {k: prop(msi, k) for k in ("ProductName", "ProductVersion", "Manufacturer", "ALLUSERS", "ARPPRODUCTICON")}
    got["Template"] = suminfo(msi, "Template")
    want = {"ProductName": NAME, "ProductVersion": release.version, "Manufacturer": PUBLISHER, "ALLUSERS": "1",
            "ARPPRODUCTICON": "carpet.ico", "Template": {"x64": "x64;1033", "x86": "Intel;1033"}[arch]}
    assert got == want, "the %s installer says %s, expected %s" % (arch, got, want)


@BOTH
def test_installer_components_and_folder(release, arch):
    """Every component is 64-bit (attribute 256) in the x64 installer and
    none in the x86 one, and the folder is the matching Program Files."""
    msi = msi_of(release, arch)
    bits = sorted({"64" if (int(r[3]) // 256) % 2 else "32" for r in table(msi, "Component")})
    want_bits, folder = {"x64": (["64"], "ProgramFiles64Folder"), "x86": (["32"], "ProgramFilesFolder")}[arch]
    assert bits == want_bits, "the %s installer's components are %s-bit" % (arch, "/".join(bits))
    installdir = [r for r in table(msi, "Directory") if r[0] == "INSTALLDIR"]
    assert installdir == [["INSTALLDIR", folder, NAME]], \
        "INSTALLDIR is %s, expected %s\\%s" % (installdir, folder, NAME)


def test_installers_have_codes_of_their_own(release):
    """One UpgradeCode per architecture, the same in every version: an
    upgrade finds the older version. Product and package codes differ
    between them."""
    m32, m64 = msi_of(release, "x86"), msi_of(release, "x64")
    p32, p64 = prop(m32, "ProductCode"), prop(m64, "ProductCode")
    u32, u64 = prop(m32, "UpgradeCode"), prop(m64, "UpgradeCode")
    said = "x86: product %s upgrade %s; x64: product %s upgrade %s" % (p32, u32, p64, u64)
    assert GUID.match(p32) and GUID.match(u32), "not codes: " + said
    assert p32 != p64 and u32 != u64, "shared codes: " + said
    k32, k64 = suminfo(m32, "Revision number (UUID)"), suminfo(m64, "Revision number (UUID)")
    assert k32 != k64, "both have the package code %s" % k32


@BOTH
def test_installer_refuses_a_downgrade(release, arch):
    """Newer versions of the same UpgradeCode are found and make the launch
    condition refuse the install, with a message; older ones are found to
    be upgraded."""
    msi = msi_of(release, arch)
    up, v = prop(msi, "UpgradeCode"), release.version
    rows = table(msi, "Upgrade")
    # UpgradeCode, VersionMin, VersionMax, Language, Attributes (1: migrate
    # features, 2: only detect), Remove, ActionProperty
    newer = [up, v, "", "", "2", "", "WIX_DOWNGRADE_DETECTED"]
    older = [up, "", v, "", "1", "", "WIX_UPGRADE_DETECTED"]
    assert newer in rows, "no Upgrade row %s in %s" % (newer, rows)
    assert older in rows, "no Upgrade row %s in %s" % (older, rows)
    conditions = table(msi, "LaunchCondition")
    assert any(r[0] == "NOT WIX_DOWNGRADE_DETECTED" and len(r) > 1 and
               r[1].startswith("A newer version of %s is already installed" % NAME) for r in conditions), \
        "no launch condition refusing a downgrade with a message: %s" % conditions


@BOTH
def test_installer_has_one_start_menu_shortcut(release, arch):
    """One shortcut, in the Start menu's Programs, to the program, with the icon."""
    rows = table(msi_of(release, arch), "Shortcut")
    assert len(rows) == 1, "%d shortcuts: %s" % (len(rows), rows)
    r = rows[0]
    got = [r[1], r[2], r[4], r[8]] if len(r) > 8 else r
    assert got == ["ProgramMenuFolder", NAME, "[#carpet_desktop.exe]", "carpet.ico"], \
        "the shortcut (directory, name, target, icon) is %s" % got


@pytest.fixture(scope="module")
def extracted(release, tmp_path_factory):
    """extracted(ARCH) -> (folder the installer's files were extracted to,
    the folder in it holding carpet_desktop.exe). (msiextract puts the
    files under the names of their folders it knows: "Program Files" for
    the 32-bit one, nothing for the 64-bit one.)"""
    made = {}

    def get(arch):
        if arch not in made:
            folder = tmp_path_factory.mktemp("extract-" + arch)
            stagelib.run([stagelib.need("msiextract"), "-C", folder, msi_of(release, arch)])
            found = sorted(p.parent for p in folder.rglob("carpet_desktop.exe"))
            made[arch] = (folder, found[0] if len(found) == 1 else None)
        return made[arch]
    return get


def files_under(folder):
    """The files under FOLDER, relative, sorted."""
    return sorted(str(p.relative_to(folder)) for p in Path(folder).rglob("*") if p.is_file())


@BOTH
def test_installer_installs_the_zips_files(release, extracted, arch, tmp_path):
    """What an installer puts on the disk is the zip's folder: the same
    files, the program and licence texts byte for byte; only the readme
    says how the program was installed."""
    folder, base = extracted(arch)
    assert base is not None and base.name == NAME, \
        "carpet_desktop.exe is not in one folder %r: %s" % (NAME, files_under(folder))
    with zipfile.ZipFile(stagelib.windows_zip(release, arch)) as z:
        z.extractall(tmp_path)
    (zdir,) = [p for p in tmp_path.iterdir() if p.is_dir()]
    want = files_under(zdir)
    assert files_under(folder) == [str((base / f).relative_to(folder)) for f in want], \
        "installs %s; the zip holds %s" % (files_under(folder), want)
    differ = [f for f in want if f != "README.txt" and (zdir / f).read_bytes() != (base / f).read_bytes()]
    assert not differ, "differ from the zip's: " + ", ".join(differ)
    text = (base / "README.txt").read_text(errors="replace").replace("\r", "")
    first = text.split("\n", 1)[0]
    print("%d files; readme: %s" % (len(want), first))
    assert first == "%s %s for Windows (%s)" % (NAME, release.version, arch), "the readme's title: " + first
    assert "Start" in text and "Uninstall" in text and "Unpack" not in text, \
        "the readme does not read as for an installed program (Start, Uninstall, no Unpack)"
    assert re.search(r"^Licences", text, re.M), "the readme has no Licences section"


# --- the x64 installer under wine64 ----------------------------------------------------

def packed(code):
    """A Windows Installer code as the registry keeps it: each of the first
    three groups reversed, each byte of the rest with its two digits
    swapped."""
    g = code.strip("{}").upper().split("-")
    return g[0][::-1] + g[1][::-1] + g[2][::-1] + "".join(s[i + 1] + s[i] for s in g[3:] for i in range(0, len(s), 2))


class Wine:
    """The prefix and display the installer runs in, and what it can read
    there."""

    def __init__(self, prefix, display, work, installed_files):
        self.prefix, self.display, self.work = prefix, display, Path(work)
        self.env = prefix.env_on(display)
        self.dest = prefix.drive / "Program Files" / NAME
        self.installed_files = installed_files

    def msiexec(self, log, *args):
        """Runs msiexec ARGS to its end (the registry written out), logging
        verbosely into LOG; its status, or 124 when it took too long."""
        cmd = ["wine", "msiexec", *args, "/l*v", self.prefix.winepath(self.work / log)]
        try:
            status = subprocess.run(cmd, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    timeout=300).returncode
        except subprocess.TimeoutExpired:
            status = 124
        self.prefix.idle()
        return status

    def drive_listing(self):
        """Every path on the C: drive but the scratch ones (C:\\windows\\temp
        and the users' Temp)."""
        drive = self.prefix.drive
        out = set()
        for dirpath, dirnames, filenames in os.walk(drive):
            rel = Path(dirpath).relative_to(drive)
            keep = []
            for d in dirnames:
                r = rel / d
                if r == Path("windows/temp") or (len(r.parts) == 3 and r.parts[0] == "users" and r.parts[2] == "Temp"):
                    continue
                keep.append(d)
                out.add(str(r))
            dirnames[:] = keep
            out.update(str(rel / f) for f in filenames)
        return out

    def reg_query(self, key, *args):
        try:
            out = subprocess.run(["wine", "reg", "query", key, *args], env=self.env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, timeout=60).stdout
        except subprocess.TimeoutExpired:
            return ""
        return out.decode(errors="replace").replace("\r", "")

    def arp_entries(self):
        """The Uninstall entries named like the product: (key, version, publisher)."""
        entries, key, values = [], None, {}

        def flush():
            if key is not None and values.get("DisplayName") == NAME:
                entries.append((key, values.get("DisplayVersion", ""), values.get("Publisher", "")))
        for line in self.reg_query(UNINSTALL, "/s").splitlines():
            if line.startswith("HKEY_"):
                flush()
                key, values = line.rsplit("\\", 1)[-1], {}
                continue
            m = re.match(r"^\s+(DisplayName|DisplayVersion|Publisher)\s+REG_SZ\s+(.*)$", line)
            if m:
                values[m.group(1)] = m.group(2)
        flush()
        return entries

    def product_icon(self, product):
        """The file "Apps & features" takes an installer's icon from: the
        product registration's ProductIcon (from ARPPRODUCTICON); None when
        there is none."""
        out = self.reg_query(r"HKLM\Software\Classes\Installer\Products\%s" % packed(product), "/v", "ProductIcon")
        m = re.search(r"^\s*ProductIcon\s+REG_SZ\s+(.*)$", out, re.M)
        return m.group(1).strip() if m else None

    def arp_problems(self, product, version):
        """What is wrong with the Uninstall entries: one entry, PRODUCT,
        with VERSION and the publisher, and the product icon."""
        entries = self.arp_entries()
        want = [(product, version, PUBLISHER)]
        if entries != want:
            return ["Uninstall entries named %s: %s, expected %s" % (NAME, entries, want)]
        icon = self.product_icon(product)
        if not icon:
            return ["no product icon registered"]
        path = Path(self.prefix.winepath(icon, windows=False))
        if not path.is_file() or path.stat().st_size == 0:
            return ["the product icon %s (%s) is missing or empty" % (icon, path)]
        return []

    def files_problems(self):
        """What differs between C:\\Program Files\\NAME and the installer's files."""
        if not self.dest.is_dir():
            return ["no %s" % self.dest]
        got, want = files_under(self.dest), files_under(self.installed_files)
        if got != want:
            return ["installed: %s; expected: %s" % (got, want)]
        return ["%s differs" % f for f in want if (self.dest / f).read_bytes() != (self.installed_files / f).read_bytes()]

    def start_menu(self, log):
        """Where msiexec put the Start menu's programs: its ProgramMenuFolder,
        from its log. (wine takes the user's even in a per-machine install;
        Windows, the common one.)"""
        try:
            text = (self.work / log).read_text(encoding="utf-16-le", errors="replace") \
                if (self.work / log).read_bytes()[:2] == b"\xff\xfe" else (self.work / log).read_text(errors="replace")
        except OSError:
            return None
        found = re.findall(r"^Property\(S\): ProgramMenuFolder = (.*)$", text.replace("\r", ""), re.M)
        if not found:
            return None
        return Path(self.prefix.winepath(found[-1], windows=False))

    def shortcut_problems(self, lnk):
        if lnk is None or not lnk.is_file():
            return ["no shortcut %s" % lnk]
        try:
            fields = windows_lnk.read(lnk)
        except windows_lnk.Bad as e:
            return ["%s: %s" % (lnk, e)]
        problems = []
        target = "C:\\Program Files\\%s\\carpet_desktop.exe" % NAME
        if fields.get("target") != target:
            problems.append("the shortcut points at %r, expected %r" % (fields.get("target"), target))
        if not re.search(r"\\carpet\.ico$", fields.get("icon", "")):
            problems.append("the shortcut's icon is %r, not ...\\carpet.ico" % fields.get("icon"))
        return problems


class Step:
    """What one step under wine saw."""

    def __init__(self, **kw):
        self.__dict__.update(kw)


@pytest.fixture(scope="module")
def wine(release, wine_prefix, wine_display, extracted, tmp_path_factory):
    folder, base = extracted("x64")
    if base is None:
        pytest.fail("the x64 installer's files could not be extracted")
    stagelib.need("msiinfo")
    w = Wine(wine_prefix, wine_display, tmp_path_factory.mktemp("msi-wine"), base)
    w.before = w.drive_listing()
    return w


def start_from_shortcut(w, lnk):
    """Starts the program through the shortcut (wine start /unix LNK): the
    window's title, its process's command line, and whether closing the
    window ended it; None where it could not be had."""
    t = title()
    pattern = "^%s$" % re.escape(t)
    seen = Step(title=None, cmdline=None, closed=False)
    proc = subprocess.Popen(["wine", "start", "/unix", str(lnk)], env=w.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        win = x11.find_window(w.env, pattern, WAIT)
        if win is None:
            return seen
        seen.title = x11.window_name(w.env, win)
        pid = x11.window_pid(w.env, win)
        try:
            seen.cmdline = Path("/proc/%d/cmdline" % pid).read_bytes().replace(b"\0", b" ").decode().strip()
        except (OSError, TypeError):
            seen.cmdline = None
        x11.close(win, w.display.name)
        for _ in range(100):
            if not x11.visible_windows(w.env, pattern):
                seen.closed = True
                break
            time.sleep(0.2)
        return seen
    finally:
        stagelib.stop(proc)
        w.prefix.idle()


@pytest.fixture(scope="module")
def installed(release, wine):
    """msiexec /i of the x64 installer, quiet, and what it left."""
    msi = msi_of(release, "x64")
    status = wine.msiexec("install.log", "/i", wine.prefix.winepath(msi), "/qn")
    menu = wine.start_menu("install.log")
    lnk = menu / (NAME + ".lnk") if menu else None
    print("Start menu programs: %s" % (menu or "none found in the log"))
    product = prop(msi, "ProductCode")
    step = Step(status=status, menu=menu, lnk=lnk, product=product,
                files=wine.files_problems(), shortcut=wine.shortcut_problems(lnk),
                arp=wine.arp_problems(product, release.version))
    step.started = start_from_shortcut(wine, lnk) if lnk and lnk.is_file() else None
    return step


def test_install_ends_with_status_0(installed):
    assert installed.status == 0, "msiexec /i ... /qn: status %d, expected 0" % installed.status


def test_install_puts_the_files_in_program_files(installed):
    assert not installed.files, "C:\\Program Files\\%s: %s" % (NAME, "; ".join(installed.files))


def test_install_makes_the_start_menu_shortcut(installed):
    assert not installed.shortcut, "; ".join(installed.shortcut)


def test_install_makes_one_uninstall_entry_with_the_icon(installed):
    assert not installed.arp, "; ".join(installed.arp)


def test_shortcut_starts_the_installed_program(installed):
    """Its window, titled as the program says, belongs to the program in
    C:\\Program Files; closing it ends it."""
    s = installed.started
    assert s is not None, "no shortcut to start: %s" % installed.lnk
    assert s.title == title(), "the shortcut showed no window titled %r (saw %r)" % (title(), s.title)
    assert s.cmdline and "Program Files\\%s\\carpet_desktop.exe" % NAME in s.cmdline, \
        "the window's process is %r, not the installed program" % s.cmdline
    assert s.closed, "the window stayed after closing"


def test_installed_render_draws_the_native_picture(installed, wine, native, tmp_path):
    """carpet_render.exe as installed (a console program beside the desktop
    one, no shortcut) runs from C:\\Program Files and draws what the native
    build draws."""
    exe = wine.dest / "carpet_render.exe"
    assert exe.is_file(), "the installer put no carpet_render.exe in %s" % wine.dest
    _, view, size = stagelib.RENDER_CASES[1]
    want, got = tmp_path / "linux.png", tmp_path / "installed.png"
    stagelib.run([native.tool("carpet_render"), "-q", "-s", size, "-o", want, view], what="the native carpet_render")
    out = wine.prefix.run(["wine", exe, "-q", "-s", size, "-o", wine.prefix.winepath(got), view],
                          display=wine.display, timeout=600)
    assert out.returncode == 0, "the installed carpet_render.exe: status %d\n%s" % (out.returncode, out.stderr)
    problem = stagelib.render_problem(got, want, "the installed carpet_render.exe")
    assert problem is None, problem


@pytest.fixture(scope="module")
def upgraded(release, wine, installed):
    """An installer of the next patch version made from the installed
    files with tools/make-msi.py, run over the installation."""
    stagelib.need("wixl", "faketime", "msibuild")
    a, b, c = (int(x) for x in (release.version.split(".") + ["0", "0"])[:3])
    version = "%d.%d.%d" % (a, b, c + 1)
    msi = wine.work / ("carpet-%s-windows-x64.msi" % version)
    out = stagelib.run([sys.executable, ROOT / "tools/make-msi.py", "--version", version, "--arch", "x64",
                        "--mtime", str(int((release.tree / "CMakeLists.txt").stat().st_mtime)),
                        "--icon", release.build("windows-x64") / "src/carpet.ico",
                        "--template", ROOT / "packaging/windows/carpet.wxs", msi, wine.installed_files],
                       timeout=300)
    print(out.stdout)
    product = prop(msi, "ProductCode")
    status = wine.msiexec("upgrade.log", "/i", wine.prefix.winepath(msi), "/qn")
    return Step(status=status, version=version, msi=msi, product=product,
                arp=wine.arp_problems(product, version), files=wine.files_problems(),
                shortcut=wine.shortcut_problems(installed.lnk))


def test_upgrade_ends_with_status_0(upgraded):
    assert upgraded.status == 0, "msiexec /i of version %s: status %d, expected 0" % (upgraded.version, upgraded.status)


def test_upgrade_leaves_one_uninstall_entry_of_the_new_version(upgraded):
    assert not upgraded.arp, "after the upgrade: " + "; ".join(upgraded.arp)


def test_upgrade_keeps_the_files(upgraded):
    assert not upgraded.files, "after the upgrade: " + "; ".join(upgraded.files)


def test_upgrade_keeps_the_shortcut(upgraded):
    assert not upgraded.shortcut, "after the upgrade: " + "; ".join(upgraded.shortcut)


@pytest.fixture(scope="module")
def downgrade(release, wine, upgraded, windows_dialog):
    """The older installer over the newer version, with its basic user
    interface (/qb): its message box read by windows_dialog.exe, then
    dismissed with Return."""
    msi = msi_of(release, "x64")
    log = "downgrade.log"
    cmd = ["wine", "msiexec", "/i", wine.prefix.winepath(msi), "/qb", "/l*v", wine.prefix.winepath(wine.work / log)]
    proc = subprocess.Popen(cmd, env=wine.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        try:
            box = subprocess.run(["wine", windows_dialog, "Install Failed", "60"], env=wine.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=90).stdout
        except subprocess.TimeoutExpired:
            box = b""
        lines = box.decode(errors="replace").replace("\r", "").splitlines()
        print("\n".join(lines))
        for win in x11.visible_windows(wine.env, "^Install Failed$")[:1]:
            x11.focus(wine.env, win)
            x11.xdotool(wine.env, "key", "Return")
        status = stagelib.wait_ended(proc, 300)
        status = 124 if status is None else status
    finally:
        stagelib.stop(proc)
        wine.prefix.idle()
    return Step(lines=lines, status=status, arp=wine.arp_problems(upgraded.product, upgraded.version),
                version=upgraded.version)


def test_downgrade_shows_its_message(downgrade):
    want = "text=A newer version of %s is already installed" % NAME
    assert any(l.startswith(want) for l in downgrade.lines), \
        "expected a box 'Install Failed' saying %r; the reader saw %s" % (want[5:], downgrade.lines or "no box")


def test_downgrade_ends_with_fatal_error(downgrade):
    """1603, a fatal error, arrives as 1603 modulo 256."""
    assert downgrade.status == FATAL, \
        "the downgrade: status %d, expected Windows Installer's 1603 (mod 256 = %d)" % (downgrade.status, FATAL)


def test_downgrade_leaves_the_newer_version(downgrade):
    assert not downgrade.arp, "after the refused downgrade: " + "; ".join(downgrade.arp)


@pytest.fixture(scope="module")
def uninstalled(release, wine, installed, upgraded, downgrade):
    """msiexec /x of the installed (newer) version, quiet, and what is left."""
    status = wine.msiexec("uninstall.log", "/x", wine.prefix.winepath(upgraded.msi), "/qn")
    after = wine.drive_listing()
    # Windows Installer's own cache folder, C:\windows\Installer, is made by
    # the first install and stays, empty.
    left = sorted(after - wine.before - {"windows/Installer"})
    cache = wine.prefix.drive / "windows/Installer"
    cached = sorted(os.listdir(cache)) if cache.is_dir() else []
    codes = [installed.product, upgraded.product, prop(msi_of(release, "x64"), "UpgradeCode")]
    pattern = re.compile("|".join([re.escape(NAME)] + [re.escape(c.strip("{}")) + "|" + packed(c) for c in codes]),
                         re.I)
    hits = []
    for reg in sorted(wine.prefix.path.glob("*.reg")):
        hits += ["%s: %s" % (reg.name, l) for l in reg.read_text(errors="replace").splitlines() if pattern.search(l)]
    return Step(status=status, left=left, cached=cached, lnk=installed.lnk, dest=wine.dest,
                registry=hits, arp=wine.arp_entries())


def test_uninstall_ends_with_status_0(uninstalled):
    assert uninstalled.status == 0, "msiexec /x: status %d, expected 0" % uninstalled.status


def test_uninstall_leaves_nothing_on_the_drive(uninstalled):
    """No file, folder or shortcut is left on C: (drive listed before the
    install and after the uninstall)."""
    u = uninstalled
    assert not u.left, "left behind on C:: %s" % u.left
    assert not u.cached, "C:\\windows\\Installer is not empty: %s" % u.cached
    assert not (u.lnk and u.lnk.exists()), "the shortcut %s is still there" % u.lnk
    assert not u.dest.exists(), "%s is still there" % u.dest


def test_uninstall_leaves_nothing_in_the_registry(uninstalled):
    """Nothing in the registry names the product or its codes, and there is
    no Uninstall entry."""
    assert not uninstalled.registry, "still in the registry:\n" + "\n".join(uninstalled.registry[:20])
    assert not uninstalled.arp, "Uninstall entries left: %s" % uninstalled.arp
