#!/usr/bin/python3
"""Runs a command on an X server of its own: the stages' Xvfb (conftest.py's
XDisplay: a free display number, -displayfd, -noreset), for the scripts
that need a display where there is none (scripts/run-desktop.sh,
scripts/bench-web.sh).

    tests/stages/xserver.py COMMAND [ARG...]

COMMAND runs with DISPLAY set to the new server, which is stopped when it
ends; the exit status is COMMAND's (1 when no server could be started).
"""
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from conftest import XDisplay  # noqa: E402


def main(argv):
    if not argv:
        sys.exit(__doc__.split("\n\n")[1])
    with tempfile.TemporaryDirectory(prefix="carpet-xserver.") as folder:
        display = XDisplay(folder)
        try:
            display.start()
        except BaseException as e:  # the stages' helpers fail through pytest's exceptions
            if isinstance(e, KeyboardInterrupt):
                raise
            print("xserver.py: %s" % e, file=sys.stderr)
            return 1
        try:
            return subprocess.run(argv, env=display.env).returncode
        finally:
            display.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
