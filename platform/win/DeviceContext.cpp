// Device contexts: made for a window (its client area, clipped to what
// needs painting while it paints), for a bitmap or for the display; the
// objects selected into them, their colours, modes and origins, saved and
// restored.
#include "platform/win/Gdi.h"

#include <algorithm>

namespace hv::win::gdi {

// Keeps the table of device contexts and the state drawing works from. A handle is an index into
// the table, and freed indexes wait in the list returned here until NewDc takes them again.
// Drawing code looks a context up, asks MakeClip for the surface and its visible part, and calls
// Touched afterwards. Selected objects, colours, modes and origins sit together in one DcState, so
// SaveDC and RestoreDC copy and put back the whole of it. For memory contexts, the current state
// and each saved one count as a user of their bitmap.
std::vector<uint16_t>& FreeDcs() {
    static std::vector<uint16_t> f;
    return f;
}

namespace {

// Needs the stock objects, so InitGdi must have run. Pen and brush data are copied beside their
// handles, as SelectObject does, and the two must change together. The bitmap stays null here;
// CreateCompatibleDC puts one in.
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

// Intersects the box with a rectangle. When they do not overlap, the edges end up crossed or
// equal, which leaves no pixels.
void Narrow(Clip& c, const RECT& r) {
    c.x0 = std::max(c.x0, r.left);
    c.y0 = std::max(c.y0, r.top);
    c.x1 = std::min(c.x1, r.right);
    c.y1 = std::min(c.y1, r.bottom);
}

} // namespace

HDC NewDc(Dc::Kind kind, HWND hwnd) {
    InitGdi();
    auto& dcs = Dcs();
    uint16_t h;
    if (!FreeDcs().empty()) {
        h = FreeDcs().back();
        FreeDcs().pop_back();
    } else {
        // Handles have 16 bits, so 65535 is the last index that fits; beyond that the caller gets
        // a null handle.
        if (dcs.size() > 0xFFFF)
            return HDC{};
        h = uint16_t(dcs.size());
        dcs.emplace_back();
    }
    Dc& d = dcs[h];
    d.used = true;
    d.kind = kind;
    d.hwnd = hwnd;
    // A reused entry still holds what its last owner left, so the visible region and the saved
    // states are cleared along with the rest.
    d.hasVis = false;
    d.vis.Clear();
    d.saved.clear();
    ResetState(d.st);
    return HDC(h);
}

// Counts the states that hold a bitmap. A handle that is not a bitmap, such as null, is ignored,
// so callers need not test for it.
void BitmapSelectCount(HBITMAP b, int delta) {
    if (Obj* o = GetObj(b.h, ObjType::Bitmap))
        o->selected += delta;
}

void FreeDc(HDC h) {
    Dc* d = GetDc(h);
    if (!d)
        return;
    if (d->kind == Dc::Memory && d->st.bitmap)
        BitmapSelectCount(d->st.bitmap, -1);
    // Saved states hold their bitmaps too: after one SaveDC a memory context counts twice, and
    // both counts must go or the bitmap would seem in use for good.
    for (auto& s : d->saved)
        if (d->kind == Dc::Memory && s.bitmap)
            BitmapSelectCount(s.bitmap, -1);
    d->used = false;
    d->saved.clear();
    FreeDcs().push_back(h.h);
}

// The pixels to draw on, looked up anew at each call because a window or bitmap can go away while
// the context lives. Null for a display context, a window being destroyed or a missing bitmap;
// callers then draw nothing.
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

// Only a window has something to bring to the screen; drawing into a bitmap needs no such step.
void Touched(const Dc& d) {
    if (d.kind == Dc::Window)
        if (WindowRec* r = FindRec(d.hwnd))
            MarkShown(r);
}

// Starts from the whole surface and narrows it twice, by the window's visible region and by the
// selected clip. A region that is a plain rectangle is fully described by its box, so its pointer
// is set only for a complex one, which has to be looked at in detail. The pointers lead into the
// context itself, so a Clip must not be kept past a change to it.
Clip MakeClip(const Dc& d) {
    Clip c;
    c.s = Target(d);
    if (!c.s)
        return c;
    c.x1 = c.s->w;
    c.y1 = c.s->h;
    if (d.hasVis) {
        Narrow(c, d.visBox);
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

// Stores the bounds and the kind of the clip so that MakeClip need not work them out at each
// drawing call. Must follow each change to st.clip while a clip is set.
void SetClipState(DcState& st) {
    st.clipBox = st.clip.Bounds();
    st.clipSimple = st.clip.Type() != COMPLEXREGION;
}

} // namespace hv::win::gdi

namespace hv::win {

using namespace hv::win::gdi;

HDC CreateWindowDc(WindowRec* r, const Region* vis) {
    HDC h = NewDc(Dc::Window, r->hwnd);
    Dc* d = GetDc(h);
    // A null `vis` leaves the whole surface visible. The context itself is null when the table is
    // full, and the null handle is then passed on.
    if (d && vis) {
        d->hasVis = true;
        d->vis.CopyFrom(*vis);
        d->visBox = d->vis.Bounds();
        d->visSimple = d->vis.Type() != COMPLEXREGION;
    }
    return h;
}

// Contexts of a vanished window turn into display contexts, which have no surface: their holders
// can go on drawing without effect and still release them.
void DcWindowGone(HWND hwnd) {
    for (auto& d : Dcs())
        if (d.used && d.kind == Dc::Window && d.hwnd == hwnd)
            d.kind = Dc::Display;
}

// The window goes on under another handle, and contexts already handed out must follow it or
// Target would no longer find its surface.
void DcWindowRekey(HWND from, HWND to) {
    for (auto& d : Dcs())
        if (d.used && d.kind == Dc::Window && d.hwnd == from)
            d.hwnd = to;
}

bool ReleaseWindowDc(HDC dc) {
    Dc* d = GetDc(dc);
    // Display contexts are accepted as well, because DcWindowGone may have turned a window's
    // context into one. Memory contexts are left to DeleteDC.
    if (!d || (d->kind != Dc::Window && d->kind != Dc::Display))
        return false;
    FreeDc(dc);
    return true;
}

} // namespace hv::win

namespace hv {

using namespace hv::win;
using namespace hv::win::gdi;

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    Dc* d = GetDc(dc);
    if (!d || !GetObj(palette.h, ObjType::Palette))
        return HPALETTE{};
    HPALETTE old = d->st.palette;
    d->st.palette = palette;
    return old;
}

// Changes nothing: the result is just the number of entries in the selected palette.
UINT RealizePalette(HDC dc) {
    Dc* d = GetDc(dc);
    if (!d)
        return 0;
    Obj* p = GetObj(d->st.palette.h, ObjType::Palette);
    return p ? UINT(p->palette.size()) : 0;
}

HDC CreateCompatibleDC(HDC) {
    HDC h = NewDc(Dc::Memory, 0);
    if (Dc* d = GetDc(h)) {
        // NewDc leaves the bitmap null, so the stock bitmap goes in as the first surface. It is
        // counted like any other, since FreeDc takes one count back for it.
        d->st.bitmap = g_stockBitmap;
        BitmapSelectCount(g_stockBitmap, +1);
    }
    return h;
}

HDC CreateDC(std::string_view, std::string_view, std::string_view, const void*) { return NewDc(Dc::Display, 0); }

BOOL DeleteDC(HDC dc) {
    if (!GetDc(dc))
        return FALSE;
    FreeDc(dc);
    return TRUE;
}

int SaveDC(HDC dc) {
    Dc* d = GetDc(dc);
    if (!d)
        return 0;
    d->saved.push_back(d->st);
    // The copy just saved is a second user of the bitmap. The depth returned is the level that
    // RestoreDC takes, starting at 1.
    if (d->kind == Dc::Memory && d->st.bitmap)
        BitmapSelectCount(d->st.bitmap, +1);
    return int(d->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
    Dc* d = GetDc(dc);
    if (!d || d->saved.empty())
        return FALSE;
    // A negative number counts back from the latest save: with 3 saved, -1 gives level 3 and -3
    // gives level 1. -5 wraps round to a huge value and is refused below, as is 0.
    size_t level = saved < 0 ? d->saved.size() + 1 - size_t(-saved) : size_t(saved);
    if (level < 1 || level > d->saved.size())
        return FALSE;
    // Goes back through the later saves too, discarding them. The bitmap of the state being
    // replaced loses its count, while the restored state brings along the one SaveDC took for it.
    while (d->saved.size() >= level) {
        if (d->kind == Dc::Memory && d->st.bitmap)
            BitmapSelectCount(d->st.bitmap, -1);
        d->st = std::move(d->saved.back());
        d->saved.pop_back();
    }
    return TRUE;
}

int GetDeviceCaps(HDC, int index) {
    int bpp = ScreenBpp();
    SIZE scr = ScreenSize();
    switch (index) {
    case HORZRES: return scr.cx;
    case VERTRES: return scr.cy;
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    // 16 colours at 4 bits, the 20 reserved ones at 8 bits, and -1 for more than can be counted
    // here.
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

HPEN SelectObject(HDC dc, HPEN pen) {
    Dc* d = GetDc(dc);
    Obj* o = GetObj(pen.h, ObjType::Pen);
    if (!d || !o)
        return HPEN{};
    HPEN old = d->st.pen;
    d->st.pen = pen;
    // The data is copied with the handle, so the context has the pen's values at hand without
    // looking the object up.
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

HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
    Dc* d = GetDc(dc);
    // Only a memory context takes a bitmap, since a window's context draws on the window's own
    // surface.
    if (!d || d->kind != Dc::Memory || !GetObj(bitmap.h, ObjType::Bitmap))
        return HBITMAP{};
    HBITMAP old = d->st.bitmap;
    // Selecting the same bitmap again goes down by one and up by one, so its count stays right.
    BitmapSelectCount(old, -1);
    BitmapSelectCount(bitmap, +1);
    d->st.bitmap = bitmap;
    return old;
}

int SelectObject(HDC dc, HRGN rgn) { return SelectClipRgn(dc, rgn); }

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    switch (TypeOf(object.h)) {
    case ObjType::Pen: return SelectObject(dc, HPEN(object.h));
    case ObjType::Brush: return SelectObject(dc, HBRUSH(object.h));
    case ObjType::Font: return SelectObject(dc, HFONT(object.h));
    case ObjType::Bitmap: return SelectObject(dc, HBITMAP(object.h));
    // A region yields the kind of the resulting clip, packed as a handle, and not the region
    // selected before; it must not be selected back.
    case ObjType::Region: return HGDIOBJ(uint16_t(SelectClipRgn(dc, HRGN(object.h))));
    case ObjType::Palette: return SelectPalette(dc, HPALETTE(object.h), FALSE);
    default: return HGDIOBJ{};
    }
}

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

// Makes a Set and Get pair for one field of the state: BkMode gives SetBkMode, which returns the
// old value, and GetBkMode. `fail` is what both return for a bad context; the colours use
// CLR_INVALID because 0 is black.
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
    Dc* d = GetDc(dc);
    if (!d)
        return 0;
    int old = d->st.polyFill;
    d->st.polyFill = mode;
    return old;
}

namespace {
// Shared by both origins; the member pointer says which one. The old value is written out before
// it is replaced, and `old` may be null.
BOOL SetOrg(HDC dc, POINT DcState::*which, int x, int y, POINT* old) {
    Dc* d = GetDc(dc);
    if (!d)
        return FALSE;
    if (old)
        *old = d->st.*which;
    d->st.*which = POINT{x, y};
    return TRUE;
}
// Packs x into the low and y into the high 16 bits: (-1, 2) becomes 0002FFFF. Larger coordinates
// lose their upper bits, which the Ex functions keep.
DWORD PackPoint(POINT p) { return DWORD(MAKELONG(WORD(int16_t(p.x)), WORD(int16_t(p.y)))); }
} // namespace

DWORD SetViewportOrg(HDC dc, int x, int y) {
    POINT old;
    // 0 stands for a bad context, but also for an old origin of (0, 0).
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
BOOL DPtoLP(HDC dc, POINT* pts, int count) {
    Dc* d = GetDc(dc);
    if (!d || !pts)
        return FALSE;
    // Undoes the mapping of LPtoDP: with a viewport origin of 10 and a window origin of 100,
    // device x 15 becomes 105.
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

BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
    Dc* d = GetDc(dc);
    if (!d)
        return FALSE;
    if (old)
        *old = d->st.cur;
    // Stored as given, in logical coordinates, without mapping.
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

} // namespace hv
