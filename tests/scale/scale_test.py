#!/usr/bin/env python3
"""The window scale on a real X server (run under tools/with-xvfb.sh).

    scale_test.py BIN_DIR SOURCE_DIR

The test program hv_testwin at scale 1 and at scale 2 (HV_SCALE, and a
screen whose ratio is 2), the scale taken from the screen's ratio rounded
down or from HV_SCALE: what the X server shows of each window at scale 2
is the scale-1 picture with every pixel a 2 x 2 block, the windows' sizes
and places are twice as large, a click on any screen pixel of a block
reaches the program as that one pixel (also under a menu bar), and
--snapshot writes the scale-1 picture unless HV_SNAPSHOT_SCALE asks for
blocks.
"""
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from checks import check, report  # noqa: E402

# Settings of the caller's that would change the scale or the platform.
TOOLKIT_SETTINGS = ("QT_QPA_PLATFORM", "HV_SCALE", "HV_SNAPSHOT_SCALE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                    "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY")


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30).stdout


def read_ppm(data):
    """(width, height, rows of RGB bytes) of a binary PPM."""
    fields, pos = [], 2
    assert data[:2] == b"P6", "not a binary PPM"
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(int(data[pos:end]))
        pos = end
    w, h, maxval = fields
    assert maxval == 255, "not 8 bits a colour"
    pos += 1
    return w, h, [data[pos + y * w * 3:pos + (y + 1) * w * 3] for y in range(h)]


def enlarge(rows, n, bpp=3):
    out = []
    for r in rows:
        line = b"".join(r[i:i + bpp] * n for i in range(0, len(r), bpp))
        out.extend([line] * n)
    return out


def grab(wid):
    """What the X server shows of the window, once two looks agree."""
    last = None
    for _ in range(50):
        shot = subprocess.run(["import", "-window", wid, "-depth", "8", "ppm:-"], capture_output=True, timeout=30).stdout
        if shot and shot == last:
            return read_ppm(shot)
        last = shot
        time.sleep(0.2)
    raise RuntimeError(f"the picture of window {wid} did not settle")


def set_dpi(dpi):
    """The screen's dots per inch as the X server tells its programs."""
    subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                    f"Xft.dpi:\t{dpi}\n"], check=True, timeout=30)


def geometry(wid):
    g = dict(l.split("=") for l in xdotool("getwindowgeometry", "--shell", wid).split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


class Run:
    """hv_testwin at a scale, its windows found on the X server."""

    def __init__(self, bindir, work, env_extra, args=()):
        env = {k: v for k, v in os.environ.items() if k not in TOOLKIT_SETTINGS}
        env.update(XDG_RUNTIME_DIR=work, **env_extra)
        self.p = subprocess.Popen([os.path.join(bindir, "hv_testwin"), "MODE=ready", *args], cwd=work, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self.read, daemon=True).start()
        self.next_line("ready")
        self.main = self.find("Harborvue Test Window")
        self.popup = self.find("Color")

    def read(self):
        for line in self.p.stdout:
            self.lines.put(line.strip())

    def next_line(self, start):
        """The program's next line that starts with `start` (60 s at most)."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=1)
            except queue.Empty:
                continue
            if line.startswith(start):
                return line
        return None

    def find(self, name):
        for _ in range(100):
            found = xdotool("search", "--onlyvisible", "--pid", str(self.p.pid), "--name", f"^{name}$").split()
            if found:
                return found[0]
            time.sleep(0.1)
        raise RuntimeError(f"no window {name!r}")

    def click(self, x, y):
        xdotool("mousemove", "--window", self.main, str(x), str(y), "click", "1")

    def close(self):
        self.p.terminate()
        self.p.wait(timeout=30)


def main(argv):
    bindir = os.path.abspath(argv[0])
    sys.path.insert(0, os.path.join(os.path.abspath(argv[1]), "packaging"))
    sys.dont_write_bytecode = True
    import hicolor

    work = tempfile.mkdtemp(prefix="hv-scale-")
    set_dpi(96)
    one = Run(bindir, work, {"HV_SCALE": "1"})
    pictures = {w: grab(getattr(one, w)) for w in ("main", "popup")}
    places = {w: geometry(getattr(one, w)) for w in ("main", "popup")}
    one.close()

    # The scale a program takes: HV_SCALE, else the screen's ratio (the X
    # server's Xft.dpi over 96) rounded down.
    # An HV_SCALE that is no whole number from 1 to 10 is not used.
    for dpi, setting, scale in ((144, None, 1), (240, None, 2), (192, "1", 1), (96, "3", 3), (192, "0", 2),
                                (96, "2x", 1)):
        set_dpi(dpi)
        run = Run(bindir, work, {"HV_SCALE": setting} if setting else {})
        w, h = geometry(run.main)[2:]
        check((w, h) == (scale * places["main"][2], scale * places["main"][3]),
              f"Xft.dpi {dpi}, HV_SCALE {setting}: the window is {w}x{h}, not at scale {scale}")
        run.close()

    # HV_SCALE=2, and a screen of ratio 2 with no HV_SCALE: the same.
    for how, dpi, env in (("HV_SCALE=2", 96, {"HV_SCALE": "2"}), ("a screen of ratio 2", 192, {})):
        set_dpi(dpi)
        two = Run(bindir, work, env)
        for w in ("main", "popup"):
            wid = getattr(two, w)
            x, y, width, height = geometry(wid)
            x1, y1, w1, h1 = places[w]
            check((x, y, width, height) == (2 * x1, 2 * y1, 2 * w1, 2 * h1),
                  f"{how}: the {w} window is at {x},{y} {width}x{height}, scale 1 at {x1},{y1} {w1}x{h1}")
            pw, ph, rows = grab(wid)
            check((pw, ph) == (2 * pictures[w][0], 2 * pictures[w][1]) and rows == enlarge(pictures[w][2], 2),
                  f"{how}: the {w} window is not its scale-1 picture in blocks of 2 x 2")
        # Both screen pixels of the block of (31, 21), and one left of it.
        for sx, sy, expect in ((62, 42, "31,21"), (63, 43, "31,21"), (61, 43, "30,21")):
            time.sleep(0.6)  # apart by more than the double-click time
            two.click(sx, sy)
            line = two.next_line("click")
            check(line is not None and line.startswith(f"click {expect} "),
                  f"{how}: a click at screen pixel {sx},{sy} came as {line!r}")
        two.close()

    set_dpi(96)
    # Under a menu bar (the toolkit's) the canvas starts lower; a click there
    # still reaches the pixel under it.
    open(os.path.join(work, "TESTWIN.MNU"), "w").write('POPUP "&File"\r\n MENUITEM "&Ask", 101\r\nEND\r\n')
    menu = Run(bindir, work, {"HV_SCALE": "2"}, ["MENU=TESTWIN.MNU"])
    bar = geometry(menu.main)[3] // 2 - places["main"][3]
    check(bar > 0, f"the window with a menu is no higher than without ({bar})")
    for sx, sy, expect in ((62, 2 * bar + 42, "31,21"), (63, 2 * bar + 43, "31,21"), (63, 2 * bar + 41, "31,20")):
        time.sleep(0.6)
        menu.click(sx, sy)
        line = menu.next_line("click")
        check(line is not None and line.startswith(f"click {expect} "),
              f"under a menu bar of {bar}: a click at screen pixel {sx},{sy} came as {line!r}")
    menu.close()

    # Snapshots: the window's own pixels at any scale, blocks when asked.
    env = {k: v for k, v in os.environ.items() if k not in TOOLKIT_SETTINGS}
    env.update(XDG_RUNTIME_DIR=work, HV_SCALE="2")
    for extra, n in (({}, 1), ({"HV_SNAPSHOT_SCALE": "2"}, 2)):
        shot = os.path.join(work, f"shot{n}.png")
        r = subprocess.run([os.path.join(bindir, "hv_testwin"), "--snapshot=" + shot], cwd=work,
                           env={**env, **extra}, capture_output=True, timeout=60)
        if not check(r.returncode == 0, f"snapshot at HV_SNAPSHOT_SCALE {n}: exit {r.returncode}"):
            continue
        w, h, rgba = hicolor.read_png(shot)
        rgb = [b"".join(row[i:i + 3] for i in range(0, len(row), 4)) for row in rgba]
        check((w, h) == (n * pictures["main"][0], n * pictures["main"][1]) and rgb == enlarge(pictures["main"][2], n),
              f"the snapshot with HV_SNAPSHOT_SCALE {n} is not the scale-1 picture times {n} ({w}x{h})")

    shutil.rmtree(work, ignore_errors=True)
    return report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
