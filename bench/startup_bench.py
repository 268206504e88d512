#!/usr/bin/env python3
"""Times each program's --snapshot run on a fresh demo home (see startup.sh)."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAMS = ["HV_MAN", "HVLAUNCH", "HV_ICON", "DISCFEED", "HV_PREV", "HV_INI"]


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
        print(f"{'program':10} {'median':>8} {'min':>8} {'max':>8}   goal < 0.500 s, {runs} runs")
        worst = 0.0
        for prog in PROGRAMS:
            times = []
            for i in range(runs):
                run_dir = os.path.join(work, f"run-{prog}-{i}")
                os.mkdir(run_dir, 0o700)
                env["XDG_RUNTIME_DIR"] = run_dir
                shot = os.path.join(work, f"{prog}-{i}.png")
                start = time.perf_counter()
                done = subprocess.run([os.path.join(home, prog), f"CFG={home}/", f"--snapshot={shot}"],
                                      cwd=home, env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, timeout=60)
                times.append(time.perf_counter() - start)
                # A program that fails at once would look fast: such a run counts for nothing.
                if done.returncode != 0 or not os.path.isfile(shot):
                    sys.stderr.write(done.stderr.decode(errors="replace"))
                    sys.exit(f"{prog}: run {i + 1} ended with exit code {done.returncode}"
                             f"{'' if os.path.isfile(shot) else ' and wrote no snapshot'}")
            med = statistics.median(times)
            worst = max(worst, med)
            print(f"{prog:10} {med:8.3f} {min(times):8.3f} {max(times):8.3f}")
        print(f"slowest median {worst:.3f} s: {'goal met' if worst < 0.5 else 'goal missed'}")


if __name__ == "__main__":
    main()
