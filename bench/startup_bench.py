#!/usr/bin/env python3
"""Times each program's --snapshot run on a fresh demo home (see startup.sh),
beside a minimal toolkit program that opens one window, draws a line of text
and writes it to a PNG (hv_startup_floor). Every run is pinned to one core.
Goals: each program under 0.5 s, and within 1.5 times the minimal program;
the script exits with 1 when one is missed."""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAMS = ["HV_MAN", "HVLAUNCH", "HV_ICON", "DISCFEED", "HV_PREV", "HV_INI"]
GOAL = 0.5
RATIO = 1.5
FLOOR = "minimal program"


def first_core():
    """The first core this process may run on: every run is pinned to it."""
    return min(os.sched_getaffinity(0))


def main():
    bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-release/bin")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory() as work:
        home = os.path.join(work, "home")
        subprocess.run([sys.executable, os.path.join(root, "tools/demohome/build_home.py"),
                        "--source", root, "--bin", bin_dir, "--home", home],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The manager would start the launcher with every run: not here.
        cfg = os.path.join(home, "HV_CFG.INI")
        with open(cfg, "rb") as f:
            text = f.read().replace(b"AutoLaunch=Y", b"AutoLaunch=N")
        with open(cfg, "wb") as f:
            f.write(text)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HV_DIALOG_ANSWERS=os.devnull)
        core = first_core()
        pin = ["taskset", "-c", str(core)]
        floor = os.path.join(bin_dir, "hv_startup_floor")
        commands = {prog: [os.path.join(home, prog), f"CFG={home}/"] for prog in PROGRAMS}
        commands[FLOOR] = [floor]
        times = {name: [] for name in commands}
        loads = []
        for i in range(runs):
            # Every round runs each program once, in a new order, so that a
            # change in the machine's load falls on all of them alike.
            order = list(commands)
            random.shuffle(order)
            loads.append(f"{os.getloadavg()[0]:.1f}")
            for name in order:
                run_dir = os.path.join(work, f"run-{name}-{i}")
                os.mkdir(run_dir, 0o700)
                env["XDG_RUNTIME_DIR"] = run_dir
                shot = os.path.join(work, f"{name}-{i}.png")
                start = time.perf_counter()
                done = subprocess.run(pin + commands[name] + [f"--snapshot={shot}"],
                                      cwd=home, env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, timeout=60)
                times[name].append(time.perf_counter() - start)
                # A program that fails at once would look fast: such a run counts for nothing.
                if done.returncode != 0 or not os.path.isfile(shot):
                    sys.stderr.write(done.stderr.decode(errors="replace"))
                    sys.exit(f"{name}: run {i + 1} ended with exit code {done.returncode}"
                             f"{'' if os.path.isfile(shot) else ' and wrote no snapshot'}")
        base = statistics.median(times[FLOOR])
        print(f"start to the first painted window written out, {runs} interleaved rounds on core {core}, "
              f"load average {' '.join(loads)} at the rounds' starts")
        print(f"{'program':17} {'median':>8} {'min':>8} {'max':>8} {'/ minimal':>10}")
        ok = True
        for name in PROGRAMS + [FLOOR]:
            med = statistics.median(times[name])
            ratio = med / base
            ok = ok and (name == FLOOR or (med < GOAL and ratio <= RATIO))
            print(f"{name:17} {med:8.3f} {min(times[name]):8.3f} {max(times[name]):8.3f} {ratio:10.2f}")
        print(f"goals: every program under {GOAL:.3f} s and within {RATIO} times the minimal toolkit program: "
              f"{'met' if ok else 'NOT MET'}")
        return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
