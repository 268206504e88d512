// Block copies: PatBlt, BitBlt and StretchBlt with the raster operations
// of source, destination and pattern.
#include "platform/win/Gdi.h"

#include <algorithm>
#include <cstring>

namespace hv {

using namespace hv::win;
using namespace hv::win::gdi;

namespace {

// Fills and copies blocks of pixels, combining source, destination and pattern colours through
// Rop3. A call finds its contexts, builds the destination's Clip, maps logical to device
// coordinates and lets Clip::Row hand back the visible runs of a row, so the loops write there
// alone; Touched then marks the window as drawn on. BitBlt passes operations without a source on
// to PatBlt, and StretchBlt passes unscaled copies on to BitBlt. The static row buffer returned
// here is shared between calls and grows to the widest row copied.
std::vector<uint32_t>& RowScratch() {
    static std::vector<uint32_t> v;
    return v;
}

} // namespace

namespace {
// A block operation's result from source S, destination D and pattern P.
inline uint32_t Rop3(DWORD rop, uint32_t s, uint32_t d, uint32_t p) {
    uint32_t r;
    switch (rop) {
    case SRCCOPY: r = s; break;
    case SRCPAINT: r = s | d; break;
    case SRCAND: r = s & d; break;
    case SRCINVERT: r = s ^ d; break;
    case SRCERASE: r = s & ~d; break;
    case NOTSRCCOPY: r = ~s; break;
    case NOTSRCERASE: r = ~(s | d); break;
    case DSTINVERT: r = ~d; break;
    case PATCOPY: r = p; break;
    case PATINVERT: r = p ^ d; break;
    case BLACKNESS: r = 0; break;
    case WHITENESS: r = 0xFFFFFF; break;
    // An operation not listed acts as a plain source copy; UsesSource counts it as needing a
    // source too, so the two must stay in step.
    default: r = s; break;
    }
    // Inverting also flips the top byte, so it is cut off and set to FF again: NOTSRCCOPY of
    // FF102030 gives 00EFDFCF and leaves here as FFEFDFCF.
    return (r & 0xFFFFFF) | 0xFF000000u;
}
bool UsesSource(DWORD rop) {
    return rop != DSTINVERT && rop != PATCOPY && rop != PATINVERT && rop != BLACKNESS && rop != WHITENESS;
}
} // namespace

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    Dc* d = GetDc(dc);
    if (!d)
        return FALSE;
    Clip c = MakeClip(*d);
    if (c.Empty())
        return TRUE;
    // A negative size extends to the left or upwards: x 10 with width -4 gives l 10 and r 6,
    // swapped to cover columns 6 to 9.
    int l = DevX(*d, x), t = DevY(*d, y), r = l + width, b = t + height;
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    uint32_t p = BrushVisible(d->st) ? Resolve(*d, d->st.brushData.lbColor) : 0;
    for (int yy = t; yy < b; ++yy)
        c.Row(yy, l, r, [&](int ry, int a, int e) {
            uint32_t* row = c.s->Row(ry);
            for (int xx = a; xx < e; ++xx)
                row[xx] = Rop3(rop, 0, row[xx], p);
        });
    Touched(*d);
    return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    Dc* d = GetDc(dst);
    if (!d)
        return FALSE;
    if (!UsesSource(rop))
        return PatBlt(dst, x, y, width, height, rop);
    Dc* sd = GetDc(src);
    if (!sd)
        return FALSE;
    Clip c = MakeClip(*d);
    Surface* ss = Target(*sd);
    if (c.Empty() || !ss || width <= 0 || height <= 0)
        return TRUE;
    int dx = DevX(*d, x), dy = DevY(*d, y);
    int sx = DevX(*sd, srcX), sy = DevY(*sd, srcY);
    // Source pixels outside the source surface are not copied.
    if (sx < 0) {
        // The part cut from the source shifts the destination as well: with sx -3 and width 10,
        // the copy starts 3 pixels further right and is 7 wide.
        dx -= sx;
        width += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        height += sy;
        sy = 0;
    }
    width = std::min(width, ss->w - sx);
    height = std::min(height, ss->h - sy);
    if (width <= 0 || height <= 0)
        return TRUE;
    uint32_t p = BrushVisible(d->st) ? Resolve(*d, d->st.brushData.lbColor) : 0;
    const bool same = ss == c.s;
    std::vector<uint32_t>& tmp = RowScratch();
    if (tmp.size() < size_t(width))
        tmp.resize(size_t(width));
    // Within one surface, copy rows away from the direction of the move so
    // that no source row is overwritten before it is read.
    const bool upward = same && dy > sy;
    for (int i = 0; i < height; ++i) {
        int row = upward ? height - 1 - i : i;
        const uint32_t* srow = ss->Row(sy + row) + sx;
        // The source row goes through the buffer because, within one surface, source and
        // destination may overlap on the same row.
        std::memcpy(tmp.data(), srow, size_t(width) * 4);
        c.Row(dy + row, dx, dx + width, [&](int ry, int a, int e) {
            uint32_t* out = c.s->Row(ry);
            // Shifted by dx so that the source pixel has the same index as its destination column.
            const uint32_t* in = tmp.data() - dx;
            if (rop == SRCCOPY)
                std::memcpy(out + a, in + a, size_t(e - a) * 4);
            else
                for (int xx = a; xx < e; ++xx)
                    out[xx] = Rop3(rop, in[xx], out[xx], p);
        });
    }
    Touched(*d);
    return TRUE;
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
    // Equal sizes need no scaling. With valid contexts an equal size of zero succeeds this way,
    // while the scaling path below refuses sizes of zero or less.
    if (width == srcWidth && height == srcHeight)
        return BitBlt(dst, x, y, width, height, src, srcX, srcY, rop);
    Dc* d = GetDc(dst);
    Dc* sd = GetDc(src);
    if (!d || !sd || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return FALSE;
    Clip c = MakeClip(*d);
    Surface* ss = Target(*sd);
    if (c.Empty() || !ss)
        return TRUE;
    int dx = DevX(*d, x), dy = DevY(*d, y), sx = DevX(*sd, srcX), sy = DevY(*sd, srcY);
    uint32_t p = BrushVisible(d->st) ? Resolve(*d, d->st.brushData.lbColor) : 0;
    for (int j = 0; j < height; ++j) {
        // Picks the nearest earlier source row: 2 rows stretched to 4 are read as 0, 0, 1, 1. The
        // product is taken in 64 bits so that it cannot overflow.
        int srcRow = sy + int(int64_t(j) * srcHeight / height);
        if (srcRow < 0 || srcRow >= ss->h)
            continue;
        c.Row(dy + j, dx, dx + width, [&](int ry, int a, int e) {
            uint32_t* out = c.s->Row(ry);
            for (int xx = a; xx < e; ++xx) {
                int scol = sx + int(int64_t(xx - dx) * srcWidth / width);
                if (scol >= 0 && scol < ss->w)
                    out[xx] = Rop3(rop, ss->Get(scol, srcRow), out[xx], p);
            }
        });
    }
    Touched(*d);
    return TRUE;
}

} // namespace hv
