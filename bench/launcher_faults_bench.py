#!/usr/bin/env python3
"""HVLAUNCH's exit with hung nodes and its idle at the descriptor limit (see launcher_faults.sh)."""
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FAULT_NODE = os.path.join(ROOT, "tests", "robust", "faultnode.py")


class Launcher:
    """HVLAUNCH on a home and runtime directory of its own."""

    def __init__(self, bin_dir, work, nodes, mode="hung", wrapper=()):
        self.home = os.path.join(work, "home") + "/"
        self.run = os.path.join(work, "run")
        os.makedirs(self.home)
        os.mkdir(self.run, 0o700)
        with open(self.home + "HV_DIRS.INI", "w") as f:
            f.write("HVLAUNCHDIR=%s\r\n" % self.home)
        with open(self.home + "HV_CFG.INI", "w") as f:
            f.write("[LOAD]\r\n" + "".join("%d=NODE\r\n" % n for n in range(1, nodes + 1)) + "[NODE]\r\n")
        with open(self.home + "HVSRV", "w") as f:
            f.write('#!/bin/sh\nexec python3 %s %s "$@"\n' % (FAULT_NODE, mode))
        os.chmod(self.home + "HVSRV", 0o755)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=self.run)
        self.console = open(os.path.join(work, "console.txt"), "w")
        self.proc = subprocess.Popen(list(wrapper) + [os.path.join(bin_dir, "HVLAUNCH"), "CFG=" + self.home],
                                     cwd=self.home, env=env, stdout=subprocess.DEVNULL, stderr=self.console)
        self.link = self._wait_link()

    def _wait_link(self):
        lock = os.path.join(self.run, "harborvue", "HVLAUNCH.lock")
        for _ in range(3000):
            try:
                lines = open(lock).read().split()
                if len(lines) == 2 and lines[1].startswith("LINK="):
                    path = os.path.join(self.run, "harborvue", "win-%s.sock" % lines[1][5:])
                    if os.path.exists(path):
                        return path
            except OSError:
                pass
            time.sleep(0.01)
        sys.exit("the launcher did not come up")

    def registered(self):
        pids = [f for f in os.listdir(self.home) if f.startswith("pid-")]
        return len(pids)

    def stop(self):
        start = time.perf_counter()
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=300)
        return time.perf_counter() - start

    def kill_nodes(self):
        for f in os.listdir(self.home):
            if f.startswith("pid-"):
                try:
                    os.kill(int(open(self.home + f).read()), signal.SIGKILL)
                except (OSError, ValueError):
                    pass


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def exit_with_hung_nodes(bin_dir, nodes):
    with tempfile.TemporaryDirectory() as work:
        l = Launcher(bin_dir, work, nodes)
        try:
            deadline = time.time() + 120
            # Each node has registered and shown its caption once its close
            # request can reach it; the status says so.
            while time.time() < deadline:
                out = subprocess.run([os.path.join(bin_dir, "HVLAUNCH"), "--status", "--json"],
                                     env=dict(os.environ, XDG_RUNTIME_DIR=l.run), capture_output=True, text=True)
                if out.stdout.count('"state": "running"') == nodes:
                    break
                time.sleep(0.2)
            else:
                sys.exit("the nodes did not all register")
            took = l.stop()
            closed = len([f for f in os.listdir(l.home) if f.startswith("closed-")])
            if closed != nodes:
                sys.exit("only %d of %d nodes had their close request" % (closed, nodes))
            return took
        finally:
            l.kill_nodes()


def idle_at_descriptor_limit(bin_dir, conns=1100, limit=1024, seconds=5.0):
    with tempfile.TemporaryDirectory() as work:
        l = Launcher(bin_dir, work, 0, wrapper=("prlimit", "--nofile=%d:%d" % (limit, limit), "--"))
        held = []
        try:
            last = time.time()
            while len(held) < conns and time.time() - last < 3:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.setblocking(False)
                try:
                    s.connect(l.link)
                except BlockingIOError:
                    s.close()
                    time.sleep(0.005)
                    continue
                last = time.time()
                held.append(s)
            time.sleep(1)
            c0, t0 = cpu_seconds(l.proc.pid), time.perf_counter()
            time.sleep(seconds)
            share = (cpu_seconds(l.proc.pid) - c0) / (time.perf_counter() - t0)
            return len(held), share
        finally:
            for s in held:
                s.close()
            l.stop()


def main():
    bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-release/bin")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    print("load average at start: %.2f %.2f %.2f" % os.getloadavg())
    times = {4: [], 32: []}
    for _ in range(runs):  # interleaved, so that a busy moment hits both alike
        for n in times:
            times[n].append(exit_with_hung_nodes(bin_dir, n))
    for n, t in times.items():
        print("exit with %2d hung nodes: median %.2f s (min %.2f, max %.2f), %d runs" %
              (n, statistics.median(t), min(t), max(t), runs))
    held, share = idle_at_descriptor_limit(bin_dir)
    print("at the descriptor limit (1024) with %d connections: %.2f %% of one processor" % (held, share * 100))
    ok = statistics.median(times[32]) < 6.0 and share < 0.02
    print("goal (32 hung nodes under 6 s, under 2 %% at the limit): %s" % ("met" if ok else "missed"))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
