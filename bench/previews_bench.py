#!/usr/bin/env python3
"""Times HV_PREV's batch form against ImageMagick and libvips (see bench/previews.sh).

The pictures are photograph-like GIFs of 640x480 in 256 colours drawn by
hv_gifgen, imported into an area with DISCFEED's batch form. Each round runs
the three in turn on the same cores:

  HV_PREV CFG=home AREA=...                          (the whole compile)
  mogrify -thumbnail 240x180 -quality 45 -format jpg *.GIF
  vipsthumbnail --size 240x180 -o %s.jpg[Q=45] *.GIF

the tools over copies of the same files, one process each over all of them.
The figures are the medians of the rounds.
"""
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    if len(sys.argv) < 2:
        print("usage: previews.sh BIN_DIR [RUNS] [PICTURES]", file=sys.stderr)
        return 2
    bin_dir = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    exe = {name: os.path.join(bin_dir, name) for name in ("HV_PREV", "DISCFEED", "hv_gifgen")}
    for name, path in exe.items():
        if not os.access(path, os.X_OK):
            print("bench/previews: no %s in %s" % (name, bin_dir), file=sys.stderr)
            return 1
    for tool in ("mogrify", "vipsthumbnail", "taskset"):
        if not shutil.which(tool):
            print("bench/previews: %s is not installed (./hv setup installs it)" % tool, file=sys.stderr)
            return 1

    work = tempfile.mkdtemp(prefix="hvbench-previews-")
    try:
        files = os.path.join(work, "files")
        home = os.path.join(work, "home")
        os.makedirs(files)
        os.makedirs(home)
        subprocess.run([exe["hv_gifgen"], "photos", files, str(count), "640x480", os.path.join(work, "FILES.BBS")],
                       check=True)
        with open(os.path.join(home, "HV_DIRS.INI"), "w", newline="") as f:
            f.write("INDEXDIR=%s/\r\n" % home)
        with open(os.path.join(home, "FILELIST.DAT"), "w", newline="") as f:
            f.write("00000300,%s/,%s/db/PHOTOS,Bench photographs\r\n" % (files, work))
        subprocess.run([exe["DISCFEED"], "CFG=" + home, "AREA=00000300", "LIST=" + os.path.join(work, "FILES.BBS")],
                       check=True, stdout=subprocess.DEVNULL)
        for d in ("im", "vips"):
            os.makedirs(os.path.join(work, d))
            for g in glob.glob(os.path.join(files, "*.GIF")):
                shutil.copy(g, os.path.join(work, d))
        gifs = sorted(os.path.basename(g) for g in glob.glob(os.path.join(files, "*.GIF")))

        def timed(cmd, cwd=None, env=None):
            t0 = time.perf_counter()
            p = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            dt = time.perf_counter() - t0
            if p.returncode != 0:
                raise RuntimeError("%s: exit %d: %s" % (cmd[2], p.returncode, p.stderr.strip()[-500:]))
            return dt, p.stdout

        def hv(pin):
            dt, out = timed(pin + [exe["HV_PREV"], "CFG=" + home, "AREA=00000300"])
            if "previews stored: %d " % count not in out:
                raise RuntimeError("HV_PREV stored fewer previews than pictures:\n" + out[-500:])
            return dt

        def magick(pin):
            return timed(pin + ["mogrify", "-thumbnail", "240x180", "-quality", "45", "-format", "jpg"] + gifs,
                         cwd=os.path.join(work, "im"))[0]

        def vips(pin):
            return timed(pin + ["vipsthumbnail", "--size", "240x180", "-o", "%s.jpg[Q=45]"] + gifs,
                         cwd=os.path.join(work, "vips"))[0]

        cores = sorted(os.sched_getaffinity(0))
        setups = [("one core", [cores[0]])]
        if len(cores) > 4:
            setups.append(("4 cores", cores[:4]))
        if len(cores) > 1:
            setups.append(("%d cores" % len(cores), cores))
        ok = True
        for label, cpus in setups:
            pin = ["taskset", "-c", ",".join(str(c) for c in cpus)]
            for f in (hv, magick, vips):  # warm-up: page cache, plugins
                f(pin)
            times = {"HV_PREV": [], "ImageMagick": [], "libvips": []}
            for _ in range(runs):
                times["HV_PREV"].append(hv(pin))
                times["ImageMagick"].append(magick(pin))
                times["libvips"].append(vips(pin))
            med = {k: statistics.median(v) for k, v in times.items()}
            faster = min(med["ImageMagick"], med["libvips"])
            ratio = faster / med["HV_PREV"]
            goal = 1.5 if len(cpus) == 1 else 4.0
            print("previews, %s, %d pictures of 640x480 (medians of %d runs):" % (label, count, runs))
            for k in ("HV_PREV", "ImageMagick", "libvips"):
                print("  %-12s %8.3f s  %6.2f ms a picture" % (k, med[k], med[k] * 1000 / count))
            applies = len(cpus) == 1 or len(cpus) >= 4
            verdict = ("goal %.1fx: %s" % (goal, "met" if ratio >= goal else "NOT MET")) if applies else "no goal below 4 cores"
            print("  HV_PREV is %.2f times as fast as the faster tool (%s)" % (ratio, verdict))
            if applies and ratio < goal:
                ok = False
        return 0 if ok else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
