"""The web page's download, carpet-<version>-web.zip, and the page in a browser.

Unpacks the zip from the release and checks what it holds against the
release's web build; builds the release's web source once more with a plain
cmake, without NODE_PATH; builds the renderer of the page's expected first
picture (the core under emscripten's C library, run by node); and runs the
browser tests of tests/web/ (node's test runner, Debian's Chromium headless
through playwright-core) on the unpacked page, one pytest case per file:
keys, layouts on phones, tablet and desktop, on-screen controls, gestures,
saving the picture, offline use and the manifest.

    /usr/bin/python3 -m pytest tests/stages/test_web.py -k gestures

CARPET_WEB_TEST_PATTERN=REGEX runs only the browser tests whose names match
(node's --test-name-pattern), e.g. "pinch".
"""
import os
import re
import shutil
import time
import zipfile
from pathlib import Path

import pytest

import stagelib
from conftest import once_per_run
from stagelib import ROOT, VERSION

# Each browser file is a test of its own on either core (the page's
# tools are made once per run).
SPREAD = True
WEB_TESTS = ROOT / "tests/web"
TOP = "carpet-%s-web" % VERSION
# Where Debian's node modules are (acorn for emscripten's JavaScript step).
DEBIAN_NODE_MODULES = "/usr/share/nodejs"


def node_env(**extra):
    env = dict(os.environ, **extra)
    env["NODE_PATH"] = ":".join(p for p in (DEBIAN_NODE_MODULES, os.environ.get("NODE_PATH")) if p)
    return env


def visible(folder):
    """The names in FOLDER, as `ls` shows them (no dot files)."""
    return sorted(p.name for p in Path(folder).iterdir() if not p.name.startswith("."))


@pytest.fixture(scope="module")
def web_build(release):
    build = release.build("web")
    assert (build / "site").is_dir(), "the release's web build has no %s" % (build / "site")
    return build


@pytest.fixture(scope="module")
def unpacked(release, tmp_path_factory):
    """The zip unpacked: the folder holding its one top folder."""
    zip_path = release.download("carpet-%s-web.zip" % VERSION)
    print("%s: %d bytes" % (zip_path.name, zip_path.stat().st_size))
    into = tmp_path_factory.mktemp("web-zip")
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(into)
    return into


@pytest.fixture(scope="module")
def site(unpacked):
    return unpacked / TOP


def test_zip_holds_one_folder_of_the_page_and_its_licences(unpacked, web_build):
    page = visible(web_build / "site")
    want = [TOP] + ["%s/%s" % (TOP, n) for n in
                    page + ["LICENSE.txt", "licenses"]
                    + ["licenses/" + n for n in visible(web_build / "licenses/licenses")]]
    got = [n.rstrip("/") for n in stagelib.list_tree(unpacked)]
    missing, extra = sorted(set(want) - set(got)), sorted(set(got) - set(want))
    assert not missing and not extra, (
        "the zip should hold %s/ with the page (%d files, as built), LICENSE.txt and licenses/;\n"
        "missing: %s\nnot expected: %s" % (TOP, len(page), missing or "none", extra or "none"))


def test_zip_page_files_are_the_builds(site, web_build):
    page = visible(web_build / "site")
    differ = [n for n in page
              if not (site / n).is_file() or (site / n).read_bytes() != (web_build / "site" / n).read_bytes()]
    assert page, "the web build's site/ is empty"
    assert not differ, "in the zip, not as the build made them: %s" % ", ".join(differ)


@pytest.mark.parametrize("name,pattern,flags", [
    ("LICENSE.txt", r"Copyright \(c\) .* The Sierpinski Carpet authors", 0),
    ("licenses/musl.txt", r"musl", 0),
    ("licenses/emscripten.txt", r"emscripten", re.I),
], ids=["LICENSE", "musl", "emscripten"])
def test_licence_text(site, name, pattern, flags):
    path = site / name
    assert path.is_file(), "the zip has no %s/%s" % (TOP, name)
    assert re.search(pattern, path.read_text(errors="replace"), flags), (
        "%s/%s does not say %r: not the licence text it should be" % (TOP, name, pattern))


def test_plain_cmake_builds_the_page_without_node_path(release):
    """The web preset of the released source, configured and built with
    plain cmake commands and no NODE_PATH in the environment: the link, where
    emscripten runs node, finds what it needs by itself. (The build folder
    sits beside the release's own and, as the release does, passes the
    compilers absolute paths, so that where scripts/test.sh compiles
    through ccache most compiles are the release's: the links are this
    test's.)"""
    stagelib.need("cmake", "em++")
    env = {k: v for k, v in os.environ.items() if k not in ("NODE_PATH", "CCACHE_BASEDIR")}
    build = release.tree / "build" / "web-plain"
    shutil.rmtree(build, ignore_errors=True)
    stagelib.run(["cmake", "--preset", "web", "-B", build], cwd=release.tree, env=env, timeout=600,
                 what="cmake --preset web, without NODE_PATH")
    stagelib.run(["cmake", "--build", build, "-j", "2"], env=env, timeout=1800,
                 what="cmake --build of the web preset, without NODE_PATH")
    program = build / "site/carpet_web.js"
    assert program.is_file() and program.stat().st_size > 0, "a plain build made no %s" % program


@pytest.fixture(scope="module")
def expected_tool(release, web_build, tmp_path_factory):
    """A folder whose tools/render_expected.js renders the page's expected
    first picture: the release's core under emscripten's C library, for node
    (the browser tests find it through CARPET_WEB_BUILD). Built once per
    run."""
    stagelib.need("em++", "node")

    def make(folder):
        (folder / "tools").mkdir()
        stagelib.run(["em++", "-O2", "-std=c++17", "-I%s" % (release.tree / "src/core"),
                      WEB_TESTS / "tools/render_expected.cpp", web_build / "src/libcarpet_core.a",
                      "-sENVIRONMENT=node", "-sNODERAWFS=1", "-sWASM_ASYNC_COMPILATION=0",
                      "-o", folder / "tools/render_expected.js"],
                     env=node_env(), timeout=600, what="em++ render_expected")
    return once_per_run(tmp_path_factory, "web-tools", make)


@pytest.fixture(scope="module")
def playwright(tmp_path_factory):
    """tests/web/node_modules as its lock file pins it: playwright-core,
    which brings no browser of its own (install scripts stay off all the
    same, so nothing is downloaded but it). Installed once per run: the
    folder is the checkout's, which every worker shares."""
    stagelib.need("node", "npm", "chromium")

    def make(_):
        stagelib.run(["npm", "ci", "--ignore-scripts", "--no-audit", "--no-fund", "--loglevel=error"],
                     cwd=WEB_TESTS, env=dict(os.environ, PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD="1"), timeout=600,
                     what="npm ci in tests/web")
    once_per_run(tmp_path_factory, "web-node-modules", make)


@pytest.mark.parametrize("test_file", sorted(p.name for p in WEB_TESTS.glob("*.test.mjs")))
def test_browser(test_file, playwright, expected_tool, site, native, record_property):
    start = time.monotonic()
    pattern = os.environ.get("CARPET_WEB_TEST_PATTERN")
    select = ["--test-name-pattern=" + pattern] if pattern else []
    out = stagelib.run(["node", "--test", "--test-reporter=tap", *select, WEB_TESTS / test_file], check=False,
                       cwd=ROOT, env=node_env(CARPET_WEB_BUILD=str(expected_tool), CARPET_WEB_SITE=str(site),
                                    CARPET_RENDER=str(native.tool("carpet_render"))),
                       timeout=1800, what="node --test " + test_file)
    took = time.monotonic() - start
    record_property("seconds", round(took, 1))
    summary = re.findall(r"^# (tests|pass|fail|cancelled|skipped|todo) (\d+)$", out.stdout, re.M)
    print("%s: %s (%.0f s)" % (test_file, ", ".join("%s %s" % kv for kv in summary), took))
    failing = [l.strip() for l in out.stdout.splitlines() if re.match(r"^\s*not ok ", l)]
    assert out.returncode == 0, "%s: %d failing (exit status %d):\n%s\n-- the end of its output:\n%s\n%s" % (
        test_file, len(failing), out.returncode, "\n".join(failing),
        stagelib.tail(out.stdout, 80), stagelib.tail(out.stderr, 20))
    if int(dict(summary).get("pass", 0)) == 0:
        if pattern:
            pytest.skip("no test of %s matches CARPET_WEB_TEST_PATTERN=%s" % (test_file, pattern))
        pytest.fail("%s ran no test:\n%s" % (test_file, stagelib.tail(out.stdout)))
