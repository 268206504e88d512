#!/usr/bin/env python3
"""Makes the suite's desktop icon at one size from its 32 x 32 badge.

    hicolor.py BADGE.png SIZE OUT.png

Every pixel of OUT is the badge's pixel nearest to its centre (nearest
neighbour): no pixel is mixed from others, so the icon stays as sharp as the
badge at every size and holds only the badge's colours. Reads 8-bit RGB or
RGBA PNG pictures without interlace (what demo/icons/make_icons.py and the
programs' snapshots write) and writes RGBA, with no library beyond Python's
own.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG picture")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        raise ValueError(f"{path} has no header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA pictures without interlace are read")
    raw = zlib.decompress(idat)
    bpp = 4 if colour == 6 else 3
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
            elif kind != 0:
                raise ValueError(f"{path}: unknown row filter {kind}")
        rows.append(bytes(line) if bpp == 4
                    else b"".join(line[i:i + 3] + b"\xff" for i in range(0, stride, 3)))
        prev = line
    return width, height, rows


def write_png(path, size, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def nearest(source_size, size, i):
    """The source pixel whose area holds the centre of pixel i of size."""
    return (2 * i + 1) * source_size // (2 * size)


def main(argv):
    if len(argv) != 3 or not argv[1].isdigit() or int(argv[1]) < 1:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    width, height, rows = read_png(argv[0])
    size = int(argv[1])
    out = []
    for y in range(size):
        src = rows[nearest(height, size, y)]
        out.append(b"".join(src[nearest(width, size, x) * 4:nearest(width, size, x) * 4 + 4] for x in range(size)))
    write_png(argv[2], size, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
