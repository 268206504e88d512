// Clipping: the clip region of a device context, narrowed and offset, and
// what of it is visible.
#include "platform/win/Gdi.h"

#include <algorithm>
#include <climits>

namespace hv {

using namespace hv::win;
using namespace hv::win::gdi;

namespace {
// Changes the clip region held in a context's state and reports what remains visible. The region
// is kept in device coordinates, so rectangles are mapped when they come in and GetClipBox maps
// its result back. After a change to an active clip, SetClipState must run before MakeClip, which
// reads the bounds stored by it. The type returned describes the clip combined with the surface
// and the window's visible part, not the selected region alone.
int ClipType(const Dc& d) {
    Clip c = MakeClip(d);
    if (c.Empty())
        return NULLREGION;
    return (c.a || c.b) ? COMPLEXREGION : SIMPLEREGION;
}
} // namespace

int SelectClipRgn(HDC dc, HRGN rgn) {
    Dc* d = GetDc(dc);
    if (!d)
        return RGN_ERROR;
    // No region means no clip at all, which differs from an empty region: drawing is then limited
    // just by the surface and the visible part.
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
    // Mapped now, so moving the origins later does not move the clip.
    RECT r{DevX(*d, left), DevY(*d, top), DevX(*d, right), DevY(*d, bottom)};
    if (d->st.hasClip) {
        d->st.clip.IntersectRect(r);
    } else {
        // Without a clip nothing is excluded yet, so the intersection is the rectangle itself.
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
        // There must be a region to subtract from, so an unclipped context starts with its whole
        // surface, or with nothing when it has no surface.
        Surface* s = Target(*d);
        d->st.clip.SetRect(0, 0, s ? s->w : 0, s ? s->h : 0);
        d->st.hasClip = true;
    }
    d->st.clip.SubtractRect(r);
    SetClipState(d->st);
    return ClipType(*d);
}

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
    // The box from MakeClip can be larger than what is visible when a region is not a plain
    // rectangle, so the bounds are gathered from the visible runs.
    for (int y = c.y0; y < c.y1; ++y)
        c.Row(y, c.x0, c.x1, [&](int yy, int a, int e) {
            l = std::min(l, a);
            r = std::max(r, e);
            t = std::min(t, yy);
            b = std::max(b, yy + 1);
        });
    // Still inverted from the starting values: no row had a visible run.
    if (l > r) {
        *rect = RECT{};
        return NULLREGION;
    }
    // The way back from device to logical coordinates: with a viewport origin of 10 and a window
    // origin of 0, device column 15 becomes 5.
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
    // Rows outside the clip box cannot be visible, so a huge rectangle costs no more than the
    // box's height, and the first visible run ends the search.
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

} // namespace hv
