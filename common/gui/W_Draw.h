// The drawing engine every program of the suite paints with: one current
// device per paint, the host's 256-colour palette read from "Pal.dat", the
// shared colour numbering, a fixed table of fonts plus the host's terminal
// font, primitives for lines, boxes, raised and sunken frames, ellipses,
// text and icons, and the icon libraries with their cache of ready-to-draw
// icons.
//
// Colour values are palette indices passed as 32-bit values (only the low
// 16 bits count): 0 to 15 the sixteen fixed colours of Rgb16, 16 to 255
// entries of the application palette. For outlines a value of 1024 or more
// gives an invisible outline; in the frame operations -1 (all bits set)
// leaves that part out. Text colours are 0 to 15.
//
// Coordinates are inclusive corners unless a routine says otherwise:
// T_FBox(10, 10, 10, 10, ...) covers exactly one pixel.
//
// A paint goes: SetDC with the paint device, optionally SetFixedPal, then
// drawing; every T_SetFont or T_CustomFont is followed by DisposeFont and
// SetFixedPal by RestorePal. Shapes make and drop their own pens and
// brushes and draw nothing when their rectangle is not visible at all.
//
// Icons: a library is a pair of files (name + ".NDX", name + ".DAT",
// docs/icon-library.md); exactly one is open at a time. Every icon has two
// forms, the 256-colour form (bytes 0 to 1023 of its record) and the
// 16-colour form (bytes 1024 to 2047). The cache keeps the last 75 icons
// drawn, each under the key (icon id, form): the two forms of one icon are
// two entries, and no id of another icon can ever hit them.
#pragma once

#include "common/core/IconLib.h"
#include "common/core/Palette.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

// --- fonts of T_SetFont ------------------------------------------------------
inline constexpr int T_Fnt_SYSF = 0;      // "SYSTERM_1", 14 high, 7 wide (the host's terminal font)
inline constexpr int T_Fnt_SYS = 1;       // the system font
inline constexpr int T_Fnt_TINY = 2;      // "Arial" 14 (15 with BigFonts), light
inline constexpr int T_Fnt_Roman16 = 3;   // "Arial" 16 (18 with BigFonts), light
inline constexpr int T_Fnt_ArialBold = 4; // "Arial" 18 (20 with BigFonts), bold
inline constexpr int T_Fnt_Roman36 = 5;   // ids 5 to 8 select nothing
inline constexpr int T_Fnt_Helv16 = 6;
inline constexpr int T_Fnt_Helv25 = 7;
inline constexpr int T_Fnt_Helv36 = 8;
inline constexpr int T_Fnt_Spacer = 9; // "Arial" 18, light
inline constexpr int T_Fnt_Mini = 10;  // "Arial" 14, light

// --- engine state ----------------------------------------------------------------
extern HDC GlobDC;      // the current drawing device (valid during the sequence that set it)
extern HPALETTE OldPal; // replaced by SetFixedPal
extern HPEN GlobPen, OldPen;
extern HBRUSH GlobBrush, OldBrush;
extern HFONT GlobFont, OldFont;
extern HDC WorkDC;       // off-screen device for building and copying icons (T_SetWork)
extern HPALETTE AppPal;  // the application palette (T_EngineInit)
// Bits per pixel of the display: 4, 8 or 24 (HV_SCREEN_BPP makes a program
// behave as on a 16- or 256-colour screen). Measured by T_EngineInit.
extern int W_RealScreenBPP;
// Logical colours 0 to 15 to colour values; entry i is i. Lists take their
// line colours through it.
extern std::array<int32_t, 16> Prime;

// Screen-size settings (SetResSize).
extern int ScrWidth, ScrHieght;
extern bool BigFonts;  // screen wider than 800 pixels
extern int ListSpace;  // height of a list line: 17, or 19 on a wide screen
extern int PlateXMul;  // grid steps of plates: 7 and 14, or 8 and 16
extern int PlateYMul;

// Library directories, set by the program before T_EngineInit: "ICONSYS"
// lives in Sysdir, every other library in LibDir. Empty: the working
// directory. A directory without a final separator gets one.
extern std::string Sysdir, LibDir;
// The open library's name, upper case; "ICONSYS" at start.
extern std::string LibName;

// The screen-size rule: BigFonts, ListSpace, PlateXMul and PlateYMul from the
// width. SetResSize() takes the screen's size (HV_SCREEN_SIZE overrides it);
// T_EngineInit runs it when the program has not. A program that draws
// without the engine (the INI editor) calls it itself.
void SetResSize();
void SetResSize(int width, int height);

// --- engine life -------------------------------------------------------------------
// Allocates the icon cache, opens "ICONSYS" from Sysdir (created empty when
// missing), installs "SYSTERM.FON" from the working directory, reads
// "Pal.dat" from the working directory into AppPal (missing, unreadable or
// empty: the suite's default palette and one console line) and measures
// W_RealScreenBPP. Calling it again while running does nothing.
void T_EngineInit();
// Creates and releases WorkDC. Releasing it twice does nothing.
void T_SetWork();
void T_CloseWork();
// Deletes AppPal, closes the library, releases the icon cache, removes
// "SYSTERM.FON" and releases WorkDC.
void T_EngineDone();

// The RGB entries of AppPal (the default palette before T_EngineInit).
const Palette256& AppPalette();

// --- device and objects -----------------------------------------------------------------
// The platform colour of a colour value: Rgb16 for 0 to 15, the palette
// entry for 16 to 255 (values beyond are clamped to 255).
COLORREF GetPalRGB(int32_t PalIDX);
void SetDC(HDC PaintDC);
// Makes a device current for one drawing sequence and puts the device that
// was current back at its end (a control drawing on its own device in a
// mouse handler leaves the engine as it found it).
class UseDC {
public:
    explicit UseDC(HDC dc) : old_(GlobDC) { SetDC(dc); }
    ~UseDC() { SetDC(old_); }
    UseDC(const UseDC&) = delete;
    UseDC& operator=(const UseDC&) = delete;

private:
    HDC old_;
};
void SetFixedPal(); // AppPal into GlobDC, the old one kept in OldPal
void RestorePal();
// A solid pen of width 1 (a null pen for 1024 and more) / a solid brush,
// selected into GlobDC until the matching Dispose. Choosing again first
// disposes of the one made before.
void PenColor(int32_t ColVal);
void SetBrush(int32_t ColVal);
void DisposePen();
void DisposeBrush();
void DisposeFont();
// True when no pixel of the rectangle X1..X2, Y1..Y2 (corners in either
// order) is visible on GlobDC, or there is no device.
bool IsClipped(int X1, int Y1, int X2, int Y2);

// --- shapes -----------------------------------------------------------------------
// From (X1, Y1) to (X2, Y2) in FC; the end point is not drawn.
void T_Line(int X1, int Y1, int X2, int Y2, int32_t FC);
// The line, or the rectangle X1..X2, Y1..Y2, with the selected pen and brush.
void T_FastLine(int X1, int Y1, int X2, int Y2);
void T_FastBox(int X1, int Y1, int X2, int Y2);
// The outline through the four corners in FC.
void T_Box(int X1, int Y1, int X2, int Y2, int32_t FC);
// X1..X2, Y1..Y2 outlined in FC and filled with BC. An invisible outline
// (FC of 1024 and more) fills one pixel less at the right and bottom, as
// the window system's rectangles without an outline do.
void T_FBox(int X1, int Y1, int X2, int Y2, int32_t FC, int32_t BC);
// X1..X2, Y1..Y2 filled with FC, no outline.
void T_RCBox(int X1, int Y1, int X2, int Y2, int32_t FC);
// Raised frame: bottom and right edges in TE, then top and left edges in LE,
// inside filled with BC; -1 leaves a part out.
void T_SBox(int X1, int Y1, int X2, int Y2, int32_t LE, int32_t TE, int32_t BC);
// Sunken frame: top and left edges in LE, then bottom and right edges in TE
// (for the sunken look pass the dark colour as LE); the same fill.
void T_ISBox(int X1, int Y1, int X2, int Y2, int32_t LE, int32_t TE, int32_t BC);
// An ellipse in the box (X1 + 1, Y1 + 1) .. (X2, Y2) (right and bottom
// exclusive), outlined in FC / also filled with BC. Both leave the
// background mode transparent.
void T_Ellipse(int X1, int Y1, int X2, int Y2, int32_t FC);
void T_FEllipse(int X1, int Y1, int X2, int Y2, int32_t FC, int32_t BC);

// --- icons ---------------------------------------------------------------------------
enum class IconForm : uint8_t {
    Deep = 0,    // the 256-colour form, bytes 0 to 1023 of the record
    Colour16 = 1 // the 16-colour form, bytes 1024 to 2047
};
// The form the screen shows: Colour16 when W_RealScreenBPP is 4.
IconForm ScreenIconForm();

// A ready-to-draw icon: its key, its transparency region (the union of its
// non-transparent pixels, icon coordinates) and its 32 x 32 bitmap. Both
// handles belong to the cache.
struct T_IconCacheRec {
    int32_t IconID = 0;
    IconForm Form = IconForm::Deep;
    HRGN IconRGN;
    HBITMAP IconBMP;
};
inline constexpr int kIconCacheSlots = 75;

// The icon's non-transparent pixels at (X1, Y1): T_Icon tests the rectangle
// to X1 + 32, T_SmallIcon to X1 + 31. Nothing is drawn for an id that is
// not in the open library. Without a form, the screen's form.
void T_Icon(int X1, int Y1, int32_t CRCHandle);
void T_Icon(int X1, int Y1, int32_t CRCHandle, IconForm form);
void T_SmallIcon(int X1, int Y1, int32_t CRCHandle);
void T_SmallIcon(int X1, int Y1, int32_t CRCHandle, IconForm form);

// --- icon libraries -------------------------------------------------------------------
// Trims and upper-cases the name; the same name as LibName does nothing,
// else both files are closed and dir + name + ".NDX" / ".DAT" opened
// (created empty when missing; a library that cannot be created yields no
// icons).
void T_ChangeLib(std::string_view IconLib);
// The open library's files, for the designer's own record reads and writes.
IconLibrary& T_OpenLibrary();
// The icon from the cache, or read from the open library (the first index
// record with the id wins) and cached. False when it is not there.
bool T_GetIcon(int32_t CRCHandle, T_IconCacheRec& IconRec);
bool T_GetIcon(int32_t CRCHandle, IconForm form, T_IconCacheRec& IconRec);
int32_t T_TotalIcons();
// The id at an index position; 0 when it cannot be read.
int32_t T_IconIDXHandle(int32_t pos);
// Removes the icon at the index position and packs both files (a negative
// position only packs). The packed files are complete in memory before the
// library files, which node programs keep open, are rewritten in place.
// False, files untouched, when a record cannot be read (`error` says why).
// Cached icons are not touched.
bool T_DeleteIcon(int32_t pos, std::string* error = nullptr);
// Builds the bitmap and region of 1024 pixel bytes (255 transparent) and
// puts them into the cache under (CRCHandle, form).
void T_CacheIcon(int32_t CRCHandle, const uint8_t* BitPtr, IconForm form);
void T_CacheIcon(int32_t CRCHandle, const uint8_t* BitPtr);

// --- the icon cache -------------------------------------------------------------------
void AllocIconCache();
void FreeIconCache();
// Stores the record in the next slot in turn (1 to 75, wrapping), deleting
// what that slot held; a copy already cached under the same key is dropped
// first, so a look-up always finds the newest one.
void IconToCache(const T_IconCacheRec& rec);
bool IconFromCache(int32_t id, T_IconCacheRec& rec); // the screen's form
bool IconFromCache(int32_t id, IconForm form, T_IconCacheRec& rec);
// Drops both cached forms of the icon (what an editor does after changing
// its pixels), or just one.
void IconCacheFree(int32_t id);
void IconCacheFree(int32_t id, IconForm form);
// The slot filled last (0 after AllocIconCache), and a slot (1 to 75) as it
// is; IconID 0 and no bitmap mark a free one.
int T_CachePtr();
T_IconCacheRec IconCacheSlot(int slot);

// --- text ---------------------------------------------------------------------------------
// Selects a font of the table into GlobDC; ids 5 to 8 and unknown ids leave
// the current font in place.
void T_SetFont(int FontId);
// Face, cell height, italic and weight; variable pitch, Roman family.
void T_CustomFont(std::string_view FaceName, int Points, bool Italic, int Weight);
int T_StringWidth(std::string_view InString);
int T_StringHieght(std::string_view InString);
// Top left at (X, Y), transparent background, colour Rgb16[FC]. Texts are
// drawn whole, however long.
void T_Write(int X, int Y, int32_t FC, std::string_view Str);
// T_Write ending at X.
void T_WriteRight(int X, int Y, int32_t FC, std::string_view Str);
// No clip test; opaque background Rgb16[BC], which stays selected.
void T_WriteBC(int X, int Y, int32_t FC, int32_t BC, std::string_view Str);
// The font dialog, started from the given face, height, weight and italic
// flag; true (and the four replaced) when the operator confirms.
bool T_SelectFace(HWND owner, std::string& FaceName, int& Points, bool& Italic, int& Weight);
// "Courier New" 16 (18 with BigFonts); the caller owns the font.
HFONT GetFontHandleCour();

// --- cursors -----------------------------------------------------------------------------
void T_SetPointer(); // the arrow
void T_SetHour();    // the hourglass

} // namespace hv
