"""The GP2X download, carpet-<version>-gp2x.zip, as a user gets it.

Required: the release must have been made with a GP2X SDK, or the stand-in
one of scripts/standin-sdk.sh (Debian's cross compiler as the SDK's, a
sysroot holding the ARM SDL), through the handheld-sdk preset
(gp2x-sdk.cmake). Unzipped: the folder carpet/ with carpet.gpe, a static
ARM executable, stripped, exactly the handheld-sdk build's program
stripped by the SDK's strip, whose code was compiled for ARMv4T and linked
with the SDK's SDL; carpet.png, a PNG whose top-left 20 x 15 pixels (what
the GP2X menu shows beside the program's name) are not blank; README.txt,
LICENSE.txt and the licences, the runtime ones those the build was given.
carpet.gpe runs under qemu-arm until SIGTERM after its first picture and
ends through the exit hook.
"""
import os
import re

import pytest

import images
import stagelib
from stagelib import VERSION

V = VERSION


@pytest.fixture(scope="module")
def sdk_build(release):
    """The release's handheld-sdk build folder."""
    return release.build("handheld-sdk")


@pytest.fixture(scope="module")
def gp2x(release, tmp_path_factory):
    """The zip unzipped into an empty folder: the folder carpet/."""
    stagelib.need("unzip")
    z = release.download("carpet-%s-gp2x.zip" % V)
    folder = tmp_path_factory.mktemp("gp2x")
    stagelib.run(["unzip", "-q", z, "-d", folder])
    print("%10d  %s" % (z.stat().st_size, z.name))
    return folder


@pytest.fixture(scope="module")
def gp(gp2x):
    return gp2x / "carpet"


@pytest.fixture(scope="module")
def gpe(gp):
    p = gp / "carpet.gpe"
    assert p.is_file(), "no carpet/carpet.gpe in the zip"
    print("%10d  carpet/carpet.gpe (unzipped)" % p.stat().st_size)
    return p


def test_runtime_licences_given(sdk_build):
    assert stagelib.runtime_licences(sdk_build), "the handheld-sdk build had no runtime licences"


def test_zip_files(gp2x, sdk_build):
    want = ["carpet/" + n for n in ("", "LICENSE.txt", "README.txt", "carpet.gpe", "carpet.png", "licenses/",
                                    "licenses/SDL-1.2-SOURCE.txt", "licenses/SDL-1.2.txt")]
    want += ["carpet/licenses/" + name for name, _ in stagelib.runtime_licences(sdk_build)]
    want = sorted(want, key=str.encode)
    got = stagelib.list_tree(gp2x)
    assert got == want, "the GP2X zip's files are not the expected ones: missing %s, unexpected %s" % (
        sorted(set(want) - set(got)), sorted(set(got) - set(want)))


def test_runtime_licences(gp, sdk_build):
    problems = stagelib.runtime_licence_problems(gp, sdk_build)
    assert not problems, "the GP2X zip's runtime licences: " + "; ".join(problems)


@pytest.mark.parametrize("check", stagelib.download_text_checks("the GP2X zip", "handheld-sdk"),
                         ids=lambda c: c[0])
def test_texts(gp, release, check):
    problem = check[1](gp, release)
    assert problem is None, problem


def test_readme_title(gp):
    readme = gp / "README.txt"
    first = readme.read_text().split("\n", 1)[0] if readme.is_file() else None
    assert first == "Sierpinski Carpet %s for the GP2X" % V, "the GP2X README.txt's title is %r" % first


def test_gpe_executable(gpe):
    assert os.access(gpe, os.X_OK), "carpet.gpe is not executable as unzipped"


def test_gpe_static_arm(gpe):
    desc = stagelib.output([stagelib.need("file"), "-b", gpe]).strip()
    assert desc.startswith("ELF 32-bit LSB executable, ARM") and "statically linked" in desc, \
        "carpet.gpe is not a statically linked 32-bit ARM executable: %s" % desc


def test_gpe_stripped(gpe):
    sections = stagelib.output([stagelib.need("arm-linux-gnueabi-readelf"), "-S", gpe])
    assert not re.search(r"\s\.symtab\s", sections), "carpet.gpe is not stripped"


def test_gpe_is_the_sdk_build_stripped(gpe, sdk_build, tmp_path):
    strip = stagelib.cmake_cache_value(sdk_build, "CMAKE_STRIP")
    stagelib.run([strip, "-o", tmp_path / "restripped", sdk_build / "src/carpet_handheld"])
    assert (tmp_path / "restripped").read_bytes() == gpe.read_bytes(), \
        "carpet.gpe is not the handheld-sdk build's program, stripped"


def test_compiled_for_armv4t(sdk_build):
    """Compiled for the GP2X's ARM920T."""
    attrs = stagelib.output([stagelib.need("arm-linux-gnueabi-readelf"), "-A",
                             sdk_build / "src/CMakeFiles/carpet_core.dir/core/Carpet.cpp.o"])
    assert re.search(r"Tag_CPU_arch: v4T$", attrs, re.M), "renderer not compiled for ARMv4T:\n%s" % attrs


def test_linked_with_the_sdk_sdl(sdk_build):
    sysroot = stagelib.cmake_cache_value(sdk_build, "CARPET_SDK_SYSROOT")
    link = (sdk_build / "src/CMakeFiles/carpet_handheld.dir/link.txt").read_text()
    assert re.search(r"\s%s/usr/lib/libSDL\.a\s" % re.escape(sysroot), link), \
        "carpet.gpe was not linked with the SDL in the SDK's sysroot %s" % sysroot


def test_icon_shows_something(gp):
    """The GP2X menu shows the top-left 20 x 15 pixels of carpet.png beside
    the program's name; they must show more than one colour."""
    try:
        png = images.read_png(gp / "carpet.png")
    except (images.ImageError, OSError) as e:
        pytest.fail("carpet.png: %s" % e)
    assert png.w >= 20 and png.h >= 15, "carpet.png is %dx%d: smaller than the 20x15 the menu shows" % (png.w, png.h)
    shown = {png.colour(x, y) for y in range(15) for x in range(20)}
    assert len(shown) >= 2, "carpet.png's top-left 20x15 pixels are all one colour %s" % (shown.pop(),)
    print("carpet.png: %dx%d, %d colours in the 20x15 the menu shows" % (png.w, png.h, len(shown)))


@pytest.fixture(scope="module")
def gpe_run(gpe, tmp_path_factory):
    """carpet.gpe under qemu-arm: started, drawn, then SIGTERM."""
    assert not os.path.exists("/usr/gp2x/gp2xmenu"), "this machine has its own /usr/gp2x/gp2xmenu"
    return stagelib.qemu_run_to_sigterm(tmp_path_factory.mktemp("gpe"), gpe, name="gpe")


def test_gpe_sigterm_status_0(gpe_run):
    run, status = gpe_run
    assert status == 0, "carpet.gpe: exit status %d after SIGTERM, expected 0; standard error: %s" % (
        status, run.stderr())


def test_gpe_sigterm_silent(gpe_run):
    run, _ = gpe_run
    assert run.stderr() == "", "unexpected standard error: %s" % run.stderr()


def test_gpe_ends_through_the_menu_hook(gpe_run):
    run, _ = gpe_run
    assert stagelib.log_tail(run, 3) == stagelib.HOOK_QUIT_TAIL, \
        "carpet.gpe did not end through the menu hook: last system calls %s" % stagelib.log_tail(run, 3)
