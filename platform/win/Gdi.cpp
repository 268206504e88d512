// Drawing objects, device contexts and the rasteriser. Everything lands on
// whole pixels of a 32-bit surface: lines by Bresenham's rule without their
// end point, rectangles and ellipses by rows of spans, all clipped by rows
// against the paint region and the clip region. Pens and brushes are slots
// of one table (no allocation when they are made and deleted per shape).
#include "platform/qt/Internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace hv::qt {

// Negative sizes become 0, yet the image is made at least 1 x 1, so img is never null afterwards;
// w and h keep the clamped size. Resize(0, 5) gives a 1 x 5 image with w = 0 and h = 5.
void Surface::Resize(int width, int height, uint32_t fill, bool keepContents) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size returns with the old pixels in place: fill is not applied, even when
    // keepContents is false. A caller that needs a fresh fill must drop img first.
    if (width == w && height == h && !img.isNull())
        return;
    QImage next(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    next.fill(fill);
    if (keepContents && !img.isNull()) {
        // Only the part common to both sizes is copied; when the surface grows, the new right and
        // bottom parts keep fill.
        int cw = std::min(width, w), ch = std::min(height, h);
        for (int y = 0; y < ch; ++y)
            std::memcpy(next.scanLine(y), img.constScanLine(y), size_t(cw) * 4);
    }
    // bits and stride are taken again after the move because the pixels now live in another
    // buffer; row pointers obtained before a resize are stale. stride counts pixels, not bytes.
    img = std::move(next);
    w = width;
    h = height;
    bits = reinterpret_cast<uint32_t*>(img.bits());
    stride = int(img.bytesPerLine() / 4);
}

namespace {

// Free marks a slot waiting on the free list, so a lookup for a real type fails on a deleted
// handle.
enum class ObjType : uint8_t { Free, Pen, Brush, Font, Region, Bitmap, Palette };

// One slot has room for every kind of object, and type says which fields count. region and bitmap
// may stay allocated in a free slot, for the next object made there to use again.
struct Obj {
    ObjType type = ObjType::Free;
    bool stock = false;
    LOGPEN pen;
    LOGBRUSH brush;
    LOGFONT font;
    FontRec* fontRec = nullptr;
    // The FontGeneration() value at which fontRec was found; FontOf realizes the font again when
    // the two differ.
    int fontGen = 0;
    std::unique_ptr<Region> region;
    std::unique_ptr<Surface> bitmap;
    int bitmapBpp = 32;
    // Saved states count too, not just the current selection. DeleteObject refuses a bitmap while
    // this is above zero.
    int selected = 0; // device contexts that have the bitmap selected
    std::vector<PALETTEENTRY> palette;
};

// The handle is the index. Slot 0 is made at the start and never handed out, so a zero handle is
// always invalid. The vector moves when it grows, so an Obj pointer or reference must not be held
// across NewObj.
std::vector<Obj>& Objs() {
    static std::vector<Obj> objs(1);
    return objs;
}
// A stack: the slot freed last is the first used again.
std::vector<uint16_t>& FreeObjs() {
    static std::vector<uint16_t> f;
    return f;
}

// Returns 0 when the table is full; handles have 16 bits, so 65535 slots can be in use beside slot
// 0. A reused slot gets only its type and stock flag set, so each creator must set the fields its
// type needs.
uint16_t NewObj(ObjType t) {
    auto& objs = Objs();
    uint16_t h;
    if (!FreeObjs().empty()) {
        h = FreeObjs().back();
        FreeObjs().pop_back();
    } else {
        if (objs.size() > 0xFFFF)
            return 0;
        h = uint16_t(objs.size());
        objs.emplace_back();
    }
    objs[h].type = t;
    objs[h].stock = false;
    return h;
}

// The type test rejects free slots and handles of another kind along with handle 0 and indexes
// past the table. The pointer holds until the table next grows.
Obj* GetObj(uint16_t h, ObjType t) {
    auto& objs = Objs();
    if (h == 0 || h >= objs.size() || objs[h].type != t)
        return nullptr;
    return &objs[h];
}

// Free is also the answer for handle 0 and for an index past the table, so a switch on the result
// needs just one default for all of them.
ObjType TypeOf(uint16_t h) {
    auto& objs = Objs();
    if (h == 0 || h >= objs.size())
        return ObjType::Free;
    return objs[h].type;
}

// Indexed by the stock object constants and filled by InitGdi; an index InitGdi does not set stays
// a null handle.
HGDIOBJ g_stock[17];
HBRUSH g_sysBrush[19];
HBITMAP g_stockBitmap; // the 1 x 1 bitmap of a fresh memory device context

// Fields not set here keep the defaults of LOGFONT. Only the default case asks for bold.
LOGFONT StockLogFont(int index) {
    LOGFONT lf;
    switch (index) {
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
        lf.lfHeight = 16;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        lf.lfFaceName = "Courier New";
        break;
    case ANSI_VAR_FONT:
        lf.lfHeight = 16;
        lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        lf.lfFaceName = "Arial";
        break;
    default: // SYSTEM_FONT, DEVICE_DEFAULT_FONT
        lf.lfHeight = 16;
        lf.lfWeight = FW_BOLD;
        lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        lf.lfFaceName = "System";
        break;
    }
    return lf;
}

// --- device contexts ------------------------------------------------------------------------

struct DcState {
    HPEN pen;
    // Copied from the table when the pen is selected. Lines and outlines are drawn from this copy,
    // so they need no table lookup.
    LOGPEN penData;
    HBRUSH brush;
    LOGBRUSH brushData;
    // Just the handle is kept for a font; FontOf looks it up whenever text is measured or drawn.
    HFONT font;
    HPALETTE palette;
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int rop2 = R2_COPYPEN;
    UINT textAlign = 0;
    int polyFill = ALTERNATE;
    // Device position = logical - winOrg + vpOrg. cur is kept in logical units, so changing an
    // origin moves the place where the next line starts.
    POINT vpOrg, winOrg, cur;
    // False means no clip region at all; true with an empty region means nothing can be drawn.
    bool hasClip = false;
    // clipSimple and clipBox are derived from clip by SetClipState, which must run after every
    // change of clip. The region is in device coordinates.
    bool clipSimple = true;
    RECT clipBox;
    Region clip;
    // Set for memory contexts only; each state holding one accounts for one in that bitmap's
    // selected count.
    HBITMAP bitmap;
};

// A Window context draws on its window's surface and a Memory context on its selected bitmap. A
// Display context has no surface: drawing calls succeed without effect, while text can still be
// measured.
struct Dc {
    bool used = false;
    enum Kind { Window, Memory, Display } kind = Display;
    HWND hwnd = 0;
    // The paint region is given when the context is made and is not part of DcState, so SaveDC,
    // RestoreDC and clip changes leave it alone.
    bool hasVis = false;
    bool visSimple = true;
    RECT visBox;
    Region vis;
    DcState st;
    // A stack of states; the level SaveDC returns is the depth after its push, counted from 1.
    std::vector<DcState> saved;
};

// As with the objects, slot 0 is reserved, and a Dc pointer is valid only until NewDc lets the
// vector grow.
std::vector<Dc>& Dcs() {
    static std::vector<Dc> dcs(1);
    return dcs;
}
std::vector<uint16_t>& FreeDcs() {
    static std::vector<uint16_t> f;
    return f;
}

// Null for handle 0, an index past the table and a context already freed; the public calls use
// this as their handle check.
Dc* GetDc(HDC h) {
    auto& dcs = Dcs();
    if (h.h == 0 || h.h >= dcs.size() || !dcs[h.h].used)
        return nullptr;
    return &dcs[h.h];
}

// Needs the stock objects to exist, since it copies the black pen and the white brush out of the
// table. The bitmap stays null here; CreateCompatibleDC puts one in.
void ResetState(DcState& st) {
    st = DcState{};
    st.pen = HPEN::From(g_stock[BLACK_PEN]);
    st.penData = Objs()[st.pen.h].pen;
    st.brush = HBRUSH::From(g_stock[WHITE_BRUSH]);
    st.brushData = Objs()[st.brush.h].brush;
    st.font = HFONT::From(g_stock[SYSTEM_FONT]);
    st.palette = HPALETTE::From(g_stock[DEFAULT_PALETTE]);
    st.bitmap = nullptr;
}

// Returns a null handle when the 16-bit handles are used up. In a reused slot visBox and visSimple
// may be left over, but they are read only while hasVis is true.
HDC NewDc(Dc::Kind kind, HWND hwnd) {
    InitGdi();
    auto& dcs = Dcs();
    uint16_t h;
    if (!FreeDcs().empty()) {
        h = FreeDcs().back();
        FreeDcs().pop_back();
    } else {
        if (dcs.size() > 0xFFFF)
            return HDC{};
        h = uint16_t(dcs.size());
        dcs.emplace_back();
    }
    // Taken after emplace_back, which may have moved the vector.
    Dc& d = dcs[h];
    d.used = true;
    d.kind = kind;
    d.hwnd = hwnd;
    d.hasVis = false;
    d.vis.Clear();
    d.saved.clear();
    ResetState(d.st);
    return HDC(h);
}

// A null or unknown bitmap is ignored, so callers may pass whatever a state holds. Every +1 must
// be matched by a -1 when the state that caused it is replaced or dropped, or the bitmap could
// never be deleted.
void BitmapSelectCount(HBITMAP b, int delta) {
    if (Obj* o = GetObj(b.h, ObjType::Bitmap))
        o->selected += delta;
}

// Gives back the bitmap counts of the current state and of each saved one. With one bitmap
// selected and SaveDC called twice the count is 3, and it returns to 0 here.
void FreeDc(HDC h) {
    Dc* d = GetDc(h);
    if (!d)
        return;
    if (d->kind == Dc::Memory && d->st.bitmap)
        BitmapSelectCount(d->st.bitmap, -1);
    for (auto& s : d->saved)
        if (d->kind == Dc::Memory && s.bitmap)
            BitmapSelectCount(s.bitmap, -1);
    // The slot goes on the free list only after it is marked unused, so the old handle fails in
    // GetDc until the slot is taken again.
    d->used = false;
    d->saved.clear();
    FreeDcs().push_back(h.h);
}

// Found afresh for every operation, because the window may have gone or another bitmap may have
// been selected since the last one. A window being destroyed counts as having no surface.
Surface* Target(const Dc& d) {
    switch (d.kind) {
    case Dc::Window: {
        WindowRec* r = FindRec(d.hwnd);
        return r && !r->destroying ? &r->surface : nullptr;
    }
    case Dc::Memory: {
        Obj* o = GetObj(d.st.bitmap.h, ObjType::Bitmap);
        return o ? o->bitmap.get() : nullptr;
    }
    default:
        return nullptr;
    }
}

// Only window surfaces are reported, through MarkShown; a change to a memory bitmap becomes
// visible when it is copied to a window.
void Touched(const Dc& d) {
    if (d.kind == Dc::Window)
        if (WindowRec* r = FindRec(d.hwnd))
            MarkShown(r);
}

// A high byte of 1 makes the low 16 bits an index into the selected palette: 0x01000002 with the
// default palette gives its entry 2, (0, 128, 0). An index past the palette gives black. For other
// high bytes the low 24 bits are taken as the colour.
uint32_t Resolve(const Dc& d, COLORREF c) {
    if ((c >> 24) == 1) {
        WORD i = WORD(c & 0xFFFF);
        Obj* p = GetObj(d.st.palette.h, ObjType::Palette);
        if (p && i < p->palette.size()) {
            const PALETTEENTRY& e = p->palette[i];
            return Pix(RGB(e.peRed, e.peGreen, e.peBlue));
        }
        return Pix(0);
    }
    return Pix(c & 0xFFFFFF);
}

// p is the pen or brush pixel and d the one already there. The operations also disturb the top
// byte, so the end masks it and sets it to FF: R2_NOT on FF0000FF gives FFFFFF00. Unknown codes
// act as R2_COPYPEN.
inline uint32_t Rop2(int rop, uint32_t p, uint32_t d) {
    uint32_t r;
    switch (rop) {
    case R2_BLACK: r = 0; break;
    case R2_NOTMERGEPEN: r = ~(d | p); break;
    case R2_MASKNOTPEN: r = d & ~p; break;
    case R2_NOTCOPYPEN: r = ~p; break;
    case R2_MASKPENNOT: r = p & ~d; break;
    case R2_NOT: r = ~d; break;
    case R2_XORPEN: r = d ^ p; break;
    case R2_NOTMASKPEN: r = ~(d & p); break;
    case R2_MASKPEN: r = d & p; break;
    case R2_NOTXORPEN: r = ~(d ^ p); break;
    case R2_NOP: r = d; break;
    case R2_MERGENOTPEN: r = d | ~p; break;
    case R2_MERGEPENNOT: r = p | ~d; break;
    case R2_MERGEPEN: r = d | p; break;
    case R2_WHITE: r = 0xFFFFFF; break;
    default: r = p; break; // R2_COPYPEN
    }
    return (r & 0xFFFFFF) | 0xFF000000u;
}

// Covers x0 up to but not including x1. There is no bounds check here: spans must have gone
// through Clip::Row first.
inline void FillSpan(Surface& s, int y, int x0, int x1, uint32_t pix, int rop) {
    uint32_t* row = s.Row(y);
    if (rop == R2_COPYPEN) {
        std::fill(row + x0, row + x1, pix);
    } else if (rop == R2_NOT) {
        // Flipping the low 24 bits inverts the colour and leaves the top byte alone, the same
        // result as Rop2 without its switch for each pixel.
        for (int x = x0; x < x1; ++x)
            row[x] ^= 0x00FFFFFF;
    } else if (rop != R2_NOP) {
        // R2_NOP falls through with the row untouched; the remaining codes need the old pixel.
        for (int x = x0; x < x1; ++x)
            row[x] = Rop2(rop, pix, row[x]);
    }
}

// What a device context may draw on: the surface's bounds narrowed by the
// paint region's and the clip region's boxes, and the regions themselves
// when they are not plain rectangles.
struct Clip {
    Surface* s = nullptr;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Set only when the paint region (a) or the clip region (b) is complex. They point into the
    // Dc, so a Clip is for one operation and must not outlive a change of either region.
    const Region* a = nullptr;
    const Region* b = nullptr;
    bool Empty() const { return !s || x0 >= x1 || y0 >= y1; }
    // Cuts one span to the box, then to the regions, and calls f once for each visible piece,
    // perhaps not at all. With a box of 0..100 and a region row of 3..8 and 10..30, the span
    // -5..20 becomes 3..8 and 10..20. The ends are exclusive throughout.
    template <class F>
    void Row(int y, int sx0, int sx1, F&& f) const {
        if (y < y0 || y >= y1)
            return;
        if (sx0 < x0)
            sx0 = x0;
        if (sx1 > x1)
            sx1 = x1;
        if (sx0 >= sx1)
            return;
        if (!a && !b) {
            f(y, sx0, sx1);
        } else if (a && b) {
            // The intersection of both regions: each piece left by the first is cut again by the
            // second.
            a->ForEachInRow(y, sx0, sx1, [&](int p, int q) { b->ForEachInRow(y, p, q, [&](int u, int v) { f(y, u, v); }); });
        } else {
            (a ? a : b)->ForEachInRow(y, sx0, sx1, [&](int p, int q) { f(y, p, q); });
        }
    }
    // Tests a span of one pixel, so it follows exactly the same rules as drawing.
    bool Visible(int x, int y) const {
        bool hit = false;
        Row(y, x, x + 1, [&](int, int, int) { hit = true; });
        return hit;
    }
};

// Can only shrink the box. Boxes that do not meet leave x0 >= x1 or y0 >= y1, which Empty()
// reports.
void Narrow(Clip& c, const RECT& r) {
    c.x0 = std::max(c.x0, r.left);
    c.y0 = std::max(c.y0, r.top);
    c.x1 = std::min(c.x1, r.right);
    c.y1 = std::min(c.y1, r.bottom);
}

// Without a surface the result is Empty(), and callers must test that before using s. The box
// starts as the surface's bounds, which keeps every span from Row inside the pixels.
Clip MakeClip(const Dc& d) {
    Clip c;
    c.s = Target(d);
    if (!c.s)
        return c;
    c.x1 = c.s->w;
    c.y1 = c.s->h;
    if (d.hasVis) {
        Narrow(c, d.visBox);
        // For a rectangular region the box says it all, and Row can skip the region walk.
        if (!d.visSimple)
            c.a = &d.vis;
    }
    if (d.st.hasClip) {
        Narrow(c, d.st.clipBox);
        if (!d.st.clipSimple)
            c.b = &d.st.clip;
    }
    return c;
}

// Origins only shift and never scale, so widths and heights are the same in both systems. With
// winOrg.x = 10 and vpOrg.x = 50, logical 30 becomes device 70.
inline int DevX(const Dc& d, int x) { return x - d.st.winOrg.x + d.st.vpOrg.x; }
inline int DevY(const Dc& d, int y) { return y - d.st.winOrg.y + d.st.vpOrg.y; }

void SetClipState(DcState& st) {
    st.clipBox = st.clip.Bounds();
    // An empty region counts as simple too; its bounds then have to leave the clip box empty.
    st.clipSimple = st.clip.Type() != COMPLEXREGION;
}

// Pixels of a line without its end point.
template <class F>
void LinePixels(int x0, int y0, int x1, int y1, F&& plot) {
    // err holds the distance from the true line, and a step may move along x, y or both. From
    // (0,0) to (3,1) it starts at 3 - 1 = 2 and plots (0,0), (1,0), (2,1), stopping at (3,1)
    // before plotting it. Equal end points plot nothing.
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
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Only PS_NULL is told apart; a pen of any other style is drawn as a solid line.
bool PenVisible(const DcState& st) { return st.penData.lopnStyle != PS_NULL; }
bool BrushVisible(const DcState& st) { return st.brushData.lbStyle != BS_NULL; }
// Widths of 0 and below draw as one pixel.
int PenWidth(const DcState& st) { return std::max(1, int(st.penData.lopnWidth.x)); }

// Takes device coordinates and leaves the end point out, so joined segments do not draw their
// common pixel twice with a thin pen. Callers report the change with Touched themselves.
void DrawLineDevice(Dc& d, const Clip& c, int x0, int y0, int x1, int y1) {
    if (c.Empty() || !PenVisible(d.st))
        return;
    uint32_t pix = Resolve(d, d.st.penData.lopnColor);
    int rop = d.st.rop2;
    int w = PenWidth(d.st);
    Surface& s = *c.s;
    auto fill = [&](int y, int a, int b) { FillSpan(s, y, a, b, pix, rop); };
    if (w == 1) {
        if (y0 == y1) {
            // A level thin line is one span rather than many single pixels. Going left from 10 to
            // 6, the start is drawn and the end is not: the span 7..11 covers pixels 7 to 10.
            // Equal ends draw nothing.
            if (x0 < x1)
                c.Row(y0, x0, x1, fill);
            else if (x0 > x1)
                c.Row(y0, x1 + 1, x0 + 1, fill);
            return;
        }
        LinePixels(x0, y0, x1, y1, [&](int x, int y) { c.Row(y, x, x + 1, fill); });
        return;
    }
    // A wide pen is a w x w square set down at each pixel of the thin line: w = 3 covers x - 1 to
    // x + 1. For an even width the extra pixel is on the left and top.
    int h0 = w / 2;
    LinePixels(x0, y0, x1, y1, [&](int x, int y) {
        for (int yy = y - h0; yy < y - h0 + w; ++yy)
            c.Row(yy, x - h0, x - h0 + w, fill);
    });
}

// Ellipse rows helper: the interior of an area given by rows (each one span).
void InteriorRows(const std::vector<Span>& f, std::vector<Span>& in) {
    // A pixel is interior when its left, right, upper and lower neighbours are all in the area.
    // What this leaves out is an outline one pixel thick without gaps.
    in.resize(f.size());
    for (size_t i = 0; i < f.size(); ++i) {
        // The first and last rows lack a neighbour row, so they are outline entirely, as is a row
        // with an empty span.
        if (i == 0 || i + 1 == f.size() || f[i].x1 <= f[i].x0) {
            in[i] = Span{0, 0};
            continue;
        }
        // With 3..7 above, 1..9 here and 0..10 below, a = max(2, 3, 0) = 3 and b = min(8, 7, 10) =
        // 7, so the interior is 3..7 and the outline takes 1..3 and 7..9.
        int a = std::max({f[i].x0 + 1, f[i - 1].x0, f[i + 1].x0});
        int b = std::min({f[i].x1 - 1, f[i - 1].x1, f[i + 1].x1});
        in[i] = b > a ? Span{a, b} : Span{0, 0};
    }
}

// Buffers shared by all calls of Ellipse (0 outer, 1 inner, 2 interior), kept to avoid allocating
// for each shape. Their contents are overwritten by the next ellipse.
std::vector<Span>& Scratch(int i) {
    static std::vector<Span> s[3];
    return s[i];
}

// BitBlt's copy of one source row; it grows to the widest copy so far and is not shrunk.
std::vector<uint32_t>& RowScratch() {
    static std::vector<uint32_t> v;
    return v;
}

} // namespace

// --- internal entry points ----------------------------------------------------------------------

void InitGdi() {
    // The calls that create objects or contexts run this first, so the stock objects take the
    // first slots of the table and exist before ResetState reads them.
    static bool done = false;
    if (done)
        return;
    // Set before the work, so a call that came back here meanwhile would return at once instead of
    // starting over.
    done = true;
    // The lambdas index Objs() again after NewObj and keep no reference, because NewObj may move
    // the table.
    auto stockPen = [](int style, COLORREF c) {
        uint16_t h = NewObj(ObjType::Pen);
        Objs()[h].pen = LOGPEN{UINT(style), POINT{1, 0}, c};
        // The stock flag makes DeleteObject report success while leaving the object in place for
        // other users.
        Objs()[h].stock = true;
        return HGDIOBJ(h);
    };
    auto stockBrush = [](UINT style, COLORREF c) {
        uint16_t h = NewObj(ObjType::Brush);
        Objs()[h].brush = LOGBRUSH{style, c, 0};
        Objs()[h].stock = true;
        return HGDIOBJ(h);
    };
    g_stock[WHITE_BRUSH] = stockBrush(BS_SOLID, RGB(255, 255, 255));
    g_stock[LTGRAY_BRUSH] = stockBrush(BS_SOLID, RGB(192, 192, 192));
    g_stock[GRAY_BRUSH] = stockBrush(BS_SOLID, RGB(128, 128, 128));
    g_stock[DKGRAY_BRUSH] = stockBrush(BS_SOLID, RGB(64, 64, 64));
    g_stock[BLACK_BRUSH] = stockBrush(BS_SOLID, RGB(0, 0, 0));
    g_stock[NULL_BRUSH] = stockBrush(BS_NULL, 0);
    g_stock[WHITE_PEN] = stockPen(PS_SOLID, RGB(255, 255, 255));
    g_stock[BLACK_PEN] = stockPen(PS_SOLID, RGB(0, 0, 0));
    g_stock[NULL_PEN] = stockPen(PS_NULL, 0);
    for (int f : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT}) {
        uint16_t h = NewObj(ObjType::Font);
        Objs()[h].font = StockLogFont(f);
        Objs()[h].stock = true;
        g_stock[f] = HGDIOBJ(h);
    }
    {
        // The old default palette: the 20 colours every screen had.
        static const BYTE rgb[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                        {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                        {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                        {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                        {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        uint16_t h = NewObj(ObjType::Palette);
        for (auto& c : rgb)
            Objs()[h].palette.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
        Objs()[h].stock = true;
        g_stock[DEFAULT_PALETTE] = HGDIOBJ(h);
    }
    for (int i = 0; i < 19; ++i) {
        uint16_t h = NewObj(ObjType::Brush);
        // The colour is read once, here; the brush does not follow a later change of the system
        // colour.
        Objs()[h].brush = LOGBRUSH{BS_SOLID, GetSysColor(i), 0};
        Objs()[h].stock = true;
        g_sysBrush[i] = HBRUSH(h);
    }
    {
        // Gives a new memory context a valid surface before the caller selects a bitmap; it is a
        // single black pixel.
        uint16_t h = NewObj(ObjType::Bitmap);
        Objs()[h].bitmap = std::make_unique<Surface>();
        Objs()[h].bitmap->Resize(1, 1, 0xFF000000u, false);
        Objs()[h].stock = true;
        g_stockBitmap = HBITMAP(h);
    }
}

// A null vis leaves the whole surface open to drawing. The region is copied, so the caller may
// change or drop its own afterwards.
HDC CreateWindowDc(WindowRec* r, const Region* vis) {
    HDC h = NewDc(Dc::Window, r->hwnd);
    Dc* d = GetDc(h);
    if (d && vis) {
        d->hasVis = true;
        d->vis.CopyFrom(*vis);
        d->visBox = d->vis.Bounds();
        d->visSimple = d->vis.Type() != COMPLEXREGION;
    }
    return h;
}

// The contexts become Display contexts: their handles stay valid for the code that still holds
// them, drawing has no effect, and ReleaseWindowDc still frees them.
void DcWindowGone(HWND hwnd) {
    for (auto& d : Dcs())
        if (d.used && d.kind == Dc::Window && d.hwnd == hwnd)
            d.kind = Dc::Display;
}

// Contexts find their window by handle at each operation, so open ones must be moved over when a
// window's handle changes.
void DcWindowRekey(HWND from, HWND to) {
    for (auto& d : Dcs())
        if (d.used && d.kind == Dc::Window && d.hwnd == from)
            d.hwnd = to;
}

// The slot keeps ownership. The Surface is allocated apart from the table, so this pointer
// survives the table's growth, unlike an Obj pointer.
Surface* BitmapSurface(HBITMAP bmp) {
    Obj* o = GetObj(bmp.h, ObjType::Bitmap);
    return o ? o->bitmap.get() : nullptr;
}

const Region* RegionFromHandle(HRGN rgn) {
    Obj* o = GetObj(rgn.h, ObjType::Region);
    return o ? o->region.get() : nullptr;
}

// The colour comes back as stored and may still be a palette index, which only Resolve with a
// context can turn into a pixel. On false, *color is not written.
bool BrushColor(HBRUSH brush, COLORREF* color) {
    Obj* o = GetObj(brush.h, ObjType::Brush);
    if (!o || o->brush.lbStyle == BS_NULL)
        return false;
    *color = o->brush.lbColor;
    return true;
}

// Display is accepted because DcWindowGone may have turned a window context into one. A memory
// context is refused and must go through DeleteDC.
bool ReleaseWindowDc(HDC dc) {
    Dc* d = GetDc(dc);
    if (!d || (d->kind != Dc::Window && d->kind != Dc::Display))
        return false;
    FreeDc(dc);
    return true;
}

} // namespace hv::qt

// --- the interface -----------------------------------------------------------------------------------
namespace hv {

using namespace hv::qt;

HGDIOBJ GetStockObject(int index) {
    InitGdi();
    if (index < 0 || index > 16)
        return HGDIOBJ{};
    return g_stock[index];
}

HBRUSH GetSysColorBrush(int index) {
    InitGdi();
    if (index < 0 || index >= 19)
        return HBRUSH{};
    return g_sysBrush[index];
}

// The width is stored as given, and PenWidth raises it to at least 1 when drawing. With a full
// table h is 0, so nothing is stored and a null handle is returned.
HPEN CreatePen(int style, int width, COLORREF color) {
    InitGdi();
    uint16_t h = NewObj(ObjType::Pen);
    if (h)
        Objs()[h].pen = LOGPEN{UINT(style), POINT{width, 0}, color};
    return HPEN(h);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    return pen ? CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : HPEN{};
}

HBRUSH CreateSolidBrush(COLORREF color) {
    InitGdi();
    uint16_t h = NewObj(ObjType::Brush);
    if (h)
        Objs()[h].brush = LOGBRUSH{BS_SOLID, color, 0};
    return HBRUSH(h);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush)
        return HBRUSH{};
    InitGdi();
    uint16_t h = NewObj(ObjType::Brush);
    // Patterns and hatches are not drawn: every style but BS_NULL becomes a solid brush of
    // lbColor.
    if (h)
        Objs()[h].brush = LOGBRUSH{brush->lbStyle == BS_NULL ? BS_NULL : BS_SOLID, brush->lbColor, 0};
    return HBRUSH(h);
}

HFONT CreateFontIndirect(const LOGFONT* font) {
    if (!font)
        return HFONT{};
    InitGdi();
    uint16_t h = NewObj(ObjType::Font);
    if (h) {
        Objs()[h].font = *font;
        // Clears the cached font, so that FontOf realizes the new description at its first use.
        Objs()[h].fontRec = nullptr;
    }
    return HFONT(h);
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, std::string_view face) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // Compared with zero instead of being cut to a byte: a flag of 256 would otherwise turn into
    // 0.
    lf.lfItalic = BYTE(italic != 0);
    lf.lfUnderline = BYTE(underline != 0);
    lf.lfStrikeOut = BYTE(strikeOut != 0);
    lf.lfCharSet = BYTE(charSet);
    lf.lfOutPrecision = BYTE(outPrecision);
    lf.lfClipPrecision = BYTE(clipPrecision);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitchAndFamily);
    lf.lfFaceName = std::string(face);
    return CreateFontIndirect(&lf);
}

namespace {
// An unknown or deleted handle falls back to the system font, so callers always have a font to
// measure with. The font is realized on first use and again after FontGeneration() changes. The
// stock font exists by then, since making any context runs InitGdi.
FontRec* FontOf(HFONT f) {
    Obj* o = GetObj(f.h, ObjType::Font);
    if (!o)
        o = GetObj(g_stock[SYSTEM_FONT].h, ObjType::Font);
    if (!o->fontRec || o->fontGen != FontGeneration()) {
        o->fontRec = RealizeFont(o->font);
        o->fontGen = FontGeneration();
    }
    return o->fontRec;
}
} // namespace

// The context argument is ignored: each bitmap has a 32-bit surface that starts black. The limit
// is 2^28 pixels, which at 4 bytes each is 1 GiB; the product is taken in 64 bits so that it
// cannot overflow before the test.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    InitGdi();
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 28))
        return HBITMAP{};
    uint16_t h = NewObj(ObjType::Bitmap);
    if (!h)
        return HBITMAP{};
    Obj& o = Objs()[h];
    if (!o.bitmap)
        o.bitmap = std::make_unique<Surface>();
    // With a null image Resize cannot take its early return for an equal size, so a Surface reused
    // from a deleted bitmap gets a new image filled with black.
    o.bitmap->img = QImage();
    o.bitmap->w = o.bitmap->h = 0;
    o.bitmap->Resize(width, height, 0xFF000000u, false);
    o.bitmapBpp = 32;
    o.selected = 0;
    return HBITMAP(h);
}

// The source depth is planes * bitsPerPixel. Pixels are converted for depths of 1, 24 and 32; for
// other depths, or without bits, the bitmap stays black.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    HBITMAP b = CreateCompatibleBitmap(HDC{}, width, height);
    Surface* s = BitmapSurface(b);
    if (!s)
        return b;
    UINT bpp = planes * bitsPerPixel;
    // Remembered only for GetObject to report; the surface itself stays at 32 bits.
    Objs()[b.h].bitmapBpp = int(bpp);
    if (!bits)
        return b;
    const BYTE* p = static_cast<const BYTE*>(bits);
    if (bpp == 1) {
        // Rows are padded to 16-bit words: 17 pixels take (17 + 15) / 16 = 2 words, or 4 bytes.
        int rowBytes = ((width + 15) / 16) * 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The highest bit of a byte is its leftmost pixel; a set bit gives white and a
                // clear one black.
                bool set = (p[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                s->Row(y)[x] = set ? 0xFFFFFFFFu : 0xFF000000u;
            }
    } else if (bpp == 24 || bpp == 32) {
        int bytes = int(bpp / 8);
        // The same word padding in bytes: 3 pixels of 3 bytes are 9, rounded up to 10.
        int rowBytes = ((width * bytes + 1) / 2) * 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const BYTE* q = p + y * rowBytes + x * bytes;
                // The bytes are stored as blue, green, red; a fourth byte is ignored and the top
                // byte is set to FF.
                s->Row(y)[x] = 0xFF000000u | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
            }
    }
    return b;
}

// Converts an uncompressed device-independent bitmap to a 32-bit surface. Unsupported depths,
// compression, empty sizes and too little data give a null handle before any bitmap is made.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER& hdr, DWORD init, const void* bits, size_t bitsSize,
                       const RGBQUAD* colors, size_t numColors, UINT) {
    int width = hdr.biWidth;
    int height = hdr.biHeight < 0 ? -hdr.biHeight : hdr.biHeight;
    // A positive height means that the first stored row is the bottom one; a negative height means
    // top-down.
    bool bottomUp = hdr.biHeight > 0;
    int bpp = hdr.biBitCount;
    if (width <= 0 || height <= 0 || hdr.biCompression != BI_RGB)
        return HBITMAP{};
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return HBITMAP{};
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 double
    // words, so 16 bytes.
    const uint64_t stride = ((uint64_t(width) * uint64_t(bpp) + 31) / 32) * 4;
    // All rows must fit in bitsSize, since the loops below read them without further checks.
    if ((init & CBM_INIT) && (!bits || stride * uint64_t(height) > bitsSize))
        return HBITMAP{};
    HBITMAP b = CreateCompatibleBitmap(dc, width, height);
    Surface* s = BitmapSurface(b);
    // Without CBM_INIT the data is ignored and the black bitmap is returned.
    if (!s || !(init & CBM_INIT))
        return b;
    // All 256 entries are filled, black beyond numColors, so any index the pixels can hold has a
    // colour.
    uint32_t table[256];
    for (size_t i = 0; i < 256; ++i) {
        if (colors && i < numColors)
            table[i] = 0xFF000000u | (uint32_t(colors[i].rgbRed) << 16) | (uint32_t(colors[i].rgbGreen) << 8) |
                       colors[i].rgbBlue;
        else
            table[i] = 0xFF000000u;
    }
    const BYTE* src = static_cast<const BYTE*>(bits);
    for (int row = 0; row < height; ++row) {
        const BYTE* p = src + stride * uint64_t(row);
        uint32_t* out = s->Row(bottomUp ? height - 1 - row : row);
        switch (bpp) {
        case 1:
            // Eight pixels to a byte, the leftmost in the highest bit.
            for (int x = 0; x < width; ++x)
                out[x] = table[(p[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            // Two pixels to a byte: even x in the upper half, odd x in the lower.
            for (int x = 0; x < width; ++x)
                out[x] = table[(x & 1) ? (p[x >> 1] & 0x0F) : (p[x >> 1] >> 4)];
            break;
        case 8:
            for (int x = 0; x < width; ++x)
                out[x] = table[p[x]];
            break;
        case 16:
            for (int x = 0; x < width; ++x) {
                // Low byte first, then 5 bits each of red, green and blue from bit 14 down.
                // Repeating the top 3 bits of a channel below it spreads 0..31 over 0..255: 31
                // gives 255 and 16 gives 132.
                unsigned v = unsigned(p[2 * x]) | (unsigned(p[2 * x + 1]) << 8);
                unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, bl = v & 31;
                out[x] = 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) |
                         ((bl << 3) | (bl >> 2));
            }
            break;
        case 24:
            for (int x = 0; x < width; ++x)
                out[x] = 0xFF000000u | (uint32_t(p[3 * x + 2]) << 16) | (uint32_t(p[3 * x + 1]) << 8) | p[3 * x];
            break;
        // The fourth byte of each pixel is ignored, and the top byte is set to FF as at the other
        // depths.
        default: // 32
            for (int x = 0; x < width; ++x)
                out[x] = 0xFF000000u | (uint32_t(p[4 * x + 2]) << 16) | (uint32_t(p[4 * x + 1]) << 8) | p[4 * x];
            break;
        }
    }
    return b;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette)
        return HPALETTE{};
    InitGdi();
    uint16_t h = NewObj(ObjType::Palette);
    if (!h)
        return HPALETTE{};
    auto& entries = Objs()[h].palette;
    // At most 256 entries are copied; assign also replaces whatever the reused slot held.
    entries.assign(palette->palPalEntry, palette->palPalEntry + std::min<int>(palette->palNumEntries, 256));
    return HPALETTE(h);
}

// The background flag is ignored. An invalid palette leaves the old one selected and returns null.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    Dc* d = GetDc(dc);
    if (!d || !GetObj(palette.h, ObjType::Palette))
        return HPALETTE{};
    HPALETTE old = d->st.palette;
    d->st.palette = palette;
    return old;
}

// Nothing is mapped, because Resolve reads the selected palette at each drawing call; the result
// is simply the number of entries.
UINT RealizePalette(HDC dc) {
    Dc* d = GetDc(dc);
    if (!d)
        return 0;
    Obj* p = GetObj(d->st.palette.h, ObjType::Palette);
    return p ? UINT(p->palette.size()) : 0;
}

// With no buffer it returns the palette's size. Otherwise it returns how many entries were copied:
// start 18 and count 5 on 20 entries copy 2, and a start past the end copies none.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    Obj* p = GetObj(palette.h, ObjType::Palette);
    if (!p)
        return 0;
    if (!entries)
        return UINT(p->palette.size());
    UINT n = 0;
    for (UINT i = start; i < p->palette.size() && n < count; ++i, ++n)
        entries[n] = p->palette[i];
    return n;
}

HDC CreateCompatibleDC(HDC) {
    HDC h = NewDc(Dc::Memory, 0);
    if (Dc* d = GetDc(h)) {
        // The stock bitmap is counted like any other, so that SelectObject and FreeDc can treat
        // the first selection the same way as later ones.
        d->st.bitmap = g_stockBitmap;
        BitmapSelectCount(g_stockBitmap, +1);
    }
    return h;
}

// The arguments are ignored; the context serves for metrics and capabilities, as it has no
// surface.
HDC CreateDC(std::string_view, std::string_view, std::string_view, const void*) { return NewDc(Dc::Display, 0); }

BOOL DeleteDC(HDC dc) {
    if (!GetDc(dc))
        return FALSE;
    FreeDc(dc);
    return TRUE;
}

// The saved copy holds the bitmap as well, so it is counted once more; RestoreDC and FreeDc take
// that back.
int SaveDC(HDC dc) {
    Dc* d = GetDc(dc);
    if (!d)
        return 0;
    d->saved.push_back(d->st);
    if (d->kind == Dc::Memory && d->st.bitmap)
        BitmapSelectCount(d->st.bitmap, +1);
    return int(d->saved.size());
}

// A positive number is the level SaveDC returned, a negative one counts back from the newest. With
// 3 saved, -1 is level 3 and -3 is level 1.
BOOL RestoreDC(HDC dc, int saved) {
    Dc* d = GetDc(dc);
    if (!d || d->saved.empty())
        return FALSE;
    size_t level = saved < 0 ? d->saved.size() + 1 - size_t(-saved) : size_t(saved);
    // Rejects 0 and numbers out of reach. With 3 saved, -4 gives level 0, and -5 wraps to a huge
    // unsigned value that fails the upper test.
    if (level < 1 || level > d->saved.size())
        return FALSE;
    // Restoring also discards all newer levels: level 2 of 3 pops 3, then 2, and leaves one. Each
    // turn releases the bitmap of the state being replaced, while the popped state brings along
    // the count SaveDC made for it.
    while (d->saved.size() >= level) {
        if (d->kind == Dc::Memory && d->st.bitmap)
            BitmapSelectCount(d->st.bitmap, -1);
        d->st = std::move(d->saved.back());
        d->saved.pop_back();
    }
    return TRUE;
}

// Answers for the configured screen depth and size whatever the context, even though all surfaces
// hold 32 bits.
int GetDeviceCaps(HDC, int index) {
    int bpp = ScreenBpp();
    SIZE scr = ScreenSize();
    switch (index) {
    case HORZRES: return scr.cx;
    case VERTRES: return scr.cy;
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    // Depths other than 4 and 8 report -1, the Win32 answer for more than 256 colours.
    case NUMCOLORS: return bpp == 4 ? 16 : bpp == 8 ? 20 : -1;
    case RASTERCAPS: return bpp == 8 ? RC_PALETTE : 0;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return bpp == 8 ? 256 : 0;
    case NUMRESERVED: return bpp == 8 ? 20 : 0;
    case COLORRES: return bpp == 8 ? 18 : 24;
    default: return 0;
    }
}

// Copies the pen's data into the context, as the brush overload below does. An invalid context or
// pen changes nothing and returns null.
HPEN SelectObject(HDC dc, HPEN pen) {
    Dc* d = GetDc(dc);
    Obj* o = GetObj(pen.h, ObjType::Pen);
    if (!d || !o)
        return HPEN{};
    HPEN old = d->st.pen;
    d->st.pen = pen;
    d->st.penData = o->pen;
    return old;
}

HBRUSH SelectObject(HDC dc, HBRUSH brush) {
    Dc* d = GetDc(dc);
    Obj* o = GetObj(brush.h, ObjType::Brush);
    if (!d || !o)
        return HBRUSH{};
    HBRUSH old = d->st.brush;
    d->st.brush = brush;
    d->st.brushData = o->brush;
    return old;
}

HFONT SelectObject(HDC dc, HFONT font) {
    Dc* d = GetDc(dc);
    if (!d || !GetObj(font.h, ObjType::Font))
        return HFONT{};
    HFONT old = d->st.font;
    d->st.font = font;
    return old;
}

// Only a memory context can take a bitmap. The counts of the old and new bitmap move together with
// the selection, and selecting the same bitmap again leaves its count as it was.
HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
    Dc* d = GetDc(dc);
    if (!d || d->kind != Dc::Memory || !GetObj(bitmap.h, ObjType::Bitmap))
        return HBITMAP{};
    HBITMAP old = d->st.bitmap;
    BitmapSelectCount(old, -1);
    BitmapSelectCount(bitmap, +1);
    d->st.bitmap = bitmap;
    return old;
}

// A region is copied into the clip rather than held, so there is no old handle to return; the
// result is the kind of clip instead.
int SelectObject(HDC dc, HRGN rgn) { return SelectClipRgn(dc, rgn); }

// Picks the overload by the type in the table, as an untyped handle does not carry one. For a
// region, the handle returned is really the clip type number.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    switch (TypeOf(object.h)) {
    case ObjType::Pen: return SelectObject(dc, HPEN(object.h));
    case ObjType::Brush: return SelectObject(dc, HBRUSH(object.h));
    case ObjType::Font: return SelectObject(dc, HFONT(object.h));
    case ObjType::Bitmap: return SelectObject(dc, HBITMAP(object.h));
    case ObjType::Region: return HGDIOBJ(uint16_t(SelectClipRgn(dc, HRGN(object.h))));
    case ObjType::Palette: return SelectPalette(dc, HPALETTE(object.h), FALSE);
    default: return HGDIOBJ{};
    }
}

BOOL DeleteObject(HGDIOBJ object) {
    auto& objs = Objs();
    if (object.h == 0 || object.h >= objs.size() || objs[object.h].type == ObjType::Free)
        return FALSE;
    Obj& o = objs[object.h];
    if (o.stock)
        return TRUE;
    // Deleting it would leave a context without pixels to draw on; the caller has to select
    // another bitmap first.
    if (o.type == ObjType::Bitmap && o.selected > 0)
        return FALSE;
    // A pen, brush or font still selected somewhere keeps working there: the
    // device context holds its own copy of what it draws with.
    if (o.type == ObjType::Region && o.region)
        o.region->Clear(); // keeps its storage for the next region
    // Releases the pixels but keeps the Surface object for the next bitmap in this slot.
    if (o.type == ObjType::Bitmap && o.bitmap)
        o.bitmap->img = QImage();
    o.palette.clear();
    o.font.lfFaceName.clear();
    o.fontRec = nullptr;
    // Marked free before it goes on the list, so the old handle stops working at once and a second
    // delete returns FALSE instead of listing the slot twice.
    o.type = ObjType::Free;
    FreeObjs().push_back(object.h);
    return TRUE;
}

// Describes the bitmap at the depth it was created with, as one plane. The row size is padded to
// words: width 5 at 24 bits gives (120 + 15) / 16 * 2 = 16 bytes.
BOOL GetObject(HBITMAP bitmap, BITMAP* out) {
    Obj* o = GetObj(bitmap.h, ObjType::Bitmap);
    if (!o || !out)
        return FALSE;
    out->bmWidth = o->bitmap->w;
    out->bmHeight = o->bitmap->h;
    out->bmBitsPixel = BYTE(o->bitmapBpp);
    out->bmPlanes = 1;
    out->bmWidthBytes = ((o->bitmap->w * o->bitmapBpp + 15) / 16) * 2;
    return TRUE;
}

BOOL GetObject(HFONT font, LOGFONT* out) {
    Obj* o = GetObj(font.h, ObjType::Font);
    if (!o || !out)
        return FALSE;
    *out = o->font;
    return TRUE;
}

BOOL GetObject(HPEN pen, LOGPEN* out) {
    Obj* o = GetObj(pen.h, ObjType::Pen);
    if (!o || !out)
        return FALSE;
    *out = o->pen;
    return TRUE;
}

BOOL GetObject(HBRUSH brush, LOGBRUSH* out) {
    Obj* o = GetObj(brush.h, ObjType::Brush);
    if (!o || !out)
        return FALSE;
    *out = o->brush;
    return TRUE;
}

// A bitmap is reported for memory contexts only; in other contexts, and for unknown types, the
// result is null.
HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    Dc* d = GetDc(dc);
    if (!d)
        return HGDIOBJ{};
    switch (type) {
    case OBJ_PEN: return d->st.pen;
    case OBJ_BRUSH: return d->st.brush;
    case OBJ_FONT: return d->st.font;
    case OBJ_BITMAP: return d->st.bitmap;
    case OBJ_PAL: return d->st.palette;
    default: return HGDIOBJ{};
    }
}

// Makes a setter that returns the previous value and a getter, for one field of DcState. Both
// return fail on an invalid context, and values are stored unchecked. As the fields are in
// DcState, SaveDC and RestoreDC cover them.
#define HV_DC_ATTR(Type, Name, field, fail)                                                                          \
    Type Set##Name(HDC dc, Type v) {                                                                                 \
        Dc* d = GetDc(dc);                                                                                           \
        if (!d)                                                                                                      \
            return fail;                                                                                             \
        Type old = d->st.field;                                                                                      \
        d->st.field = v;                                                                                             \
        return old;                                                                                                  \
    }                                                                                                                \
    Type Get##Name(HDC dc) {                                                                                         \
        Dc* d = GetDc(dc);                                                                                           \
        return d ? d->st.field : fail;                                                                               \
    }
HV_DC_ATTR(int, BkMode, bkMode, 0)
HV_DC_ATTR(COLORREF, BkColor, bkColor, CLR_INVALID)
HV_DC_ATTR(COLORREF, TextColor, textColor, CLR_INVALID)
HV_DC_ATTR(int, ROP2, rop2, 0)
HV_DC_ATTR(UINT, TextAlign, textAlign, 0)
#undef HV_DC_ATTR

int SetPolyFillMode(HDC dc, int mode) {
    // Polygon only asks whether the mode is WINDING, so every other value fills by the alternate
    // rule.
    Dc* d = GetDc(dc);
    if (!d)
        return 0;
    int old = d->st.polyFill;
    d->st.polyFill = mode;
    return old;
}

namespace {
// One body for both origins; which selects the member to change. The old value is written only
// when the caller wants it.
BOOL SetOrg(HDC dc, POINT DcState::*which, int x, int y, POINT* old) {
    Dc* d = GetDc(dc);
    if (!d)
        return FALSE;
    if (old)
        *old = d->st.*which;
    d->st.*which = POINT{x, y};
    return TRUE;
}
// x goes in the low 16 bits and y in the high ones, each cut to 16 bits: (-1, 2) packs to
// 0x0002FFFF. Larger coordinates need the Ex calls.
DWORD PackPoint(POINT p) { return DWORD(MAKELONG(WORD(int16_t(p.x)), WORD(int16_t(p.y)))); }
} // namespace

// A result of 0 can mean an invalid context or an old origin of (0, 0); SetViewportOrgEx tells the
// two apart.
DWORD SetViewportOrg(HDC dc, int x, int y) {
    POINT old;
    return SetOrg(dc, &DcState::vpOrg, x, y, &old) ? PackPoint(old) : 0;
}
DWORD GetViewportOrg(HDC dc) {
    Dc* d = GetDc(dc);
    return d ? PackPoint(d->st.vpOrg) : 0;
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) { return SetOrg(dc, &DcState::vpOrg, x, y, old); }
BOOL GetViewportOrgEx(HDC dc, POINT* org) {
    Dc* d = GetDc(dc);
    if (!d || !org)
        return FALSE;
    *org = d->st.vpOrg;
    return TRUE;
}
DWORD SetWindowOrg(HDC dc, int x, int y) {
    POINT old;
    return SetOrg(dc, &DcState::winOrg, x, y, &old) ? PackPoint(old) : 0;
}
DWORD GetWindowOrg(HDC dc) {
    Dc* d = GetDc(dc);
    return d ? PackPoint(d->st.winOrg) : 0;
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) { return SetOrg(dc, &DcState::winOrg, x, y, old); }
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old) {
    Dc* d = GetDc(dc);
    if (!d)
        return FALSE;
    if (old)
        *old = d->st.vpOrg;
    d->st.vpOrg.x += dx;
    d->st.vpOrg.y += dy;
    return TRUE;
}
// The inverse of DevX and DevY: with winOrg.x = 10 and vpOrg.x = 50, device 70 becomes logical 30.
BOOL DPtoLP(HDC dc, POINT* pts, int count) {
    Dc* d = GetDc(dc);
    if (!d || !pts)
        return FALSE;
    for (int i = 0; i < count; ++i)
        pts[i] = POINT{pts[i].x - d->st.vpOrg.x + d->st.winOrg.x, pts[i].y - d->st.vpOrg.y + d->st.winOrg.y};
    return TRUE;
}
BOOL LPtoDP(HDC dc, POINT* pts, int count) {
    Dc* d = GetDc(dc);
    if (!d || !pts)
        return FALSE;
    for (int i = 0; i < count; ++i)
        pts[i] = POINT{DevX(*d, pts[i].x), DevY(*d, pts[i].y)};
    return TRUE;
}

DWORD MoveTo(HDC dc, int x, int y) {
    POINT old;
    return MoveToEx(dc, x, y, &old) ? PackPoint(old) : 0;
}

// Only records the position, in logical units; nothing is drawn.
BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
    Dc* d = GetDc(dc);
    if (!d)
        return FALSE;
    if (old)
        *old = d->st.cur;
    d->st.cur = POINT{x, y};
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC dc, POINT* pos) {
    Dc* d = GetDc(dc);
    if (!d || !pos)
        return FALSE;
    *pos = d->st.cur;
    return TRUE;
}

// The current position moves to the end even when everything is clipped away. The end pixel is
// left for the next LineTo, which starts there.
BOOL LineTo(HDC dc, int x, int y) {
    Dc* d = GetDc(dc);
    if (!d)
        return FALSE;
    Clip c = MakeClip(*d);
    DrawLineDevice(*d, c, DevX(*d, d->st.cur.x), DevY(*d, d->st.cur.y), DevX(*d, x), DevY(*d, y));
    d->st.cur = POINT{x, y};
    Touched(*d);
    return TRUE;
}

// Neither uses nor changes the current position. Each segment leaves its end to the next one, so
// the last point of all is not drawn.
BOOL Polyline(HDC dc, const POINT* pts, int count) {
    Dc* d = GetDc(dc);
    if (!d || !pts || count < 2)
        return FALSE;
    Clip c = MakeClip(*d);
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
    // The right and bottom edges are exclusive.
    int l = 0, t = 0, r = 0, b = 0;
    int rop = R2_COPYPEN;
    // False for a null brush; bpix is then 0 and must not be drawn.
    bool brush = false;
    uint32_t bpix = 0;
};

// False only for an invalid context. On true the clip can still be empty, with no surface, so
// callers test that before touching c.s.
bool BeginShape(HDC dc, int left, int top, int right, int bottom, Shape& sh) {
    sh.d = GetDc(dc);
    if (!sh.d)
        return false;
    Dc& d = *sh.d;
    sh.l = DevX(d, left);
    sh.t = DevY(d, top);
    sh.r = DevX(d, right);
    sh.b = DevY(d, bottom);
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
        // Outline rows at top and bottom. A box 0..10 each way with a pen of 2 has pen rows 0, 1,
        // 8 and 9; the rows between have pen at 0..2 and 8..10 and brush at 2..8.
        if (y < t + w || y >= b - w) {
            c.Row(y, l, r, pen);
            continue;
        }
        c.Row(y, l, std::min(l + w, r), pen);
        // The right edge starts no earlier than the left one ends, so each pixel is combined once,
        // which matters for operations such as XOR. With l = 0, r = 3 and w = 2 the pieces are
        // 0..2 and 2..3.
        c.Row(y, std::max(r - w, l + w), r, pen);
        if (brush && r - w > l + w)
            c.Row(y, l + w, r - w, fill);
    }
    Touched(*d);
    return TRUE;
}

// Works row by row: the outer ellipse less the interior is the outline, and the interior takes the
// brush. No pixel gets both, so inverting operations come out right.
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
            // As in Rectangle, a null pen makes the filled area one pixel smaller at the right and
            // bottom.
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
    int it = t + (w - 1);
    if (w == 1) {
        InteriorRows(outer, interior);
    } else {
        // The inner ellipse is inset by w - 1 and InteriorRows takes off one more pixel, which
        // makes the outline w thick. For w = 1 the inset would be 0, so the outer rows serve
        // directly.
        EllipseRows(l + (w - 1), t + (w - 1), r - (w - 1), b - (w - 1), inner);
        InteriorRows(inner, interior);
    }
    for (size_t i = 0; i < outer.size(); ++i) {
        int y = t + int(i);
        Span o = outer[i];
        Span in{0, 0};
        // Turns a device row into an index of interior, whose first row lies at it for wide pens:
        // with t = 10 and w = 3, row 12 has index 0. Rows outside the interior keep an empty span
        // and are drawn wholly with the pen.
        int k = y - (w == 1 ? t : it);
        if (k >= 0 && size_t(k) < interior.size())
            in = interior[size_t(k)];
        if (in.x1 <= in.x0) {
            c.Row(y, o.x0, o.x1, pen);
            continue;
        }
        c.Row(y, o.x0, in.x0, pen);
        c.Row(y, in.x1, o.x1, pen);
        if (brush)
            c.Row(y, in.x0, in.x1, fill);
    }
    Touched(*d);
    return TRUE;
}

// Fills first, then draws the outline over it. Two points are accepted, although fewer fail.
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
    if (BrushVisible(d->st)) {
        uint32_t bpix = Resolve(*d, d->st.brushData.lbColor);
        int rop = d->st.rop2;
        int first = 0;
        std::vector<std::vector<Span>> rows;
        // first receives the device row that rows[0] stands for; a row can hold several spans
        // where the outline is concave or crosses itself.
        PolygonRows(dev.data(), count, d->st.polyFill == WINDING, first, rows);
        for (size_t i = 0; i < rows.size(); ++i)
            for (const Span& sp : rows[i])
                c.Row(first + int(i), sp.x0, sp.x1, [&](int yy, int a, int e) { FillSpan(*c.s, yy, a, e, bpix, rop); });
    }
    for (int i = 0; i < count; ++i) {
        const POINT& p = dev[size_t(i)];
        // The modulo joins the last point back to the first. Each side leaves out its end point,
        // which the next side draws as its start.
        const POINT& q = dev[size_t((i + 1) % count)];
        DrawLineDevice(*d, c, p.x, p.y, q.x, q.y);
    }
    Touched(*d);
    return TRUE;
}

// Writes the colour directly, without the context's ROP2 mode, and returns the colour stored. A
// pixel outside the clip is not written and gives CLR_INVALID.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    Dc* d = GetDc(dc);
    if (!d)
        return CLR_INVALID;
    Clip c = MakeClip(*d);
    int dx = DevX(*d, x), dy = DevY(*d, y);
    if (c.Empty() || !c.Visible(dx, dy))
        return CLR_INVALID;
    uint32_t pix = Resolve(*d, color);
    c.s->Row(dy)[dx] = pix;
    Touched(*d);
    return ColorOf(pix);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    Dc* d = GetDc(dc);
    if (!d)
        return CLR_INVALID;
    // Reading obeys the clip as well: a pixel on the surface but outside the clip region gives
    // CLR_INVALID.
    Clip c = MakeClip(*d);
    int dx = DevX(*d, x), dy = DevY(*d, y);
    if (c.Empty() || !c.Visible(dx, dy))
        return CLR_INVALID;
    return ColorOf(c.s->Get(dx, dy));
}

namespace {
// Takes device coordinates with exclusive right and bottom edges; a box with r <= l or b <= t
// draws nothing. It calls Touched itself, so its callers need not.
void FillRectDevice(Dc& d, const Clip& c, int l, int t, int r, int b, uint32_t pix, int rop) {
    for (int y = t; y < b; ++y)
        c.Row(y, l, r, [&](int yy, int a, int e) { FillSpan(*c.s, yy, a, e, pix, rop); });
    Touched(d);
}
// Null for a null brush as well as for an invalid handle; the callers treat both as nothing to
// paint.
Obj* BrushObj(HBRUSH brush) {
    Obj* o = GetObj(brush.h, ObjType::Brush);
    return o && o->brush.lbStyle != BS_NULL ? o : nullptr;
}
} // namespace

// Always copies, whatever the ROP2 mode. Unlike Rectangle it does not put the corners in order, so
// a reversed rectangle paints nothing.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    Dc* d = GetDc(dc);
    Obj* o = BrushObj(brush);
    if (!d || !rect)
        return FALSE;
    if (!o)
        return TRUE;
    Clip c = MakeClip(*d);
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
    // The top and bottom rows take the corners, and the sides run between them. For a box 4 wide
    // and 3 high that is rows 0 and 2 in full, then pixels 0 and 3 of row 1.
    FillRectDevice(*d, c, l, t, r, t + 1, pix, R2_COPYPEN);
    FillRectDevice(*d, c, l, b - 1, r, b, pix, R2_COPYPEN);
    FillRectDevice(*d, c, l, t + 1, l + 1, b - 1, pix, R2_COPYPEN);
    FillRectDevice(*d, c, r - 1, t + 1, r, b - 1, pix, R2_COPYPEN);
    return TRUE;
}

// Inverting the same area twice brings back the old pixels; the pixel value 0 passed here plays no
// part in R2_NOT.
BOOL InvertRect(HDC dc, const RECT* rect) {
    Dc* d = GetDc(dc);
    if (!d || !rect)
        return FALSE;
    Clip c = MakeClip(*d);
    if (!c.Empty())
        FillRectDevice(*d, c, DevX(*d, rect->left), DevY(*d, rect->top), DevX(*d, rect->right),
                       DevY(*d, rect->bottom), 0, R2_NOT);
    return TRUE;
}

namespace {
// A block operation's result from source S, destination D and pattern P.
inline uint32_t Rop3(DWORD rop, uint32_t s, uint32_t d, uint32_t p) {
    // Codes not listed act as SRCCOPY. As in Rop2, the top byte is set to FF at the end.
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
    default: r = s; break;
    }
    return (r & 0xFFFFFF) | 0xFF000000u;
}
// Lists the codes of Rop3 that ignore s. A new code without a source must be added here too, or
// BitBlt would demand a valid source context for it.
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
    int l = DevX(*d, x), t = DevY(*d, y), r = l + width, b = t + height;
    // Negative sizes extend to the left or upward: x = 10 with width -4 covers 6..10.
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    uint32_t p = BrushVisible(d->st) ? Resolve(*d, d->st.brushData.lbColor) : 0;
    for (int yy = t; yy < b; ++yy)
        c.Row(yy, l, r, [&](int ry, int a, int e) {
            uint32_t* row = c.s->Row(ry);
            // Runs Rop3 with a source of 0, so only codes that do not use a source make sense
            // here.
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
    // These codes never look at src, so it may be a null handle.
    if (!UsesSource(rop))
        return PatBlt(dst, x, y, width, height, rop);
    Dc* sd = GetDc(src);
    if (!sd)
        return FALSE;
    Clip c = MakeClip(*d);
    // Only the source's surface and origins matter; its clip and paint regions do not limit what
    // is read.
    Surface* ss = Target(*sd);
    if (c.Empty() || !ss || width <= 0 || height <= 0)
        return TRUE;
    int dx = DevX(*d, x), dy = DevY(*d, y);
    int sx = DevX(*sd, srcX), sy = DevY(*sd, srcY);
    // Source pixels outside the source surface are not copied.
    if (sx < 0) {
        // Moves the destination along with the cut: sx = -3, dx = 10 and width 8 become sx = 0, dx
        // = 13 and width 5.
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
    // Compares surfaces rather than contexts, so two contexts on one window are recognised as
    // overlapping.
    const bool same = ss == c.s;
    std::vector<uint32_t>& tmp = RowScratch();
    if (tmp.size() < size_t(width))
        tmp.resize(size_t(width));
    // Within one surface, copy rows away from the direction of the move so
    // that no source row is overwritten before it is read.
    const bool upward = same && dy > sy;
    for (int i = 0; i < height; ++i) {
        // Moving down, the last row goes first: with dy = 5, sy = 2 and height 4 the order is 3,
        // 2, 1, 0, so rows 5 and below are read before they are written.
        int row = upward ? height - 1 - i : i;
        const uint32_t* srow = ss->Row(sy + row) + sx;
        // The row is copied out first because source and destination may overlap within the same
        // row, and the visible pieces are written one after another.
        std::memcpy(tmp.data(), srow, size_t(width) * 4);
        c.Row(dy + row, dx, dx + width, [&](int ry, int a, int e) {
            uint32_t* out = c.s->Row(ry);
            // Shifted so that in can be indexed by destination x: in[dx] is the first pixel of the
            // row copy.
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
    // Equal sizes go to BitBlt, which also copes with overlap and codes that need no source. Past
    // this point both sizes must be positive.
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
        // Takes the nearest source row by rounding down, without blending: 4 rows made from 2 read
        // 0, 0, 1, 1. The product is formed in 64 bits to avoid overflow.
        int srcRow = sy + int(int64_t(j) * srcHeight / height);
        if (srcRow < 0 || srcRow >= ss->h)
            continue;
        c.Row(dy + j, dx, dx + width, [&](int ry, int a, int e) {
            uint32_t* out = c.s->Row(ry);
            for (int xx = a; xx < e; ++xx) {
                int scol = sx + int(int64_t(xx - dx) * srcWidth / width);
                // Positions outside the source leave the destination pixel as it is, just as rows
                // outside it are skipped above.
                if (scol >= 0 && scol < ss->w)
                    out[xx] = Rop3(rop, ss->Get(scol, srcRow), out[xx], p);
            }
        });
    }
    Touched(*d);
    return TRUE;
}

// --- text ---------------------------------------------------------------------------------------------------

BOOL TextOut(HDC dc, int x, int y, std::string_view text) {
    Dc* d = GetDc(dc);
    if (!d)
        return FALSE;
    FontRec* f = FontOf(d->st.font);
    int width = TextWidth(f, text);
    int height = FontCellHeight(f);
    UINT align = d->st.textAlign;
    // In this mode the x and y arguments are ignored, and the text starts at the current position.
    if (align & TA_UPDATECP) {
        x = d->st.cur.x;
        y = d->st.cur.y;
    }
    // TA_CENTER includes the bit of TA_RIGHT, so it is tested first and with all its bits;
    // TA_BASELINE and TA_BOTTOM below are related in the same way.
    if ((align & TA_CENTER) == TA_CENTER)
        x -= width / 2;
    else if (align & TA_RIGHT)
        x -= width;
    if ((align & TA_BASELINE) == TA_BASELINE) {
        TEXTMETRIC tm;
        FontMetrics(f, &tm);
        y -= tm.tmAscent;
    } else if (align & TA_BOTTOM) {
        y -= height;
    }
    // Done before the clip test, so that the position moves on by the full width even when nothing
    // of the text is visible.
    if (align & TA_UPDATECP)
        d->st.cur.x += width;
    Clip c = MakeClip(*d);
    if (c.Empty() || text.empty())
        return TRUE;
    int dx = DevX(*d, x), dy = DevY(*d, y);
    // The background box covers the whole text cell and has to be painted before the glyphs.
    if (d->st.bkMode == OPAQUE) {
        uint32_t bk = Resolve(*d, d->st.bkColor);
        for (int yy = dy; yy < dy + height; ++yy)
            c.Row(yy, dx, dx + width, [&](int ry, int a, int e) { FillSpan(*c.s, ry, a, e, bk, R2_COPYPEN); });
    }
    uint32_t fg = Resolve(*d, d->st.textColor);
    // The glyph spans come in device coordinates and unclipped as far as this context goes; Row
    // cuts each one before it is filled.
    RenderTextSpans(f, dx, dy, text, [&](int ry, int a, int e) {
        c.Row(ry, a, e, [&](int yy, int p, int q) { FillSpan(*c.s, yy, p, q, fg, R2_COPYPEN); });
    });
    Touched(*d);
    return TRUE;
}

// count is the number of bytes, so the text needs no terminating zero.
BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
    if (!text || count < 0)
        return FALSE;
    return TextOut(dc, x, y, std::string_view(text, size_t(count)));
}

// Width in the low 16 bits and height in the high ones, each cut to 16 bits; 0 on failure.
DWORD GetTextExtent(HDC dc, std::string_view text) {
    SIZE s;
    if (!GetTextExtentPoint(dc, text, &s))
        return 0;
    return DWORD(MAKELONG(WORD(s.cx), WORD(s.cy)));
}

BOOL GetTextExtentPoint(HDC dc, std::string_view text, SIZE* size) {
    Dc* d = GetDc(dc);
    if (!d || !size)
        return FALSE;
    FontRec* f = FontOf(d->st.font);
    *size = SIZE{TextWidth(f, text), FontCellHeight(f)};
    return TRUE;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
    Dc* d = GetDc(dc);
    if (!d || !tm)
        return FALSE;
    FontMetrics(FontOf(d->st.font), tm);
    return TRUE;
}

std::string GetTextFace(HDC dc) {
    Dc* d = GetDc(dc);
    if (!d)
        return {};
    // The name comes from the realized font and not from the LOGFONT the caller asked for.
    return FontLogFont(FontOf(d->st.font)).lfFaceName;
}

// --- clipping ---------------------------------------------------------------------------------------------

namespace {
// The region itself, for reading or changing. Contexts hold copies, so a change here does not
// affect a clip already selected.
Region* RegionOf(HRGN rgn) {
    Obj* o = GetObj(rgn.h, ObjType::Region);
    return o ? o->region.get() : nullptr;
}
// Judges the paint region and the clip region together. It says complex when either one is not a
// rectangle, even if what remains visible happens to be one.
int ClipType(const Dc& d) {
    Clip c = MakeClip(d);
    if (c.Empty())
        return NULLREGION;
    return (c.a || c.b) ? COMPLEXREGION : SIMPLEREGION;
}
} // namespace

// The region is taken to be in device coordinates, so the origins are not applied. A null handle
// removes the clip, while an invalid one is an error and leaves it unchanged.
int SelectClipRgn(HDC dc, HRGN rgn) {
    Dc* d = GetDc(dc);
    if (!d)
        return RGN_ERROR;
    if (!rgn) {
        d->st.hasClip = false;
        d->st.clip.Clear();
        return ClipType(*d);
    }
    Region* r = RegionOf(rgn);
    if (!r)
        return RGN_ERROR;
    d->st.clip.CopyFrom(*r);
    d->st.hasClip = true;
    SetClipState(d->st);
    return ClipType(*d);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    Dc* d = GetDc(dc);
    if (!d)
        return RGN_ERROR;
    // The arguments are logical, but the clip is kept in device coordinates, so later changes of
    // origin do not move it.
    RECT r{DevX(*d, left), DevY(*d, top), DevX(*d, right), DevY(*d, bottom)};
    if (d->st.hasClip) {
        d->st.clip.IntersectRect(r);
    } else {
        // Without a clip region, the rectangle itself becomes the clip.
        d->st.clip.SetRect(r);
        d->st.hasClip = true;
    }
    SetClipState(d->st);
    return ClipType(*d);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    Dc* d = GetDc(dc);
    if (!d)
        return RGN_ERROR;
    RECT r{DevX(*d, left), DevY(*d, top), DevX(*d, right), DevY(*d, bottom)};
    if (!d->st.hasClip) {
        Surface* s = Target(*d);
        // Something must exist to subtract from, so the clip starts as the whole surface, or as
        // empty when the context has none.
        d->st.clip.SetRect(0, 0, s ? s->w : 0, s ? s->h : 0);
        d->st.hasClip = true;
    }
    d->st.clip.SubtractRect(r);
    SetClipState(d->st);
    return ClipType(*d);
}

// The distances are the same in device and logical units. Without a clip region nothing moves; the
// paint region never does.
int OffsetClipRgn(HDC dc, int dx, int dy) {
    Dc* d = GetDc(dc);
    if (!d)
        return RGN_ERROR;
    if (d->st.hasClip) {
        d->st.clip.Offset(dx, dy);
        SetClipState(d->st);
    }
    return ClipType(*d);
}

int GetClipBox(HDC dc, RECT* rect) {
    Dc* d = GetDc(dc);
    if (!d || !rect)
        return RGN_ERROR;
    Clip c = MakeClip(*d);
    if (c.Empty()) {
        *rect = RECT{};
        return NULLREGION;
    }
    // The exact bounds of what is visible.
    int l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    // Walks the rows because the narrowed box may be larger than what the regions leave: two
    // regions can have overlapping boxes with little or nothing in common.
    for (int y = c.y0; y < c.y1; ++y)
        c.Row(y, c.x0, c.x1, [&](int yy, int a, int e) {
            l = std::min(l, a);
            r = std::max(r, e);
            t = std::min(t, yy);
            b = std::max(b, yy + 1);
        });
    // Still at the start values, so no row had a visible piece.
    if (l > r) {
        *rect = RECT{};
        return NULLREGION;
    }
    // Shifts the device bounds back to logical coordinates, the inverse of DevX and DevY.
    int ox = -d->st.vpOrg.x + d->st.winOrg.x, oy = -d->st.vpOrg.y + d->st.winOrg.y;
    *rect = RECT{l + ox, t + oy, r + ox, b + oy};
    return (c.a || c.b) ? COMPLEXREGION : SIMPLEREGION;
}

BOOL PtVisible(HDC dc, int x, int y) {
    Dc* d = GetDc(dc);
    if (!d)
        return FALSE;
    Clip c = MakeClip(*d);
    return !c.Empty() && c.Visible(DevX(*d, x), DevY(*d, y));
}

BOOL RectVisible(HDC dc, const RECT* rect) {
    Dc* d = GetDc(dc);
    if (!d || !rect)
        return FALSE;
    Clip c = MakeClip(*d);
    if (c.Empty())
        return FALSE;
    int l = DevX(*d, rect->left), t = DevY(*d, rect->top), r = DevX(*d, rect->right), b = DevY(*d, rect->bottom);
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    // Limits the loop to rows that can be visible, so a huge rectangle costs no more than the
    // clip's height.
    t = std::max(t, c.y0);
    b = std::min(b, c.y1);
    for (int y = t; y < b; ++y) {
        bool hit = false;
        c.Row(y, l, r, [&](int, int, int) { hit = true; });
        if (hit)
            return TRUE;
    }
    return FALSE;
}

// --- regions ------------------------------------------------------------------------------------------------

namespace {
// A region left in a reused slot is emptied and used again, which saves an allocation for each
// short-lived region.
HRGN NewRegion() {
    InitGdi();
    uint16_t h = NewObj(ObjType::Region);
    if (!h)
        return HRGN{};
    Obj& o = Objs()[h];
    if (!o.region)
        o.region = std::make_unique<Region>();
    else
        o.region->Clear();
    return HRGN(h);
}
} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    HRGN h = NewRegion();
    if (Region* r = RegionOf(h))
        r->SetRect(left, top, right, bottom);
    return h;
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : HRGN{};
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    HRGN h = NewRegion();
    if (Region* r = RegionOf(h))
        r->SetEllipse(left, top, right, bottom);
    return h;
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
    return rect ? CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom) : HRGN{};
}

// The points are taken as they are, since a region belongs to no context. Any mode but WINDING
// gives the alternate rule.
HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode) {
    if (!pts || count < 0)
        return HRGN{};
    HRGN h = NewRegion();
    if (Region* r = RegionOf(h))
        r->SetPolygon(pts, count, fillMode == WINDING);
    return h;
}

void SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
    if (Region* r = RegionOf(rgn))
        r->SetRect(left, top, right, bottom);
}

// dst must already be a valid region, whose contents are replaced. RGN_COPY never looks at src2,
// so it may be null there.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
    Region* d = RegionOf(dst);
    Region* a = RegionOf(src1);
    if (!d || !a)
        return RGN_ERROR;
    if (mode == RGN_COPY) {
        d->CopyFrom(*a);
        return d->Type();
    }
    Region* b = RegionOf(src2);
    // The range test relies on the mode constants being consecutive, from RGN_AND to RGN_DIFF.
    if (!b || mode < RGN_AND || mode > RGN_DIFF)
        return RGN_ERROR;
    d->Combine(*a, *b, mode);
    return d->Type();
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    Region* r = RegionOf(rgn);
    if (!r)
        return RGN_ERROR;
    r->Offset(dx, dy);
    return r->Type();
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    Region* r = RegionOf(rgn);
    return r && r->Contains(x, y);
}

BOOL RectInRegion(HRGN rgn, const RECT* rect) {
    Region* r = RegionOf(rgn);
    return r && rect && r->IntersectsRect(*rect);
}

int GetRgnBox(HRGN rgn, RECT* rect) {
    Region* r = RegionOf(rgn);
    if (!r || !rect)
        return RGN_ERROR;
    *rect = r->Bounds();
    return r->Type();
}

// An invalid handle equals nothing, not even itself.
BOOL EqualRgn(HRGN a, HRGN b) {
    Region* ra = RegionOf(a);
    Region* rb = RegionOf(b);
    return ra && rb && ra->Equals(*rb);
}

namespace {
// Paints or inverts a region given in logical coordinates: its spans are shifted by the origins
// and then clipped. SelectClipRgn, in contrast, takes the same kind of region as device
// coordinates.
BOOL RegionOp(HDC dc, HRGN rgn, bool invert, COLORREF color) {
    Dc* d = GetDc(dc);
    Region* r = RegionOf(rgn);
    if (!d || !r)
        return FALSE;
    Clip c = MakeClip(*d);
    if (c.Empty())
        return TRUE;
    int ox = -d->st.winOrg.x + d->st.vpOrg.x, oy = -d->st.winOrg.y + d->st.vpOrg.y;
    uint32_t pix = invert ? 0 : Resolve(*d, color);
    // The x limits are wide enough to ask for the whole row; half the integer range leaves
    // headroom for adding the origin.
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
    // With nothing to paint, the call still succeeds if the context and the region are valid.
    Obj* o = BrushObj(brush);
    if (!o)
        return GetDc(dc) && RegionOf(rgn);
    return RegionOp(dc, rgn, false, o->brush.lbColor);
}

BOOL PaintRgn(HDC dc, HRGN rgn) {
    Dc* d = GetDc(dc);
    if (!d)
        return FALSE;
    if (!BrushVisible(d->st))
        return RegionOf(rgn) != nullptr;
    return RegionOp(dc, rgn, false, d->st.brushData.lbColor);
}

// Doing it twice restores the pixels; the colour argument is unused when inverting.
BOOL InvertRgn(HDC dc, HRGN rgn) { return RegionOp(dc, rgn, true, 0); }

} // namespace hv
