// The window records: what the window system knows of each window (class,
// style, outer rectangle, frame, scroll bars, its client surface, what waits
// to be painted), the registry of handles, and the geometry every part of
// the window system and the host reads. Not for use outside platform/.
#pragma once

#include "platform/OWL.h"
#include "platform/Windows.h"
#include "platform/win/Host.h"
#include "platform/win/Region.h"
#include "platform/win/Surface.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hv::win {

struct ClassRec {
    std::string name;
    UINT style = 0;
    HBRUSH background;
    HCURSOR cursor;
    HICON icon;
};

struct ScrollBar {
    int min = 0, max = 100, pos = 0;
    bool visible = false; // drawn and taking room
    bool tracking = false;
    int trackPos = 0;
};

// The pixels of the old metrics the frame and the scroll bars take.
inline constexpr int kScrollBarSize = 17;

struct WindowRec {
    HWND hwnd = 0;
    TWindow* obj = nullptr;
    WindowRec* parent = nullptr; // the parent of a child window
    WindowRec* owner = nullptr;  // the owner of a pop-up or owned window
    std::vector<WindowRec*> children; // bottom to top
    ClassRec* cls = nullptr;
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, w = 0, h = 0;      // outer rectangle
    int ncl = 0, nct = 0, ncr = 0, ncb = 0; // frame, caption and menu bar
    ScrollBar vbar, hbar;
    bool visible = false;
    bool enabled = true;
    bool destroying = false;
    bool everShown = false;
    Surface surface; // the client area
    Region update;
    bool updateErase = false;
    bool inPaintList = false;
    bool beganPaint = false;
    HMENU menu;
    bool menuBarShown = false;           // the host shows a menu bar for it
    std::unique_ptr<HostWindow> host;    // top-level windows only
    std::unique_ptr<Control> control;    // a toolkit control standing for the window (the edit control)
    uint64_t seq = 0;                 // creation order
    bool defaultPos = false;          // placed by the window system
    bool rootDestroy = false;         // DestroyWindow was called on this window itself
    bool hostShowPending = false;     // an owned window waits for its owner to be shown

    bool IsChild() const { return parent != nullptr; }
    // The window manager frames a top-level window with a caption and a
    // system menu. One without a system menu has no close, which not every
    // window manager lets a window say (openbox keeps the close button
    // whatever the hints): the window system draws its border and caption itself.
    bool WmFrame() const {
        return !IsChild() && (style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) != 0;
    }
    bool OwnCaption() const { return !IsChild() && !WmFrame() && (style & WS_CAPTION) == WS_CAPTION; }
    int VBarW() const { return vbar.visible ? kScrollBarSize : 0; }
    int HBarH() const { return hbar.visible ? kScrollBarSize : 0; }
    int ClientW() const { return std::max(0, w - ncl - ncr - VBarW()); }
    int ClientH() const { return std::max(0, h - nct - ncb - HBarH()); }
    // The part of the outer rectangle the host's window shows.
    RECT CanvasInOuter() const {
        return WmFrame() ? RECT{ncl, nct, w - ncr, h - ncb} : RECT{0, 0, w, h};
    }
};

WindowRec* FindRec(HWND hwnd);
WindowRec* TopOf(WindowRec* r);
bool IsShowing(const WindowRec* r); // visible, with every ancestor visible
std::vector<WindowRec*> AllWindows();   // in creation order
std::vector<WindowRec*> TopLevels();    // in creation order
// Where the window's client origin lies in its top-level window's canvas.
POINT ClientOriginInCanvas(const WindowRec* r);
// The client origin in (design) screen coordinates.
POINT ClientOriginOnScreen(const WindowRec* r);
void ComputeFrame(WindowRec* r);
// After a change of outer size, frame or scroll bars: new surface size,
// invalidation and WM_SIZE when the client size changed.
void ApplyGeometry(WindowRec* r, bool sendSize);
void InvalidateRec(WindowRec* r, const RECT* rect, bool erase);
void InvalidateRegionRec(WindowRec* r, const Region& rgn, bool erase);
void MarkShown(WindowRec* r); // its top-level window shows new pixels
void FlushShown();            // asks the host to present what changed
uint32_t BackgroundPixel(const WindowRec* r, bool* has);
WindowRec* NewRec(TWindow* obj); // registers a window for the object (its window is then made)
void DestroyRec(WindowRec* r);
void DestroyAllTopLevels(); // every top-level window, as DestroyWindow does
void PlaceControls(WindowRec* r); // keeps the controls of the window and its children over them
SIZE ScreenSize();
int ScreenBpp();

// Window objects' private fields.
struct WindowInternals {
    static std::vector<TWindow*>& Children(TWindow* w) { return w->children_; }
    static int& Depth(TWindow* w) { return w->dispatchDepth_; }
    static bool& DeletePending(TWindow* w) { return w->deletePending_; }
    static bool& InDestructor(TWindow* w) { return w->inDestructor_; }
    static bool Busy(TWindow* w);
};
void ScheduleDelete(TWindow* w);
void RunPendingDeletes();
void ForgetObject(TWindow* w); // the object is going: drop every reference to it

} // namespace hv::win
