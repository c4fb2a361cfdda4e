"""carpet_render, the program: pictures and films from a link, as a user
runs it.

- a picture is the same whichever way it is written (PNG, PPM, standard
  output) and however many threads draw it; its PNG carries the view and
  draws the same picture again when given as the view;
- a film's frames (PNG frames and FFV1 in .mkv) are each the still of the
  view --views wrote for it, and the last is the second view's still;
- every refusal says why on one line, exits 1 (or 2 for bad usage) and
  writes nothing;
- SIGINT and SIGTERM stop it within a second, exit 130, and leave no file;
- the progress line shows on a terminal only, and never with -q.

Environment: CARPET_NATIVE_BUILD (the build carpet_render comes from).
"""
import os
import pty
import shutil
import signal
import struct
import subprocess
import time
import zlib
from pathlib import Path

import pytest

import images
import stagelib

START = "e1,81,0,0.111111,0.111111"
# Some way in, and 3^40 deep, about places on the carpet's dust (where no
# square covers the point), so the pictures are full of squares of all sizes.
NEAR = "e1,81,2000,0.222200001120011021,0.11221201000210002"
DEEP = ("e1,81,45648,0.2222000011200110210000122001101120211120100101112201221210010111,"
        "0.112212010002100020000102021020022220221101222200000211022102102022")


@pytest.fixture(scope="module")
def render(native):
    return native.tool("carpet_render")


def run(render, *args, cwd=None, env=None, timeout=300):
    return subprocess.run([str(render), *map(str, args)], cwd=cwd, env=env, capture_output=True,
                          timeout=timeout)


def ok(render, *args, **kw):
    r = run(render, *args, **kw)
    assert r.returncode == 0, "carpet_render %s: %d\n%s" % (" ".join(map(str, args)), r.returncode,
                                                            r.stderr.decode(errors="replace"))
    assert r.stderr == b"", "no progress or message when not on a terminal: %r" % r.stderr[:200]
    return r


def read_ppm(data):
    head = data.split(b"\n", 3)
    assert head[0] == b"P6" and head[2] == b"255", head[:3]
    w, h = map(int, head[1].split())
    return images.Image.from_rgb(w, h, head[3])


def view_chunk(path):
    for body in images.png_chunks(path).get(b"tEXt", []):
        key, _, text = body.partition(b"\0")
        if key == b"Carpet view":
            return text.decode()
    return None


def test_a_picture_is_the_same_in_every_format_and_thread_count(render, tmp_path):
    for view in (NEAR, DEEP):
        ok(render, view, "-s", "400x300", "-o", tmp_path / "a.png", "-j", "1")
        ok(render, view, "-s", "400x300", "-o", tmp_path / "b.png", "-j", "2")
        ok(render, view, "-s", "400x300", "-o", tmp_path / "c.ppm", "-j", "3")
        out = ok(render, view, "-s", "400x300", "-o", "-").stdout
        a = images.read_png(tmp_path / "a.png")
        assert (a.w, a.h) == (400, 300)
        assert a.same(images.read_png(tmp_path / "b.png")), "two threads drew another picture"
        assert a.same(read_ppm((tmp_path / "c.ppm").read_bytes())), "PPM differs from PNG"
        assert a.same(read_ppm(out)), "standard output differs"
        assert len(a.colours()) > 20, "a carpet, not a blank"
        # The view travels with the picture, on its own screen.
        assert view_chunk(tmp_path / "a.png") == view + " 640x480"
        ok(render, tmp_path / "a.png", "-s", "400x300", "-o", tmp_path / "again.png")
        assert a.same(images.read_png(tmp_path / "again.png")), "the PNG as the view draws it again"
        assert sorted(p.name for p in tmp_path.iterdir()) == ["a.png", "again.png", "b.png", "c.ppm"], \
            "no temporary left"
        for p in tmp_path.iterdir():
            p.unlink()


def test_a_page_address_names_the_same_view_as_its_link(render, tmp_path):
    ok(render, NEAR, "-s", "64x48", "-o", tmp_path / "link.ppm")
    ok(render, "https://example.org/carpet/#" + NEAR, "-s", "64x48", "-o", tmp_path / "page.ppm")
    assert (tmp_path / "link.ppm").read_bytes() == (tmp_path / "page.ppm").read_bytes()


def frames_of_mkv(path, w, h):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, check=True).stdout
    n = w * h * 3
    assert len(raw) % n == 0
    return [images.Image.from_rgb(w, h, raw[i:i + n]) for i in range(0, len(raw), n)]


@pytest.mark.parametrize("second", [NEAR, DEEP], ids=["zoom", "deep"])
def test_a_film_is_its_stills_and_ends_on_the_second_view(render, tmp_path, second):
    w, h = 160, 120
    ok(render, START, "--zoom-to", second, "-s", "%dx%d" % (w, h), "--seconds", "1", "--fps", "8",
       "--views", tmp_path / "views.txt", "-o", tmp_path / "f%03d.png")
    lines = (tmp_path / "views.txt").read_text().splitlines()
    assert len(lines) == 8
    assert lines[-1] == second, "the last frame's view is the second view"
    zooms = [int(line.split(",")[2]) for line in lines]
    steps = {b - a for a, b in zip(zooms, zooms[1:])}
    assert len(steps) == 1 and steps != {0}, "the same zoom step every frame: %s" % zooms
    frames = [images.read_png(tmp_path / ("f%03d.png" % k)) for k in range(8)]
    for k, line in enumerate(lines):
        ok(render, line, "-s", "%dx%d" % (w, h), "-o", tmp_path / "still.ppm")
        still = read_ppm((tmp_path / "still.ppm").read_bytes())
        assert frames[k].same(still), "frame %d is not the still of its view %s: %s" % (
            k, line, images.first_differences(frames[k], still))
    ok(render, second, "-s", "%dx%d" % (w, h), "-o", tmp_path / "last.ppm")
    assert frames[-1].same(read_ppm((tmp_path / "last.ppm").read_bytes()))

    if shutil.which("ffmpeg") is None:
        stagelib.unavailable("ffmpeg")
        return
    ok(render, START, "--zoom-to", second, "-s", "%dx%d" % (w, h), "--seconds", "1", "--fps", "8",
       "-o", tmp_path / "film.mkv")
    decoded = frames_of_mkv(tmp_path / "film.mkv", w, h)
    assert len(decoded) == 8
    for k in range(8):
        assert decoded[k].same(frames[k]), "FFV1 frame %d differs from its still" % k
    for name in ("film.mp4", "film.webm"):
        ok(render, START, "--zoom-to", second, "-s", "%dx%d" % (w, h), "--seconds", "0.5", "--fps", "8",
           "-o", tmp_path / name)
        assert len(frames_of_mkv(tmp_path / name, w, h)) == 4, name
    assert not [p.name for p in tmp_path.iterdir() if p.name.startswith(".")], "no temporary left"


def plain_png(path):
    """A PNG with no view in it, as the standard mode saves."""
    raw = b"".join(b"\0" + b"\x10\x20\x30" * 4 for _ in range(3))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    path.write_bytes(images.PNG_SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 3, 8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def no_ffmpeg_path(tmp_path):
    """A PATH with the shell but no ffmpeg."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    for tool in ("sh",):
        os.symlink(shutil.which(tool), bin_dir / tool)
    return str(bin_dir)


REFUSALS = [
    # (what, arguments, status, the message says)
    ("bad link", ["e1,81,0,0.3,0.1", "-o", "{out}/p.png"], 1, "not a view"),
    ("bad page address", ["https://example.org/#e2,1", "-o", "{out}/p.png"], 1, "not a view"),
    ("missing PNG", ["{tmp}/missing.png", "-o", "{out}/p.png"], 1, "cannot read"),
    ("not a PNG", ["{tmp}/text.png", "-o", "{out}/p.png"], 1, "not a PNG"),
    ("standard-mode PNG", ["{tmp}/plain.png", "-o", "{out}/p.png"], 1, "holds no explore view"),
    ("unwritable folder", ["-o", "{tmp}/no/such/folder/p.png"], 1, "cannot write in"),
    ("the same two views", [NEAR, "--zoom-to", NEAR, "-o", "{out}/f%d.png"], 1, "the same"),
    ("zero size", ["-s", "0x480", "-o", "{out}/p.png"], 2, "size"),
    ("malformed size", ["-s", "640*480", "-o", "{out}/p.png"], 2, "size"),
    ("over PNG's limit", ["-s", "2147483648x1", "-o", "{out}/p.png"], 2, "size"),
    ("unknown option", ["--frobnicate", "-o", "{out}/p.png"], 2, "unknown option"),
    ("no ffmpeg", [START, "--zoom-to", NEAR, "-o", "{out}/f.mp4"], 1, "install the ffmpeg package"),
]


@pytest.mark.parametrize("what,args,status,says", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_every_refusal_says_why_and_writes_nothing(render, tmp_path, what, args, status, says):
    out = tmp_path / "out"
    out.mkdir()
    (tmp_path / "text.png").write_text("P3\n1 1\n255\n0 0 0\n")
    plain_png(tmp_path / "plain.png")
    env = dict(os.environ)
    if what == "no ffmpeg":
        env["PATH"] = no_ffmpeg_path(tmp_path)
    args = [a.format(out=out, tmp=tmp_path) for a in args]
    t0 = time.monotonic()
    r = run(render, *args, env=env)
    err = r.stderr.decode(errors="replace")
    assert r.returncode == status, err
    first = err.splitlines()[0] if err else ""
    assert first.startswith("carpet_render: ") and says in first, err
    assert list(out.iterdir()) == [], "something was written"
    assert time.monotonic() - t0 < 5, "refused before any work"


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
@pytest.mark.parametrize("kind", ["poster", "film"])
def test_a_signal_stops_it_within_a_second_and_leaves_no_file(render, tmp_path, sig, kind):
    out = tmp_path / "out"
    out.mkdir()
    before = b"a poster that was there before"
    (out / "poster.png").write_bytes(before)
    if kind == "poster":
        args = [DEEP, "-s", "20000x20000", "-j", "1", "-o", out / "poster.png"]
    else:
        if shutil.which("ffmpeg") is None:
            stagelib.unavailable("ffmpeg")
            return
        args = [START, "--zoom-to", DEEP, "-s", "1280x720", "--seconds", "60", "-o", out / "film.mkv",
                "--views", out / "views.txt"]
    proc = subprocess.Popen([str(render), *map(str, args)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        stagelib.wait_until(lambda: any(p.name.startswith(".") for p in out.iterdir()), 30,
                            "the temporary file", proc=proc)
        time.sleep(0.3)
        proc.send_signal(sig)
        t0 = time.monotonic()
        proc.wait(timeout=10)
        took = time.monotonic() - t0
    finally:
        if proc.poll() is None:
            proc.kill()
    assert proc.returncode == 130, proc.stderr.read()
    assert took < 1.0, "took %.2f s to stop" % took
    assert sorted(p.name for p in out.iterdir()) == ["poster.png"], "a file was left"
    assert (out / "poster.png").read_bytes() == before, "the old file was clobbered"


def test_progress_shows_on_a_terminal_only(render, tmp_path):
    args = [str(render), DEEP, "-s", "3000x3000", "-j", "1", "-o", str(tmp_path / "p.png")]
    # Not a terminal: nothing (ok() checks stderr is empty).
    ok(render, *args[1:])
    for quiet in (False, True):
        master, slave = pty.openpty()
        proc = subprocess.Popen(args + (["-q"] if quiet else []), stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        seen = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        proc.wait(timeout=120)
        os.close(master)
        assert proc.returncode == 0
        if quiet:
            assert seen == b"", "-q shows nothing: %r" % seen[:200]
        else:
            assert b"\r" in seen and b"rows" in seen and b"elapsed" in seen and b"left" in seen, seen[:300]
            assert seen.rstrip().endswith(b"0:00 left") or b"100%" in seen, seen[-200:]
            assert seen.count(b"\n") <= 1, "one line, rewritten"


def test_help_and_version(render):
    r = ok(render, "--help")
    assert b"--zoom-to VIEW2" in r.stdout and b"Usage: carpet_render" in r.stdout
    r = ok(render, "--version")
    assert r.stdout.decode().startswith("carpet_render " + stagelib.VERSION)
