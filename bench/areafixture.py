"""What the benchmarks of the file area programs share: the programs found
in the build's folder, a configuration home that names the benchmark's
areas, and file lists in the form real lists use."""
import os
import shutil
import sys


def find_programs(bench, bin_dir, names):
    """The path of each program in bin_dir, or None (said on standard error)
    when one is not there."""
    paths = {name: os.path.join(bin_dir, name) for name in names}
    for name, path in paths.items():
        if not os.access(path, os.X_OK):
            print("bench/%s: no %s in %s" % (bench, name, bin_dir), file=sys.stderr)
            return None
    return paths


def command_line(bench, usage, names, runs):
    """The programs of the bin folder and the number of runs, from a command
    line BIN_DIR [RUNS ...]; without a folder the usage ends the script with
    2, a program not found there with 1."""
    if len(sys.argv) < 2:
        print("usage: " + usage, file=sys.stderr)
        sys.exit(2)
    programs = find_programs(bench, sys.argv[1], names)
    if not programs:
        sys.exit(1)
    return programs, int(sys.argv[2]) if len(sys.argv) > 2 else runs


def one_core():
    """The command prefix that pins a run to the first core, where taskset is there."""
    return ["taskset", "-c", "0"] if shutil.which("taskset") else []


def write_home(home, areas):
    """HV_DIRS.INI naming `home` as the index directory, and FILELIST.DAT
    with one line an area: (handle, folder of its files, its database path
    without extension, its title)."""
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, "HV_DIRS.INI"), "w", newline="") as f:
        f.write("INDEXDIR=%s/\r\n" % home)
    with open(os.path.join(home, "FILELIST.DAT"), "w", newline="") as f:
        for handle, files, db, title in areas:
            f.write("%s,%s/,%s,%s\r\n" % (handle, files, db, title))


def list_entries(first, count):
    """The entries F<first>.TXT on: name, size and date columns, a bracketed
    download counter, a description and a continuation line; one string an
    entry."""
    for i in range(first, first + count):
        yield ("%-12s %9d %s [%d] Harbour log number %d, tides and weather\r\n"
               "                                | kept by the harbour master\r\n"
               % ("F%07d.TXT" % i, 1 + i % 97, "03-15-95", i % 10, i))
