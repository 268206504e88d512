#!/usr/bin/env python3
"""The Debian package of the suite, made by CPack from a build tree, unpacked
into a scratch root and run from there.

    package_test.py BUILD_DIR SOURCE_DIR VERSION

Checks what an operator's install depends on: the package's dependencies
(found from the linked libraries, and all installable here), that nothing in
it refers back to the build or source tree, that every launch command runs
(--version) and one runs on a new home that it lays out from the package's
own data (--snapshot), the desktop entries (desktop-file-validate) and their
icons (the badge at every size without a pixel mixed), the manual pages
(groff without warnings), and, when the test may install packages, that dpkg
installs and purges it in a scratch root leaving nothing behind.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from checks import check, report  # noqa: E402


COMMANDS = {
    "harborvue-manager": "HV_MAN",
    "harborvue-launcher": "HVLAUNCH",
    "harborvue-designer": "HV_ICON",
    "discfeed": "DISCFEED",
    "hv-prev": "HV_PREV",
    "harborvue-ini": "HV_INI",
    "hvlib": "hvlib",
}
GUI_COMMANDS = [c for c in COMMANDS if c != "hvlib"]
PRIVATE = "usr/lib/harborvue"


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=300, **kw)


def make_package(build, out):
    r = run(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(build, "CPackConfig.cmake")], cwd=build)
    if not check(r.returncode == 0, f"cpack failed:\n{r.stdout}{r.stderr}"):
        return None
    debs = glob.glob(os.path.join(out, "*.deb"))
    check(len(debs) == 1, f"cpack made {debs}")
    return debs[0] if debs else None


def check_control(deb, version):
    fields = run(["dpkg-deb", "-f", deb, "Package", "Version", "Depends"]).stdout
    check("Package: harborvue" in fields, f"package name: {fields}")
    check(f"Version: {version}-" in fields, f"package version: {fields}")
    depends = fields.split("Depends:", 1)[-1]
    # The libraries the programs link, found by dpkg-shlibdeps.
    for lib in ("libqt6widgets6", "libqt6gui6", "libstdc++6", "libc6"):
        check(lib in depends, f"Depends lacks {lib}: {depends.strip()}")
    # Every dependency is a package this machine has, so the list is one apt can meet.
    for alternatives in depends.split(","):
        names = [a.split("(")[0].strip() for a in alternatives.split("|")]
        installed = any(run(["dpkg-query", "-W", "-f=${Status}", n]).stdout == "install ok installed" for n in names)
        check(installed, f"dependency {alternatives.strip()} is not installed here")


def check_no_build_paths(root, trees):
    needles = {os.fsencode(t) for tree in trees for t in (tree, os.path.realpath(tree))}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            if os.path.islink(path):
                target = os.readlink(path)
                check(not target.startswith("/"), f"{path} links to the absolute path {target}")
                resolved = os.path.realpath(path)
                check(resolved.startswith(os.path.realpath(root) + "/") and os.path.exists(resolved),
                      f"{path} links outside the package or to nothing: {target}")
            elif os.path.isfile(path):
                data = open(path, "rb").read()
                for n in needles:
                    check(n not in data, f"{path} holds the path {n.decode()}")


def check_programs(root, work, version):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "HARBORVUE_HOME")}
    env.update(QT_QPA_PLATFORM="offscreen", HOME=os.path.join(work, "home"),
               XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_RUNTIME_DIR=os.path.join(work, "runtime"),
               PATH=os.path.join(root, "usr/bin") + ":" + os.environ["PATH"])
    for d in ("home", "runtime", "cwd"):
        os.makedirs(os.path.join(work, d), mode=0o700)
    cwd = os.path.join(work, "cwd")
    programs = [(c, os.path.join(root, "usr/bin", c), p) for c, p in COMMANDS.items()]
    programs.append(("HVSRV", os.path.join(root, PRIVATE, "HVSRV"), "HVSRV"))
    for command, path, program in programs:
        r = run([path, "--version"], cwd=cwd, env=env)
        check(r.returncode == 0 and r.stdout == f"{program} (Harborvue utility suite) {version}\n",
              f"{command} --version: exit {r.returncode}, {r.stdout!r} {r.stderr!r}")
    check(not os.path.exists(os.path.join(work, "config")), "--version laid out a configuration home")

    # A first start: the home is laid out from the package's data, the
    # program runs in it and finds its palette, icon libraries and menus
    # there; the relative snapshot path still means the caller's folder.
    r = run(["harborvue-designer", "--snapshot=shot.png"], cwd=cwd, env=env)
    check(r.returncode == 0, f"harborvue-designer --snapshot: exit {r.returncode}\n{r.stderr}")
    check(os.path.getsize(os.path.join(cwd, "shot.png")) > 1000 if os.path.exists(os.path.join(cwd, "shot.png"))
          else False, "harborvue-designer wrote no snapshot in the caller's folder")
    check("laying out a new configuration home" in r.stderr, f"no word of the new home: {r.stderr}")
    home = os.path.join(work, "config", "harborvue")
    for name in ("HV_DIRS.INI", "HV_CFG.INI", "Pal.dat", "ICONSYS.NDX", "ICONBASE.NDX", "AREAS/DB/TEXTS.IDX"):
        check(os.path.isfile(os.path.join(home, name)), f"the new home has no {name}")
    check("Pal.dat" not in r.stderr and "ICONSYS" not in r.stderr, f"the designer missed a file: {r.stderr}")
    # The home's programs and node are the package's.
    private = os.path.realpath(os.path.join(root, PRIVATE))
    for link in ("HVSRV", "HVLAUNCH", "HV_MAN", "HV_ICON", "DISCFEED", "HV_PREV", "HV_INI"):
        target = os.path.realpath(os.path.join(home, link))
        check(os.path.dirname(target) == private and os.access(target, os.X_OK),
              f"the home's {link} is {target}, not the package's")
    r = run([os.path.join(home, "HVSRV"), "--version"], env=env)
    check(r.returncode == 0, f"the home's HVSRV does not run: {r.stderr}")
    # A second start keeps the home as it is.
    before = sorted(os.listdir(home))
    r = run(["hv-prev", "--snapshot=" + os.path.join(work, "prev.png")], cwd=cwd, env=env)
    check(r.returncode == 0 and "laying out" not in r.stderr, f"hv-prev on the laid-out home: {r.stderr}")
    check(sorted(os.listdir(home)) == before, "a second start changed the home's entries")


def check_desktop(root):
    import hicolor  # the packaging's own PNG reader

    apps = os.path.join(root, "usr/share/applications")
    entries = sorted(glob.glob(os.path.join(apps, "*.desktop")))
    check(sorted(os.path.basename(e)[:-8] for e in entries) == sorted(GUI_COMMANDS),
          f"desktop entries: {entries}")
    for e in entries:
        r = run(["desktop-file-validate", e])
        check(r.returncode == 0 and r.stdout.strip() == "", f"desktop-file-validate {e}: {r.stdout}{r.stderr}")
        keys = dict(line.rstrip("\n").split("=", 1) for line in open(e) if "=" in line)
        check(keys.get("Exec", "").split()[0] in GUI_COMMANDS, f"{e} starts {keys.get('Exec')}")
        check(keys.get("Icon") == "harborvue", f"{e} shows the icon {keys.get('Icon')}")

    w, h, badge = hicolor.read_png(os.path.join(os.path.dirname(hicolor.__file__), "..", "demo/icons/logo.png"))
    colours = {row[i:i + 4] for row in badge for i in range(0, len(row), 4)}
    for size in (16, 32, 48, 64, 128):
        path = os.path.join(root, f"usr/share/icons/hicolor/{size}x{size}/apps/harborvue.png")
        if not check(os.path.isfile(path), f"no {size} px icon"):
            continue
        iw, ih, rows = hicolor.read_png(path)
        check((iw, ih) == (size, size), f"the {size} px icon is {iw} x {ih}")
        pixels = [row[i:i + 4] for row in rows for i in range(0, len(row), 4)]
        check(set(pixels) <= colours, f"the {size} px icon has colours the badge has not (smoothed)")
        if size % w == 0:
            k = size // w
            same = all(rows[y][x * 4:x * 4 + 4] == badge[y // k][(x // k) * 4:(x // k) * 4 + 4]
                       for y in range(size) for x in range(size))
            check(same, f"the {size} px icon is not the badge in blocks of {k} x {k}")


def check_manuals(root):
    for command in COMMANDS:
        page = os.path.join(root, "usr/share/man/man1", command + ".1.gz")
        if not check(os.path.isfile(page), f"no manual page for {command}"):
            continue
        r = subprocess.run(f"zcat '{page}' | groff -t -man -ww -z", shell=True, capture_output=True, text=True)
        check(r.returncode == 0 and r.stderr == "", f"groff on {command}.1: {r.stderr}")
    check(os.path.isfile(os.path.join(root, "usr/share/man/man7/harborvue.7.gz")), "no harborvue(7)")


def check_dpkg_round_trip(deb, work):
    if os.geteuid() != 0:
        print("package_test: not root, so the dpkg install and purge are not tried", file=sys.stderr)
        return
    root = os.path.join(work, "dpkg-root")
    admin = os.path.join(root, "var/lib/dpkg")
    os.makedirs(os.path.join(admin, "updates"))
    os.makedirs(os.path.join(admin, "info"))
    open(os.path.join(admin, "status"), "w").close()
    dpkg = ["dpkg", "--root=" + root, "--force-not-root", "--log=/dev/null"]
    # The scratch root has none of the dependencies installed.
    r = run(dpkg + ["--force-depends", "-i", deb])
    check(r.returncode == 0, f"dpkg -i: {r.stdout}{r.stderr}")
    check(os.path.isfile(os.path.join(root, PRIVATE, "HV_MAN")), "dpkg -i installed no HV_MAN")
    r = run(dpkg + ["--purge", "harborvue"])
    check(r.returncode == 0, f"dpkg --purge: {r.stdout}{r.stderr}")
    left = [os.path.join(d, n) for d, dirs, files in os.walk(root) for n in dirs + files
            if not os.path.join(d, n).startswith(os.path.join(root, "var"))]
    check(left == [], f"dpkg --purge left {left}")


def main(argv):
    build, source, version = (os.path.abspath(argv[0]), os.path.abspath(argv[1]), argv[2])
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.join(source, "packaging"))
    work = tempfile.mkdtemp(prefix="hv-package-")
    try:
        deb = make_package(build, os.path.join(work, "out"))
        if deb:
            check_control(deb, version)
            root = os.path.join(work, "root")
            r = run(["dpkg-deb", "-x", deb, root])
            if check(r.returncode == 0, f"dpkg-deb -x: {r.stderr}"):
                check_no_build_paths(root, [build, source])
                check_desktop(root)
                check_manuals(root)
                check_programs(root, os.path.join(work, "run"), version)
            check_dpkg_round_trip(deb, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
