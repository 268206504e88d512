#!/usr/bin/env python3
"""The desktop tier: the suite's real programs on a real X server (the Xvfb
that run.sh started) with a real window manager (openbox), driven through
the X server with xdotool (XTEST keys and mouse), the results read from
files, window properties (xprop, xwininfo) and the programs' exit codes.

    desktop.py --bin BUILD/bin --src SOURCE [CASE...]

Every case gets a demo home of its own and a runtime directory of its own.
Waits poll with generous bounds (a loaded two-core machine, sanitizer
builds); no fixed sleep is the only thing a step relies on. The last line
says how many cases passed and failed; the exit code is 1 when any failed.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

BIN = SRC = WORK = None
BASE_HOME = None
CASES = []


class Failed(Exception):
    pass


def case(fn):
    CASES.append(fn)
    return fn


def run(*cmd, check=True):
    r = subprocess.run(cmd, capture_output=True, text=True)
    if check and r.returncode != 0:
        raise Failed(f"{' '.join(cmd)}: {r.stderr.strip() or r.returncode}")
    return r.stdout


def poll(what, test, timeout=30.0, step=0.1):
    """Calls test() until it gives something true; that is returned."""
    end = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > end:
            raise Failed(f"timed out waiting for {what}")
        time.sleep(step)


# --- X helpers ------------------------------------------------------------------------------

def xdo(*args):
    return run("xdotool", *args, check=False)


def window_ids(pid):
    out = xdo("search", "--all", "--pid", str(pid), "--name", ".*")
    return [int(w) for w in out.split()]


def name_of(win):
    return xdo("getwindowname", str(win)).rstrip("\n")


def mapped(win):
    return "IsViewable" in run("xwininfo", "-id", str(win), check=False)


def find_window(pid, title, timeout=30.0, shown=True):
    """The window of the process whose title matches the regular expression."""
    rx = re.compile(title)

    def look():
        for w in window_ids(pid):
            if rx.fullmatch(name_of(w)) and (not shown or mapped(w)):
                return w
        return None

    return poll(f"the window '{title}'", look, timeout)


def prop(win, name):
    """A window property as xprop writes it ("NAME(TYPE) = value", or
    "NAME(WINDOW): window id # 0x..."), the value only; "" when unset."""
    out = run("xprop", "-id", str(win), name, check=False).strip()
    if " = " in out:
        return out.split(" = ", 1)[1].strip()
    if "window id # " in out:
        return out.split("window id # ", 1)[1].strip()
    return ""


def geometry(win):
    out = run("xwininfo", "-id", str(win))
    g = {}
    for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("w", "Width"),
                       ("h", "Height")):
        g[key] = int(re.search(label + r":\s+(-?\d+)", out).group(1))
    return g


def frame(win):
    """The window manager's frame around the window: left, right, top, bottom."""
    v = prop(win, "_NET_FRAME_EXTENTS")
    return [int(x) for x in v.split(",")] if v else [0, 0, 0, 0]


def active():
    v = run("xprop", "-root", "_NET_ACTIVE_WINDOW", check=False)
    m = re.search(r"0x[0-9a-f]+", v)
    return int(m.group(0), 16) if m else 0


def activate(win):
    def try_it():
        xdo("windowactivate", str(win))
        return active() == win

    poll(f"window {win} to be active", try_it, 20, 0.3)


def keys(*names):
    for k in names:
        xdo("key", "--delay", "40", k)
        time.sleep(0.05)


def type_text(text):
    xdo("type", "--delay", "30", text)


def popup_open(pid, before, timeout=15):
    """A new mapped window of the process (a menu popup) beside `before`."""
    return poll("a menu to open", lambda: [w for w in window_ids(pid) if w not in before and mapped(w)], timeout)


def menu(pid, win, *letters):
    """Alt+first letter opens a menu from the keyboard; the rest choose."""
    activate(win)
    before = [w for w in window_ids(pid) if mapped(w)]
    # A key pressed while a slow program (under load, a sanitizer build) is
    # still taking the focus can be lost: pressed again, up to four times,
    # waiting longer each time. Escape first puts the menu bar back at rest,
    # in case the last press opened a menu just too late or left the bar
    # highlighted without one.
    waits = (5, 10, 15, 20)
    for attempt, wait in enumerate(waits):
        keys("alt+" + letters[0])
        try:
            popup_open(pid, before, wait)
            break
        except Failed:
            if attempt == len(waits) - 1:
                raise
            keys("Escape", "Escape")
            activate(win)
    for k in letters[1:]:
        keys(k)


def drag(x1, y1, x2, y2):
    xdo("mousemove", str(x1), str(y1))
    xdo("mousedown", "1")
    for i in range(1, 6):
        xdo("mousemove", str(x1 + (x2 - x1) * i // 5), str(y1 + (y2 - y1) * i // 5))
        time.sleep(0.03)
    xdo("mouseup", "1")


# --- programs -------------------------------------------------------------------------------

class Program:
    def __init__(self, home, name, *args, env=None):
        self.home, self.name = home, name
        self.log = os.path.join(home, f"{name}.stderr.txt")
        e = dict(os.environ)
        for k in ("QT_QPA_PLATFORM", "HV_DIALOG_ANSWERS", "HV_SHOW", "HV_SNAPSHOT_WAIT"):
            e.pop(k, None)
        e["XDG_RUNTIME_DIR"] = os.path.join(home, ".runtime")
        os.makedirs(e["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        e.update(env or {})
        self.proc = subprocess.Popen([os.path.join(home, name), f"CFG={home}/", *args], cwd=home, env=e,
                                     stdin=subprocess.DEVNULL, stdout=open(self.log + ".out", "w"),
                                     stderr=open(self.log, "w"))
        self.pid = self.proc.pid

    def window(self, title, timeout=30.0):
        return find_window(self.pid, title, timeout)

    def main(self, title):
        """Waits for the main window and makes it the active one."""
        w = self.window(title)
        activate(w)
        return w

    def stderr(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def signal_and_wait(self, sig=signal.SIGTERM, timeout=30.0):
        self.proc.send_signal(sig)
        return self.wait(timeout)

    def end_cleanly(self, sig=signal.SIGTERM):
        """Stops the program with the signal; it must end with 0 and a console
        free of crash reports, which is returned."""
        return ended_cleanly(self, self.signal_and_wait(sig))

    def wait(self, timeout=30.0):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failed(f"{self.name} did not end; its console:\n{self.stderr()}")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def client_origin(win):
    """Screen position of the toolkit window's canvas (below its menu bar)."""
    g = geometry(win)
    return g["x"], g["y"] + 18


class Home:
    """A demo home of the case's own, and the programs started in it; as a
    context, the programs and the nodes they started end with it."""

    def __init__(self, name):
        self.dir = os.path.join(WORK, name)
        shutil.copytree(BASE_HOME, self.dir, symlinks=True)
        # The home's files name their folder (HV_DIRS.INI, the area lists):
        # the copy names its own.
        for root, _, files in os.walk(self.dir):
            for f in files:
                path = os.path.join(root, f)
                if os.path.islink(path) or os.path.getsize(path) > 1 << 20:
                    continue
                with open(path, "rb") as fh:
                    data = fh.read()
                if BASE_HOME.encode() in data:
                    with open(path, "wb") as fh:
                        fh.write(data.replace(BASE_HOME.encode(), self.dir.encode()))
        self.programs = []

    def start(self, name, *args, **kw):
        p = Program(self.dir, name, *args, **kw)
        self.programs.append(p)
        return p

    def path(self, *rel):
        return os.path.join(self.dir, *rel)

    def read(self, *rel):
        with open(self.path(*rel), "rb") as f:
            return f.read()

    def write(self, rel, text):
        with open(self.path(rel), "w", newline="") as f:
            f.write(text)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        for p in self.programs:
            p.kill()
        # Node programs the launcher started from this home.
        for pid in os.listdir("/proc"):
            if pid.isdigit():
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        cmd = f.read().split(b"\0")[0].decode(errors="replace")
                except OSError:
                    continue
                if cmd.startswith(self.dir + "/"):
                    try:
                        os.kill(int(pid), signal.SIGKILL)
                    except OSError:
                        pass


def ended_cleanly(p, rc):
    err = p.stderr()
    if rc != 0:
        raise Failed(f"{p.name} ended with {rc}; its console:\n{err}")
    for bad in ("double free", "corruption", "Segmentation", "AddressSanitizer", "runtime error"):
        if bad in err:
            raise Failed(f"{p.name}: {bad}; its console:\n{err}")
    return err


# --- the cases ------------------------------------------------------------------------------

ICON_MAIN = r"Harborvue Icon v1\.00a"


def easel_origin(main):
    x, y = client_origin(main)
    return x + 21, y + 21  # the easel at (20, 20) with its thin border


def answer_file_dialog(p, main, letter, title, text):
    """File, `letter` opens the designer's file dialog `title`; `text` is
    typed into it and Return pressed. The dialog is returned."""
    menu(p.pid, main, "f", letter)
    dlg = p.window(title)
    activate(dlg)
    type_text(text)
    keys("Return")
    return dlg


def open_design(p, main, name):
    dlg = answer_file_dialog(p, main, "d", "Open Design", name)
    poll("the Open Design dialog to close", lambda: not mapped(dlg), 15)


def save_design(p, main, path):
    answer_file_dialog(p, main, "v", "Save Design", path)
    poll("the design file", lambda: os.path.exists(path) and os.path.getsize(path) > 0, 15)


# Each: program, its arguments, home set-up, how the dialog is opened, the
# dialog's title, and what the console must say about it.
def icon_menu_dialog(letters, title):
    def open_it(home, p):
        main = p.main(ICON_MAIN)
        menu(p.pid, main, *letters)
        return p.window(title)
    return open_it


def icon_place_dialog(tool, title):
    def open_it(home, p):
        main = p.main(ICON_MAIN)
        menu(p.pid, main, "t", tool)
        ex, ey = easel_origin(main)
        drag(ex + 60, ey + 60, ex + 200, ey + 110)
        return p.window(title)
    return open_it


def ini_dialog(letters, title, typed=None):
    def open_it(home, p):
        main = p.main(r"Harborvue INI Editor - .*")
        menu(p.pid, main, *letters)
        dlg = p.window(title)
        if typed:
            # A name that is not there: the file dialog says so in a box.
            activate(dlg)
            type_text(typed)
            keys("Return")
            return p.window(title + "|Open Folder File", 15) and find_box(p)
        return dlg
    return open_it


def find_box(p):
    """A message box over a file dialog: its title is the dialog's."""
    def look():
        ws = [w for w in window_ids(p.pid) if mapped(w) and name_of(w) == "Open Folder File"]
        return ws[-1] if len(ws) >= 2 else None
    return poll("the message box over the file dialog", look, 15)


def discfeed_dialog(home, p):
    p.main(r"Harborvue CD-ROM Importer")
    picker = p.window(r"Select File Folder to Import to:")
    g = geometry(picker)
    activate(picker)
    xdo("mousemove", str(g["x"] + 40), str(g["y"] + 8))
    xdo("click", "--repeat", "2", "--delay", "80", "1")
    return p.window(r"File to Import")


HELD_LOCKS = []


def photocomp_setup(home):
    # Another writer holds the picture area: the compile says so in a box.
    import fcntl
    f = open(home.path("AREAS", "DB", "PICTURES.LCK"), "a+")
    fcntl.flock(f, fcntl.LOCK_EX)
    HELD_LOCKS.append(f)


def photocomp_dialog(home, p):
    main = p.main(r"Harborvue Photo Compiler")
    picker = p.window(r"Select File Folder to Compile:")
    g = geometry(picker)
    activate(picker)
    xdo("mousemove", str(g["x"] + 40), str(g["y"] + 8 + 19))  # the second area: the pictures
    xdo("click", "--repeat", "2", "--delay", "80", "1")
    # The box has the main window's title; the compile waits a while for the lock first.
    return poll("the compiler's box", lambda: [w for w in window_ids(p.pid) if w != main and mapped(w)
                                               and name_of(w) == "Harborvue Photo Compiler"], 60)


def launcher_setup(home):
    cfg = home.read("HV_CFG.INI").decode("latin-1")
    # Two nodes that start and a line that cannot: its message box stays up.
    cfg = re.sub(r"\[LOAD\]\r\n(?:[^\r\n]+\r\n)+", "[LOAD]\r\n1=NODE1\r\n2=NODE2\r\nX=NODE3\r\n", cfg)
    home.write("HV_CFG.INI", cfg)


def launcher_dialog(home, p):
    box = p.window(r"Harborvue.*", 30)
    # Both nodes registered and said something: their logs have lines.
    poll("the nodes to start", lambda: sum(1 for pid in os.listdir("/proc") if pid.isdigit() and _is_node(home, pid)) >= 2, 30)
    time.sleep(1.0)  # let them log a line or two (the logs are checked for being written, not for a count)
    return box


def _is_node(home, pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().split(b"\0")[0].decode(errors="replace") == home.path("HVSRV")
    except OSError:
        return False


def no_auto_launch(home):
    cfg = home.read("HV_CFG.INI").decode("latin-1")
    home.write("HV_CFG.INI", re.sub(r"AutoLaunch=Y", "AutoLaunch=N", cfg, flags=re.I))


def manager_setup(home):
    no_auto_launch(home)
    home.write("HV_MAN.CFG", "\r\n")  # no buttons: the manager says so in a box


def manager_dialog(home, p):
    return p.window(r"Harborvue Manager", 30)


DIALOG_CASES = [
    ("HV_ICON", [], None, icon_menu_dialog(["f", "n"], "New Design"), "MessageBox \"New Design\""),
    ("HV_ICON", [], None, icon_menu_dialog(["f", "d"], "Open Design"), "GetOpenFileName \"Open Design\""),
    ("HV_ICON", [], None, icon_menu_dialog(["f", "v"], "Save Design"), "GetSaveFileName \"Save Design\""),
    ("HV_ICON", [], None, icon_place_dialog("t", "Harborvue Designer - Caption"), "InputDialog"),
    ("HV_ICON", [], None, icon_place_dialog("x", "Select Font"), "ChooseFont"),
    ("HV_INI", ["HV_CFG.INI"], None, ini_dialog(["f", "o"], "Open Folder File"), "GetOpenFileName"),
    ("HV_INI", ["HV_CFG.INI"], None, ini_dialog(["f", "a"], "Save Folder File"), "GetSaveFileName"),
    ("HV_INI", ["HV_CFG.INI"], None, ini_dialog(["f", "o"], "Open Folder File", "NOSUCH.INI"), "MessageBox"),
    ("DISCFEED", [], None, discfeed_dialog, "GetOpenFileName"),
    ("HV_PREV", [], photocomp_setup, photocomp_dialog, "MessageBox \"Harborvue Photo Compiler\""),
    ("HVLAUNCH", [], launcher_setup, launcher_dialog, "MessageBox"),
    ("HV_MAN", [], manager_setup, manager_dialog, "MessageBox"),
]


@case
def sigterm_with_each_dialog_open():
    """SIGTERM while a dialog is up: no crash, the dialog cancelled, exit 0,
    and the launcher's node logs written."""
    problems = []
    for n, (prog, args, setup, open_it, said) in enumerate(DIALOG_CASES):
        home = Home(f"dialog{n}-{prog}")
        try:
            if setup:
                setup(home)
            p = home.start(prog, *args)
            open_it(home, p)
            err = p.end_cleanly()
            if "closing on SIGTERM" not in err or not re.search(re.escape(said) + r".*-> cancelled", err):
                raise Failed(f"the console does not say the dialog was cancelled:\n{err}")
            if prog == "HVLAUNCH":
                for node in (1, 2):
                    log = home.path(f"NODE{node}.LOG")
                    if not os.path.exists(log) or os.path.getsize(log) == 0:
                        raise Failed(f"NODE{node}.LOG was not written")
                poll("the nodes to end", lambda: not any(_is_node(home, pid) for pid in os.listdir("/proc") if pid.isdigit()), 15)
            print(f"desktop:   {prog}: {said}: closed, exit 0", flush=True)
        except Failed as e:
            problems.append(f"{prog} with {said}: {e}")
        finally:
            home.close()
            while HELD_LOCKS:
                HELD_LOCKS.pop().close()
    if problems:
        raise Failed("\n".join(problems))


@case
def display_gone_under_the_launcher():
    """The X server the launcher is on ends (the desktop session is over):
    the toolkit ends the launcher at once, but its nodes are closed and their
    logs written first."""
    # An X server of the case's own, which the case then ends; it writes the
    # display number it picked to the pipe.
    r, w = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                              pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    try:
        with os.fdopen(r) as f:
            display = ":" + f.readline().strip()
        if display == ":":
            raise Failed("the case's own X server did not start")
        with Home("display") as home:
            p = home.start("HVLAUNCH", env={"DISPLAY": display})
            poll("the nodes to start",
                 lambda: sum(1 for pid in os.listdir("/proc") if pid.isdigit() and _is_node(home, pid)) >= 4, 30)
            time.sleep(1.0)  # their first log lines
            server.terminate()
            server.wait()
            rc = p.wait()
            err = p.stderr()
            if rc != 1 or "the display has gone" not in err:
                raise Failed(f"HVLAUNCH ended with {rc}; its console:\n{err}")
            for node in (1, 2, 3, 4):
                log = home.path(f"NODE{node}.LOG")
                if not os.path.exists(log) or b"Node up" not in home.read(f"NODE{node}.LOG"):
                    raise Failed(f"NODE{node}.LOG was not written; the console:\n{err}")
            poll("the nodes to end", lambda: not any(_is_node(home, pid) for pid in os.listdir("/proc") if pid.isdigit()), 15)
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()


@case
def sigterm_with_a_second_copys_box_open():
    """A second copy of a single-instance program says so in a box before it
    has a window of its own; SIGTERM then ends it with exit 0."""
    for prog, title, box in (("HV_ICON", ICON_MAIN, "Harborvue Icon"), ("HV_MAN", "Harborvue", "Harborvue Manager")):
        with Home(f"second-{prog}") as home:
            no_auto_launch(home)
            first = home.start(prog)
            first.main(title)
            second = home.start(prog)
            second.window(box)
            err = second.end_cleanly()
            if "ending on SIGTERM" not in err or "-> cancelled" not in err:
                raise Failed(f"{prog}: the console of the second copy:\n{err}")
            first.end_cleanly()


def two_sigterms_over_the_question(p, title, said):
    """The question `title` has just been opened: a SIGTERM cancels it, the
    close asks it again, and a second SIGTERM ends the program cleanly with
    the console matching `said`."""
    first = p.window(title)
    p.proc.send_signal(signal.SIGTERM)
    poll("the close's own question", lambda: [w for w in window_ids(p.pid)
                                              if w != first and mapped(w) and name_of(w) == title], 20)
    err = p.end_cleanly()
    if not re.search(said, err):
        raise Failed(f"{p.name}'s console:\n{err}")


@case
def sigterm_with_an_unsaved_changes_question_open():
    """The editors' question about changed work, open when SIGTERM comes: it
    ends as cancelled; the close asks again (nothing is lost without an
    answer), and a second SIGTERM ends the program with exit 0, the file as
    it was."""
    with Home("unsaved") as home:
        ini = home.start("HV_INI", "HV_CFG.INI")
        main = ini.main(r"Harborvue INI Editor - .*")
        before = home.read("HV_CFG.INI")
        type_text("x")
        menu(ini.pid, main, "f", "n")
        two_sigterms_over_the_question(ini, "Harborvue INI Editor",
                                       r"MessageBox \"Harborvue INI Editor\": Save changes to HV_CFG\.INI\? -> cancelled")
        if home.read("HV_CFG.INI") != before:
            raise Failed("HV_CFG.INI changed")

        icon = home.start("HV_ICON")
        main = icon.main(ICON_MAIN)
        ex, ey = easel_origin(main)
        xdo("mousemove", str(ex + 50), str(ey + 50))
        xdo("click", "1")  # a pixel painted: the icon has changed
        menu(icon.pid, main, "f", "o")
        two_sigterms_over_the_question(icon, "Harborvue Icon",
                                       r"MessageBox \"Harborvue Icon\": Save changes to .*icon\?.*-> cancelled")


def library_entries(home):
    return os.path.getsize(home.path("ICONBASE.NDX")) // 8


@case
def delete_key_after_keyboard_menus():
    """The Delete key still deletes after the menu bar was used from the
    keyboard: the picker's icon, and a design object in Edit mode."""
    with Home("delete") as home:
        p = home.start("HV_ICON")
        main = p.main(ICON_MAIN)
        n = library_entries(home)
        # A menu opened with Alt+I and closed with Escape; then one chosen
        # with Alt+M, P (Paint Pixels).
        for opened in (("i", "Escape", "Escape"), ("m", "p")):
            menu(p.pid, main, *opened)
            activate(main)
            keys("Delete")
            want = n - 1
            poll(f"the Delete key to delete an icon after Alt+{opened[0].upper()}",
                 lambda: library_entries(home) == want, 10)
            n = want
        # A box placed with the tool from the keyboard, picked in Edit mode
        # (chosen with Alt+M, E) and deleted with the key.
        menu(p.pid, main, "t", "b")
        ex, ey = easel_origin(main)
        drag(ex + 120, ey + 120, ex + 200, ey + 180)
        menu(p.pid, main, "m", "e")
        activate(main)
        xdo("mousemove", str(ex + 120), str(ey + 150))
        xdo("click", "1")
        time.sleep(0.3)
        keys("Delete")
        out = home.path("DESIGN", "AFTER.HVD")
        save_design(p, main, out)
        kinds = [l.split()[0] for l in open(out, errors="replace").read().splitlines()[1:] if l.strip() and not l.startswith(";")]
        if kinds != ["Frame"]:
            raise Failed(f"the design still holds {kinds}")
        p.end_cleanly()


@case
def keys_go_to_the_window_shown_active_after_start():
    """HV_ICON shows its owned tool windows after its main window and asks
    for each to be made active as it shows them, main window last. Once the
    main window is the window manager's active one, its first Alt+F opens the
    File menu: the keys go where the window manager shows the activation.
    (The toolkit carried out such requests in the order the windows came on
    screen and took each for a focus change at once; in about one start of
    150 under load it then sent every key to a tool window.) Several starts,
    one press each, no retry."""
    for n in range(8):
        with Home(f"start-keys{n}") as home:
            no_auto_launch(home)
            p = home.start("HV_ICON")
            main = p.main(ICON_MAIN)
            # The tool windows are on screen: their start is over.
            for title in ("Color", "Icon Selection"):
                p.window(title)
            activate(main)
            before = [w for w in window_ids(p.pid) if mapped(w)]
            keys("alt+f")
            try:
                popup_open(p.pid, before, 15)
            except Failed:
                raise Failed(f"start {n + 1}: Alt+F did not open the File menu of the active main window")
            keys("Escape")
            p.end_cleanly()


@case
def popups_are_owned_and_have_no_close():
    """The designer's popups and the area picker are transient for their
    main window; the popups get no frame (so no close button) from the
    window manager, refuse its close, and go and come with the main window."""
    with Home("popups") as home:
        p = home.start("HV_ICON")
        main = p.main(ICON_MAIN)
        pops = [p.window("Color"), p.window("Icon Selection")]
        for w in pops:
            t = prop(w, "WM_TRANSIENT_FOR")
            if not t.endswith(hex(main)):
                raise Failed(f"{name_of(w)} is not transient for the main window: {t or 'no hint'}")
            if frame(w) != [0, 0, 0, 0]:
                raise Failed(f"{name_of(w)} has a window manager frame {frame(w)} (with its close button)")
        # The window manager's close (Alt+F4) is refused.
        sel = pops[1]
        activate(sel)
        keys("alt+F4")
        activate(main)
        if not mapped(sel):
            raise Failed("Icon Selection went on Alt+F4")
        # Save Icon still finds the strip's icon.
        before = home.read("ICONBASE.DAT")
        menu(p.pid, main, "f", "s")
        poll("Save Icon to write the icon", lambda: home.read("ICONBASE.DAT") != before, 10)
        # Minimised with the main window, back with it; above it when it is active.
        xdo("windowminimize", str(main))
        poll("the popups to go with the main window", lambda: not any(mapped(w) for w in pops), 10)
        activate(main)
        poll("the popups to come back", lambda: all(mapped(w) for w in pops), 10)
        stack = [int(x, 16) for x in re.findall(r"0x[0-9a-f]+", run("xprop", "-root", "_NET_CLIENT_LIST_STACKING"))]
        if not all(stack.index(w) > stack.index(main) for w in pops):
            raise Failed("a popup is below the active main window")
        p.end_cleanly()

        d = home.start("DISCFEED")
        dmain = d.main(r"Harborvue CD-ROM Importer")
        picker = d.window(r"Select File Folder to Import to:")
        if not prop(picker, "WM_TRANSIENT_FOR").endswith(hex(dmain)):
            raise Failed("the area picker is not transient for the importer's window")
        d.end_cleanly()


@case
def font_dialog_round_trip():
    """OK in the font dialog without a change leaves the banner as it was."""
    with Home("font") as home:
        p = home.start("HV_ICON")
        main = p.main(ICON_MAIN)
        open_design(p, main, "SAMPLE.HVD")
        ex, ey = easel_origin(main)
        activate(main)
        # The banner "Harborvue" at (146, 78)-(237, 101): picked, then edited.
        xdo("mousemove", str(ex + 190), str(ey + 90))
        xdo("click", "--repeat", "2", "--delay", "90", "1")
        dlg = p.window("Select Font")
        activate(dlg)
        keys("Return")
        cap = p.window("Harborvue Designer - Caption")
        activate(cap)
        keys("Return")
        poll("the caption dialog to close", lambda: not mapped(cap), 10)
        out = home.path("DESIGN", "ROUND.HVD")
        save_design(p, main, out)
        banner = lambda path: [l for l in open(path, "rb").read().split(b"\r\n") if l.startswith(b"Banner")]
        if banner(out) != banner(home.path("DESIGN", "SAMPLE.HVD")):
            raise Failed(f"the banner changed: {banner(out)}")
        if "ChooseFont \"Font\": Times New Roman,23,700,0 -> Times New Roman,23,700,0" not in p.stderr():
            raise Failed(f"the font dialog's answer: {p.stderr()}")
        p.end_cleanly()


@case
def window_sizes_and_class_icons():
    """Outer sizes as designed (the toolkit window is the client area plus the
    18-pixel menu bar, the window manager's frame outside it), and the
    badge as the class icon of the manager and the designer."""
    with Home("sizes") as home:
        icons = {}
        # program, title, designed outer size, the design's frame (border, caption, menu)
        for prog, args, title, outer, border, menu_h in (
                ("HV_ICON", [], ICON_MAIN, (489, 18 + 19 + 397), 1, 18),
                ("HV_INI", ["HV_CFG.INI"], r"Harborvue INI Editor - .*", (635, 460), 4, 18),
                ("HVLAUNCH", [], r"Harborvue.*", None, 1, 0)):
            p = home.start(prog, *args)
            w = p.main(title)
            g = geometry(w)
            if outer:
                want = (outer[0] - 2 * border, outer[1] - 2 * border - 19)
                # The menu bar may come a moment after the window is mapped
                # (a slow start, a sanitizer build): the size it settles at
                # counts.
                end = time.monotonic() + 10
                while (g["w"], g["h"]) != want and time.monotonic() < end:
                    time.sleep(0.1)
                    g = geometry(w)
                if (g["w"], g["h"]) != want:
                    raise Failed(f"{prog}: the toolkit window is {g['w']} x {g['h']}, not {want[0]} x {want[1]}")
                if border == 1:
                    l, r, t, b = frame(w)
                    if (g["w"] + l + r, g["h"] + t + b) != outer:
                        raise Failed(f"{prog}: outer {g['w'] + l + r} x {g['h'] + t + b}, not {outer[0]} x {outer[1]}")
            icons[prog] = prop(w, "_NET_WM_ICON")
            p.end_cleanly()
        no_auto_launch(home)
        p = home.start("HV_MAN")
        w = p.main(r"Harborvue")
        icons["HV_MAN"] = prop(w, "_NET_WM_ICON")
        p.signal_and_wait()
        home.close()
        for prog in ("HV_ICON", "HV_MAN"):
            if not icons[prog] or icons[prog] != icons["HVLAUNCH"]:
                raise Failed(f"{prog} does not show the badge ICON_HVLOGO")


def screenshot(win):
    """The window's pixels (its X window, frame left out): width, height, rows of (r, g, b)."""
    data = subprocess.run(["import", "-window", str(win), "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    with open(os.path.join(WORK, f"window-{win}.ppm"), "wb") as f:
        f.write(data)  # kept with the work folder of a failed run
    parts = data.split(maxsplit=4)  # P6, width, height, maxval, pixels
    w, h = int(parts[1]), int(parts[2])
    px = parts[4]
    return w, h, [[tuple(px[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)] for y in range(h)]


@case
def ini_editor_lines_follow_the_courier_cell():
    """HV_INI's lines are 18 pixels apart (its Courier New cell), so its
    window shows 23 of them."""
    with Home("inilines") as home:
        home.write("LINES.INI", "".join(f"L{i:02d}=1\r\n" for i in range(1, 41)))
        p = home.start("HV_INI", "LINES.INI")
        w = p.main(r"Harborvue INI Editor - LINES\.INI")
        xdo("windowmove", str(w), "20", "20")
        poll("the window on screen", lambda: geometry(w)["y"] < 200, 10)
        time.sleep(0.3)  # the text area painted after the move
        width, height, rows = screenshot(w)
        # The upright stroke of each line's "L", a few pixels in from the left
        # (right of where the text cursor stands).
        dark = [any(sum(rows[y][x]) < 200 for x in range(5, 12)) for y in range(18, height)]
        starts = [y for y in range(1, len(dark)) if dark[y] and not dark[y - 1]]
        if dark and dark[0]:
            starts.insert(0, 0)
        pitches = {b - a for a, b in zip(starts, starts[1:])}
        if pitches != {18} or len(starts) != 23:
            raise Failed(f"{len(starts)} lines show, {sorted(pitches)} pixels apart")
        p.end_cleanly()


# --- the run --------------------------------------------------------------------------------

def start_window_manager():
    log = open(os.path.join(WORK, "openbox.log"), "w")
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    poll("openbox to manage the screen",
         lambda: "window id" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False), 30)
    return wm


def main():
    global BIN, SRC, WORK, BASE_HOME
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--src", required=True)
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    ap.add_argument("cases", nargs="*")
    a = ap.parse_args()
    BIN, SRC = os.path.abspath(a.bin), os.path.abspath(a.src)
    WORK = tempfile.mkdtemp(prefix="hv-desktop-")
    BASE_HOME = os.path.join(WORK, "base")
    subprocess.run([sys.executable, os.path.join(SRC, "tools/demohome/build_home.py"), "--source", SRC, "--bin", BIN,
                    "--home", BASE_HOME], check=True, capture_output=True)
    wm = start_window_manager()
    passed = failed = 0
    try:
        for fn in CASES:
            if a.cases and fn.__name__ not in a.cases:
                continue
            t0 = time.monotonic()
            try:
                fn()
                passed += 1
                print(f"desktop: PASS {fn.__name__} ({time.monotonic() - t0:.1f} s)", flush=True)
            except Exception as e:  # noqa: BLE001 - every failure of a case is reported
                failed += 1
                shot = os.path.join(WORK, fn.__name__ + ".png")
                subprocess.run(["import", "-window", "root", shot], capture_output=True)
                detail = str(e) if isinstance(e, Failed) else traceback.format_exc()
                print(f"desktop: FAIL {fn.__name__} ({time.monotonic() - t0:.1f} s): {detail}\n"
                      f"desktop:   the screen: {shot}", flush=True)
    finally:
        wm.terminate()
        wm.wait()
        if not failed and not a.keep:
            shutil.rmtree(WORK, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
