"""The README's run command on fresh machines: a minbase Debian 12
(bookworm) and a minbase Debian 13 (trixie) root made with debootstrap
(conftest.py's clean roots: apt and little else; no python3, no compiler,
no X), each with a copy of this checkout's tracked files and no display.
The command is read from the README's "Run it" block and run as it stands
there, in the checkout's folder:

- on Debian 12 by root (who needs no sudo);
- on Debian 13 by an ordinary user who may use sudo (sudo installed
  beforehand, every command it runs logged).

Each run must end with status 0, having installed what it uses (apt in the
root, from the network; the downloaded packages are kept in
CARPET_DEBOOTSTRAP_CACHE for the next run), built carpet_desktop and left
a screenshot of the first picture: the native renderer's reference, pixel
for pixel. The user's run asked sudo for apt-get alone and left nothing
in the checkout that is not the user's. Runs with the stages that need
the network, last (conftest.py); the time each part took is printed.
"""
import os
import re
import subprocess
from pathlib import Path

import pytest

import images
import stagelib
from stagelib import ROOT

# (suite, who runs the command)
RUNS = {"debian12-root": ("bookworm", "root"), "debian13-user": ("trixie", "user")}
USER = "player"
SUDO_LOG = "/var/log/carpet-sudo.log"
RUN_TIMEOUT = 3600


def readme_run_command():
    """The first command of the README's "Run it" block, its comment dropped."""
    text = (ROOT / "README.md").read_text()
    m = re.search(r"^## Run it.*?^```sh\n(.*?)^```", text, re.M | re.S)
    if not m:
        pytest.fail("README.md has no ```sh block under a '## Run it' heading")
    first = m.group(1).splitlines()[0]
    command = first.split("#", 1)[0].strip()
    if not command:
        pytest.fail("the README's run block starts with no command: %r" % first)
    return command


def checkout_files():
    """This checkout's tracked files as they are in the working tree (those
    deleted there left out): what a fresh clone holds, with the changes not
    committed yet."""
    out = stagelib.run(["git", "-C", ROOT, "ls-files", "-z"], what="git ls-files").stdout
    return [f for f in out.split("\0") if f and (ROOT / f).is_file()]


def copy_checkout(dest, uid, gid):
    """The tracked files into DEST (made here), owned by UID:GID."""
    stagelib.need("git", "tar")
    dest.mkdir(parents=True)
    names = "\0".join(checkout_files()) + "\0"
    pack = subprocess.Popen(["tar", "-C", ROOT, "--null", "-T", "-", "-cf", "-"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE)
    unpack = subprocess.Popen(["tar", "-C", dest, "--no-same-owner", "-xf", "-"], stdin=pack.stdout)
    pack.stdout.close()
    pack.communicate(names.encode())
    unpack.wait()
    if pack.returncode or unpack.returncode:
        pytest.fail("copying the checkout into %s: tar status %s, %s" % (dest, pack.returncode, unpack.returncode))
    stagelib.run(["chown", "-R", "%d:%d" % (uid, gid), dest])


class FreshRun:
    """The command's run in a fresh root: .status, .output (stdout and
    stderr as one text), .checkout (the copy, as the host sees it), .uid."""

    def __init__(self, root, who):
        self.root, self.who = root, who
        self.status = self.output = None
        self.checkout = None
        self.uid = 0

    def in_root(self, path):
        """PATH of the root (absolute there), as the host sees it."""
        return self.root.path / str(path).lstrip("/")

    def sudo_commands(self):
        """The commands sudo ran, as its log names them."""
        log = self.in_root(SUDO_LOG)
        text = log.read_text(errors="replace") if log.is_file() else ""
        return re.findall(r"COMMAND=(.*)$", text, re.M)


@pytest.fixture(scope="module")
def fresh_run(request, clean_root):
    suite, who = RUNS[request.param]
    command = readme_run_command()
    laps = stagelib.Laps()
    root = clean_root(suite, "fresh-run")
    laps.lap("root (%s)" % root.how)
    run = FreshRun(root, who)

    root.keep_apt_archives()
    for tool in ("python3", "cc", "c++", "Xvfb", "sudo"):
        found = root.in_root(["sh", "-c", "command -v " + tool], check=False).stdout.strip()
        if found:
            pytest.fail("the fresh %s root already has %s (%s)" % (suite, tool, found))

    # A login's environment and nothing else (no DEBIAN_FRONTEND: the script
    # must say what apt needs itself).
    env = ["LANG=C.UTF-8"]
    gid = 0
    if who == "root":
        home = "/root"
        argv = root.ns_command(["chroot", root.path, "/usr/bin/env", "-i", "HOME=/root", "USER=root",
                                "LOGNAME=root", *env,
                                "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                "bash", "-c", 'cd "$HOME/carpet" && ' + command])
    else:
        # An ordinary user who may use sudo: what sudo runs is logged, one
        # line per command.
        root.in_root(["apt-get", "update", "-q"], what="apt-get update in the %s root" % suite)
        root.in_root(["apt-get", "install", "-y", "-q", "--no-install-recommends", "sudo"],
                     what="apt-get install sudo in the %s root" % suite)
        root.in_root(["useradd", "-m", "-s", "/bin/bash", USER])
        (root.path / "etc/sudoers.d/carpet-test").write_text(
            "Defaults logfile=%s, loglinelen=0\n%s ALL=(root) NOPASSWD: ALL\n" % (SUDO_LOG, USER))
        os.chmod(root.path / "etc/sudoers.d/carpet-test", 0o440)
        run.uid = int(root.in_root(["id", "-u", USER]).stdout)
        gid = int(root.in_root(["id", "-g", USER]).stdout)
        home = "/home/" + USER
        argv = root.ns_command(["chroot", "--userspec=%d:%d" % (run.uid, gid), root.path, "/usr/bin/env", "-i",
                                "HOME=" + home, "USER=" + USER, "LOGNAME=" + USER, *env,
                                "PATH=/usr/local/bin:/usr/bin:/bin", "bash", "-c", 'cd "$HOME/carpet" && ' + command])
    run.checkout = run.in_root(home + "/carpet")
    copy_checkout(run.checkout, run.uid, gid)
    laps.lap("setup")

    print("== %s in a fresh %s root, as %s" % (command, suite, who), flush=True)
    try:
        done = subprocess.run([str(a) for a in argv], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=RUN_TIMEOUT)
        run.status, run.output = done.returncode, done.stdout
    except subprocess.TimeoutExpired as e:
        run.status, run.output = "still running after %ds" % RUN_TIMEOUT, e.stdout or ""
        if isinstance(run.output, bytes):
            run.output = run.output.decode(errors="replace")
    laps.lap("the run command")
    print(stagelib.tail(run.output, 15), flush=True)
    root.in_root(["apt-get", "autoclean", "-q"], check=False)
    print("-- time: %s" % laps, flush=True)
    return run


BOTH = pytest.mark.parametrize("fresh_run", list(RUNS), indirect=True)


@BOTH
def test_run_command_succeeds(fresh_run):
    assert fresh_run.status == 0, "the run command ended with status %s:\n%s" % (
        fresh_run.status, stagelib.tail(fresh_run.output, 40))


@BOTH
def test_screenshot_is_first_picture(fresh_run, reference_picture):
    m = re.search(r"^Screenshot of the first picture: (/.*)$", fresh_run.output, re.M)
    assert m, "the run printed no screenshot path:\n%s" % stagelib.tail(fresh_run.output, 20)
    shot = fresh_run.in_root(m.group(1))
    assert shot.is_file(), "no screenshot at %s" % m.group(1)
    got = images.read_png(shot)
    want = images.read_bmp(reference_picture("desktop"))
    assert (got.width, got.height) == (want.width, want.height), \
        "the screenshot is %dx%d, the first picture %dx%d" % (got.width, got.height, want.width, want.height)
    bad = images.differing(got, want)
    assert bad == 0, "the screenshot (%s) is not the first picture (%s): %d pixels differ (%s)" % (
        images.centre_square(got), images.centre_square(want), bad,
        "; ".join(images.first_differences(got, want, 3)))


@pytest.mark.parametrize("fresh_run", ["debian13-user"], indirect=True)
def test_user_sudo_only_for_apt(fresh_run):
    commands = fresh_run.sudo_commands()
    assert commands, "sudo ran nothing, yet the fresh root lacked the packages"
    apt = re.compile(r"^(/usr/bin/env( [A-Z_]+=\S*)* )?(/usr/bin/)?apt-get ")
    other = [c for c in commands if not apt.match(c)]
    assert not other, "sudo ran more than apt-get: %s" % other


@pytest.mark.parametrize("fresh_run", ["debian13-user"], indirect=True)
def test_user_owns_the_checkout(fresh_run):
    others = []
    for folder, dirs, files in os.walk(fresh_run.checkout):
        for name in [folder] + [os.path.join(folder, f) for f in files]:
            if os.lstat(name).st_uid != fresh_run.uid:
                others.append(os.path.relpath(name, fresh_run.checkout))
    assert (fresh_run.checkout / "build").is_dir(), "the run made no build folder"
    assert not others, "not the user's after the run: %s" % others[:10]


# --- the run command's helpers, on this machine -----------------------------------

def test_run_command_refuses_sudo():
    """Under sudo the build would be root's and the window a screenshot (sudo
    drops DISPLAY): the script stops at once, saying to run it as the user."""
    stagelib.need_root("running the script as root under a SUDO_USER")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/root"),
           "SUDO_USER": "player"}
    out = stagelib.run([ROOT / "scripts/run-desktop.sh"], env=env, check=False, timeout=60)
    assert out.returncode == 1 and "run it as player, without sudo" in out.stderr, \
        "run-desktop.sh under sudo: status %d\n%s%s" % (out.returncode, out.stdout, out.stderr)
    assert out.stdout == "", "run-desktop.sh under sudo went on:\n%s" % out.stdout


# (id, command, PATH without Xvfb, status wanted, text wanted in the output)
XSERVER_CASES = [
    ("display-and-status", ["sh", "-c", 'echo "on $DISPLAY"; xdotool getdisplaygeometry; exit 7'], False, 7,
     "1024 768"),
    ("no-command", [], False, 2, "usage: scripts/xserver.sh COMMAND"),
    ("no-xvfb", ["true"], True, 1, "Xvfb is not installed"),
]


@pytest.mark.parametrize("case", XSERVER_CASES, ids=[c[0] for c in XSERVER_CASES])
def test_xserver_helper(case, tmp_path):
    """scripts/xserver.sh: COMMAND on an Xvfb of its own (DISPLAY set, the
    server gone afterwards), its status passed on; plain errors otherwise."""
    _, cmd, hide_xvfb, status, says = case
    stagelib.need("Xvfb", "xdotool")
    path = os.environ.get("PATH", "/usr/bin:/bin")
    if hide_xvfb:
        # Every tool but Xvfb, through a folder of links.
        bin_dir = tmp_path / "bin"
        bin_dir.mkdir()
        for d in path.split(":"):
            if os.path.isdir(d):
                for name in os.listdir(d):
                    if name != "Xvfb" and not (bin_dir / name).exists():
                        os.symlink(os.path.join(d, name), bin_dir / name)
        path = str(bin_dir)
    env = dict(os.environ, PATH=path, TMPDIR=str(tmp_path))
    env.pop("DISPLAY", None)
    out = stagelib.run([ROOT / "scripts/xserver.sh", *cmd], env=env, check=False, timeout=120)
    text = out.stdout + out.stderr
    assert out.returncode == status and says in text, \
        "scripts/xserver.sh %s: status %d, expected %d with %r:\n%s" % (cmd, out.returncode, status, says, text)
    if status == 7:
        display = re.search(r"^on (:[0-9]+)$", out.stdout, re.M)
        assert display, "the command saw no DISPLAY:\n%s" % out.stdout
        sock = Path("/tmp/.X11-unix/X" + display.group(1)[1:])
        assert not sock.exists(), "the X server of %s is still there (%s)" % (display.group(1), sock)
    left = [p.name for p in tmp_path.iterdir() if p.name.startswith("carpet-xserver.")]
    assert not left, "scripts/xserver.sh left its folder behind: %s" % left
