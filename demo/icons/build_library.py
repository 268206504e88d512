#!/usr/bin/env python3
"""Builds an icon library from a folder of icon pictures with hvlib.

    build_library.py HVLIB FOLDER LIB [--palette Pal.dat]

Every line "ID PICTURE PICTURE16" of FOLDER/icons.list (written by
make_icons.py) becomes one icon, added with `hvlib add` under its fixed id,
in the order of the list. The library is built under a temporary name beside
LIB and moved into place only when every icon is in, the index (LIB.NDX)
last, so a failed build leaves no half library behind. demo/MANIFEST runs it
when the demo home has no ICONSYS.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main(argv):
    args = [a for a in argv]
    palette = []
    if "--palette" in args:
        i = args.index("--palette")
        palette = ["--palette", args[i + 1]]
        del args[i:i + 2]
    if len(args) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    hvlib, folder, lib = args
    lib = os.path.abspath(lib)
    listing = os.path.join(folder, "icons.list")
    icons = []
    with open(listing, encoding="ascii") as f:
        for n, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) != 3:
                print(f"build_library: {listing}:{n}: expected ID PICTURE PICTURE16", file=sys.stderr)
                return 1
            icons.append(words)
    work = tempfile.mkdtemp(prefix=".iconlib-", dir=os.path.dirname(lib))
    try:
        temp = os.path.join(work, os.path.basename(lib))
        for icon_id, picture, picture16 in icons:
            cmd = [hvlib, "add", temp, os.path.join(folder, picture), "--id", icon_id,
                   "--form16", os.path.join(folder, picture16)] + palette
            done = subprocess.run(cmd, stdout=subprocess.DEVNULL)
            if done.returncode != 0:
                print(f"build_library: adding {picture} as {icon_id} failed", file=sys.stderr)
                return 1
        os.replace(temp + ".DAT", lib + ".DAT")
        os.replace(temp + ".NDX", lib + ".NDX")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"build_library: {lib} with {len(icons)} icons", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
