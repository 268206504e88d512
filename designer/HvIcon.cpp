/*
 * Runs the designer's windows: a main window, an easel that serves both as a 32 by 32 pixel editor
 * and as a design canvas, a colour popup and an icon picker. Menu and window messages reach the
 * methods through the response tables, and the flags PaintPixels and EditMode decide whether a
 * press on the easel sets a pixel, places an object or picks one. Placed objects belong to the
 * shared list EntList; ActiveDes belongs to the easel only while it is not in that list. Unsaved
 * changes are found by comparing the grid and the design with copies taken at the last load or
 * save.
 */
#include "designer/HvIcon.h"

#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/RamFile.h"
#include "common/core/SafeWrite.h"
#include "common/core/TarnTool.h"
#include "common/core/W_Vars.h"
#include "common/gui/PullMan.h"
#include "common/gui/W_Bcon.h"
#include "common/gui/W_Draw.h"
#include "platform/Platform.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace hv {

// WMChar sets the class to 0 and WMExt sets it to 1, each just before it passes the key on; the
// same code means different keys in the two classes.
int T_KeyClass = 0;
uint8_t T_KeyChar = 0;

namespace {

// The size is 32 cells of 11 pixels plus one, 353.
constexpr int kEasleX = 20, kEasleY = 20, kEasleSize = 353;
constexpr int kCell = 11;

// The decorations below the preview, icons of ICONSYS.
struct Decoration {
    int32_t id;
    int x, y;
};
constexpr Decoration kDecorations[] = {
    {0x2DFD73E0, 398, 337}, {0x2DFD7B22, 430, 337}, {0x2DFD974C, 406, 370}, {0x2DFD97DB, 438, 370}};

// Keeps the engine's current device across a paint, so that a paint that
// runs inside a dialog of a design object leaves the object's device alone.
class PaintDevice {
public:
    // saved_ is initialised before the body runs, so it takes the old device before SetDC replaces
    // it.
    explicit PaintDevice(HDC dc) : saved_(GlobDC) { SetDC(dc); }
    ~PaintDevice() { SetDC(saved_); }
    PaintDevice(const PaintDevice&) = delete;
    PaintDevice& operator=(const PaintDevice&) = delete;

private:
    HDC saved_;
};

// A swatch of the colour popup or the current-colour box: the colour, or
// white with an X for transparency.
void ColourBox(int x1, int y1, int x2, int y2, int colour) {
    if (colour == kTransparent) {
        T_FBox(x1, y1, x2, y2, 0, 15);
        T_Line(x1, y1, x2, y2, 0);
        T_Line(x1, y2, x2, y1, 0);
    } else {
        T_FBox(x1, y1, x2, y2, 0, colour);
    }
}

// A popup's face: its client area less the last column and row, outlined in
// grey and raised; the area is returned.
RECT PaintPanel(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    const RECT p{rc.left, rc.top, rc.right - 1, rc.bottom - 1};
    T_Box(p.left, p.top, p.right, p.bottom, 7);
    T_SBox(p.left + 1, p.top + 1, p.right, p.bottom, 15, 8, 7);
    return p;
}

std::string ReadWholeFile(const std::string& path, bool& ok) {
    // Binary mode hands the bytes and the CR LF line ends over unchanged. `ok` tells whether the
    // file could be opened; an empty file gives true and an empty string.
    std::ifstream in(path, std::ios::binary);
    ok = bool(in);
    return ok ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

} // namespace

// Centred, then moved 40 pixels to the left. On a 1024 by 768 screen with a menu and a caption of
// 20 each, h is 437, x is 512 - 244 - 40 = 228 and y is 384 - 218 = 166.
RECT MainWindowRect(int screenW, int screenH, int menuH, int captionH) {
    const int w = 489, h = menuH + captionH + 397;
    const int x = screenW / 2 - w / 2 - 40, y = screenH / 2 - h / 2;
    return RECT{x, y, x + w, y + h};
}

POINT IconSelectPlace(const RECT& m, const RECT& c, int w, int h, int screenW, int screenH) {
    // The order is the preference: below the main window, above it, to its left, then to the right
    // of the colour popup `c`. The first place that lies wholly on the screen wins.
    const POINT tries[] = {{m.left, m.bottom}, {m.left, m.top - h}, {m.left - w, m.top}, {c.right, m.top}};
    for (POINT p : tries)
        if (p.x >= 0 && p.y >= 0 && p.x + w <= screenW && p.y + h <= screenH)
            return p;
    // No room beside it: below it, moved inside the screen.
    return POINT{std::clamp<int>(m.left, 0, std::max(0, screenW - w)),
                 std::clamp<int>(m.bottom, 0, std::max(0, screenH - h))};
}

// --- the easel ---------------------------------------------------------------------------------

HV_BEGIN_RESPONSE_TABLE(EasleObj, TWindow)
    HV_MESSAGE(WM_LBUTTONDOWN, WMLButtonDown)
    HV_MESSAGE(WM_MOUSEMOVE, WMMouseMove)
    HV_MESSAGE(WM_LBUTTONUP, WMLButtonUp)
    HV_MESSAGE(WM_LBUTTONDBLCLK, WMLButtonDblClk)
HV_END_RESPONSE_TABLE;

EasleObj::EasleObj(TWindow* parent) : TWindow(parent, "BOGUS"), IconGrid(ClearGrid()) {
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_BORDER;
    Attr.ExStyle = WS_EX_TRANSPARENT;
    Attr.X = kEasleX;
    Attr.Y = kEasleY;
    Attr.W = kEasleSize;
    Attr.H = kEasleSize;
}

EasleObj::~EasleObj() {
    // A listed object is left to the list; deleting it here as well would free it twice.
    if (ActiveDes && !InList(ActiveDes))
        delete ActiveDes;
    ActiveDes = nullptr;
}

void EasleObj::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    // Without CS_DBLCLKS Windows sends no WM_LBUTTONDBLCLK. With no background brush the system
    // does not fill the window before Paint does.
    wc.style = CS_DBLCLKS;
    wc.hbrBackground = HBRUSH{};
}

void EasleObj::SetupWindow() {
    TWindow::SetupWindow();
    EasleWin = HWindow;
    // The frame goes in while the list has no other object, because a design must start with its
    // Frame.
    MakeFrame();
    SetActive(std::make_unique<DesLine>(HWindow));
}

void EasleObj::MakeFrame() {
    auto frame = std::make_unique<DesFrame>(HWindow);
    frame->Active = frame->Planted = frame->Added = true;
    frame->Selected = false;
    frame->FC = frame->BC = 7;
    frame->X1 = 100;
    frame->Y1 = 40;
    // With Attr.W and Attr.H at 353 the far corner is (252, 312).
    frame->X2 = int16_t(Attr.W - 101);
    frame->Y2 = int16_t(Attr.H - 41);
    // When the list has taken the object, the pointer gives it up; when it has not, the frame is
    // freed at the end of the method.
    if (AppendList(frame.get()))
        frame.release();
}

// Takes ownership of the new object. The old one is let go first, which deletes it if it was never
// listed.
void EasleObj::SetActive(std::unique_ptr<DesProto> obj) {
    ReleaseActive(false);
    ActiveDes = obj.release();
}

// Lets the active object go: a listed one stays in the list, an unlisted draft is deleted. With
// `deselect` false a listed object keeps its Selected flag. Callers that empty the list must call
// this first, while InList can still tell the two cases apart.
void EasleObj::ReleaseActive(bool deselect) {
    DesProto* obj = ActiveDes;
    // Cleared before anything else is called, so nothing run from here finds a pointer to an
    // object about to go.
    ActiveDes = nullptr;
    if (!obj)
        return;
    if (deselect && obj->Planted)
        obj->DeSelect();
    if (!InList(obj))
        delete obj;
    Invalidate(false);
}

// Runs `f` with the engine's device set to the easel's window. The device released afterwards is
// the one GlobDC holds at that time, so `f` must leave it as it found it; PaintDevice sees to that
// for paints that run inside a dialog.
template <class F>
void EasleObj::OnEasel(F f) {
    const HDC saved = GlobDC;
    SetDC(GetDC(HWindow));
    f();
    if (GlobDC)
        ReleaseDC(HWindow, GlobDC);
    SetDC(saved);
}

// Rounds to the nearest grid point, halves upwards. With a step of 4, 5 gives 4 and 6 gives 8; -1
// is rounded down to -4, lies 3 above it and so gives 0. A step of 1 changes nothing.
POINT EasleObj::Snap(POINT p) const {
    const int step = GridLock > 1 ? GridLock : 1;
    auto snap = [step](int v) {
        const int down = (v >= 0 ? v : v - step + 1) / step * step; // rounded towards minus infinity
        return v - down >= (step + 1) / 2 ? down + step : down;
    };
    return POINT{snap(p.x), snap(p.y)};
}

POINT EasleObj::PixelPoint(LPARAM lParam) const {
    RECT rc;
    GetClientRect(HWindow, &rc);
    // The int16_t cast keeps the sign of positions left of or above the window, which arrive while
    // the mouse is captured. The 1 added makes up for DrawCell starting cell X at 11 * X - 1: a
    // press at 10 becomes 11 and belongs to cell 1.
    int x = int16_t(LOWORD(DWORD(lParam))) + 1;
    int y = int16_t(HIWORD(DWORD(lParam))) + 1;
    x = std::clamp(x, 0, int(rc.right) - 1);
    y = std::clamp(y, 0, int(rc.bottom) - 1);
    return POINT{x, y};
}

// Serves the three modes. The snapped point is used for nodes and for placing, the raw one for
// asking what lies under the pointer, since snapping could move it off a thin object.
void EasleObj::WMLButtonDown(TMessage& msg) {
    TWin* win = MasterPtr;
    const POINT raw{int16_t(LOWORD(DWORD(msg.LParam))), int16_t(HIWORD(DWORD(msg.LParam)))};
    // Without a main window the easel behaves as the pixel editor; the other handlers make the
    // same test.
    if (!win || win->PaintPixels) {
        const POINT p = PixelPoint(msg.LParam);
        BDown = true;
        SetCapture(HWindow);
        SetPix(p.x / kCell, p.y / kCell, Border);
        return;
    }
    const POINT p = Snap(raw);
    if (win->EditMode) {
        PickAt(raw, p);
    } else if (!ActiveDes || (ActiveDes->Added && !ActiveDes->OnAnyNode(p.x, p.y) &&
                              !ActiveDes->PointOnObject(raw.x, raw.y))) {
        // A press away from the object just placed starts the next one of
        // the tool; on it, it stays the one a double click edits.
        ReleaseActive(true);
        SetActive(MakeDesObject(win->DrawMode, HWindow));
    }
    if (!ActiveDes)
        return;
    BDown = true;
    // With the capture, moves and the release still arrive when the pointer leaves the easel
    // during a drag.
    SetCapture(HWindow);
    OnEasel([&] { ActiveDes->MouseDown(p.x, p.y); });
}

// Edit mode: a press on the picked object's node drags it; elsewhere it
// picks the topmost listed object under the pointer.
void EasleObj::PickAt(POINT raw, POINT snapped) {
    // Nodes are tested before the objects, because another object may lie over the node and would
    // be picked in place of the drag.
    if (ActiveDes && InList(ActiveDes) && ActiveDes->Selected && ActiveDes->OnAnyNode(snapped.x, snapped.y))
        return;
    DesProto* hit = nullptr;
    // PaintDesign draws from the start of the list, so the last entry is on top and the search
    // runs backwards. The test before the decrement ends the loop at 0 without wrapping the
    // unsigned index.
    for (size_t i = ListCount(); i-- > 0;)
        if (EntList[i]->PointOnObject(raw.x, raw.y)) {
            hit = EntList[i];
            break;
        }
    // This also covers both being null: a press on bare canvas with nothing picked changes
    // nothing.
    if (hit == ActiveDes)
        return;
    ReleaseActive(true);
    if (!hit)
        return;
    OnEasel([&] { hit->Select(); });
    ActiveDes = hit;
    Invalidate(false);
}

void EasleObj::WMMouseMove(TMessage& msg) {
    TWin* win = MasterPtr;
    // Moves count only between a press and its release; WMLButtonDown sets BDown.
    if (!BDown)
        return;
    if (!win || win->PaintPixels) {
        const POINT p = PixelPoint(msg.LParam);
        SetPix(std::min(p.x / kCell, 31), std::min(p.y / kCell, 31), Border);
        return;
    }
    if (!ActiveDes)
        return;
    const POINT p = Snap(POINT{int16_t(LOWORD(DWORD(msg.LParam))), int16_t(HIWORD(DWORD(msg.LParam)))});
    OnEasel([&] { ActiveDes->MouseMove(p.x, p.y); });
}

void EasleObj::WMLButtonUp(TMessage& msg) {
    TWin* win = MasterPtr;
    // Remembered because BDown is cleared before the tests; a release with no press on the easel
    // before it must not reach the object.
    const bool wasDown = BDown;
    // The capture and BDown go before any return and before MouseUp, so whatever MouseUp opens
    // does not run with the mouse still held by the easel.
    ReleaseCapture();
    BDown = false;
    if (!win || win->PaintPixels || !wasDown || !ActiveDes)
        return;
    const POINT p = Snap(POINT{int16_t(LOWORD(DWORD(msg.LParam))), int16_t(HIWORD(DWORD(msg.LParam)))});
    OnEasel([&] { ActiveDes->MouseUp(p.x, p.y); });
    Invalidate(false); // a finished placing may have changed the object's size or text
}

void EasleObj::WMLButtonDblClk(TMessage& msg) {
    TWin* win = MasterPtr;
    const int x = int16_t(LOWORD(DWORD(msg.LParam))), y = int16_t(HIWORD(DWORD(msg.LParam)));
    if (win && !win->PaintPixels) {
        // On the canvas a double click edits the placed object under it; any
        // other second press is a press like the first.
        const POINT p = Snap(POINT{x, y});
        if (!ActiveDes || !InList(ActiveDes) ||
            (!ActiveDes->PointOnObject(x, y) && !ActiveDes->OnAnyNode(p.x, p.y))) {
            // Windows sends the double-click message in place of the second press, so without this
            // hand-over a quick second press would be lost.
            WMLButtonDown(msg);
            return;
        }
    }
    if (!ActiveDes)
        return;
    OnEasel([&] { ActiveDes->MouseDouble(); });
    Invalidate(false);
}

void EasleObj::ProcessKey(uint8_t Code, int Class) {
    // The class matters as much as the code: a typed capital S is 0x53 too, but comes with class
    // 0.
    if (Class != 1 || Code != 0x53)
        return;
    TWin* win = MasterPtr;
    if (!win || win->PaintPixels) {
        if (win)
            win->DeleteKeyIcon();
        return;
    }
    // In the design modes the Delete key removes the selected object.
    if (ActiveDes && ActiveDes->Selected && InList(ActiveDes)) {
        OnEasel([&] { ActiveDes->KeyPress(); });
        // This has to wait until KeyPress has returned. DeleteEntMsg only parks the object in
        // Removed; freeing it earlier would destroy it while its own method is running.
        win->BuryRemoved();
    }
}

// Draws with the pen and brush the caller has selected. Neighbours share one line: cell 0 covers
// -1 to 10 and cell 1 starts at 10. LineTo leaves out its last point, so both diagonals aim one
// pixel beyond the corner.
void EasleObj::DrawCell(HDC dc, int X, int Y, int v) {
    const int x = kCell * X - 1, y = kCell * Y - 1;
    Rectangle(dc, x, y, x + kCell + 1, y + kCell + 1);
    if (v == kTransparent) {
        MoveTo(dc, x, y);
        LineTo(dc, x + kCell + 1, y + kCell + 1);
        MoveTo(dc, x + kCell, y);
        LineTo(dc, x - 1, y + kCell + 1);
    }
}

void EasleObj::DrawCentreMarks(HDC dc) {
    HPEN black = CreatePen(PS_SOLID, 1, GetPalRGB(0));
    HPEN white = CreatePen(PS_SOLID, 1, GetPalRGB(15));
    HPEN old = SelectObject(dc, black);
    // Cell 16 starts at 11 * 16 - 1 = 175, so the white line lies on the border of the two middle
    // cells, with a black one on either side. 640 is simply beyond the easel's edge.
    for (int at : {174, 176}) {
        MoveTo(dc, at, 0);
        LineTo(dc, at, 640);
        MoveTo(dc, 0, at);
        LineTo(dc, 640, at);
    }
    SelectObject(dc, white);
    MoveTo(dc, 175, 0);
    LineTo(dc, 175, 640);
    MoveTo(dc, 0, 175);
    LineTo(dc, 640, 175);
    // A pen that is still selected in a device must not be deleted, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(black);
    DeleteObject(white);
}

void EasleObj::PaintGrid(HDC dc) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetPalRGB(0));
    HPEN oldPen = SelectObject(dc, pen);
    HBRUSH brush;
    HBRUSH oldBrush;
    // No cell holds -1, so the first cell is sure to create a brush and to set both `brush` and
    // `oldBrush`, which start without a value.
    int last = -1;
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            const int v = IconGrid[size_t(r * 32 + c)];
            if (v != last) {
                // A new brush only when the colour changes from one cell to the next.
                HBRUSH next = CreateSolidBrush(GetPalRGB(v == kTransparent ? 15 : v));
                // Selecting the new brush frees the previous one from the device; only then may it
                // be deleted.
                HBRUSH prev = SelectObject(dc, next);
                if (last < 0)
                    oldBrush = prev;
                else
                    DeleteObject(brush);
                brush = next;
                last = v;
            }
            DrawCell(dc, c, r, v);
        }
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    // Drawn last, as the cells beside the middle would paint over the marks.
    DrawCentreMarks(dc);
}

void EasleObj::PaintDesign(HDC dc) {
    RECT rc;
    GetClientRect(HWindow, &rc);
    // The objects draw on the global device, which therefore has to be this paint's for as long as
    // they do.
    PaintDevice device(dc);
    SetFixedPal();
    T_FBox(0, 0, rc.right - 1, rc.bottom - 1, 7, 7);
    // The list is a fixed row of pointers whose used part ends at the first null.
    for (size_t i = 0; i < EntList.size() && EntList[i]; ++i)
        EntList[i]->ProofDraw();
    // The object being placed or changed keeps its outline over the design.
    if (!Preview && ActiveDes && ActiveDes->Planted)
        ActiveDes->Draw();
    RestorePal();
}

void EasleObj::Paint(HDC dc, PAINTSTRUCT&) {
    TWin* win = MasterPtr;
    // Preview shows the design even while the pixel mode is on.
    if (Preview || (win && !win->PaintPixels))
        PaintDesign(dc);
    else
        PaintGrid(dc);
}

// Sets one cell and shows it in two places, on the easel and in the small picture in the main
// window. Positions outside the 32 by 32 grid are ignored.
void EasleObj::SetPix(int X, int Y, int Colour) {
    if (X < 0 || X > 31 || Y < 0 || Y > 31)
        return;
    uint8_t& cell = IconGrid[size_t(Y * 32 + X)];
    TWin* win = MasterPtr;
    // The cell is stored in any mode, but drawn on the easel only while the easel shows the grid.
    const bool showsGrid = !Preview && (!win || win->PaintPixels);
    HDC dc = GetDC(HWindow);
    // A drag reports the same cell many times; this avoids drawing it anew each time.
    if (cell != Colour) {
        cell = uint8_t(Colour);
        if (showsGrid) {
            HPEN pen = CreatePen(PS_SOLID, 1, GetPalRGB(0));
            HBRUSH brush = CreateSolidBrush(GetPalRGB(Colour == kTransparent ? 15 : Colour));
            HPEN oldPen = SelectObject(dc, pen);
            HBRUSH oldBrush = SelectObject(dc, brush);
            DrawCell(dc, X, Y, Colour);
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            DeleteObject(brush);
            DeleteObject(pen);
        }
    }
    // The cells in rows and columns 15 and 16 touch the centre marks, so drawing one of them
    // damages the marks.
    if (showsGrid && (X == 15 || X == 16 || Y == 15 || Y == 16))
        DrawCentreMarks(dc);
    ReleaseDC(HWindow, dc);

    if (!MasterWin)
        return;
    HDC main = GetDC(MasterWin);
    // The same origin, 417 and 152, as in TWin::Paint. Here a transparent pixel shows as 7, the
    // window's own grey, while the easel shows it white with a cross.
    const int px = 417 + X, py = 152 + Y;
    if (PtVisible(main, px, py))
        SetPixel(main, px, py, GetPalRGB(Colour == kTransparent ? 7 : Colour));
    ReleaseDC(MasterWin, main);
}

// --- the colour popup --------------------------------------------------------------------------

HV_BEGIN_RESPONSE_TABLE(ColPalObj, TWindow)
    HV_MESSAGE(WM_LBUTTONDOWN, WMLButtonDown)
HV_END_RESPONSE_TABLE;

ColPalObj::ColPalObj(TWindow* parent) : TWindow(parent, "Color") {
    Attr.Style = WS_POPUP | WS_VISIBLE | WS_CAPTION;
    // IconSelectObj repeats this place and size to keep clear of the popup, so a change here must
    // be made there too.
    Attr.X = parent->Attr.X + parent->Attr.W - 20;
    Attr.Y = parent->Attr.Y - 7;
    Attr.W = 101;
    Attr.H = GetSystemMetrics(SM_CYCAPTION) + 428;
}

void ColPalObj::Paint(HDC dc, PAINTSTRUCT&) {
    PaintDevice device(dc);
    SetFixedPal();
    const RECT p = PaintPanel(HWindow);
    const int l = p.left, t = p.top, r = p.right, b = p.bottom;
    T_ISBox(l + 4, t + 4, r - 3, 359, 8, 15, -1);
    int i = 0;
    // Colour numbers run along the rows, 8 in each of 32 rows. SwatchAt walks the same loops with
    // the same origins, and the two must agree.
    for (int j = 1; j <= 32; ++j)
        for (int k = 1; k <= 8; ++k, ++i) {
            const int x = (k - 1) * 11 + 5, y = (j - 1) * 11 + 5;
            ColourBox(x, y, x + 11, y + 11, i);
        }
    T_ISBox(l + 19, 367, r - 18, b - 8, 8, 15, -1);
    // The box with the current colour; WMLButtonDown invalidates just its inside after a choice.
    ColourBox(l + 20, 368, r - 20, b - 10, Border);
    RestorePal();
}

int ColPalObj::SwatchAt(int px, int py) {
    int chosen = -1, i = 0;
    for (int j = 1; j <= 32; ++j)
        for (int k = 1; k <= 8; ++k, ++i) {
            const int x = (k - 1) * 11 + 5, y = (j - 1) * 11 + 5;
            // Each test reaches 23 pixels, beyond the swatch and over its neighbours, and a later
            // match replaces an earlier one. At (20, 5) the first swatch, from 5, and the second,
            // from 16, both match; the result is 1, the second.
            if (x <= px && px <= x + 23 && y <= py && py <= y + 23)
                chosen = i; // the last that matches: the swatch under the pointer
        }
    return chosen;
}

void ColPalObj::WMLButtonDown(TMessage& msg) {
    const int s = SwatchAt(int16_t(msg.LParamLo()), int16_t(msg.LParamHi()));
    // A press beside the swatches keeps the current colour.
    if (s < 0)
        return;
    // Border is the colour the easel hands to SetPix for every press and drag.
    Border = uint16_t(s);
    RECT rc;
    GetClientRect(HWindow, &rc);
    RECT box{rc.left + 21, 369, rc.right - 21, rc.bottom - 11};
    InvalidateRect(box, false);
}

// --- the icon-selection popup --------------------------------------------------------------

HV_BEGIN_RESPONSE_TABLE(IconSelectObj, TWindow)
    HV_MESSAGE(WM_ICONCHOSEN, LoadIcon)
HV_END_RESPONSE_TABLE;

IconSelectObj::IconSelectObj(TWindow* parent) : TWindow(parent, "Icon Selection") {
    Attr.Style = WS_POPUP | WS_VISIBLE | WS_CAPTION;
    Attr.W = 313;
    Attr.H = GetSystemMetrics(SM_CYCAPTION) + 121;
    const RECT main{parent->Attr.X, parent->Attr.Y, parent->Attr.X + parent->Attr.W, parent->Attr.Y + parent->Attr.H};
    // The place of the colour popup is worked out from the main window with the numbers of
    // ColPalObj's constructor, not asked of the popup.
    const int palX = parent->Attr.X + parent->Attr.W - 20;
    const RECT pal{palX, parent->Attr.Y - 7, palX + 101, parent->Attr.Y - 7 + GetSystemMetrics(SM_CYCAPTION) + 428};
    const POINT at = IconSelectPlace(main, pal, Attr.W, Attr.H, GetSystemMetrics(SM_CXSCREEN),
                                     GetSystemMetrics(SM_CYSCREEN));
    Attr.X = at.x;
    Attr.Y = at.y;
    IconBox = new GetIconSplitObj(this, kIconLibName, 50, 5, 256);
}

void IconSelectObj::Paint(HDC dc, PAINTSTRUCT&) {
    PaintDevice device(dc);
    SetFixedPal();
    const RECT p = PaintPanel(HWindow);
    const int l = p.left, t = p.top, r = p.right, b = p.bottom;
    T_ISBox(l + 49, t + 4, r - 3, b - 3, 8, 15, -1);
    T_SetFont(T_Fnt_SYS);
    T_WriteRight(40, 15, 0, "256");
    T_WriteRight(40, 58, 0, "16");
    // Gives back the font set by T_SetFont before the device changes hands again.
    DisposeFont();
    RestorePal();
}

// Passes the picker's message on to the main window unchanged, where LoadIconImg reads the form
// from WParam and the entry from LParam.
void IconSelectObj::LoadIcon(TMessage& msg) { ::hv::PostMessage(MasterWin, WM_ICONCHOSEN, msg.WParam, msg.LParam); }

// --- the main window -------------------------------------------------------------------------

HV_BEGIN_RESPONSE_TABLE(TWin, TWindow)
    HV_COMMAND(CM_NEWFILE, NewFile)
    HV_COMMAND(CM_OPENFILE, OpenFile)
    HV_COMMAND(CM_SAVEFILE, SaveFile)
    HV_COMMAND(CM_SAVEASFILE, SaveAsFile)
    HV_COMMAND(CM_OPENDESIGN, OpenDesign)
    HV_COMMAND(CM_SAVEDESIGN, SaveDesign)
    HV_COMMAND(CM_EXITPROG, ExitProg)
    HV_COMMAND(kDesLine, SetTool)
    HV_COMMAND(kDesRect, SetTool)
    HV_COMMAND(kDesFillRect, SetTool)
    HV_COMMAND(kDesEllipse, SetTool)
    HV_COMMAND(kDesFillEllipse, SetTool)
    HV_COMMAND(kDesLBox, SetTool)
    HV_COMMAND(kDesTBox, SetTool)
    HV_COMMAND(kDesBitMap, SetTool)
    HV_COMMAND(kDesIndent, SetTool)
    HV_COMMAND(kDesExtrude, SetTool)
    HV_COMMAND(kDesBevel, SetTool)
    HV_COMMAND(kDesIBox, SetTool)
    HV_COMMAND(kDesPlainButton, SetTool)
    HV_COMMAND(CM_SETPREVIEW, SetPreview)
    HV_COMMAND(CM_SETDRAW, SetDraw)
    HV_COMMAND(CM_SETEDIT, SetEdit)
    HV_COMMAND(CM_SETGRID, SetGrid)
    HV_COMMAND(CM_PAINTPIXELS, SetPixels)
    HV_COMMAND(CM_CLEARICON, ClearIcon)
    HV_COMMAND(CM_DELETEICON, DeleteIcon)
    HV_MESSAGE(WM_ICONCHOSEN, LoadIconImg)
    HV_MESSAGE(WM_SHIFTLEFT, ShiftLeftMsg)
    HV_MESSAGE(WM_SHIFTRIGHT, ShiftRightMsg)
    HV_MESSAGE(WM_SHIFTUP, ShiftUpMsg)
    HV_MESSAGE(WM_SHIFTDOWN, ShiftDownMsg)
    HV_MESSAGE(WM_STOREENT, StoreEntMsg)
    HV_MESSAGE(WM_DELETEENT, DeleteEntMsg)
    HV_MESSAGE(WM_KEYDOWN, WMExt)
    HV_MESSAGE(WM_CHAR, WMChar)
HV_END_RESPONSE_TABLE;

TWin::TWin(TWindow* parent, std::string_view title) : TWindow(parent, title) {
    // The list is emptied and MasterPtr set before the child windows exist, because the easel's
    // methods use both.
    CleanList();
    MasterPtr = this;
    OwnerPtr = this;
    DrawMode = CM_FIRSTTOOL;

    Attr.Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    const RECT at = MainWindowRect(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                   GetSystemMetrics(SM_CYMENU), GetSystemMetrics(SM_CYCAPTION));
    Attr.X = at.left;
    Attr.Y = at.top;
    Attr.W = at.right - at.left;
    Attr.H = at.bottom - at.top;

    Attr.Menu = CreateMenu();
    MenuFromFile(Attr.Menu, HV_GetDir("HVICONDIR") + std::string(kMenuFileName));

    UpNudge = new BitButtonObj(this, 103, 0x2DFD8211, 0x2DFD89F6, -5, -5, 186, 5, 211, 20);
    LeftNudge = new BitButtonObj(this, 101, 0x2DFD871E, 0x2DFD8A19, -5, -5, 5, 186, 20, 211);
    DownNudge = new BitButtonObj(this, 104, 0x2DFD8323, 0x2DFD8A13, -5, -15, 186, 377, 211, 392);
    RightNudge = new BitButtonObj(this, 102, 0x2DFD8797, 0x2DFD8A1C, -15, -5, 377, 186, 392, 211);
    Easle = new EasleObj(this);
    ColPal = new ColPalObj(this);
    IconSelect = new IconSelectObj(this);

    // The program starts as a pixel editor; the flags and the check mark in the menu must say the
    // same.
    EditMode = false;
    PaintPixels = true;
    CheckModes(CM_PAINTPIXELS);
    CheckMenuItem(Attr.Menu, CM_SETGRID, MF_BYCOMMAND | MF_CHECKED);
}

TWin::~TWin() {
    // The design list lives as long as the main window.
    if (Easle && Easle->ActiveDes && !InList(Easle->ActiveDes))
        delete Easle->ActiveDes;
    if (Easle)
        Easle->ActiveDes = nullptr;
    // Comes after the InList test above: once the list is empty, a listed object would pass for a
    // draft and be deleted a second time. ActiveDes is null by now, so the easel's destructor
    // finds nothing left to free.
    FreeList();
    // The globals are cleared only if they still point at this window, so the end of one window
    // does not unhook another.
    if (MasterPtr == this) {
        MasterPtr = nullptr;
        OwnerPtr = nullptr;
        MasterWin = 0;
    }
}

void TWin::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    wc.style = CS_DBLCLKS | CS_BYTEALIGNCLIENT | CS_BYTEALIGNWINDOW;
    wc.hCursor = HCURSOR{};
    wc.hIcon = LoadIcon(HINSTANCE{}, "ICON_HVLOGO");
}

void TWin::SetupWindow() {
    // The base class goes first: the easel must have its window and its frame before the next
    // lines read them.
    TWindow::SetupWindow();
    MasterWin = HWindow;
    EasleWin = Easle->HWindow;
    // Without this copy an untouched design would count as changed and bring up the question about
    // saving.
    SavedDesign = DesignItems(); // the frame the easel starts with
}

void TWin::CheckModes(UINT checked) {
    // Goes through all three modes, so that exactly one of them is left with a check mark.
    for (UINT id : {CM_PAINTPIXELS, CM_SETDRAW, CM_SETEDIT})
        CheckMenuItem(Attr.Menu, id, MF_BYCOMMAND | (id == checked ? MF_CHECKED : MF_UNCHECKED));
}

void TWin::ShowNote(std::string_view text, UINT icon) { MessageBox(HWindow, text, kIconCaption, MB_OK | icon); }

void TWin::Paint(HDC dc, PAINTSTRUCT&) {
    RECT rc;
    GetClientRect(HWindow, &rc);
    PaintDevice device(dc);
    SetFixedPal();
    T_FBox(0, 0, rc.right, rc.bottom, 7, 7);
    // The edge colours 103, 213 and 16 lie beyond the first sixteen, so a screen of 4 bits or
    // fewer gets a plain edge of 15 and 8.
    if (W_RealScreenBPP > 4) {
        T_SBox(0, 0, rc.right - 1, rc.bottom - 1, 15, 103, -1);
        T_SBox(1, 1, rc.right - 2, rc.bottom - 2, 213, 16, -1);
    } else {
        T_SBox(1, 1, rc.right - 1, rc.bottom - 1, 15, 8, -1);
    }
    T_ISBox(19, 19, 373, 373, 8, 15, -1);
    T_ISBox(412, 147, 453, 188, 8, 15, -1);
    T_Box(413, 148, 452, 187, 0);

    // This changes the engine's current library for everyone, which is why PickerLibrary selects
    // its own before each use.
    T_ChangeLib("ICONSYS");
    for (const Decoration& d : kDecorations)
        T_Icon(d.x, d.y, d.id);

    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            const int x = 417 + c, y = 152 + r;
            // Pixels that need no repaint are skipped, which spares most of the 1024 calls when a
            // small part is uncovered.
            if (!PtVisible(dc, x, y))
                continue;
            const int v = Easle->IconGrid[size_t(r * 32 + c)];
            SetPixel(dc, x, y, GetPalRGB(v == kTransparent ? 7 : v));
        }
    RestorePal();
}

void TWin::InvalidatePreview() {
    // Encloses the 32 by 32 pixels that Paint draws from (417, 152) and the margin inside their
    // frame.
    RECT r{413, 148, 451, 186};
    InvalidateRect(r, false);
}

void TWin::InvalidateIcon(bool erase) {
    Invalidate(erase);
    Easle->Invalidate(false);
}

// --- commands: the design ----------------------------------------------------------------------

void TWin::NewFile(TMessage&) {
    // A changed design is offered for saving instead: No there is the
    // abandoning this question asks about, so it is not asked twice.
    if (DesignChanged()) {
        if (!SaveDesignFirst())
            return;
    } else if (MessageBox(HWindow, kAbandonText, kNewDesignCaption, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
        return;
    }
    // The draft goes before the list is emptied, since ReleaseActive asks the list whether it may
    // delete the object.
    Easle->ReleaseActive(false);
    FreeList();
    Easle->MakeFrame();
    DrawMode = CM_FIRSTTOOL;
    Easle->SetActive(std::make_unique<DesLine>(Easle->HWindow));
    Invalidate(false);
    Easle->Invalidate(true);
    // Must follow MakeFrame: the new frame becomes the state that counts as unchanged. The empty
    // path makes the next save ask for a name.
    DesignIsSaved("");
}

// The menu command's number is also the kind of the object, so it serves as DrawMode and as the
// argument of MakeDesObject without a table.
void TWin::SetTool(TMessage& msg) {
    const UINT id = UINT(msg.WParam);
    DrawMode = uint16_t(id);
    Easle->ReleaseActive(true);
    CheckModes(CM_SETDRAW);
    EditMode = false;
    if (PaintPixels) {
        PaintPixels = false;
        Easle->Invalidate(true);
    }
    Easle->SetActive(MakeDesObject(int(id), Easle->HWindow));
}

void TWin::SetDraw(TMessage&) {
    Easle->ReleaseActive(true);
    CheckModes(CM_SETDRAW);
    EditMode = false;
    // Goes through the menu command of the last tool, so SetTool does the rest, including leaving
    // the pixel mode and making the new object.
    SendMessage(WM_COMMAND, DrawMode, 0);
}

void TWin::SetEdit(TMessage&) {
    // Deletes a draft that was never placed. No new object is made: in this mode PickAt chooses
    // the active one from the list.
    Easle->ReleaseActive(false);
    CheckModes(CM_SETEDIT);
    EditMode = true;
    if (PaintPixels) {
        PaintPixels = false;
        Easle->Invalidate(true);
    }
}

void TWin::SetPixels(TMessage&) {
    Easle->ReleaseActive(true);
    CheckModes(CM_PAINTPIXELS);
    EditMode = false;
    if (!PaintPixels) {
        PaintPixels = true;
        Easle->Invalidate(true);
    }
}

void TWin::SetGrid(TMessage&) {
    // Switches between 1, which Snap treats as no grid, and 4.
    if (GridLock == 1) {
        CheckMenuItem(Attr.Menu, CM_SETGRID, MF_BYCOMMAND | MF_CHECKED);
        GridLock = 4;
    } else {
        CheckMenuItem(Attr.Menu, CM_SETGRID, MF_BYCOMMAND | MF_UNCHECKED);
        GridLock = 1;
    }
}

void TWin::SetPreview(TMessage&) {
    // The message box keeps this method waiting while paints go on, so the flag holds for exactly
    // as long as the box is open. The second Invalidate brings the normal view back.
    Preview = true;
    Easle->Invalidate(true);
    MessageBox(HWindow, kPreviewText, kPreviewCaption, MB_OK | MB_ICONEXCLAMATION);
    Preview = false;
    Easle->Invalidate(true);
}

void TWin::StoreEntMsg(TMessage& msg) {
    DesProto* obj = ParamTo<DesProto>(msg.LParam);
    if (!obj)
        return;
    // When this succeeds, the list owns the object, and the easel may still keep it as the active
    // one.
    if (!hv::StoreEnt(obj)) {
        // The object stays outside the list; it goes.
        obj->Added = false;
        // The object is not in the list, so ReleaseActive deletes it; obj must not be used after
        // this.
        if (Easle->ActiveDes == obj)
            Easle->ReleaseActive(false);
        ShowNote(kDesignFull, MB_ICONEXCLAMATION);
    }
    Easle->Invalidate(false);
}

void TWin::DeleteEntMsg(TMessage& msg) {
    DesProto* removed = hv::DeleteEnt(ParamTo<DesProto>(msg.LParam));
    if (!removed)
        return;
    // From here Removed owns the object until BuryRemoved is called.
    Removed.emplace_back(removed);
    Easle->Invalidate(true);
    // Cleared directly and not through ReleaseActive, which would find the object unlisted and
    // delete it although Removed owns it.
    if (Easle->ActiveDes == removed)
        Easle->ActiveDes = nullptr;
}

// Call this only after the methods of the removed objects have returned.
void TWin::BuryRemoved() { Removed.clear(); }

void TWin::ExitProg(TMessage&) {
    if (CanClose())
        PostQuitMessage(0);
}

// The icon is asked about first, then the design, and a Cancel at either stops the closing. An
// icon saved at the first question stays saved if the second is cancelled.
bool TWin::CanClose() { return TWindow::CanClose() && SaveIconFirst() && SaveDesignFirst(); }

// --- unsaved changes --------------------------------------------------------------------------

bool TWin::IconChanged() const { return Easle && Easle->IconGrid != SavedIcon; }

// Compares contents and keeps no "changed" flag, so a change that was undone by hand asks nothing.
bool TWin::DesignChanged() const { return DesignItems() != SavedDesign; }

// Reads the list in its own order, which puts the frame first, as WriteDesign demands.
std::vector<DesignItem> TWin::DesignItems() const {
    std::vector<DesignItem> items;
    for (size_t i = 0; i < EntList.size() && EntList[i]; ++i) {
        DesignItem it;
        EntList[i]->ToItem(it);
        items.push_back(std::move(it));
    }
    return items;
}

std::string TWin::IconName() const {
    if (!HasIconOrigin)
        return "the new icon";
    return "icon " + Long2Hex(IconOriginId) + (IconOriginForm == kForm256 ? " (256 colours)" : " (16 colours)");
}

namespace {
// Yes saves, No goes on without saving, anything else stops.
int AskSaveChanges(HWND owner, const std::string& name, std::string_view caption) {
    return MessageBox(owner, "Save changes to " + name + "?", caption, MB_YESNOCANCEL | MB_ICONQUESTION);
}

// The entry of the icon with `id`, or -1 when the library no longer has it.
int32_t EntryOfIcon(const IconLibrary& lib, int32_t id) {
    // Deleting an icon moves those behind it up, so the origin is remembered by its id and its
    // entry is looked up each time.
    for (int32_t i = 0; i < lib.TotalIcons(); ++i)
        if (lib.IDXHandle(i) == id)
            return i;
    return -1;
}
} // namespace

// True means the caller may go on, either because nothing is lost or because the user said No. A
// save that fails counts as a stop, like Cancel.
bool TWin::SaveIconFirst() {
    if (!IconChanged())
        return true;
    if (HasIconOrigin && EntryOfIcon(PickerLibrary(), IconOriginId) < 0)
        HasIconOrigin = false; // deleted meanwhile: it can only be added anew
    switch (AskSaveChanges(HWindow, IconName(), kIconCaption)) {
    case IDYES: return SaveIconBack();
    case IDNO: return true;
    default: return false;
    }
}

bool TWin::SaveDesignFirst() {
    if (!DesignChanged())
        return true;
    // Used while the design has no path; otherwise SplitFileName replaces it with the bare file
    // name.
    std::string name = "the new design";
    if (!DesignPath.empty()) {
        std::string dir;
        SplitFileName(DesignPath, name, dir);
    }
    switch (AskSaveChanges(HWindow, name, kDesignCaption)) {
    case IDYES: return SaveDesignToName();
    case IDNO: return true;
    default: return false;
    }
}

// Copies the easel's grid as the unchanged state, so the grid must already be the one that was
// loaded or saved.
void TWin::IconIsSaved(int32_t id, int form) {
    SavedIcon = Easle->IconGrid;
    HasIconOrigin = true;
    IconOriginId = id;
    IconOriginForm = form;
}

void TWin::DesignIsSaved(const std::string& path) {
    SavedDesign = DesignItems();
    DesignPath = path;
}

bool TWin::SaveIconBack() {
    IconLibrary& lib = PickerLibrary();
    // Saves to the icon the picture came from, whatever the picker has selected now. Without an
    // origin, or when that icon is gone, it is added as a new one.
    const int32_t entry = HasIconOrigin ? EntryOfIcon(lib, IconOriginId) : -1;
    if (entry < 0)
        return AddIconAsNew();
    int32_t id = 0;
    std::string error;
    if (SaveIconForm(lib, entry, IconOriginForm, Easle->IconGrid, &id, &error) != IconResult::Done) {
        ShowNote("The icon could not be saved in " + T_OpenLibrary().DataPath() + ": " + error, MB_ICONEXCLAMATION);
        return false;
    }
    // Pictures cached under this id show the old icon and would otherwise go on being drawn.
    IconCacheFree(id); // both forms
    IconIsSaved(id, IconOriginForm);
    IconSelect->IconBox->Invalidate(true);
    return true;
}

bool TWin::AddIconAsNew() {
    GetIconSplitObj* box = IconSelect->IconBox;
    int32_t entry = 0, id = 0;
    std::string error;
    if (SaveIconAsNew(PickerLibrary(), Easle->IconGrid, UnixNow(), &entry, &id, &error) != IconResult::Done) {
        ShowNote("The icon could not be added to " + T_OpenLibrary().DataPath() + ": " + error, MB_ICONEXCLAMATION);
        return false;
    }
    // A picture of an icon deleted earlier may still be cached under the id.
    IconCacheFree(id);
    // The picker moves to the new entry, so a following save or delete from the menu applies to
    // it.
    box->Selected = WORD(entry);
    box->Invalidate(true);
    box->SetIconRange();
    // The form the picker shows becomes the one that a later save from the question writes back.
    IconIsSaved(id, box->Select48 == kForm16 ? kForm16 : kForm256);
    return true;
}

// --- keys -----------------------------------------------------------------------------------------

void TWin::WMChar(TMessage& msg) {
    T_KeyClass = 0;
    T_KeyChar = uint8_t(msg.WParam & 0xFF);
    Easle->ProcessKey(T_KeyChar, T_KeyClass);
}

void TWin::WMExt(TMessage& msg) {
    const unsigned h = HIWORD(DWORD(msg.LParam));
    // In the high word 0x100 marks an extended key and the low byte is its scan code. The extended
    // Delete key gives 0x153, which leaves 0x53, the code ProcessKey looks for.
    if (h <= 0x100)
        return;
    T_KeyClass = 1;
    T_KeyChar = uint8_t((h - 0x100) & 0xFF);
    Easle->ProcessKey(T_KeyChar, T_KeyClass);
}

// --- commands: the icon ---------------------------------------------------------------------------

IconLibrary& TWin::PickerLibrary() {
    // Selected anew on each call, because painting the main window switches to another library.
    T_ChangeLib(IconSelect->IconBox->IconLibName);
    return T_OpenLibrary();
}

bool TWin::PickerHasIcon(std::string_view noIconText) {
    T_IconIdx idx;
    if (IconRecordOf(PickerLibrary(), IconSelect->IconBox->Selected, idx) == IconResult::Done)
        return true;
    ShowNote(noIconText);
    return false;
}

bool TWin::OpenIcon(int32_t entry, int form) {
    // An icon that is not there is said so before anything is asked; the
    // icon is read after the question, which may have saved over it.
    T_IconIdx idx;
    if (IconRecordOf(PickerLibrary(), entry, idx) != IconResult::Done) {
        ShowNote(kNoIconToOpen);
        return false;
    }
    if (!SaveIconFirst())
        return false;
    // Read into a copy first, so a failed read leaves the picture on the easel alone.
    GridMap grid;
    if (LoadIconForm(PickerLibrary(), entry, form, grid) != IconResult::Done) {
        ShowNote(kNoIconToOpen);
        return false;
    }
    // The grid comes before IconIsSaved, which takes its copy from the easel.
    Easle->IconGrid = grid;
    IconIsSaved(idx.IconID, form == kForm256 ? kForm256 : kForm16);
    return true;
}

void TWin::LoadIconImg(TMessage& msg) {
    if (OpenIcon(int32_t(msg.LParam), int(msg.WParam)))
        InvalidateIcon(false);
}

void TWin::OpenFile(TMessage&) {
    GetIconSplitObj* box = IconSelect->IconBox;
    if (OpenIcon(box->Selected, box->Select48))
        InvalidateIcon(true);
}

// Saves over the icon selected in the picker, not over the one the picture came from; on success
// the selected icon becomes its origin.
void TWin::SaveFile(TMessage&) {
    GetIconSplitObj* box = IconSelect->IconBox;
    int32_t id = 0;
    std::string error;
    switch (SaveIconForm(PickerLibrary(), box->Selected, box->Select48, Easle->IconGrid, &id, &error)) {
    case IconResult::NoIcon:
        ShowNote(kNoIconToSave);
        return;
    case IconResult::Failed:
        ShowNote("The icon could not be saved in " + T_OpenLibrary().DataPath() + ": " + error,
                 MB_ICONEXCLAMATION);
        return;
    case IconResult::Done:
        break;
    }
    IconCacheFree(id); // both forms
    IconIsSaved(id, box->Select48 == kForm256 ? kForm256 : kForm16);
    box->Invalidate(true);
}

void TWin::SaveAsFile(TMessage&) { AddIconAsNew(); }

// SavedIcon and the origin stay as they are, so clearing counts as a change and a later Yes to the
// question writes the empty grid back to that icon.
void TWin::ClearIcon(TMessage&) {
    InvalidatePreview();
    Invalidate(false);
    Easle->IconGrid = ClearGrid();
    Easle->Invalidate(false);
}

// Empties the easel as well, unlike DeleteKeyIcon, which leaves the picture on it.
void TWin::DeleteIcon(TMessage&) {
    if (!PickerHasIcon(kNoIconToDelete))
        return;
    InvalidatePreview();
    Invalidate(false);
    Easle->IconGrid = ClearGrid();
    Easle->Invalidate(false);
    GetIconSplitObj* box = IconSelect->IconBox;
    std::string error;
    if (!RemoveIcon(PickerLibrary(), box->Selected, &error))
        ShowNote("The icon could not be deleted: " + error, MB_ICONEXCLAMATION);
    // Called whether or not the removal worked, so the picker's range follows what the library now
    // holds.
    box->SetIconRange();
    box->Invalidate(true);
}

void TWin::DeleteKeyIcon() {
    if (!PickerHasIcon(kNoIconToDelete))
        return;
    GetIconSplitObj* box = IconSelect->IconBox;
    std::string error;
    if (!RemoveIcon(PickerLibrary(), box->Selected, &error))
        ShowNote("The icon could not be deleted: " + error, MB_ICONEXCLAMATION);
    box->SetIconRange();
    IconSelect->Invalidate(false);
    // Erased first: the icons move up one place, and where the one taken out
    // (or a transparent pixel of its follower) was, nothing draws anew.
    box->Invalidate(true);
}

// The easel and the small picture are both drawn from IconGrid, so replacing the grid and
// invalidating the two is all it takes.
void TWin::ApplyShift(GridMap (*shift)(const GridMap&)) {
    Easle->IconGrid = shift(Easle->IconGrid);
    Easle->Invalidate(false);
    InvalidatePreview();
}

void TWin::ShiftLeftMsg(TMessage&) { ApplyShift(ShiftLeft); }
void TWin::ShiftRightMsg(TMessage&) { ApplyShift(ShiftRight); }
void TWin::ShiftUpMsg(TMessage&) { ApplyShift(ShiftUp); }
void TWin::ShiftDownMsg(TMessage&) { ApplyShift(ShiftDown); }

// --- design files -----------------------------------------------------------------------------------

OPENFILENAME TWin::DesignDialog(std::string_view title) const {
    // Fills in what opening and saving share; Flags are left for the caller to set.
    OPENFILENAME ofn;
    ofn.hwndOwner = HWindow;
    ofn.lpstrFilter = DialogFilter(kDesignFilter);
    ofn.nFilterIndex = 1;
    std::string dir = HV_GetDir("HVICONDIR");
    // The trailing slash is cut off, but a directory that is just the root keeps it.
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    ofn.lpstrInitialDir = dir;
    ofn.lpstrTitle = std::string(title);
    ofn.lpstrDefExt = "HVD";
    return ofn;
}

// Reading and parsing, the steps that can fail, come before the old design is touched, so a bad
// file leaves it in place. `why` must not be null.
bool TWin::LoadDesign(const std::string& path, std::string* why) {
    bool readable = false;
    const std::string text = ReadWholeFile(path, readable);
    if (!readable) {
        *why = "The design " + path + " cannot be read.";
        return false;
    }
    DesignParse parse = ParseDesign(text);
    if (!parse.ok) {
        *why = "The design " + path + " cannot be used: line " + std::to_string(parse.line) + ": " + parse.error +
               ".";
        return false;
    }
    Easle->ReleaseActive(false);
    FreeList();
    const std::string pictures = HV_GetDir("BITMAPSDIR");
    std::string missing;
    for (const DesignItem& it : parse.items) {
        std::unique_ptr<DesProto> obj = MakeDesObject(it.Kind, Easle->HWindow);
        obj->FromItem(it);
        obj->Added = true;
        // A picture that cannot be loaded does not stop the loading: its object stays in the
        // design and its name joins the list shown at the end.
        if (auto* pic = dynamic_cast<DesBitMap*>(obj.get()); pic && !pic->LoadPicture(pictures + it.File, nullptr))
            missing += (missing.empty() ? "" : ", ") + it.File;
        if (AppendList(obj.get()))
            obj.release();
    }
    // ParseDesign accepts no design without a Frame at its head, so there is an entry 0 and it is
    // the frame.
    EntList[0]->Selected = false;
    // Drawing needs an object ready for the next press; in the edit and pixel modes there is none
    // until one is picked.
    if (EditMode || PaintPixels)
        Easle->ActiveDes = nullptr;
    else
        Easle->SetActive(MakeDesObject(DrawMode, Easle->HWindow));
    Easle->Invalidate(true);
    // Taken from the rebuilt list, so it must come after the loop. The design then counts as
    // unchanged even when a picture was missing.
    DesignIsSaved(path);
    if (!missing.empty())
        ShowNote("These pictures of the design cannot be shown: " + missing + ".", MB_ICONEXCLAMATION);
    return true;
}

// The whole text is made and checked before the file is written, so an invalid object cannot
// damage an existing design. The callers record the saved state after success. `why` must not be
// null.
bool TWin::WriteDesignFile(const std::string& path, std::string* why) {
    const std::vector<DesignItem> items = DesignItems();
    std::string text, error;
    if (!WriteDesign(items, text, &error)) {
        *why = "The design cannot be saved: " + error + ".";
        return false;
    }
    if (const Status written = WriteFileAtomically(path, text); !written) {
        *why = "The design cannot be saved in " + path + ": " + written.why() + ".";
        return false;
    }
    return true;
}

void TWin::OpenDesign(TMessage&) {
    // Only a changed design is asked about: one as it was opened or saved
    // is not lost.
    if (!SaveDesignFirst())
        return;
    OPENFILENAME ofn = DesignDialog(kOpenDesignTitle);
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileName(&ofn))
        return;
    std::string why;
    if (!LoadDesign(ofn.lpstrFile, &why)) {
        MessageBox(HWindow, why, kDesignCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // A design opened over the icon is shown, ready to be edited.
    if (PaintPixels)
        SendMessage(WM_COMMAND, CM_SETEDIT, 0);
}

void TWin::SaveDesign(TMessage&) { SaveDesignUnderNewName(); }

// Cancelling the dialog gives false like a failed write, so a close or an open that waits for this
// save stops as well.
bool TWin::SaveDesignUnderNewName() {
    OPENFILENAME ofn = DesignDialog(kSaveDesignTitle);
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetSaveFileName(&ofn))
        return false;
    std::string why;
    if (!WriteDesignFile(ofn.lpstrFile, &why)) {
        MessageBox(HWindow, why, kDesignCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    DesignIsSaved(ofn.lpstrFile);
    return true;
}

// The path taken by Yes in the question about changes: it writes to the known file without a
// dialog and asks for a name only when there is none.
bool TWin::SaveDesignToName() {
    if (DesignPath.empty())
        return SaveDesignUnderNewName();
    std::string why;
    if (!WriteDesignFile(DesignPath, &why)) {
        MessageBox(HWindow, why, kDesignCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    DesignIsSaved(DesignPath);
    return true;
}

const ProgramStart& DesignerStart() {
    // Built on the first call and kept until the program ends, so the reference stays valid. The
    // window itself is created when mainWindow is called, not here.
    static const ProgramStart start{
        .name = "HV_ICON",
        .appName = "RARUVI",
        .alreadyLoaded = kAlreadyLoaded,
        .caption = kIconCaption,
        .lockUnsure =
            [](const std::string& why) {
                ConsoleLine("cannot tell whether another designer runs: " + why);
                return -1;
            },
        .mainWindow = [] { return new TWin(nullptr, kIconTitle); },
    };
    return start;
}

} // namespace hv
