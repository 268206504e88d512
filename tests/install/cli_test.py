#!/usr/bin/env python3
"""Every program of the suite keeps the same command-line conventions.

    cli_test.py BIN_DIR VERSION

--help and --version answer on standard output with exit code 0, before the
program loads a configuration or starts the toolkit: they run with the X11
platform forced and no X server, where any window (even the toolkit's start)
would fail. An option the program does not take is refused with the usage on
standard error and exit code 2.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from checks import check, report  # noqa: E402

# program, has windows, words its usage must hold beyond the shared ones
PROGRAMS = [
    ("HV_MAN", True, ["CFG="]),
    ("HVLAUNCH", True, ["CFG=", "--status", "--json"]),
    ("HV_ICON", True, ["CFG="]),
    ("DISCFEED", True, ["CFG=", "AREA=", "LIST=", "--dry-run", "--quiet"]),
    ("HV_PREV", True, ["CFG=", "AREA=", "--quiet"]),
    ("HV_INI", True, ["CFG=", "FILE"]),
    ("HVSRV", False, ["CFG=", "LINK=", "XDG_RUNTIME_DIR"]),
    ("hvlib", False, ["list", "add", "export", "delete", "check"]),
]
WINDOW_WORDS = ["--snapshot=", "HV_SHOW", "HV_SCREEN_BPP", "HV_SCREEN_SIZE", "HV_DIALOG_ANSWERS", "HV_SCALE"]


def main(argv):
    bindir, version = os.path.abspath(argv[0]), argv[1]
    work = tempfile.mkdtemp(prefix="hv-cli-")
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY",)}
    env.update(QT_QPA_PLATFORM="xcb", DISPLAY=":9999", XDG_RUNTIME_DIR=work, HOME=work)

    def run(prog, *args):
        return subprocess.run([os.path.join(bindir, prog), *args], cwd=work, env=env,
                              capture_output=True, text=True, timeout=60)

    try:
        for prog, windows, words in PROGRAMS:
            r = run(prog, "--help")
            check(r.returncode == 0, f"{prog} --help: exit code {r.returncode}, stderr {r.stderr!r}")
            check(r.stderr == "", f"{prog} --help wrote to standard error: {r.stderr!r}")
            check(r.stdout.lower().startswith("usage:"), f"{prog} --help does not start with its usage")
            for w in words + (WINDOW_WORDS if windows else []) + ["--version"]:
                check(w in r.stdout, f"{prog} --help does not mention {w}")

            # --help wins over anything else on the line, and so does --version.
            r = run(prog, "CFG=/nonexistent", "--bogus", "--version")
            check(r.returncode == 0, f"{prog} --version: exit code {r.returncode}, stderr {r.stderr!r}")
            check(r.stdout == f"{prog} (Harborvue utility suite) {version}\n", f"{prog} --version printed {r.stdout!r}")

            for bad in ["--bogus", "--help=yes"] + (["--snapshot"] if windows else []):
                r = run(prog, bad)
                check(r.returncode == 2, f"{prog} {bad}: exit code {r.returncode}, not 2")
                check(r.stdout == "", f"{prog} {bad} wrote to standard output: {r.stdout!r}")
                check("usage:" in r.stderr.lower() and bad in r.stderr, f"{prog} {bad}: standard error {r.stderr!r}")

            check(os.listdir(work) == [], f"{prog} left {os.listdir(work)} behind")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    return report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
