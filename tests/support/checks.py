"""Checks of the test scripts that look at the suite from outside (its
command lines, its package, its windows on an X server): a failed check is
kept and the script goes on, so one run names every failure."""
import sys

failures = []


def check(ok, what):
    """Keeps `what` as a failure unless ok; ok is returned."""
    if not ok:
        failures.append(what)
    return ok


def report():
    """Every failure on standard error; the script's exit code, 1 when any."""
    for f in failures:
        print("FAIL:", f, file=sys.stderr)
    return 1 if failures else 0
