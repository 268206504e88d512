// The rasteriser: lines by Bresenham's rule without their end point,
// rectangles, ellipses and polygons by rows of spans, single pixels, filled
// and framed rectangles, and regions painted; everything on whole pixels of a
// 32-bit surface, clipped by rows.
#include "platform/win/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace hv {

using namespace hv::win;
using namespace hv::win::gdi;

namespace {

// Pixels of a line without its end point.
template <class F>
void LinePixels(int x0, int y0, int x1, int y1, F&& plot) {
    // dy is kept negative, so err holds the balance of both axes in one number. From (0,0) to
    // (3,1), dx is 3, dy is -1 and err starts at 2; the pixels plotted are (0,0), (1,0) and (2,1).
    // Equal end points plot nothing.
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        plot(x0, y0);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        // Tested with the same e2 as above, not with the changed err, so both steps can happen in
        // one round and give a diagonal move.
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Takes device coordinates and leaves the call to Touched to its callers, which may draw many
// lines in a row.
void DrawLineDevice(Dc& d, const Clip& c, int x0, int y0, int x1, int y1) {
    if (c.Empty() || !PenVisible(d.st))
        return;
    uint32_t pix = Resolve(d, d.st.penData.lopnColor);
    int rop = d.st.rop2;
    int w = PenWidth(d.st);
    Surface& s = *c.s;
    auto fill = [&](int y, int a, int b) { FillSpan(s, y, a, b, pix, rop); };
    if (w == 1) {
        // A horizontal line is one span instead of many single pixels. The end point stays out in
        // both directions: from x 5 to x 2 it covers 3, 4 and 5, hence the + 1 on both bounds.
        // Equal ends draw nothing.
        if (y0 == y1) {
            if (x0 < x1)
                c.Row(y0, x0, x1, fill);
            else if (x0 > x1)
                c.Row(y0, x1 + 1, x0 + 1, fill);
            return;
        }
        LinePixels(x0, y0, x1, y1, [&](int x, int y) { c.Row(y, x, x + 1, fill); });
        return;
    }
    // A wide pen puts a square of w by w pixels at each point of the line. Width 3 reaches one
    // pixel to each side; width 4 reaches two up and left but one down and right.
    int h0 = w / 2;
    LinePixels(x0, y0, x1, y1, [&](int x, int y) {
        for (int yy = y - h0; yy < y - h0 + w; ++yy)
            c.Row(yy, x - h0, x - h0 + w, fill);
    });
}


// Ellipse rows helper: the interior of an area given by rows (each one span).
void InteriorRows(const std::vector<Span>& f, std::vector<Span>& in) {
    in.resize(f.size());
    for (size_t i = 0; i < f.size(); ++i) {
        // The first and last rows lack a neighbour above or below, so they belong wholly to the
        // outline.
        if (i == 0 || i + 1 == f.size() || f[i].x1 <= f[i].x0) {
            in[i] = Span{0, 0};
            continue;
        }
        // A pixel is interior when its left, right, upper and lower neighbours all lie in the
        // shape. With rows [2,6), [1,7) and [0,8), the middle one gives a = max(2, 2, 0) = 2 and b
        // = min(6, 6, 8) = 6, leaving pixels 1 and 6 to the outline.
        int a = std::max({f[i].x0 + 1, f[i - 1].x0, f[i + 1].x0});
        int b = std::min({f[i].x1 - 1, f[i - 1].x1, f[i + 1].x1});
        in[i] = b > a ? Span{a, b} : Span{0, 0};
    }
}

// The buffers are shared by all calls and keep their memory between them. Ellipse uses all three,
// so just one ellipse can be in progress at a time.
std::vector<Span>& Scratch(int i) {
    static std::vector<Span> s[3];
    return s[i];
}

} // namespace

BOOL LineTo(HDC dc, int x, int y) {
    Dc* d = GetDc(dc);
    if (!d)
        return FALSE;
    Clip c = MakeClip(*d);
    DrawLineDevice(*d, c, DevX(*d, d->st.cur.x), DevY(*d, d->st.cur.y), DevX(*d, x), DevY(*d, y));
    // The current point is kept in logical coordinates and moves even when the line was clipped
    // away or the pen is null.
    d->st.cur = POINT{x, y};
    Touched(*d);
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* pts, int count) {
    Dc* d = GetDc(dc);
    if (!d || !pts || count < 2)
        return FALSE;
    Clip c = MakeClip(*d);
    // Each segment omits its end point and the next one starts there, so with a one-pixel pen a
    // joint is not drawn twice by its two segments. That matters for raster operations that depend
    // on the old pixel. The last point stays undrawn, and the current point is neither used nor
    // moved.
    for (int i = 0; i + 1 < count; ++i)
        DrawLineDevice(*d, c, DevX(*d, pts[i].x), DevY(*d, pts[i].y), DevX(*d, pts[i + 1].x), DevY(*d, pts[i + 1].y));
    Touched(*d);
    return TRUE;
}

namespace {
// A filled shape's box in device coordinates (corners put in order), where
// it may draw, and its brush.
struct Shape {
    Dc* d = nullptr;
    Clip c;
    int l = 0, t = 0, r = 0, b = 0;
    int rop = R2_COPYPEN;
    bool brush = false;
    // Holds a colour only when brush is true.
    uint32_t bpix = 0;
};

// False means a bad device context. An empty clip still gives true, and the callers then return
// TRUE without drawing.
bool BeginShape(HDC dc, int left, int top, int right, int bottom, Shape& sh) {
    sh.d = GetDc(dc);
    if (!sh.d)
        return false;
    Dc& d = *sh.d;
    sh.l = DevX(d, left);
    sh.t = DevY(d, top);
    sh.r = DevX(d, right);
    sh.b = DevY(d, bottom);
    // Ordering the corners in device space lets callers treat l and t as inside and r and b as
    // just outside, whichever way round the corners came.
    if (sh.l > sh.r)
        std::swap(sh.l, sh.r);
    if (sh.t > sh.b)
        std::swap(sh.t, sh.b);
    sh.c = MakeClip(d);
    sh.rop = d.st.rop2;
    sh.brush = BrushVisible(d.st);
    sh.bpix = sh.brush ? Resolve(d, d.st.brushData.lbColor) : 0;
    return true;
}
} // namespace

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    Shape sh;
    if (!BeginShape(dc, left, top, right, bottom, sh))
        return FALSE;
    if (sh.c.Empty())
        return TRUE;
    Dc* d = sh.d;
    const Clip& c = sh.c;
    Surface& s = *c.s;
    const int l = sh.l, t = sh.t, r = sh.r, b = sh.b, rop = sh.rop;
    const bool brush = sh.brush;
    const uint32_t bpix = sh.bpix;
    if (!PenVisible(d->st)) {
        // The null pen leaves out the outline: the filled area is one pixel smaller.
        if (brush)
            for (int y = t; y < b - 1; ++y)
                c.Row(y, l, r - 1, [&](int yy, int a, int e) { FillSpan(s, yy, a, e, bpix, rop); });
        Touched(*d);
        return TRUE;
    }
    const uint32_t ppix = Resolve(*d, d->st.penData.lopnColor);
    const int w = PenWidth(d->st);
    auto pen = [&](int yy, int a, int e) { FillSpan(s, yy, a, e, ppix, rop); };
    auto fill = [&](int yy, int a, int e) { FillSpan(s, yy, a, e, bpix, rop); };
    for (int y = t; y < b; ++y) {
        // Rows within the pen's width of the top or bottom are all outline. The others get a left
        // strip, a right strip and the fill between them.
        if (y < t + w || y >= b - w) {
            c.Row(y, l, r, pen);
            continue;
        }
        c.Row(y, l, std::min(l + w, r), pen);
        // The bounds keep the strips apart in a narrow box: with l 0, r 5 and w 3 the left strip
        // is [0,3) and the right one [3,5). No pixel is then drawn twice, which would show under
        // an inverting raster operation.
        c.Row(y, std::max(r - w, l + w), r, pen);
        if (brush && r - w > l + w)
            c.Row(y, l + w, r - w, fill);
    }
    Touched(*d);
    return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    Shape sh;
    if (!BeginShape(dc, left, top, right, bottom, sh))
        return FALSE;
    if (sh.c.Empty())
        return TRUE;
    Dc* d = sh.d;
    const Clip& c = sh.c;
    Surface& s = *c.s;
    const int l = sh.l, t = sh.t, r = sh.r, b = sh.b, rop = sh.rop;
    const bool brush = sh.brush;
    const uint32_t bpix = sh.bpix;
    auto fill = [&](int yy, int a, int e) { FillSpan(s, yy, a, e, bpix, rop); };
    std::vector<Span>& outer = Scratch(0);
    if (!PenVisible(d->st)) {
        if (brush) {
            // As in Rectangle, the null pen makes the filled area one pixel smaller at the right
            // and bottom.
            EllipseRows(l, t, r - 1, b - 1, outer);
            for (size_t i = 0; i < outer.size(); ++i)
                c.Row(t + int(i), outer[i].x0, outer[i].x1, fill);
        }
        Touched(*d);
        return TRUE;
    }
    const uint32_t ppix = Resolve(*d, d->st.penData.lopnColor);
    auto pen = [&](int yy, int a, int e) { FillSpan(s, yy, a, e, ppix, rop); };
    const int w = PenWidth(d->st);
    EllipseRows(l, t, r, b, outer);
    std::vector<Span>& inner = Scratch(1);
    std::vector<Span>& interior = Scratch(2);
    // The row where the inner ellipse starts; interior is indexed from here when the pen is wide.
    int it = t + (w - 1);
    if (w == 1) {
        InteriorRows(outer, interior);
    } else {
        // The box shrinks by w - 1 on each side and InteriorRows takes off the last pixel, so the
        // outline comes to the pen's width and a wide pen grows inwards, not outwards.
        EllipseRows(l + (w - 1), t + (w - 1), r - (w - 1), b - (w - 1), inner);
        InteriorRows(inner, interior);
    }
    for (size_t i = 0; i < outer.size(); ++i) {
        int y = t + int(i);
        Span o = outer[i];
        Span in{0, 0};
        // Row y's place in interior. With t 10 and w 3, it is 12: row 11 gives -1 and row 12 gives
        // 0, the first interior row, which is empty. Rows 10 to 12 are thus all pen, and fill can
        // begin at row 13.
        int k = y - (w == 1 ? t : it);
        if (k >= 0 && size_t(k) < interior.size())
            in = interior[size_t(k)];
        if (in.x1 <= in.x0) {
            c.Row(y, o.x0, o.x1, pen);
            continue;
        }
        // Pen, fill and pen cover the row without overlapping, so each pixel gets the raster
        // operation once.
        c.Row(y, o.x0, in.x0, pen);
        c.Row(y, in.x1, o.x1, pen);
        if (brush)
            c.Row(y, in.x0, in.x1, fill);
    }
    Touched(*d);
    return TRUE;
}

BOOL Polygon(HDC dc, const POINT* pts, int count) {
    Dc* d = GetDc(dc);
    if (!d || !pts || count < 2)
        return FALSE;
    std::vector<POINT> dev(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        dev[size_t(i)] = POINT{DevX(*d, pts[i].x), DevY(*d, pts[i].y)};
    Clip c = MakeClip(*d);
    if (c.Empty())
        return TRUE;
    // The fill goes first so that the outline is drawn over its edges.
    if (BrushVisible(d->st)) {
        uint32_t bpix = Resolve(*d, d->st.brushData.lbColor);
        int rop = d->st.rop2;
        int first = 0;
        std::vector<std::vector<Span>> rows;
        // rows[0] belongs to device row first. A row can hold several spans, as a concave or
        // self-crossing polygon is entered more than once.
        PolygonRows(dev.data(), count, d->st.polyFill == WINDING, first, rows);
        for (size_t i = 0; i < rows.size(); ++i)
            for (const Span& sp : rows[i])
                c.Row(first + int(i), sp.x0, sp.x1, [&](int yy, int a, int e) { FillSpan(*c.s, yy, a, e, bpix, rop); });
    }
    for (int i = 0; i < count; ++i) {
        const POINT& p = dev[size_t(i)];
        // The remainder closes the figure: with four points the last edge runs from point 3 to
        // point 0. As each edge omits its end and the next begins there, every corner is drawn.
        // Two points give a line drawn there and back.
        const POINT& q = dev[size_t((i + 1) % count)];
        DrawLineDevice(*d, c, p.x, p.y, q.x, q.y);
    }
    Touched(*d);
    return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    Dc* d = GetDc(dc);
    if (!d)
        return CLR_INVALID;
    Clip c = MakeClip(*d);
    int dx = DevX(*d, x), dy = DevY(*d, y);
    if (c.Empty() || !c.Visible(dx, dy))
        return CLR_INVALID;
    uint32_t pix = Resolve(*d, color);
    // Written straight to the surface, so the raster operation set in the device context plays no
    // part.
    c.s->Row(dy)[dx] = pix;
    Touched(*d);
    // Returns the colour as stored, which can differ from the one asked for once Resolve has
    // mapped it.
    return ColorOf(pix);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    Dc* d = GetDc(dc);
    if (!d)
        return CLR_INVALID;
    Clip c = MakeClip(*d);
    int dx = DevX(*d, x), dy = DevY(*d, y);
    // Reading is clipped as well: a point outside the visible area gives CLR_INVALID and not what
    // the surface holds there.
    if (c.Empty() || !c.Visible(dx, dy))
        return CLR_INVALID;
    return ColorOf(c.s->Get(dx, dy));
}

namespace {
// Device coordinates, with r and b just outside the area. When b is not below t no row is drawn.
void FillRectDevice(Dc& d, const Clip& c, int l, int t, int r, int b, uint32_t pix, int rop) {
    for (int y = t; y < b; ++y)
        c.Row(y, l, r, [&](int yy, int a, int e) { FillSpan(*c.s, yy, a, e, pix, rop); });
    Touched(d);
}
// Gives null both for a handle that is no brush and for the null brush, so callers treat the two
// alike: nothing to paint, and no failure.
Obj* BrushObj(HBRUSH brush) {
    Obj* o = GetObj(brush.h, ObjType::Brush);
    return o && o->brush.lbStyle != BS_NULL ? o : nullptr;
}
} // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    Dc* d = GetDc(dc);
    Obj* o = BrushObj(brush);
    if (!d || !rect)
        return FALSE;
    if (!o)
        return TRUE;
    Clip c = MakeClip(*d);
    // Uses R2_COPYPEN, so the device context's raster operation is ignored; its own brush isn't
    // used either.
    if (!c.Empty())
        FillRectDevice(*d, c, DevX(*d, rect->left), DevY(*d, rect->top), DevX(*d, rect->right),
                       DevY(*d, rect->bottom), Resolve(*d, o->brush.lbColor), R2_COPYPEN);
    return TRUE;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    Dc* d = GetDc(dc);
    Obj* o = BrushObj(brush);
    if (!d || !rect)
        return FALSE;
    if (!o)
        return TRUE;
    Clip c = MakeClip(*d);
    if (c.Empty())
        return TRUE;
    int l = DevX(*d, rect->left), t = DevY(*d, rect->top), r = DevX(*d, rect->right), b = DevY(*d, rect->bottom);
    if (r <= l || b <= t)
        return TRUE;
    uint32_t pix = Resolve(*d, o->brush.lbColor);
    // Four strips one pixel thick whatever the pen. The side strips start below the top row and
    // stop above the bottom one, so they vanish when the box is one or two pixels high.
    FillRectDevice(*d, c, l, t, r, t + 1, pix, R2_COPYPEN);
    FillRectDevice(*d, c, l, b - 1, r, b, pix, R2_COPYPEN);
    FillRectDevice(*d, c, l, t + 1, l + 1, b - 1, pix, R2_COPYPEN);
    FillRectDevice(*d, c, r - 1, t + 1, r, b - 1, pix, R2_COPYPEN);
    return TRUE;
}

BOOL InvertRect(HDC dc, const RECT* rect) {
    Dc* d = GetDc(dc);
    if (!d || !rect)
        return FALSE;
    Clip c = MakeClip(*d);
    // R2_NOT works from the pixel already there, so the colour passed is a plain 0. Inverting the
    // same rectangle again restores it.
    if (!c.Empty())
        FillRectDevice(*d, c, DevX(*d, rect->left), DevY(*d, rect->top), DevX(*d, rect->right),
                       DevY(*d, rect->bottom), 0, R2_NOT);
    return TRUE;
}

namespace {
BOOL RegionOp(HDC dc, HRGN rgn, bool invert, COLORREF color) {
    Dc* d = GetDc(dc);
    Region* r = RegionOf(rgn);
    if (!d || !r)
        return FALSE;
    Clip c = MakeClip(*d);
    if (c.Empty())
        return TRUE;
    // The region is in logical coordinates and is shifted, not scaled. With winOrg.y 20 and
    // vpOrg.y 5 the offset is -15, so region row 30 lands on device row 15.
    int ox = -d->st.winOrg.x + d->st.vpOrg.x, oy = -d->st.winOrg.y + d->st.vpOrg.y;
    uint32_t pix = invert ? 0 : Resolve(*d, color);
    // The horizontal limits are wide enough to take in each region row whole; the actual cutting
    // is done by the clip once the offset has been added.
    for (int y = r->Top(); y < r->Bottom(); ++y)
        r->ForEachInRow(y, INT32_MIN / 2, INT32_MAX / 2, [&](int a, int e) {
            c.Row(y + oy, a + ox, e + ox,
                  [&](int ry, int p, int q) { FillSpan(*c.s, ry, p, q, pix, invert ? R2_NOT : R2_COPYPEN); });
        });
    Touched(*d);
    return TRUE;
}
} // namespace

BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush) {
    Obj* o = BrushObj(brush);
    if (!o)
        return GetDc(dc) && RegionOf(rgn);
    return RegionOp(dc, rgn, false, o->brush.lbColor);
}

BOOL PaintRgn(HDC dc, HRGN rgn) {
    Dc* d = GetDc(dc);
    if (!d)
        return FALSE;
    // A null brush draws nothing, yet a bad region handle is still reported as failure.
    if (!BrushVisible(d->st))
        return RegionOf(rgn) != nullptr;
    return RegionOp(dc, rgn, false, d->st.brushData.lbColor);
}

BOOL InvertRgn(HDC dc, HRGN rgn) { return RegionOp(dc, rgn, true, 0); }

} // namespace hv
