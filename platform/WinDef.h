// Basic types of the window system the suite's programs were written for:
// integers of the old widths, handles, points, rectangles and colours.
//
// Window handles and global memory handles are plain 16-bit numbers (they
// travel in message parameters and records). Drawing-object handles, menus,
// device contexts and cursors are distinct 16-bit handle types, so a pen
// cannot be passed where a brush is meant; every drawing-object handle
// converts to HGDIOBJ for SelectObject and DeleteObject.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hv {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = unsigned int;
using BOOL = int;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

// Message parameters keep their old widths: wParam 16 bits, lParam 32 bits.
using WPARAM = uint16_t;
using LPARAM = int32_t;
using LRESULT = int32_t;

using HWND = uint16_t;    // local windows, and addressable ones (Platform.h)
using HGLOBAL = uint16_t; // global memory block
using ATOM = uint16_t;

inline constexpr HWND HWND_BROADCAST = 0xFFFF;

// A typed 16-bit handle. Zero is "none"; `nullptr` and `{}` both give it.
template <class Tag>
struct Handle16 {
    uint16_t h = 0;
    constexpr Handle16() = default;
    constexpr Handle16(std::nullptr_t) {}
    constexpr explicit Handle16(uint16_t value) : h(value) {}
    constexpr explicit operator bool() const { return h != 0; }
    friend constexpr bool operator==(Handle16 a, Handle16 b) { return a.h == b.h; }
    friend constexpr bool operator==(Handle16 a, std::nullptr_t) { return a.h == 0; }
};

struct HGDIOBJ_Tag {};
using HGDIOBJ = Handle16<HGDIOBJ_Tag>;

// A drawing-object handle: converts to HGDIOBJ.
template <class Tag>
struct GdiHandle : Handle16<Tag> {
    using Handle16<Tag>::Handle16;
    constexpr operator HGDIOBJ() const { return HGDIOBJ(this->h); }
    // From a generic handle (what SelectObject(HDC, HGDIOBJ) gives back).
    static constexpr GdiHandle From(HGDIOBJ o) { return GdiHandle(o.h); }
};

struct HPEN_Tag {};
struct HBRUSH_Tag {};
struct HFONT_Tag {};
struct HRGN_Tag {};
struct HBITMAP_Tag {};
struct HPALETTE_Tag {};
using HPEN = GdiHandle<HPEN_Tag>;
using HBRUSH = GdiHandle<HBRUSH_Tag>;
using HFONT = GdiHandle<HFONT_Tag>;
using HRGN = GdiHandle<HRGN_Tag>;
using HBITMAP = GdiHandle<HBITMAP_Tag>;
using HPALETTE = GdiHandle<HPALETTE_Tag>;

struct HDC_Tag {};
struct HMENU_Tag {};
struct HCURSOR_Tag {};
struct HICON_Tag {};
using HDC = Handle16<HDC_Tag>;
using HMENU = Handle16<HMENU_Tag>;
using HCURSOR = Handle16<HCURSOR_Tag>;
using HICON = Handle16<HICON_Tag>;

struct POINT {
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
    int cx = 0;
    int cy = 0;
    friend constexpr bool operator==(const SIZE&, const SIZE&) = default;
};

// Right and bottom lie just outside the rectangle, as everywhere in the
// window system: {0, 0, 10, 10} covers pixels 0..9 in both directions.
struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend constexpr bool operator==(const RECT&, const RECT&) = default;
};

constexpr WORD LOWORD(DWORD v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return WORD((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(WORD v) { return BYTE(v & 0xFF); }
constexpr BYTE HIBYTE(WORD v) { return BYTE(v >> 8); }
constexpr LONG MAKELONG(WORD lo, WORD hi) { return LONG(DWORD(lo) | (DWORD(hi) << 16)); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return MAKELONG(lo, hi); }
// A point in a mouse message: x in the low word, y in the high word, both signed.
constexpr POINT MAKEPOINT(LPARAM lp) { return POINT{int16_t(LOWORD(DWORD(lp))), int16_t(HIWORD(DWORD(lp)))}; }
constexpr int GET_X_LPARAM(LPARAM lp) { return int16_t(LOWORD(DWORD(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return int16_t(HIWORD(DWORD(lp))); }
constexpr LPARAM PointToLParam(int x, int y) { return MAKELONG(WORD(int16_t(x)), WORD(int16_t(y))); }

// Colours: 0x00BBGGRR. A high byte of 1 names an entry of the selected
// palette (PALETTEINDEX), 2 a colour matched in it (PALETTERGB).
using COLORREF = DWORD;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16); }
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }
constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000u | i; }
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000u | RGB(r, g, b); }

} // namespace hv
