#!/usr/bin/env python3
"""Times DISCFEED's batch form filling one area with 10,000, 100,000 and
1,000,000 entries (see bench/bigarea.sh).

One directory holds 1,000,000 files, F0000000.TXT and on, as on a CD-ROM:
real directory entries with their own sizes (sparse, so the fixture does not
need gigabytes). Each list is in the form real lists use: name, size and date
columns, a bracketed download counter, a description and a continuation
line. Every run imports one list into a fresh area of its own, pinned to one
core; the three sizes take turns, so a change in the machine's load touches
them alike. Reported per size: the median wall and CPU time (user + system),
entries per second, and the peak memory (resident set) of the import.

For comparison, the same runs time `find` listing the name, size and date of
the files, the floor of what any import has to do with them.

Goals: at least 200,000 entries a second at 1,000,000 entries (wall time); the
1,000,000-entry import at most 11 times the 100,000-entry one; and a peak
memory that does not grow with the area (the 1,000,000-entry import within
8 MB of the 10,000-entry one). The exit code is 1 when a goal is missed.

Environment: HV_BENCH_DIR (where the fixture is made, default the system's
temporary directory; it needs about 700 MB and a million inodes),
HV_BENCH_SIZES (a comma-separated list, default 10000,100000,1000000).
"""
import os
import shutil
import statistics
import sys
import tempfile
import time

from areafixture import command_line, list_entries, one_core, write_home

GOAL_RATE = 200_000
GOAL_RATIO = 11.0
GOAL_MEMORY_KB = 8 * 1024


def make_files(files, count):
    """The area's files: sparse, each of its own size."""
    os.makedirs(files, exist_ok=True)
    for i in range(count):
        fd = os.open(os.path.join(files, "F%07d.TXT" % i), os.O_WRONLY | os.O_CREAT, 0o644)
        os.ftruncate(fd, 1 + i % 97)
        os.close(fd)


def timed(cmd, work):
    """Wall seconds, CPU seconds (user + system), peak resident KB, exit code,
    standard output and standard error of one run of cmd."""
    out_path, err_path = os.path.join(work, "run.out"), os.path.join(work, "run.err")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        t0 = time.perf_counter()
        pid = os.posix_spawnp(cmd[0], cmd, os.environ,
                              file_actions=[(os.POSIX_SPAWN_DUP2, out.fileno(), 1),
                                            (os.POSIX_SPAWN_DUP2, err.fileno(), 2)])
        _, status, ru = os.wait4(pid, 0)
        wall = time.perf_counter() - t0
    with open(out_path, "rb") as f:
        out = f.read()
    with open(err_path, "rb") as f:
        err = f.read()
    return wall, ru.ru_utime + ru.ru_stime, ru.ru_maxrss, os.waitstatus_to_exitcode(status), out, err


def main():
    programs, runs = command_line("bigarea", "bigarea.sh BIN_DIR [RUNS]", ["DISCFEED"], 3)
    exe = programs["DISCFEED"]
    sizes = [int(s) for s in os.environ.get("HV_BENCH_SIZES", "10000,100000,1000000").split(",")]
    pin = one_core()
    work = tempfile.mkdtemp(prefix="hvbench-bigarea-", dir=os.environ.get("HV_BENCH_DIR"))
    try:
        files = os.path.join(work, "files")
        home = os.path.join(work, "home")
        t0 = time.perf_counter()
        make_files(files, max(sizes))
        handles = {size: "%08X" % (0x100 + n) for n, size in enumerate(sizes)}
        write_home(home, [(handles[size], files, "%s/db/A%d" % (work, size), "Bench %d" % size) for size in sizes])
        for size in sizes:
            with open(os.path.join(work, "L%d.BBS" % size), "w", newline="") as f:
                f.writelines(list_entries(0, size))
        print("fixture: %d files and %d lists in %s, made in %.1f s"
              % (max(sizes), len(sizes), work, time.perf_counter() - t0))

        def run(size):
            # A fresh area, as the first import of a disc makes: no history
            # from the runs before it.
            shutil.rmtree(os.path.join(work, "db"), ignore_errors=True)
            cmd = pin + [exe, "CFG=" + home, "AREA=" + handles[size],
                         "LIST=" + os.path.join(work, "L%d.BBS" % size)]
            wall, cpu, rss, code, out, err = timed(cmd, work)
            if code != 0 or ("Entries written: %d\n" % size).encode() not in out:
                raise RuntimeError("%d entries: exit %d: %s" % (size, code, err.decode(errors="replace").strip()))
            return wall, cpu, rss

        def reference(size):
            cmd = pin + ["find", files, "-maxdepth", "1", "-type", "f", "-printf", "%f %s %T@\\n"]
            wall, cpu, rss, code, _, _ = timed(cmd, work)
            return wall, cpu, rss

        for size in sizes:  # a warm-up pass: directory entries and page cache
            run(size)
        figures = {size: [] for size in sizes}
        for _ in range(runs):
            for size in sizes:
                figures[size].append(run(size))
        ref = [reference(max(sizes)) for _ in range(runs)]

        med = {}
        for size in sizes:
            wall = statistics.median(f[0] for f in figures[size])
            cpu = statistics.median(f[1] for f in figures[size])
            rss = max(f[2] for f in figures[size])
            med[size] = (wall, cpu, rss)
            print("import of %9s entries into one area: median %7.3f s wall %9.0f entries/s, "
                  "%7.3f s CPU %9.0f entries/s, peak memory %6.1f MB"
                  % ("{:,}".format(size), wall, size / wall, cpu, size / cpu, rss / 1024))
        rwall = statistics.median(f[0] for f in ref)
        print("for comparison, find listing the %s files with size and date: median %.3f s wall %9.0f files/s"
              % ("{:,}".format(max(sizes)), rwall, max(sizes) / rwall))

        ok = True
        big, mid, small = max(sizes), sorted(sizes)[len(sizes) // 2], min(sizes)
        rate = big / med[big][0]
        print("goal: at least %s entries/s at %s: %.0f %s"
              % ("{:,}".format(GOAL_RATE), "{:,}".format(big), rate, "met" if rate >= GOAL_RATE else "NOT met"))
        ok &= rate >= GOAL_RATE
        if mid != big:
            ratio = med[big][0] / med[mid][0]
            print("goal: the %s run at most %.0f times the %s run: %.2f %s"
                  % ("{:,}".format(big), GOAL_RATIO, "{:,}".format(mid), ratio, "met" if ratio <= GOAL_RATIO else "NOT met"))
            ok &= ratio <= GOAL_RATIO
        grow = med[big][2] - med[small][2]
        print("goal: peak memory at %s within %.0f MB of %s: %+.1f MB %s"
              % ("{:,}".format(big), GOAL_MEMORY_KB / 1024, "{:,}".format(small), grow / 1024,
                 "met" if grow <= GOAL_MEMORY_KB else "NOT met"))
        ok &= grow <= GOAL_MEMORY_KB
        return 0 if ok else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
