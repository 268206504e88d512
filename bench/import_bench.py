#!/usr/bin/env python3
"""Times DISCFEED's batch form (see bench/import.sh).

One directory holds 100,000 files, F0000000.TXT and on, as on a CD-ROM. The
lists are in the form real lists use: name, size and date columns, a
bracketed download counter, a description and a continuation line.

Each list is imported into one area of its own, one batch run each.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from areafixture import command_line, list_entries, one_core, write_home

TOTAL = 100_000


def main():
    programs, runs = command_line("import", "import.sh BIN_DIR [RUNS]", ["DISCFEED"], 7)
    exe = programs["DISCFEED"]
    pin = one_core()
    work = tempfile.mkdtemp(prefix="hvbench-import-")
    try:
        files = os.path.join(work, "files")
        home = os.path.join(work, "home")
        os.makedirs(files)
        for i in range(TOTAL):
            with open(os.path.join(files, "F%07d.TXT" % i), "wb") as f:
                f.write(b"x" * (1 + i % 97))
        areas = {"A10K": (0, 10_000), "A100K": (0, TOTAL)}
        handles = {name: "%08X" % (0x100 + n) for n, name in enumerate(areas)}
        write_home(home, [(handles[name], files, "%s/db/%s" % (work, name), "Bench " + name) for name in areas])
        for name, (first, count) in areas.items():
            with open(os.path.join(work, name + ".BBS"), "w", newline="") as f:
                f.writelines(list_entries(first, count))

        def run(name):
            # Each run fills a fresh area, as the first import of a disc
            # does: no history from the runs before it.
            shutil.rmtree(os.path.join(work, "db"), ignore_errors=True)
            cmd = pin + [exe, "CFG=" + home, "AREA=" + handles[name], "LIST=" + os.path.join(work, name + ".BBS")]
            t0 = time.perf_counter()
            c0 = resource.getrusage(resource.RUSAGE_CHILDREN)
            p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            c1 = resource.getrusage(resource.RUSAGE_CHILDREN)
            dt = time.perf_counter() - t0
            cpu.append(c1.ru_utime - c0.ru_utime + c1.ru_stime - c0.ru_stime)
            if p.returncode != 0 or "Entries written: %d\n" % areas[name][1] not in p.stdout:
                raise RuntimeError("%s: exit %d: %s" % (name, p.returncode, p.stderr.strip()))
            return dt

        cpu = []
        for name in areas:  # a warm-up pass: directory listings and page cache
            run(name)

        def measure(names):
            """Median wall and CPU seconds (user + system) of the runs."""
            walls, cpus = [], []
            for _ in range(runs):
                del cpu[:]
                walls.append(sum(run(n) for n in names))
                cpus.append(sum(cpu))
            return statistics.median(walls), statistics.median(cpus)

        results = [("10,000 entries", 10_000, measure(["A10K"])),
                   ("100,000 entries", TOTAL, measure(["A100K"]))]
        for label, n, (wall, cpu_s) in results:
            print("import of %-16s median %.3f s wall %8.0f entries/s, %.3f s CPU %8.0f entries/s"
                  % (label + ":", wall, n / wall, cpu_s, n / cpu_s))
        ratio_wall = results[1][2][0] / results[0][2][0]
        ratio_cpu = results[1][2][1] / results[0][2][1]
        print("100,000 / 10,000 time ratio: %.2f wall, %.2f CPU (goal at most 11)" % (ratio_wall, ratio_cpu))
        ok = min(n / cpu_s for _, n, (_, cpu_s) in results) >= 100_000 and ratio_cpu <= 11
        print("goals on CPU time (>= 100,000 entries/s on one core, ratio <= 11): %s" % ("met" if ok else "NOT met"))
        return 0 if ok else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
