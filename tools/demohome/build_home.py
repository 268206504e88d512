#!/usr/bin/env python3
"""Lays out the demo configuration home from demo/MANIFEST.

Every entry names one path in the home and how to make it. An entry is made
only when its path is missing, so whatever the operator changed in the home
(call counters, node logs, icons, designs) stays from one run to the next;
only a link that points elsewhere (to the programs of another build folder)
is made anew.

Manifest lines (blank lines and lines starting with '#' are ignored):

    dir      PATH                      make a directory
    copy     PATH  SOURCE              copy a file from the source tree
    template PATH  SOURCE              copy, replacing @HOME@, @BIN@, @SRC@
    link     PATH  TARGET              symbolic link (TARGET after substitution)
    run      PATH  COMMAND...          run COMMAND (after substitution) in the
                                       home; it must create PATH

@HOME@ is the home (ending in '/'), @BIN@ the folder of the built programs,
@SRC@ the source tree. SOURCE paths are relative to the source tree.
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys


def substitute(text, subst):
    for key, value in subst.items():
        text = text.replace(key, value)
    return text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--bin", required=True)
    ap.add_argument("--home", required=True)
    ap.add_argument("--manifest", default=None)
    args = ap.parse_args()

    src = os.path.abspath(args.source)
    home = os.path.abspath(args.home)
    subst = {
        "@HOME@": home + "/",
        "@BIN@": os.path.abspath(args.bin),
        "@SRC@": src,
    }
    manifest = args.manifest or os.path.join(src, "demo", "MANIFEST")
    os.makedirs(home, exist_ok=True)

    made = 0
    with open(manifest, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            parts = shlex.split(line)
            kind, rel = parts[0], parts[1]
            target = os.path.join(home, rel)
            if kind == "link" and os.path.islink(target):
                # A link holds nothing of the operator's: one left by a run
                # from another build folder follows to this run's programs.
                wanted = substitute(parts[2], subst)
                if os.readlink(target) != wanted:
                    os.remove(target)
            if os.path.lexists(target):
                continue
            os.makedirs(os.path.dirname(target) or home, exist_ok=True)
            try:
                if kind == "dir":
                    os.makedirs(target, exist_ok=True)
                elif kind == "copy":
                    shutil.copyfile(os.path.join(src, parts[2]), target)
                elif kind == "template":
                    with open(os.path.join(src, parts[2]), "rb") as t:
                        data = t.read().decode("latin-1")
                    with open(target, "wb") as out:
                        out.write(substitute(data, subst).encode("latin-1"))
                elif kind == "link":
                    os.symlink(substitute(parts[2], subst), target)
                elif kind == "run":
                    cmd = [substitute(p, subst) for p in parts[2:]]
                    subprocess.run(cmd, cwd=home, check=True)
                    if not os.path.lexists(target):
                        raise RuntimeError("command did not create " + rel)
                else:
                    raise RuntimeError("unknown entry kind " + kind)
            except Exception as e:  # one clear line, then stop
                print(f"demo home: {manifest}:{lineno}: {rel}: {e}", file=sys.stderr)
                return 1
            made += 1
    print(f"demo home: {home} ({made} entries made)", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
