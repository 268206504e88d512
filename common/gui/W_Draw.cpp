/*
 * Draws lines, boxes, ellipses, icons and text into one current device, GlobDC, and keeps the
 * palette, fonts and icon library these need. T_EngineInit sets up the shared state, SetDC names
 * the device, the drawing calls follow, and T_EngineDone releases what the engine holds. Colours
 * are palette numbers turned into RGB on the way to each pen, brush or pixel, and the shape
 * functions test IsClipped first, which also covers a null GlobDC. An icon goes from the library
 * through T_CacheIcon into a ring of cached bitmaps and regions, and T_SmallIcon paints it from
 * there.
 */
#include "common/gui/W_Draw.h"

#include "common/core/Console.h"
#include "common/core/Paths.h"
#include "common/core/TarnStr.h"
#include "platform/CommDlg.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace hv {

HDC GlobDC;
HPALETTE OldPal;
HPEN GlobPen, OldPen;
HBRUSH GlobBrush, OldBrush;
HFONT GlobFont, OldFont;
HDC WorkDC;
HPALETTE AppPal;
int W_RealScreenBPP = 24;
std::array<int32_t, 16> Prime = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

int ScrWidth = 800, ScrHieght = 600;
bool BigFonts = false;
int ListSpace = 17;
int PlateXMul = 7;
int PlateYMul = 14;

std::string Sysdir, LibDir;
std::string LibName = "ICONSYS";

namespace {

// Set by SetResSize and left set by T_EngineDone, so a size given before the first start also
// holds for later starts.
bool g_resSizeSet = false;
bool g_running = false;
Palette256 g_appPal = DefaultPalette();
IconLibrary g_lib;

// The device each selected object went into, so that it is put back there
// even when GlobDC has moved on meanwhile.
HDC g_penDC, g_brushDC, g_fontDC, g_palDC;

// A used slot owns the bitmap and region in its record. Records copied out of the cache share
// these handles, so only the cache may delete them.
struct CacheSlot {
    bool used = false;
    T_IconCacheRec rec;
};
std::array<CacheSlot, kIconCacheSlots + 1> g_cache; // slots 1..75
// The slot filled last; 0 means none since the cache was allocated or emptied.
int g_cachePtr = 0;

// Keeps the low 16 bits as a non-negative number: -1 becomes 65535, which counts as 1024 or more
// and so selects no outline where a pen is made.
int32_t Low16(int32_t v) { return int32_t(uint32_t(v) & 0xFFFF); }

// A colour value as a palette index 0..255.
int PaletteIndex(int32_t v) {
    // Values from 1024 up name the same colours with 1024 added, the form that makes pens
    // invisible: 1031 gives index 7. What is still too large ends at 255, so 300 gives 255 and the
    // table access stays in range.
    int i = Low16(v);
    if (i >= 1024)
        i -= 1024;
    return std::clamp(i, 0, 255);
}

// Text knows just the 16 fixed colours: the low four bits choose, so 18 gives colour 2. This
// differs from GetPalRGB, where 18 is entry 18 of the application palette.
COLORREF TextRGB(int32_t fc) {
    const PalRGB& c = Rgb16[size_t(Low16(fc) & 15)];
    return RGB(c.r, c.g, c.b);
}

std::string JoinDir(const std::string& dir) {
    std::string d = NativePath(dir);
    // An empty directory stays empty; adding a slash to it would point at the root of the file
    // system.
    if (!d.empty() && d.back() != '/')
        d += '/';
    return d;
}

void OpenLibrary() {
    // "ICONSYS" comes from Sysdir and every other library from LibDir, so these must be set before
    // the library is opened.
    g_lib.Open(JoinDir(LibName == "ICONSYS" ? Sysdir : LibDir), LibName);
}

// "Pal.dat" of the working directory, or the default palette and one
// console line that says why.
Palette256 LoadAppPalette() {
    // 256 lines of "r,g,b": a few kilobytes. A file far larger is no palette
    // and is not read into memory.
    constexpr std::streamoff kMaxBytes = 64 * 1024;
    const std::string path = ResolvePath("Pal.dat");
    // Opened at its end so that tellg gives the size before anything is read; seekg(0) then goes
    // back for the reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string why;
    if (!in) {
        // A stream need not set errno when opening fails, so a zero is reported as a missing file
        // instead of as success.
        why = std::strerror(errno ? errno : ENOENT);
    } else if (const std::streamoff size = in.tellg(); size > kMaxBytes) {
        why = "is " + std::to_string(size) + " bytes, far more than 256 lines of red,green,blue";
    } else {
        in.seekg(0);
        std::ostringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        if (in.bad())
            why = "cannot be read";
        else if (s.empty())
            why = "is empty";
        else {
            // Line i is entry i: say so when the lines are not 256 (blank
            // lines at the end do not count).
            while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
                s.pop_back();
            // The last line's newline has been trimmed, hence the 1: 256 lines leave 255 newlines
            // and count as 256.
            const long lines = 1 + std::count(s.begin(), s.end(), '\n');
            if (lines < 256)
                ConsoleLine("Pal.dat has " + std::to_string(lines) + " lines, not 256: entries " +
                            std::to_string(lines) + " to 255 are black");
            else if (lines > 256)
                ConsoleLine("Pal.dat has " + std::to_string(lines) +
                            " lines, not 256: the lines after the 256th are not used");
            // A wrong number of lines is reported but still accepted. The untrimmed text is
            // parsed, as the trimming serves the count alone.
            return ParsePalette(text.str());
        }
    }
    ConsoleLine("Pal.dat: " + why + "; the default palette is used");
    return DefaultPalette();
}

HPALETTE MakePalette(const Palette256& pal) {
    LOGPALETTE lp;
    lp.palVersion = 0x300;
    lp.palNumEntries = 256;
    for (size_t i = 0; i < 256; ++i)
        lp.palPalEntry[i] = PALETTEENTRY{pal[i].r, pal[i].g, pal[i].b, 0};
    return CreatePalette(&lp);
}

// Normalised inclusive corners.
void Order(int& X1, int& Y1, int& X2, int& Y2) {
    if (X1 > X2)
        std::swap(X1, X2);
    if (Y1 > Y2)
        std::swap(Y1, Y2);
}

// A pen and a brush of one shape, made, selected and dropped around it.
class ShapeObjects {
public:
    // Uses GlobDC here and again in the destructor, so GlobDC must not change while the object
    // lives. A null brushColour leaves the device's present brush selected, which is right for
    // shapes that are outlines only.
    ShapeObjects(int32_t penColour, const int32_t* brushColour) {
        pen_ = CreatePen(Low16(penColour) >= 1024 ? PS_NULL : PS_SOLID, 1, GetPalRGB(penColour));
        oldPen_ = SelectObject(GlobDC, pen_);
        if (brushColour) {
            brush_ = CreateSolidBrush(GetPalRGB(*brushColour));
            oldBrush_ = SelectObject(GlobDC, brush_);
        }
    }
    ~ShapeObjects() {
        // The former objects go back before the deletion, because GDI does not delete a pen or
        // brush that is still selected. This also brings back a pen or brush set by PenColor or
        // SetBrush.
        SelectObject(GlobDC, oldPen_);
        DeleteObject(pen_);
        if (brush_) {
            SelectObject(GlobDC, oldBrush_);
            DeleteObject(brush_);
        }
    }
    // A copy would delete the same pen and brush a second time.
    ShapeObjects(const ShapeObjects&) = delete;
    ShapeObjects& operator=(const ShapeObjects&) = delete;

private:
    HPEN pen_, oldPen_;
    HBRUSH brush_, oldBrush_;
};

void LineWithPen(int X1, int Y1, int X2, int Y2) {
    MoveTo(GlobDC, X1, Y1);
    LineTo(GlobDC, X2, Y2);
}

// The fill of the frames: X1..X2, Y1..Y2 in BC; nothing when the inside is empty.
void FrameFill(int X1, int Y1, int X2, int Y2, int32_t BC) {
    // A BC of -1 means a frame without filling. A frame 2 pixels wide, such as 10 to 11, has an
    // inside from 11 to 10; without this test T_FBox would swap the corners and paint over the
    // frame.
    if (BC == -1 || X2 < X1 || Y2 < Y1)
        return;
    T_FBox(X1, Y1, X2, Y2, BC, BC);
}

// The key a slot answers to.
bool Matches(const CacheSlot& s, int32_t id, IconForm form) {
    // The form is part of the key, so the two forms of one icon take two slots and do not replace
    // each other.
    return s.used && s.rec.IconID == id && s.rec.Form == form;
}

void ReleaseSlot(CacheSlot& s) {
    if (s.rec.IconRGN)
        DeleteObject(s.rec.IconRGN);
    if (s.rec.IconBMP)
        DeleteObject(s.rec.IconBMP);
    // Clearing the slot drops the deleted handles, so a second release finds nothing to delete.
    s = CacheSlot{};
}

// The union of an icon's non-transparent pixels: each row's runs, then the
// rows joined pairwise, so that no union grows by one run at a time.
HRGN IconRegion(const uint8_t* pixels) {
    std::vector<HRGN> rows;
    for (int y = 0; y < 32; ++y) {
        const uint8_t* row = pixels + y * 32;
        HRGN r;
        for (int x = 0; x < 32;) {
            if (row[x] == 255) {
                ++x;
                continue;
            }
            int end = x;
            // end is the first pixel after the run, which suits the exclusive right edge of a
            // region: solid pixels 4 to 7 give end 8 and the rectangle from 4 to 8.
            while (end < 32 && row[end] != 255)
                ++end;
            if (!r) {
                r = CreateRectRgn(x, y, end, y + 1);
            } else {
                HRGN run = CreateRectRgn(x, y, end, y + 1);
                CombineRgn(r, r, run, RGN_OR);
                DeleteObject(run);
            }
            x = end;
        }
        if (r)
            rows.push_back(r);
    }
    // A wholly transparent icon still gets a region, an empty one. A null region would remove the
    // clipping in T_SmallIcon and show the icon as a black square.
    if (rows.empty())
        return CreateRectRgn(0, 0, 0, 0);
    while (rows.size() > 1) {
        size_t out = 0;
        // Each pass halves the list: 5 rows become 3, then 2, then 1. An odd last row moves down
        // unchanged, and out never passes i, so no row is overwritten before it is joined.
        for (size_t i = 0; i < rows.size(); i += 2) {
            if (i + 1 < rows.size()) {
                CombineRgn(rows[i], rows[i], rows[i + 1], RGN_OR);
                DeleteObject(rows[i + 1]);
            }
            rows[out++] = rows[i];
        }
        rows.resize(out);
    }
    return rows[0];
}

// Makes the memory device on first use, so icons can be drawn without a call of T_SetWork;
// T_CloseWork deletes it either way.
HDC WorkDevice() {
    if (!WorkDC)
        WorkDC = CreateCompatibleDC(HDC{});
    return WorkDC;
}

HFONT TableFont(int id) {
    const DWORD arial = VARIABLE_PITCH | FF_SWISS;
    auto arialFont = [&](int height, int weight) {
        return CreateFont(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          PROOF_QUALITY, arial, "Arial");
    };
    switch (id) {
    case T_Fnt_SYSF:
        return CreateFont(14, 7, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          PROOF_QUALITY, FF_DECORATIVE, "SYSTERM_1");
    case T_Fnt_SYS: return HFONT::From(GetStockObject(SYSTEM_FONT));
    case T_Fnt_TINY: return arialFont(BigFonts ? 15 : 14, FW_LIGHT);
    case T_Fnt_Roman16: return arialFont(BigFonts ? 18 : 16, FW_LIGHT);
    case T_Fnt_ArialBold: return arialFont(BigFonts ? 20 : 18, FW_BOLD);
    case T_Fnt_Spacer: return arialFont(18, FW_LIGHT);
    case T_Fnt_Mini: return arialFont(14, FW_LIGHT);
    // An unknown id gives a null font, which UseFont ignores, so the font in use stays selected.
    default: return HFONT{};
    }
}

void UseFont(HFONT font) {
    if (!font || !GlobDC)
        return;
    // The previous font is taken out first. Otherwise OldFont would become our own font, and the
    // device's original one would be lost.
    DisposeFont();
    OldFont = SelectObject(GlobDC, font);
    GlobFont = font;
    g_fontDC = GlobDC;
}

} // namespace

// --- screen size and engine life ---------------------------------------------------

void SetResSize(int width, int height) {
    ScrWidth = width;
    ScrHieght = height;
    // Exactly 800 still counts as small: a width of 800 gives a ListSpace of 17, a width of 1024
    // gives 19. The height plays no part.
    BigFonts = width > 800;
    ListSpace = BigFonts ? 19 : 17;
    PlateXMul = BigFonts ? 8 : 7;
    PlateYMul = BigFonts ? 16 : 14;
    g_resSizeSet = true;
}

void SetResSize() { SetResSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)); }

void T_EngineInit() {
    if (g_running)
        return;
    g_running = true;
    // A size the program has set itself is kept; the screen is asked only when there is none.
    if (!g_resSizeSet)
        SetResSize();
    AllocIconCache();
    LibName = "ICONSYS";
    OpenLibrary();
    for (int i = 0; i < 16; ++i)
        Prime[size_t(i)] = i;
    AddFontResource("SYSTERM.FON");
    SendMessage(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    // The palette must be loaded before any icon is cached, since T_CacheIcon writes the resulting
    // colours into the bitmap for good.
    g_appPal = LoadAppPalette();
    AppPal = MakePalette(g_appPal);
    HDC display = CreateDC("DISPLAY", "", "", nullptr);
    // Planes are multiplied in because a 16-colour screen may report 4 planes of 1 bit each.
    int bpp = GetDeviceCaps(display, PLANES) * GetDeviceCaps(display, BITSPIXEL);
    DeleteDC(display);
    // Anything deeper than 8 bits is treated alike: 16 and 32 both become 24, while 8 and 4 stay
    // as they are.
    W_RealScreenBPP = bpp > 8 ? 24 : bpp;
}

void T_SetWork() {
    if (!WorkDC)
        WorkDC = CreateCompatibleDC(HDC{});
}

void T_CloseWork() {
    if (WorkDC)
        DeleteDC(WorkDC);
    // The cleared handle lets T_SetWork or WorkDevice make a new device later.
    WorkDC = HDC{};
}

void T_EngineDone() {
    if (!g_running)
        return;
    g_running = false;
    if (AppPal)
        DeleteObject(AppPal);
    AppPal = HPALETTE{};
    g_lib.Close();
    FreeIconCache();
    RemoveFontResource("SYSTERM.FON");
    T_CloseWork();
}

const Palette256& AppPalette() { return g_appPal; }

// --- device and objects -------------------------------------------------------------

COLORREF GetPalRGB(int32_t PalIDX) {
    int i = PaletteIndex(PalIDX);
    // Entries 0 to 15 come from the fixed table whatever "Pal.dat" says; the file's colours count
    // from 16 up.
    const PalRGB& c = i < 16 ? Rgb16[size_t(i)] : g_appPal[size_t(i)];
    return RGB(c.r, c.g, c.b);
}

// Only changes where later drawing goes. A pen, brush, font or palette selected earlier stays in
// its former device until it is disposed of, replaced or restored.
void SetDC(HDC PaintDC) { GlobDC = PaintDC; }

void SetFixedPal() {
    if (!GlobDC || !AppPal)
        return;
    // Undoes an earlier selection first, so that OldPal holds the device's own palette and not
    // AppPal.
    if (g_palDC)
        RestorePal();
    OldPal = SelectPalette(GlobDC, AppPal, FALSE);
    RealizePalette(GlobDC);
    g_palDC = GlobDC;
}

void RestorePal() {
    if (g_palDC && OldPal)
        SelectPalette(g_palDC, OldPal, FALSE);
    OldPal = HPALETTE{};
    g_palDC = HDC{};
}

// The pen stays selected for T_FastLine and T_FastBox until DisposePen or the next PenColor. A
// colour of 1024 or more gives an invisible pen.
void PenColor(int32_t ColVal) {
    if (!GlobDC)
        return;
    DisposePen();
    GlobPen = CreatePen(Low16(ColVal) >= 1024 ? PS_NULL : PS_SOLID, 1, GetPalRGB(ColVal));
    OldPen = SelectObject(GlobDC, GlobPen);
    g_penDC = GlobDC;
}

void SetBrush(int32_t ColVal) {
    if (!GlobDC)
        return;
    DisposeBrush();
    GlobBrush = CreateSolidBrush(GetPalRGB(ColVal));
    OldBrush = SelectObject(GlobDC, GlobBrush);
    g_brushDC = GlobDC;
}

void DisposePen() {
    if (!GlobPen)
        return;
    // The pen must leave the device it was selected into before it can be deleted.
    SelectObject(g_penDC, OldPen);
    DeleteObject(GlobPen);
    GlobPen = OldPen = HPEN{};
    g_penDC = HDC{};
}

void DisposeBrush() {
    if (!GlobBrush)
        return;
    SelectObject(g_brushDC, OldBrush);
    DeleteObject(GlobBrush);
    GlobBrush = OldBrush = HBRUSH{};
    g_brushDC = HDC{};
}

void DisposeFont() {
    if (!GlobFont)
        return;
    SelectObject(g_fontDC, OldFont);
    DeleteObject(GlobFont);
    GlobFont = OldFont = HFONT{};
    g_fontDC = HDC{};
}

bool IsClipped(int X1, int Y1, int X2, int Y2) {
    // Without a device everything counts as clipped, so callers that test this first return before
    // they touch GDI.
    if (!GlobDC)
        return true;
    Order(X1, Y1, X2, Y2);
    // Corners are inclusive but a RECT ends before its right and bottom edge, hence the 1: the
    // single pixel (5, 5, 5, 5) becomes 5 to 6 and is not empty.
    RECT r{X1, Y1, X2 + 1, Y2 + 1};
    return !RectVisible(GlobDC, &r);
}

// --- shapes ---------------------------------------------------------------------------

void T_Line(int X1, int Y1, int X2, int Y2, int32_t FC) {
    if (IsClipped(std::min(X1, X2) - 1, std::min(Y1, Y2) - 1, std::max(X1, X2) + 1, std::max(Y1, Y2) + 1))
        return;
    ShapeObjects objs(FC, nullptr);
    LineWithPen(X1, Y1, X2, Y2);
}

// Draws with the pen already in the device, which saves making one for each line; call PenColor
// first.
void T_FastLine(int X1, int Y1, int X2, int Y2) {
    if (IsClipped(std::min(X1, X2) - 1, std::min(Y1, Y2) - 1, std::max(X1, X2) + 1, std::max(Y1, Y2) + 1))
        return;
    LineWithPen(X1, Y1, X2, Y2);
}

// Outline and filling come from the current pen and brush, so PenColor and SetBrush go first.
void T_FastBox(int X1, int Y1, int X2, int Y2) {
    Order(X1, Y1, X2, Y2);
    if (IsClipped(X1, Y1, X2, Y2))
        return;
    Rectangle(GlobDC, X1, Y1, X2 + 1, Y2 + 1);
}

void T_Box(int X1, int Y1, int X2, int Y2, int32_t FC) {
    if (IsClipped(X1, Y1, X2, Y2))
        return;
    ShapeObjects objs(FC, nullptr);
    // A polyline leaves the inside untouched, where Rectangle would fill it with the device's
    // brush. The first corner is repeated to close the outline.
    const POINT corners[5] = {{X1, Y1}, {X2, Y1}, {X2, Y2}, {X1, Y2}, {X1, Y1}};
    Polyline(GlobDC, corners, 5);
}

void T_FBox(int X1, int Y1, int X2, int Y2, int32_t FC, int32_t BC) {
    Order(X1, Y1, X2, Y2);
    if (IsClipped(X1, Y1, X2, Y2))
        return;
    ShapeObjects objs(FC, &BC);
    Rectangle(GlobDC, X1, Y1, X2 + 1, Y2 + 1);
}

void T_RCBox(int X1, int Y1, int X2, int Y2, int32_t FC) {
    Order(X1, Y1, X2, Y2);
    if (IsClipped(X1, Y1, X2, Y2))
        return;
    // Without an outline a rectangle fills one pixel less each way.
    ShapeObjects objs(PaletteIndex(FC) + 1024, &FC);
    // The far edge is exclusive and the missing outline costs one more pixel, hence the 2: corners
    // 0 and 9 pass 11 and fill 0 to 9.
    Rectangle(GlobDC, X1, Y1, X2 + 2, Y2 + 2);
}

// LE colours the top and left edges, TE the bottom and right ones, and -1 leaves a pair out. LE is
// drawn last and over its full length, so it takes the top right and bottom left corners; TE keeps
// the bottom right one.
void T_SBox(int X1, int Y1, int X2, int Y2, int32_t LE, int32_t TE, int32_t BC) {
    Order(X1, Y1, X2, Y2);
    if (IsClipped(X1 - 1, Y1 - 1, X2 + 1, Y2 + 1))
        return;
    if (TE != -1) {
        ShapeObjects objs(TE, nullptr);
        LineWithPen(X1, Y2, X2 + 1, Y2);
        LineWithPen(X2, Y1, X2, Y2);
    }
    if (LE != -1) {
        ShapeObjects objs(LE, nullptr);
        LineWithPen(X1, Y1, X2 + 1, Y1);
        LineWithPen(X1, Y1, X1, Y2 + 1);
    }
    FrameFill(X1 + 1, Y1 + 1, X2 - 1, Y2 - 1, BC);
}

// Like T_SBox, but TE is drawn last and takes the two shared corners, which leaves LE only the top
// left one.
void T_ISBox(int X1, int Y1, int X2, int Y2, int32_t LE, int32_t TE, int32_t BC) {
    Order(X1, Y1, X2, Y2);
    if (IsClipped(X1 - 1, Y1 - 1, X2 + 1, Y2 + 1))
        return;
    if (LE != -1) {
        ShapeObjects objs(LE, nullptr);
        LineWithPen(X1, Y1, X2, Y1);
        LineWithPen(X1, Y1, X1, Y2);
    }
    if (TE != -1) {
        ShapeObjects objs(TE, nullptr);
        LineWithPen(X1, Y2, X2, Y2);
        LineWithPen(X2, Y1, X2, Y2 + 1);
    }
    FrameFill(X1 + 1, Y1 + 1, X2 - 1, Y2 - 1, BC);
}

void T_Ellipse(int X1, int Y1, int X2, int Y2, int32_t FC) {
    if (IsClipped(X1, Y1, X2, Y2))
        return;
    SetBkMode(GlobDC, TRANSPARENT);
    ShapeObjects objs(FC, nullptr);
    // Ellipse fills with the current brush, so a hollow one is selected to keep the inside as it
    // was.
    HBRUSH before = SelectObject(GlobDC, HBRUSH::From(GetStockObject(HOLLOW_BRUSH)));
    // The shape lies one pixel inside the given corners: 0 and 20 give a box from 1 to 19.
    Ellipse(GlobDC, X1 + 1, Y1 + 1, X2, Y2);
    SelectObject(GlobDC, before);
}

void T_FEllipse(int X1, int Y1, int X2, int Y2, int32_t FC, int32_t BC) {
    if (IsClipped(X1, Y1, X2, Y2))
        return;
    SetBkMode(GlobDC, TRANSPARENT);
    ShapeObjects objs(FC, &BC);
    Ellipse(GlobDC, X1 + 1, Y1 + 1, X2, Y2);
}

// --- icons ---------------------------------------------------------------------------------

IconForm ScreenIconForm() { return W_RealScreenBPP == 4 ? IconForm::Colour16 : IconForm::Deep; }

void T_Icon(int X1, int Y1, int32_t CRCHandle) { T_Icon(X1, Y1, CRCHandle, ScreenIconForm()); }

void T_Icon(int X1, int Y1, int32_t CRCHandle, IconForm form) {
    if (IsClipped(X1, Y1, X1 + 32, Y1 + 32))
        return;
    T_SmallIcon(X1, Y1, CRCHandle, form);
}

void T_SmallIcon(int X1, int Y1, int32_t CRCHandle) { T_SmallIcon(X1, Y1, CRCHandle, ScreenIconForm()); }

void T_SmallIcon(int X1, int Y1, int32_t CRCHandle, IconForm form) {
    if (IsClipped(X1, Y1, X1 + 31, Y1 + 31))
        return;
    T_IconCacheRec icon;
    if (!T_GetIcon(CRCHandle, form, icon))
        return;
    HDC work = WorkDevice();
    HBITMAP before = SelectObject(work, icon.IconBMP);
    // The region is in icon coordinates and a clip region in device
    // coordinates: move it to where the icon lands on the device.
    POINT at{X1, Y1};
    LPtoDP(GlobDC, &at, 1);
    // The caller's own clip region comes back afterwards.
    SaveDC(GlobDC);
    // The record shares its region with the cache, so the move is undone below; otherwise the next
    // drawing of this icon would start from a shifted region. SelectClipRgn works on a copy, so
    // moving it back does not disturb the device.
    OffsetRgn(icon.IconRGN, at.x, at.y);
    SelectClipRgn(GlobDC, icon.IconRGN);
    BitBlt(GlobDC, X1, Y1, 32, 32, work, 0, 0, SRCCOPY);
    OffsetRgn(icon.IconRGN, -at.x, -at.y);
    RestoreDC(GlobDC, -1);
    // Takes the cached bitmap out of the work device again, since ReleaseSlot could not delete it
    // while it is selected.
    SelectObject(work, before);
}

// --- icon libraries ------------------------------------------------------------------------

void T_ChangeLib(std::string_view IconLib) {
    std::string name = String_UpCase(String_Clean(IconLib));
    // The name is compared in its cleaned, upper-case form. Setting LibName directly would make
    // this return with the former library still open.
    if (name == LibName)
        return;
    LibName = name;
    g_lib.Close();
    OpenLibrary();
}

IconLibrary& T_OpenLibrary() { return g_lib; }

bool T_GetIcon(int32_t CRCHandle, T_IconCacheRec& IconRec) {
    return T_GetIcon(CRCHandle, ScreenIconForm(), IconRec);
}

// The handles returned belong to the cache: the caller must not delete them, nor keep them past
// the next caching, which may release their slot. A cached icon is found even when no library is
// open.
bool T_GetIcon(int32_t CRCHandle, IconForm form, T_IconCacheRec& IconRec) {
    if (IconFromCache(CRCHandle, form, IconRec))
        return true;
    if (!g_lib.IsOpen() || g_lib.TotalIcons() == 0)
        return false;
    std::optional<T_IconDat> rec = g_lib.Find(CRCHandle);
    if (!rec)
        return false;
    T_CacheIcon(CRCHandle, form == IconForm::Colour16 ? rec->Idata8.data() : rec->Idata4.data(), form);
    return IconFromCache(CRCHandle, form, IconRec);
}

int32_t T_TotalIcons() { return g_lib.IsOpen() ? g_lib.TotalIcons() : 0; }

int32_t T_IconIDXHandle(int32_t pos) { return g_lib.IsOpen() ? g_lib.IDXHandle(pos) : 0; }

// The error text is written only on failure, and only when the caller passes a string.
bool T_DeleteIcon(int32_t pos, std::string* error) {
    if (!g_lib.IsOpen()) {
        if (error)
            *error = "icon library " + LibName + " is not open";
        return false;
    }
    const Status packed = g_lib.Pack(pos);
    if (!packed && error)
        *error = packed.why();
    return packed.ok();
}

void T_CacheIcon(int32_t CRCHandle, const uint8_t* BitPtr) { T_CacheIcon(CRCHandle, BitPtr, ScreenIconForm()); }

// BitPtr must hold 1024 palette indices, 32 rows of 32, where 255 means transparent.
void T_CacheIcon(int32_t CRCHandle, const uint8_t* BitPtr, IconForm form) {
    // The bitmap from 32-bit rows, top row first; transparent pixels black
    // (the region keeps them off the screen).
    std::array<uint8_t, 32 * 32 * 4> rows{};
    for (int i = 0; i < 1024; ++i) {
        if (BitPtr[i] == 255)
            continue;
        COLORREF c = GetPalRGB(BitPtr[i]);
        // A 32-bit bitmap stores blue first, then green, then red; the fourth byte stays 0.
        rows[size_t(i) * 4 + 0] = GetBValue(c);
        rows[size_t(i) * 4 + 1] = GetGValue(c);
        rows[size_t(i) * 4 + 2] = GetRValue(c);
    }
    BITMAPINFOHEADER hdr;
    hdr.biWidth = 32;
    // A negative height means the top row comes first, matching the order of BitPtr.
    hdr.biHeight = -32;
    hdr.biBitCount = 32;
    T_IconCacheRec rec;
    rec.IconID = CRCHandle;
    rec.Form = form;
    rec.IconBMP = CreateDIBitmap(WorkDC, hdr, CBM_INIT, rows.data(), rows.size(), nullptr, 0);

    rec.IconRGN = IconRegion(BitPtr);
    IconToCache(rec);
}

// --- the icon cache -------------------------------------------------------------------------

void AllocIconCache() {
    g_cache.fill(CacheSlot{});
    g_cachePtr = 0;
}

void FreeIconCache() {
    for (CacheSlot& s : g_cache)
        if (s.used)
            ReleaseSlot(s);
    g_cachePtr = 0;
}

// Takes over the bitmap and region of rec. Dropping an entry with the same id and form first keeps
// each key in one slot at most.
void IconToCache(const T_IconCacheRec& rec) {
    IconCacheFree(rec.IconID, rec.Form);
    // The slots are filled in a ring from 1 to kIconCacheSlots, then from 1 again, so a full cache
    // loses the icon stored longest ago, however recently it was drawn.
    g_cachePtr = g_cachePtr >= kIconCacheSlots ? 1 : g_cachePtr + 1;
    CacheSlot& s = g_cache[size_t(g_cachePtr)];
    if (s.used)
        ReleaseSlot(s);
    s.used = true;
    s.rec = rec;
}

bool IconFromCache(int32_t id, T_IconCacheRec& rec) { return IconFromCache(id, ScreenIconForm(), rec); }

bool IconFromCache(int32_t id, IconForm form, T_IconCacheRec& rec) {
    for (int i = 1; i <= kIconCacheSlots; ++i)
        if (Matches(g_cache[size_t(i)], id, form)) {
            rec = g_cache[size_t(i)].rec;
            return true;
        }
    return false;
}

void IconCacheFree(int32_t id) {
    IconCacheFree(id, IconForm::Deep);
    IconCacheFree(id, IconForm::Colour16);
}

void IconCacheFree(int32_t id, IconForm form) {
    for (int i = 1; i <= kIconCacheSlots; ++i)
        if (Matches(g_cache[size_t(i)], id, form)) {
            ReleaseSlot(g_cache[size_t(i)]);
            return;
        }
}

int T_CachePtr() { return g_cachePtr; }

T_IconCacheRec IconCacheSlot(int slot) {
    if (slot < 1 || slot > kIconCacheSlots || !g_cache[size_t(slot)].used)
        return T_IconCacheRec{};
    return g_cache[size_t(slot)].rec;
}

// --- text ------------------------------------------------------------------------------------

void T_SetFont(int FontId) { UseFont(TableFont(FontId)); }

// Points goes to CreateFont as the height in logical units, not as a typographic point size: a
// positive 20 asks for a cell 20 units high.
void T_CustomFont(std::string_view FaceName, int Points, bool Italic, int Weight) {
    UseFont(CreateFont(Points, 0, 0, 0, Weight, Italic ? 1 : 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH | FF_ROMAN, FaceName));
}

// Measures with the font now selected in GlobDC, so select the font first. Without a device, or
// when measuring fails, the result is 0.
int T_StringWidth(std::string_view InString) {
    SIZE s;
    return GlobDC && GetTextExtentPoint(GlobDC, InString, &s) ? s.cx : 0;
}

int T_StringHieght(std::string_view InString) {
    SIZE s;
    return GlobDC && GetTextExtentPoint(GlobDC, InString, &s) ? s.cy : 0;
}

void T_Write(int X, int Y, int32_t FC, std::string_view Str) {
    SIZE s;
    if (!GlobDC || !GetTextExtentPoint(GlobDC, Str, &s) || IsClipped(X, Y, X + s.cx, Y + s.cy))
        return;
    SetBkMode(GlobDC, TRANSPARENT);
    SetTextColor(GlobDC, TextRGB(FC));
    TextOut(GlobDC, X, Y, Str);
}

// X is where the text ends: at X 100 a text 30 wide starts at 70.
void T_WriteRight(int X, int Y, int32_t FC, std::string_view Str) { T_Write(X - T_StringWidth(Str), Y, FC, Str); }

// The background behind the characters is painted in BC, so new text can cover old text of the
// same extent without a box being drawn first.
void T_WriteBC(int X, int Y, int32_t FC, int32_t BC, std::string_view Str) {
    if (!GlobDC)
        return;
    SetBkMode(GlobDC, OPAQUE);
    SetBkColor(GlobDC, TextRGB(BC));
    SetTextColor(GlobDC, TextRGB(FC));
    TextOut(GlobDC, X, Y, Str);
}

bool T_SelectFace(HWND owner, std::string& FaceName, int& Points, bool& Italic, int& Weight) {
    LOGFONT lf;
    lf.lfFaceName = FaceName;
    lf.lfHeight = Points;
    lf.lfItalic = Italic ? 1 : 0;
    lf.lfWeight = Weight;
    CHOOSEFONT cf;
    cf.hwndOwner = owner;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    // On cancel the caller's four values stay untouched, as they are written only after a choice.
    if (!ChooseFont(&cf))
        return false;
    FaceName = lf.lfFaceName;
    Points = lf.lfHeight;
    Italic = lf.lfItalic != 0;
    Weight = lf.lfWeight;
    return true;
}

// Makes a new font on each call and selects it nowhere; the caller owns it and has to delete it.
HFONT GetFontHandleCour() {
    return CreateFont(BigFonts ? 18 : 16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS, "Courier New");
}

// --- cursors ----------------------------------------------------------------------------------

void T_SetPointer() { SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW)); }
void T_SetHour() { SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT)); }

} // namespace hv
