#!/usr/bin/env python3
"""Times HV_PREV's batch form against the tools an operator would use instead
(see bench/previews.sh).

The pictures are real photographs (the colour sample images of scikit-image),
each cut to 640x480 at its own place of the photograph, some mirrored, and
quantised to 256 colours by ImageMagick: 150-300 KB GIFs as a scanned or
downloaded picture area holds them. They are imported into an area with
DISCFEED's batch form.

Contenders, on the same cores (taskset), each over its own copy of the files:

  HV_PREV     HV_PREV CFG=home AREA=...   one process; its workers follow the
              cores it is given
  vipsthumbnail --size 240x180 -o %s.jpg[Q=45]
  mogrify     -thumbnail 240x180 -quality 45 -format jpg
              both as one process over all files (one core), and under
              xargs -P N with one chunk of files per core (N cores), as one
              would run them on many cores
  floor       decode, scale and encode alone on one core, timed inside a
              minimal program over pictures already in memory
              (hv_previews_floor); divided by N for N cores. Shown beside
              it, for the record only: the same program timed as a whole
              process like the others (its start, the files read in, the
              pictures, its exit), and the CPU time of each contender's
              whole run, in user space and in the kernel

The contenders of a round run one after the other in a new random order each
round; each figure is the median of the rounds, with the lowest and highest.

Goals (the script exits with 1 when one is missed):
  one core      HV_PREV at least 3 times as fast as the faster tool, and at
                most 1.1 times the floor
  4, all cores  HV_PREV at least 3 times as fast as the faster tool under
                xargs -P, and at most 1.3 times the one-core floor / cores
The direct picture path must also give the toolkit's previews: the lowest
PSNR of a preview against the toolkit's path at least 40 dB.
"""
import glob
import math
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

from areafixture import command_line, write_home

PHOTOS = ["astronaut.png", "chelsea.png", "coffee.png", "motorcycle_left.png", "motorcycle_right.png",
          "rocket.jpg", "hubble_deep_field.jpg", "retina.jpg", "ihc.png"]
SAMPLES = "/usr/lib/python3/dist-packages/skimage/data"


def load():
    try:
        with open("/proc/loadavg") as f:
            return f.read().split()[0]
    except OSError:
        return "?"


def make_pictures(out_dir, count, work):
    """count GIFs of 640x480 in 256 colours, each its own cut of a photograph."""
    photos = [os.path.join(SAMPLES, p) for p in PHOTOS if os.path.isfile(os.path.join(SAMPLES, p))]
    if not photos:
        raise RuntimeError("no sample photographs in %s (./hv setup installs python3-skimage)" % SAMPLES)
    bases = []
    for i, p in enumerate(photos):
        # Each photograph at 960x720 or more, to cut 640x480 pieces from.
        base = os.path.join(work, "base%d.png" % i)
        subprocess.run(["convert", p, "-resize", "960x720^", "+repage", base], check=True)
        size = subprocess.run(["identify", "-format", "%w %h", base], check=True, capture_output=True,
                              text=True).stdout.split()
        bases.append((base, int(size[0]), int(size[1])))

    def one(i):
        base, w, h = bases[i % len(bases)]
        v = i // len(bases)
        rng = random.Random(i)
        x = rng.randrange(0, w - 640 + 1)
        y = rng.randrange(0, h - 480 + 1)
        cmd = ["convert", base, "-crop", "640x480+%d+%d" % (x, y), "+repage"]
        if v % 2:
            cmd.append("-flop")
        cmd += ["-colors", "256", os.path.join(out_dir, "P%04d.GIF" % i)]
        subprocess.run(cmd, check=True)

    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        list(pool.map(one, range(count)))


def main():
    exe, runs = command_line("previews", "previews.sh BIN_DIR [RUNS] [PICTURES]",
                             ["HV_PREV", "DISCFEED", "hv_previews_floor"], 5)
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    for tool in ("mogrify", "vipsthumbnail", "taskset", "xargs", "convert"):
        if not shutil.which(tool):
            print("bench/previews: %s is not installed (./hv setup installs it)" % tool, file=sys.stderr)
            return 1

    work = tempfile.mkdtemp(prefix="hvbench-previews-")
    try:
        files = os.path.join(work, "files")
        home = os.path.join(work, "home")
        os.makedirs(files)
        make_pictures(files, count, work)
        gifs = sorted(os.path.basename(g) for g in glob.glob(os.path.join(files, "*.GIF")))
        sizes = [os.path.getsize(os.path.join(files, g)) for g in gifs]
        with open(os.path.join(work, "FILES.BBS"), "w", newline="") as f:
            for g in gifs:
                f.write("%-12s A photograph\r\n" % g)
        write_home(home, [("00000300", files, work + "/db/PHOTOS", "Bench photographs")])
        subprocess.run([exe["DISCFEED"], "CFG=" + home, "AREA=00000300", "LIST=" + os.path.join(work, "FILES.BBS")],
                       check=True, stdout=subprocess.DEVNULL)
        for d in ("im", "vips"):
            os.makedirs(os.path.join(work, d))
            for g in gifs:
                shutil.copy(os.path.join(files, g), os.path.join(work, d))
        print("previews: %d photographs of 640x480 in 256 colours, %d to %d KB (median %d KB)"
              % (count, min(sizes) // 1024, max(sizes) // 1024, statistics.median(sizes) // 1024))

        ok = True
        # The direct picture path against the toolkit's, on every picture.
        p = subprocess.run([exe["hv_previews_floor"], "psnr"] + [os.path.join(files, g) for g in gifs],
                           capture_output=True, text=True)
        if p.returncode != 0:
            raise RuntimeError("hv_previews_floor psnr: " + p.stderr.strip()[-500:])
        figures = dict(line.split() for line in p.stdout.splitlines())
        psnr = float(figures["psnr"])
        print("  previews against the toolkit's path: lowest PSNR %.1f dB (99: identical), %s decoded pictures "
              "differ in any pixel; goal >= 40 dB: %s" % (psnr, figures["differing"], "met" if psnr >= 40 else "NOT MET"))
        ok = ok and psnr >= 40

        # CPU time (user, kernel) of the last command run, with its children.
        cpu = {}

        def children_cpu():
            r = resource.getrusage(resource.RUSAGE_CHILDREN)
            return r.ru_utime, r.ru_stime

        def run_counted(cmd, **kw):
            before = children_cpu()
            t0 = time.perf_counter()
            p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
            dt = time.perf_counter() - t0
            after = children_cpu()
            cpu["last"] = (after[0] - before[0], after[1] - before[1])
            return p, dt

        def timed(cmd, cwd=None):
            p, dt = run_counted(cmd, cwd=cwd)
            if p.returncode != 0:
                raise RuntimeError("%s: exit %d: %s" % (" ".join(cmd[:6]), p.returncode, p.stderr.strip()[-500:]))
            return dt, p.stdout

        def pinned(cpus):
            return ["taskset", "-c", ",".join(str(c) for c in cpus)]

        def chunked(cpus, tool):
            # One chunk of files per core, as many processes at once as cores.
            n = len(cpus)
            per = max(1, math.ceil(count / n))
            return pinned(cpus) + ["xargs", "-P", str(n), "-n", str(per)] + tool

        vips_cmd = ["vipsthumbnail", "--size", "240x180", "-o", "%s.jpg[Q=45]"]
        im_cmd = ["mogrify", "-thumbnail", "240x180", "-quality", "45", "-format", "jpg"]

        def run_hv(cpus):
            dt, out = timed(pinned(cpus) + [exe["HV_PREV"], "CFG=" + home, "AREA=00000300"])
            if "previews stored: %d " % count not in out:
                raise RuntimeError("HV_PREV stored fewer previews than pictures:\n" + out[-500:])
            return dt

        def run_tool(cpus, tool, folder):
            d = os.path.join(work, folder)
            for j in glob.glob(os.path.join(d, "*.jpg")):
                os.unlink(j)
            if len(cpus) == 1:
                dt = timed(pinned(cpus) + tool + gifs, cwd=d)[0]
            else:
                p, dt = run_counted(chunked(cpus, tool), cwd=d, input="\n".join(gifs))
                if p.returncode != 0:
                    raise RuntimeError("%s under xargs: exit %d: %s" % (tool[0], p.returncode, p.stderr[-500:]))
            made = len(glob.glob(os.path.join(d, "*.jpg")))
            if made != count:
                raise RuntimeError("%s made %d thumbnails of %d" % (tool[0], made, count))
            return dt

        whole_floor = []

        def run_floor(cpus):
            dt, out = timed(pinned(cpus[:1]) + [exe["hv_previews_floor"], "direct", "1"]
                            + [os.path.join(files, g) for g in gifs])
            whole_floor.append(dt)
            return float(dict(line.split() for line in out.splitlines())["seconds"])

        cores = sorted(os.sched_getaffinity(0))
        setups = [("one core", cores[:1])]
        if len(cores) > 4:
            setups.append(("4 cores", cores[:4]))
        if len(cores) > 1:
            setups.append(("%d cores" % len(cores), cores))
        for label, cpus in setups:
            contenders = {
                "HV_PREV": lambda: run_hv(cpus),
                "vipsthumbnail": lambda: run_tool(cpus, vips_cmd, "vips"),
                "mogrify": lambda: run_tool(cpus, im_cmd, "im"),
                "floor": lambda: run_floor(cpus),
            }
            for f in contenders.values():  # warm-up: page cache, plugins
                f()
            times = {k: [] for k in contenders}
            cpus_used = {k: [] for k in contenders}
            whole_floor.clear()
            loads = []
            for _ in range(runs):
                order = list(contenders)
                random.shuffle(order)
                loads.append(load())
                for k in order:
                    times[k].append(contenders[k]())
                    cpus_used[k].append(cpu["last"])
            med = {k: statistics.median(v) for k, v in times.items()}
            n = len(cpus)
            how = "one process" if n == 1 else "xargs -P %d, one chunk a core" % n
            print("previews, %s (cpus %s), medians of %d interleaved rounds, load average %s at the rounds' starts:"
                  % (label, ",".join(map(str, cpus)) if n <= 4 else "%d-%d" % (cpus[0], cpus[-1]), runs,
                     " ".join(loads)))
            for k in contenders:
                note = {"vipsthumbnail": how, "mogrify": how,
                        "floor": "one core, in memory" + (", / %d = %.3f s" % (n, med[k] / n) if n > 1 else "")}.get(k, "")
                user = statistics.median(u for u, _ in cpus_used[k])
                kernel = statistics.median(s for _, s in cpus_used[k])
                print("  %-14s %7.3f s  (%.3f-%.3f)  %6.2f ms a picture  CPU %.3f s user, %.3f s kernel  %s"
                      % (k, med[k], min(times[k]), max(times[k]), med[k] * 1000 / count, user, kernel, note))
            print("  (the floor as a whole process, for the record: %.3f s (%.3f-%.3f); HV_PREV %.2f times that%s)"
                  % (statistics.median(whole_floor), min(whole_floor), max(whole_floor),
                     med["HV_PREV"] / (statistics.median(whole_floor) / n), "" if n == 1 else " / %d" % n))
            faster = min(med["vipsthumbnail"], med["mogrify"])
            ratio = faster / med["HV_PREV"]
            bound = 1.1 if n == 1 else 1.3
            floor = med["floor"] / n
            of_floor = med["HV_PREV"] / floor
            met_peer = ratio >= 3.0
            met_floor = of_floor <= bound
            print("  HV_PREV %.2f times as fast as the faster tool (goal 3: %s); %.2f times the floor%s (goal %.1f: %s)"
                  % (ratio, "met" if met_peer else "NOT MET", of_floor, "" if n == 1 else " / %d" % n, bound,
                     "met" if met_floor else "NOT MET"))
            ok = ok and met_peer and met_floor
        return 0 if ok else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
