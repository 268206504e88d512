// What the files of the device contexts and the rasteriser share: the table
// of drawing objects (pens, brushes, fonts, regions, bitmaps, palettes), the
// table of device contexts with their state, and the span filler every
// drawing operation ends in, clipped by rows against the paint region and
// the clip region.
#pragma once

#include "platform/win/Host.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace hv::win {

// Stock objects and the system colour brushes are made here.
void InitGdi();
HDC CreateWindowDc(WindowRec* r, const Region* vis);
bool ReleaseWindowDc(HDC dc); // false when dc is not a window's device context
void DcWindowGone(HWND hwnd);
void DcWindowRekey(HWND from, HWND to);
Surface* BitmapSurface(HBITMAP bmp);
const Region* RegionFromHandle(HRGN rgn);
bool BrushColor(HBRUSH brush, COLORREF* color); // false for no brush or a hollow one

} // namespace hv::win

namespace hv::win::gdi {

enum class ObjType : uint8_t { Free, Pen, Brush, Font, Region, Bitmap, Palette };

struct Obj {
    ObjType type = ObjType::Free;
    bool stock = false;
    LOGPEN pen;
    LOGBRUSH brush;
    LOGFONT font;
    const Font* fontRec = nullptr; // realized by the host
    int fontGen = 0;
    std::unique_ptr<Region> region;
    std::unique_ptr<Surface> bitmap;
    int bitmapBpp = 32;
    int selected = 0; // device contexts that have the bitmap selected
    std::vector<PALETTEENTRY> palette;
};

inline std::vector<Obj>& Objs() {
    static std::vector<Obj> objs(1);
    return objs;
}
std::vector<uint16_t>& FreeObjs();
uint16_t NewObj(ObjType t);

inline Obj* GetObj(uint16_t h, ObjType t) {
    auto& objs = Objs();
    if (h == 0 || h >= objs.size() || objs[h].type != t)
        return nullptr;
    return &objs[h];
}

inline ObjType TypeOf(uint16_t h) {
    auto& objs = Objs();
    if (h == 0 || h >= objs.size())
        return ObjType::Free;
    return objs[h].type;
}

extern HGDIOBJ g_stock[17];
extern HBRUSH g_sysBrush[19];
extern HBITMAP g_stockBitmap; // the 1 x 1 bitmap of a fresh memory device context

// The region of a region handle, or nullptr.
Region* RegionOf(HRGN rgn);

// --- device contexts ------------------------------------------------------------------------

struct DcState {
    HPEN pen;
    LOGPEN penData;
    HBRUSH brush;
    LOGBRUSH brushData;
    HFONT font;
    HPALETTE palette;
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int rop2 = R2_COPYPEN;
    UINT textAlign = 0;
    int polyFill = ALTERNATE;
    POINT vpOrg, winOrg, cur;
    bool hasClip = false;
    bool clipSimple = true;
    RECT clipBox;
    Region clip;
    HBITMAP bitmap;
};

struct Dc {
    bool used = false;
    enum Kind { Window, Memory, Display } kind = Display;
    HWND hwnd = 0;
    bool hasVis = false;
    bool visSimple = true;
    RECT visBox;
    Region vis;
    DcState st;
    std::vector<DcState> saved;
};

inline std::vector<Dc>& Dcs() {
    static std::vector<Dc> dcs(1);
    return dcs;
}

inline Dc* GetDc(HDC h) {
    auto& dcs = Dcs();
    if (h.h == 0 || h.h >= dcs.size() || !dcs[h.h].used)
        return nullptr;
    return &dcs[h.h];
}

HDC NewDc(Dc::Kind kind, HWND hwnd);
void FreeDc(HDC h);
void BitmapSelectCount(HBITMAP b, int delta);
// The surface a device context draws on, or nullptr (a display context, a
// window that is going).
Surface* Target(const Dc& d);
// A window's device context drew: its top-level window shows new pixels.
void Touched(const Dc& d);

inline uint32_t Resolve(const Dc& d, COLORREF c) {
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

inline void FillSpan(Surface& s, int y, int x0, int x1, uint32_t pix, int rop) {
    uint32_t* row = s.Row(y);
    if (rop == R2_COPYPEN) {
        std::fill(row + x0, row + x1, pix);
    } else if (rop == R2_NOT) {
        for (int x = x0; x < x1; ++x)
            row[x] ^= 0x00FFFFFF;
    } else if (rop != R2_NOP) {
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
    const Region* a = nullptr;
    const Region* b = nullptr;
    bool Empty() const { return !s || x0 >= x1 || y0 >= y1; }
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
            a->ForEachInRow(y, sx0, sx1, [&](int p, int q) { b->ForEachInRow(y, p, q, [&](int u, int v) { f(y, u, v); }); });
        } else {
            (a ? a : b)->ForEachInRow(y, sx0, sx1, [&](int p, int q) { f(y, p, q); });
        }
    }
    bool Visible(int x, int y) const {
        bool hit = false;
        Row(y, x, x + 1, [&](int, int, int) { hit = true; });
        return hit;
    }
};

Clip MakeClip(const Dc& d);

inline int DevX(const Dc& d, int x) { return x - d.st.winOrg.x + d.st.vpOrg.x; }
inline int DevY(const Dc& d, int y) { return y - d.st.winOrg.y + d.st.vpOrg.y; }

// The clip region's box and kind, after the clip region changed.
void SetClipState(DcState& st);

inline bool PenVisible(const DcState& st) { return st.penData.lopnStyle != PS_NULL; }
inline bool BrushVisible(const DcState& st) { return st.brushData.lbStyle != BS_NULL; }
inline int PenWidth(const DcState& st) { return std::max(1, int(st.penData.lopnWidth.x)); }

} // namespace hv::win::gdi
