// Drawing objects: stock objects, pens, brushes, fonts, bitmaps (made
// blank, from bits, from device-independent bits), palettes and regions'
// handles, in one table of slots (no allocation when a pen or brush is made
// and deleted per shape); and the surfaces bitmaps and windows draw on.
#include "platform/win/Gdi.h"

#include <algorithm>
#include <cstring>

namespace hv::win::gdi {

// Holds the slot numbers that DeleteObject has given back. NewObj takes from the back, so the
// handle deleted last is the first to be handed out again, and an old copy of that handle then
// names the new object.
std::vector<uint16_t>& FreeObjs() {
    static std::vector<uint16_t> f;
    return f;
}

// Slot 0 is never handed out, since the table starts with one entry; 0 therefore serves as the
// null handle and as the failure value. The table stops growing at 65536 entries, so the highest
// handle is 65535. Growing it moves the Obj records, so an Obj pointer or reference must not be
// kept across this call.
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
    // Only the type and the stock mark are set here. The other fields of a reused slot still hold
    // what the last object left, so each creator must fill in those its type reads.
    objs[h].type = t;
    objs[h].stock = false;
    return h;
}

HGDIOBJ g_stock[17];
HBRUSH g_sysBrush[19];
HBITMAP g_stockBitmap; // the 1 x 1 bitmap of a fresh memory device context

namespace {

// The three fixed-pitch indices share one description; an index without a case of its own gets the
// bold System font.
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


} // namespace

// The Region is held by a unique_ptr, so this pointer stays good when the table grows, unlike the
// Obj around it. Deleting the handle clears that same Region, which the slot's next region then
// reuses.
Region* RegionOf(HRGN rgn) {
    Obj* o = GetObj(rgn.h, ObjType::Region);
    return o ? o->region.get() : nullptr;
}

} // namespace hv::win::gdi

namespace hv::win {

using namespace hv::win::gdi;

// Builds the new pixels aside and then swaps them in, so a pointer into the old bits is stale
// afterwards. A surface that already has this size and has pixels is left as it is: fill is not
// applied, even with keepContents false.
void Surface::Resize(int width, int height, uint32_t fill, bool keepContents) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == w && height == h && !pixels_.empty())
        return;
    // At least one pixel, so a surface of no size still has a row to point at.
    const int nextStride = std::max(width, 1);
    std::vector<uint32_t> next(size_t(nextStride) * size_t(std::max(height, 1)), fill);
    // Rows are copied one at a time because the old and new strides differ, and before the members
    // change because Row(y) must still find the old pixels. Going from 100 x 50 to 80 x 60 keeps
    // 80 pixels of 50 rows, and the 10 rows below hold fill.
    if (keepContents && !pixels_.empty()) {
        int cw = std::min(width, w), ch = std::min(height, h);
        for (int y = 0; y < ch; ++y)
            std::memcpy(next.data() + ptrdiff_t(y) * nextStride, Row(y), size_t(cw) * 4);
    }
    pixels_ = std::move(next);
    w = width;
    h = height;
    stride = nextStride;
    bits = pixels_.data();
}

// Emptying pixels_ also defeats the same-size shortcut in Resize, so the next Resize fills the
// surface whatever size it is given.
void Surface::Release() {
    pixels_ = {};
    w = h = stride = 0;
    bits = nullptr;
}

// Runs its body once; the functions that create objects or hand out stock ones reach it first, so
// the stock objects exist before a caller's own.
void InitGdi() {
    static bool done = false;
    if (done)
        return;
    // Set before the work starts, so a call that came back here during the set-up would return at
    // once instead of making the objects twice.
    done = true;
    auto stockPen = [](int style, COLORREF c) {
        uint16_t h = NewObj(ObjType::Pen);
        // The slot is looked up afresh through Objs() after NewObj, since the table may have
        // moved.
        Objs()[h].pen = LOGPEN{UINT(style), POINT{1, 0}, c};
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
    // The colours are read once, here; a system colour that changed later would not reach these
    // brushes.
    for (int i = 0; i < 19; ++i) {
        uint16_t h = NewObj(ObjType::Brush);
        Objs()[h].brush = LOGBRUSH{BS_SOLID, GetSysColor(i), 0};
        Objs()[h].stock = true;
        g_sysBrush[i] = HBRUSH(h);
    }
    {
        uint16_t h = NewObj(ObjType::Bitmap);
        Objs()[h].bitmap = std::make_unique<Surface>();
        // Opaque black, the same fill CreateCompatibleBitmap uses.
        Objs()[h].bitmap->Resize(1, 1, 0xFF000000u, false);
        Objs()[h].stock = true;
        g_stockBitmap = HBITMAP(h);
    }
}

// Returns nullptr for a handle that is not a live bitmap. As with regions, the surface keeps its
// address when the table grows, but DeleteObject empties it.
Surface* BitmapSurface(HBITMAP bmp) {
    Obj* o = GetObj(bmp.h, ObjType::Bitmap);
    return o ? o->bitmap.get() : nullptr;
}

const Region* RegionFromHandle(HRGN rgn) {
    Obj* o = GetObj(rgn.h, ObjType::Region);
    return o ? o->region.get() : nullptr;
}

// On false, color is left untouched, so the caller must test the result before using it.
bool BrushColor(HBRUSH brush, COLORREF* color) {
    Obj* o = GetObj(brush.h, ObjType::Brush);
    if (!o || o->brush.lbStyle == BS_NULL)
        return false;
    *color = o->brush.lbColor;
    return true;
}

} // namespace hv::win

namespace hv {

using namespace hv::win;
using namespace hv::win::gdi;

// The table has 17 entries, 0 to 16. An index in that range that InitGdi does not fill gives the
// entry's initial handle.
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

// A full table gives handle 0. The width is stored as given, even 0; PenWidth raises it to at
// least 1 when it is read.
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

// Every style other than BS_NULL is stored as BS_SOLID with the given colour, so a hatched brush
// fills plainly and GetObject reports it as solid.
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush)
        return HBRUSH{};
    InitGdi();
    uint16_t h = NewObj(ObjType::Brush);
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
        // Creating a font realizes nothing: a null fontRec marks that no host font belongs to this
        // description yet.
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
    // Compared with 0 rather than cast, because a cast keeps only the low byte: 256 would turn
    // into 0 and lose the flag.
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

// The device context plays no part: each bitmap is stored with 32 bits per pixel. The limit is
// 2^28 pixels, or 1 GiB of storage, so 16384 x 16384 just passes; the product is taken in 64 bits
// so that it cannot wrap.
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
    // A reused slot may still have its Surface. Releasing it first makes Resize fill it with
    // opaque black.
    o.bitmap->Release();
    o.bitmap->Resize(width, height, 0xFF000000u, false);
    o.bitmapBpp = 32;
    o.selected = 0;
    return HBITMAP(h);
}

// The source depth is only recorded for GetObject; the pixels are widened to 32 bits. Without
// bits, or with a depth other than 1, 24 or 32, the bitmap stays black. No size is passed, so bits
// must hold height full rows, top row first.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    HBITMAP b = CreateCompatibleBitmap(HDC{}, width, height);
    Surface* s = BitmapSurface(b);
    if (!s)
        return b;
    UINT bpp = planes * bitsPerPixel;
    Objs()[b.h].bitmapBpp = int(bpp);
    if (!bits)
        return b;
    const BYTE* p = static_cast<const BYTE*>(bits);
    if (bpp == 1) {
        // Rows are padded to 2 bytes: 17 pixels need (32 / 16) * 2 = 4 bytes.
        int rowBytes = ((width + 15) / 16) * 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit of its byte: x = 10 is byte 1, shifted
                // right by 5.
                bool set = (p[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                s->Row(y)[x] = set ? 0xFFFFFFFFu : 0xFF000000u;
            }
    } else if (bpp == 24 || bpp == 32) {
        int bytes = int(bpp / 8);
        // Padded to 2 bytes as well: 3 pixels of 24 bits are 9 bytes, rounded up to 10.
        int rowBytes = ((width * bytes + 1) / 2) * 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const BYTE* q = p + y * rowBytes + x * bytes;
                // The bytes come as blue, green, red. A fourth byte is dropped and the pixel made
                // opaque.
                s->Row(y)[x] = 0xFF000000u | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
            }
    }
    return b;
}

// Converts the source rows to 32-bit pixels. The checks come before the bitmap is made, so bad
// input uses up no slot. Without CBM_INIT the result is a black bitmap and bits is not read.
// GetObject reports 32 bits for it whatever depth the source had.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER& hdr, DWORD init, const void* bits, size_t bitsSize,
                       const RGBQUAD* colors, size_t numColors, UINT) {
    int width = hdr.biWidth;
    int height = hdr.biHeight < 0 ? -hdr.biHeight : hdr.biHeight;
    // A positive height means the first source row is the bottom one, a negative height means it
    // is the top one.
    bool bottomUp = hdr.biHeight > 0;
    int bpp = hdr.biBitCount;
    if (width <= 0 || height <= 0 || hdr.biCompression != BI_RGB)
        return HBITMAP{};
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return HBITMAP{};
    // Rows are padded to 4 bytes here, not 2 as in CreateBitmap: 5 pixels of 24 bits give (151 /
    // 32) * 4 = 16 bytes. In 64 bits neither this nor the product with the height below can wrap.
    const uint64_t stride = ((uint64_t(width) * uint64_t(bpp) + 31) / 32) * 4;
    if ((init & CBM_INIT) && (!bits || stride * uint64_t(height) > bitsSize))
        return HBITMAP{};
    HBITMAP b = CreateCompatibleBitmap(dc, width, height);
    Surface* s = BitmapSurface(b);
    if (!s || !(init & CBM_INIT))
        return b;
    // All 256 entries are filled, so whatever index a pixel holds can be looked up; one beyond the
    // supplied colours comes out opaque black.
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
        // With a height of 4, source row 0 of a bottom-up image lands in surface row 3.
        uint32_t* out = s->Row(bottomUp ? height - 1 - row : row);
        switch (bpp) {
        case 1:
            for (int x = 0; x < width; ++x)
                out[x] = table[(p[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            // The high half of a byte is the left pixel: 0x3A gives index 3 at even x and 10 at
            // odd x.
            for (int x = 0; x < width; ++x)
                out[x] = table[(x & 1) ? (p[x >> 1] & 0x0F) : (p[x >> 1] >> 4)];
            break;
        case 8:
            for (int x = 0; x < width; ++x)
                out[x] = table[p[x]];
            break;
        case 16:
            for (int x = 0; x < width; ++x) {
                unsigned v = unsigned(p[2 * x]) | (unsigned(p[2 * x + 1]) << 8);
                // Five bits per colour, with the top bit ignored. Repeating the upper bits below
                // stretches 0..31 over the full 0..255: 31 becomes 248 | 7 = 255 and 16 becomes
                // 128 | 4 = 132.
                unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, bl = v & 31;
                out[x] = 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) |
                         ((bl << 3) | (bl >> 2));
            }
            break;
        case 24:
            for (int x = 0; x < width; ++x)
                out[x] = 0xFF000000u | (uint32_t(p[3 * x + 2]) << 16) | (uint32_t(p[3 * x + 1]) << 8) | p[3 * x];
            break;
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
    // Entries past 256 are dropped. Assigning replaces whatever the slot held, and a count of 0
    // gives an empty palette.
    entries.assign(palette->palPalEntry, palette->palPalEntry + std::min<int>(palette->palNumEntries, 256));
    return HPALETTE(h);
}

// With no output array it returns the size of the whole palette and ignores start and count.
// Otherwise it returns how many entries it copied: of 20 entries, start 18 and count 5 give 2.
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

// Empties the slot and puts it on the free list. The test for Free makes a second delete fail, so
// a slot is not listed twice, unless the slot has been reused: then the old handle deletes the new
// object.
BOOL DeleteObject(HGDIOBJ object) {
    auto& objs = Objs();
    if (object.h == 0 || object.h >= objs.size() || objs[object.h].type == ObjType::Free)
        return FALSE;
    Obj& o = objs[object.h];
    // Reports success but keeps the object, so callers may delete stock objects and system brushes
    // like their own.
    if (o.stock)
        return TRUE;
    // Device contexts draw straight into the bitmap's surface, so it must be deselected before its
    // pixels can go.
    if (o.type == ObjType::Bitmap && o.selected > 0)
        return FALSE;
    // A pen, brush or font still selected somewhere keeps working there: the
    // device context holds its own copy of what it draws with.
    if (o.type == ObjType::Region && o.region)
        o.region->Clear(); // keeps its storage for the next region
    if (o.type == ObjType::Bitmap && o.bitmap)
        o.bitmap->Release();
    // Device contexts keep only a palette's handle. Once it is gone, Resolve finds no entries and
    // turns palette-index colours into Pix(0).
    o.palette.clear();
    o.font.lfFaceName.clear();
    o.fontRec = nullptr;
    o.type = ObjType::Free;
    FreeObjs().push_back(object.h);
    return TRUE;
}

BOOL GetObject(HBITMAP bitmap, BITMAP* out) {
    Obj* o = GetObj(bitmap.h, ObjType::Bitmap);
    if (!o || !out)
        return FALSE;
    out->bmWidth = o->bitmap->w;
    out->bmHeight = o->bitmap->h;
    out->bmBitsPixel = BYTE(o->bitmapBpp);
    out->bmPlanes = 1;
    // The row size for the recorded depth, padded to 2 bytes, not the surface's own stride: 17
    // pixels at 1 bit give 4.
    out->bmWidthBytes = ((o->bitmap->w * o->bitmapBpp + 15) / 16) * 2;
    return TRUE;
}

// Gives back the description the font was created with, not measurements of the realized font.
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

// --- regions ------------------------------------------------------------------------------------------------

namespace {
// A Region is allocated only when the slot has none yet; otherwise the old one is cleared and used
// again.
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
    // If no slot was free, h is 0 and RegionOf gives nullptr, so the null handle is returned
    // untouched. The ellipse and polygon versions rely on the same check.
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

// Any fillMode other than WINDING is passed on as not winding. A count of 0 is accepted, but pts
// must still not be null.
HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode) {
    if (!pts || count < 0)
        return HRGN{};
    HRGN h = NewRegion();
    if (Region* r = RegionOf(h))
        r->SetPolygon(pts, count, fillMode == WINDING);
    return h;
}

// Replaces the shape under the same handle; a handle that is not a region is ignored.
void SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
    if (Region* r = RegionOf(rgn))
        r->SetRect(left, top, right, bottom);
}

// dst must already be a region, since none is made here, and it stays unchanged when RGN_ERROR is
// returned. It may be the same handle as a source, in which case the Region methods get one object
// as both target and operand.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
    Region* d = RegionOf(dst);
    Region* a = RegionOf(src1);
    if (!d || !a)
        return RGN_ERROR;
    // Handled before src2 is looked up, because a copy has no use for it and src2 may be null.
    if (mode == RGN_COPY) {
        d->CopyFrom(*a);
        return d->Type();
    }
    Region* b = RegionOf(src2);
    // The range test relies on the modes from RGN_AND to RGN_DIFF being consecutive numbers.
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

// On RGN_ERROR the rectangle is not written.
int GetRgnBox(HRGN rgn, RECT* rect) {
    Region* r = RegionOf(rgn);
    if (!r || !rect)
        return RGN_ERROR;
    *rect = r->Bounds();
    return r->Type();
}

// Two invalid handles do not count as equal: both must name live regions.
BOOL EqualRgn(HRGN a, HRGN b) {
    Region* ra = RegionOf(a);
    Region* rb = RegionOf(b);
    return ra && rb && ra->Equals(*rb);
}

} // namespace hv
