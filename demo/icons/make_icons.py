#!/usr/bin/env python3
"""Draws the demo's icons: ASCII pixel art (*.art) to PNG pictures.

    make_icons.py [FOLDER ...]      write NAME.png and NAME-16.png for every
                                    NAME.art of each folder, and its icons.list
    make_icons.py --check [FOLDER ...]
                                    fail when a PNG or a list is not what the
                                    art gives (the pictures are committed)

Without folders: this script's folder and every folder below it that holds
.art files. Each folder is one icon library; tools/hvlib adds its icons
(build_library.py, run by demo/MANIFEST).

An art file:

    # what the icon shows (comment lines start with '#')
    id 2DFD73E0                   the icon's fixed id, 8 hexadecimal digits
    colour q 255,204,153 14/7     optional: a colour of this file only
    form256
    ................................   32 rows of 32 characters
    ...
    form16                        optional: the 16-colour form drawn by hand
    ...

Every character of a row is a colour of LEGEND below (or of a 'colour' line):
its colour in the 256-colour form (an entry of demo/Pal.dat), and what it
becomes in the 16-colour form when the file has no form16: one of the
sixteen fixed colours, or two of them as a checkerboard ("9/15": 9 where
x + y is even, 15 where it is odd), as a designer of the time dithered a
shade that sixteen colours lack. '.' is transparent in both forms.

Only the Python standard library is used; the PNG writer is below.
"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PALETTE = os.path.join(HERE, "..", "Pal.dat")

# The sixteen fixed colours (their values 0 to 15 in an icon).
RGB16 = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 0, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]

# character: (colour in the 256-colour form, the 16-colour form's colour)
LEGEND = {
    ".": (None, None),                 # transparent
    "k": ((0, 0, 0), "0"),             # black
    "w": ((255, 255, 255), "15"),      # white
    "l": ((192, 192, 192), "7"),       # light grey, the face of buttons
    "d": ((128, 128, 128), "8"),       # dark grey
    "D": ((64, 64, 64), "8"),          # the palette's dark bevel grey
    "m": ((112, 112, 112), "8"),       # the palette's middle grey
    "L": ((224, 224, 224), "15"),      # the palette's light bevel grey
    "r": ((255, 0, 0), "12"),          # red
    "R": ((128, 0, 0), "4"),           # dark red
    "P": ((204, 51, 51), "12/4"),      # brick red
    "y": ((255, 255, 0), "14"),        # yellow
    "Y": ((255, 204, 0), "14"),        # golden yellow
    "o": ((255, 153, 0), "14/12"),     # orange
    "q": ((255, 255, 153), "14/15"),   # pale yellow light
    "b": ((0, 0, 255), "9"),           # blue
    "B": ((0, 0, 128), "1"),           # navy
    "e": ((0, 51, 153), "1"),          # deep sea
    "h": ((51, 102, 204), "9/1"),      # sea blue
    "s": ((102, 153, 255), "9"),       # sky blue
    "a": ((153, 204, 255), "11/15"),   # pale sky
    "c": ((0, 255, 255), "11"),        # cyan
    "C": ((0, 128, 128), "3"),         # teal
    "g": ((0, 255, 0), "10"),          # green
    "G": ((0, 128, 0), "2"),           # dark green
    "n": ((153, 102, 51), "4/8"),      # brown
    "N": ((102, 51, 0), "4"),          # dark brown
    "t": ((204, 153, 102), "7/8"),     # sand
    "p": ((128, 0, 128), "5"),         # purple
    "M": ((255, 0, 255), "13"),        # magenta
    "v": ((153, 102, 204), "5/13"),    # violet
    "S": ((204, 204, 204), "7"),       # silver
    "T": ((153, 153, 153), "8/7"),     # steel
}


# --- PNG ---------------------------------------------------------------------------------

def png_bytes(rows):
    """A PNG of 8-bit RGBA pixels; rows is a list of lists of (r, g, b, a)."""
    height, width = len(rows), len(rows[0])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


# --- art -----------------------------------------------------------------------------------

class ArtError(Exception):
    pass


def read_palette():
    """The colours values 0 to 254 show: the fixed colours, then Pal.dat."""
    shown = list(RGB16)
    with open(PALETTE, encoding="latin-1") as f:
        lines = f.read().splitlines()
    for i in range(16, 255):
        r, g, b = (int(v) for v in lines[i].split(","))
        shown.append((r, g, b))
    return shown


def parse_form16(spec, where):
    parts = spec.split("/")
    if len(parts) not in (1, 2) or not all(p.isdigit() and int(p) < 16 for p in parts):
        raise ArtError(f"{where}: \"{spec}\" is not a fixed colour or two of them (like 9/15)")
    return [int(p) for p in parts]


def read_art(path, shown):
    legend = {k: (v[0], None if v[1] is None else parse_form16(v[1], "LEGEND " + k)) for k, v in LEGEND.items()}
    icon_id, forms, current = None, {}, None
    with open(path, encoding="ascii") as f:
        for n, line in enumerate(f.read().splitlines(), 1):
            where = f"{os.path.basename(path)}:{n}"
            if line.startswith("#") or not line.strip():
                continue
            words = line.split()
            if current is None or words[0] in ("id", "colour", "form256", "form16"):
                if words[0] == "id" and len(words) == 2:
                    icon_id = words[1].upper()
                    if len(icon_id) != 8 or any(c not in "0123456789ABCDEF" for c in icon_id):
                        raise ArtError(f"{where}: the id is 8 hexadecimal digits")
                elif words[0] == "colour" and len(words) == 4 and len(words[1]) == 1:
                    rgb = tuple(int(v) for v in words[2].split(","))
                    legend[words[1]] = (rgb, parse_form16(words[3], where))
                elif words[0] in ("form256", "form16") and len(words) == 1:
                    current = words[0]
                    forms[current] = []
                else:
                    raise ArtError(f"{where}: \"{line}\" is not id, colour, form256 or form16")
                continue
            if len(line) != 32:
                raise ArtError(f"{where}: a row has 32 characters, this one {len(line)}")
            for c in line:
                if c not in legend:
                    raise ArtError(f"{where}: \"{c}\" is no colour of the legend")
            forms[current].append(line)
            if len(forms[current]) > 32:
                raise ArtError(f"{where}: a form has 32 rows")
    if icon_id is None:
        raise ArtError(f"{path}: no id line")
    for name, rows in forms.items():
        if len(rows) != 32:
            raise ArtError(f"{path}: {name} has {len(rows)} rows, not 32")
    if "form256" not in forms:
        raise ArtError(f"{path}: no form256")
    for c, (rgb, _) in legend.items():
        if rgb is not None and rgb not in shown and any(c in row for row in forms["form256"]):
            raise ArtError(f"{path}: colour \"{c}\" {rgb} is no entry of {PALETTE}")

    def rgba(rgb):
        return (0, 0, 0, 0) if rgb is None else (*rgb, 255)

    deep = [[rgba(legend[c][0]) for c in row] for row in forms["form256"]]
    if "form16" in forms:
        source, by_hand = forms["form16"], True
    else:
        source, by_hand = forms["form256"], False
    sixteen = []
    for y, row in enumerate(source):
        out = []
        for x, c in enumerate(row):
            rgb, sub = legend[c]
            if rgb is None:
                out.append(rgba(None))
            elif by_hand and len(sub) == 1 and RGB16[sub[0]] == rgb:
                out.append(rgba(rgb))
            else:
                out.append(rgba(RGB16[sub[(x + y) % len(sub)]]))
        sixteen.append(out)
    return icon_id, deep, sixteen


def folders(args):
    if args:
        return [os.path.abspath(a) for a in args]
    found = []
    for root, _, files in os.walk(HERE):
        if any(f.endswith(".art") for f in files):
            found.append(root)
    return sorted(found)


def outputs(folder, shown):
    """Every file the folder's art gives: {path: bytes}."""
    files, listing = {}, ["# id       256-colour form     16-colour form (made by make_icons.py)"]
    for art in sorted(f for f in os.listdir(folder) if f.endswith(".art")):
        name = art[:-4]
        icon_id, deep, sixteen = read_art(os.path.join(folder, art), shown)
        files[os.path.join(folder, name + ".png")] = png_bytes(deep)
        files[os.path.join(folder, name + "-16.png")] = png_bytes(sixteen)
        listing.append(f"{icon_id}  {name}.png  {name}-16.png")
    files[os.path.join(folder, "icons.list")] = ("\n".join(listing) + "\n").encode("ascii")
    return files


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    try:
        shown = read_palette()
        stale = []
        for folder in folders(args):
            for path, data in outputs(folder, shown).items():
                have = open(path, "rb").read() if os.path.exists(path) else None
                if have == data:
                    continue
                if check:
                    stale.append(os.path.relpath(path, HERE))
                else:
                    with open(path, "wb") as f:
                        f.write(data)
        if stale:
            print("make_icons: not what the art gives (run demo/icons/make_icons.py): " + ", ".join(stale),
                  file=sys.stderr)
            return 1
    except (ArtError, OSError, ValueError, IndexError) as e:
        print(f"make_icons: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
