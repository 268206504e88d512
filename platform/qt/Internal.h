// Private declarations shared by the layer's implementation files.
#pragma once

#include "platform/Windows.h"
#include "platform/win/Region.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;
class QWidget;
class QMenuBar;

namespace hv::qt {

// --- picture files ------------------------------------------------------------------
// False, with `why` set, for a PNG on `device` with a part (chunk) that claims
// more bytes than the file holds: the PNG library would set that much memory
// aside before reading it. With `wholeFile` false only the parts before the
// pixels are looked at (what the file information reads). Other files pass.
bool PngChunksFit(QIODevice& device, std::string& why, bool wholeFile);

// --- text in code page 1252 ---------------------------------------------------
QString FromCp1252(std::string_view bytes);
std::string ToCp1252(const QString& text); // characters outside the code page become '?'

// --- surfaces ---------------------------------------------------------------------
// A 32-bit image (0xFFRRGGBB per pixel) that a window or bitmap draws into.
struct Surface {
    QImage img;
    int w = 0, h = 0;
    uint32_t* bits = nullptr;
    int stride = 0; // in pixels
    void Resize(int width, int height, uint32_t fill, bool keepContents);
    uint32_t* Row(int y) { return bits + ptrdiff_t(y) * stride; }
    uint32_t Get(int x, int y) const { return bits[ptrdiff_t(y) * stride + x]; }
};

constexpr uint32_t Pix(COLORREF c) {
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
constexpr COLORREF ColorOf(uint32_t pix) { return RGB(BYTE(pix >> 16), BYTE(pix >> 8), BYTE(pix)); }

// --- window classes and windows -------------------------------------------------------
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

class HostWindow;
struct HostDeleter {
    void operator()(HostWindow* h) const; // in Host.cpp
};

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
    std::unique_ptr<HostWindow, HostDeleter> host; // top-level windows only
    QWidget* widget = nullptr;        // a toolkit widget standing for the window (the edit control)
    uint64_t seq = 0;                 // creation order
    bool defaultPos = false;          // placed by the window system
    bool rootDestroy = false;         // DestroyWindow was called on this window itself
    bool hostShowPending = false;     // an owned window waits for its owner to be shown

    bool IsChild() const { return parent != nullptr; }
    // The window manager frames a top-level window with a caption and a
    // system menu. One without a system menu has no close, which not every
    // window manager lets a window say (openbox keeps the close button
    // whatever the hints): the layer draws its border and caption itself.
    bool WmFrame() const {
        return !IsChild() && (style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) != 0;
    }
    bool OwnCaption() const { return !IsChild() && !WmFrame() && (style & WS_CAPTION) == WS_CAPTION; }
    int VBarW() const { return vbar.visible ? 17 : 0; }
    int HBarH() const { return hbar.visible ? 17 : 0; }
    int ClientW() const { return std::max(0, w - ncl - ncr - VBarW()); }
    int ClientH() const { return std::max(0, h - nct - ncb - HBarH()); }
    // The part of the outer rectangle the toolkit window shows.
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
void FlushShown();            // asks the toolkit to repaint what changed
uint32_t BackgroundPixel(const WindowRec* r, bool* has);
WindowRec* NewRec(TWindow* obj); // registers a window for the object (its window is then made)
void DestroyRec(WindowRec* r);
void DestroyAllTopLevels(); // every top-level window, as DestroyWindow does
void PlaceWidget(WindowRec* r); // keeps a toolkit widget over the window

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

// --- the message queue and loop -----------------------------------------------------------
double NowMs(); // the layer's clock (the harness's clock in tests)
void EnsureQt();
bool QtStarted();
// Queues for the loop; input messages of the same kind coalesce (mouse moves).
void PostRaw(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostInternal(std::function<void()> fn);
LRESULT Dispatch(WindowRec* r, UINT msg, WPARAM wParam, LPARAM lParam, bool sent);
void AddToPaintList(WindowRec* r);
void RemoveFromQueue(HWND hwnd);
void RekeyQueue(HWND from, HWND to);
void KillTimersOf(HWND hwnd);
void RekeyTimers(HWND from, HWND to);

enum class StepResult { Did, Nothing, Quit };
// One unit of work: a Qt event round, then one message, paint, timer or
// descriptor callback. With wait, blocks until something can be done.
StepResult Step(bool wait);
// Runs the loop until `done` is true or the quit request comes (then it is
// left pending for the outer loop and true is returned).
bool RunModal(const std::function<bool()>& done);
int ModalDepth(); // how many dialogs' wait loops are running
// A stop request (SIGINT, SIGTERM): the main window is closed as soon as no
// dialog's wait loop runs (the dialogs are cancelled first).
void RequestStopClose();
void TryStopClose(); // the queued close of a stop request, when no dialog runs
bool StopClosePending();
void CloseMainOnStop(); // in App.cpp
// True from a stop request until the main window's close has begun, and
// after a second stop request: a dialog opened then is cancelled at once.
bool StopCancelsDialogs();
void ResetSignalCount(); // the harness: the next signal is a first one again
void WatchStopSignals(); // SIGINT and SIGTERM reach the loop (App.cpp)
void RequestQuit(int code);
void ResetLoop(); // the harness: empty queue, no paints, timers or quit pending
int QuitCode();

// The message spy of the harness.
using SpyFn = std::function<void(HWND, UINT, WPARAM, LPARAM, bool sent)>;
void SetSpy(SpyFn fn);

// Harness clock.
void SetTestClock(bool on);
void AdvanceTestClock(double ms);

// Snapshot (--snapshot=FILE.png).
void SetSnapshotPath(std::string path);
bool SnapshotPending();
void TakeSnapshotNow();
void SnapshotIdleCheck(bool idle);

// --- the window scale (Scale.cpp) ------------------------------------------------------------
// Before the application object is made: the screen's ratio in whole steps,
// or HV_SCALE in its place; after it: the toolkit's settings as they were.
void PrepareWindowScale();
void FinishWindowScale();
// A setting that must be a whole number from 1 to 10; a console line says
// when it is not (and it is not used).
std::optional<int> ScaleSetting(const char* name);
// The ratio as a whole number, or 0 when it is none.
int WholeScale(double ratio);
// Every pixel an n x n block.
QImage Enlarge(const QImage& img, int n);

// --- input ---------------------------------------------------------------------------------
enum class MouseKind { Down, Up, Move };
// Input is queued as it comes and routed when the loop takes it (so a
// capture or focus set by a handler of earlier input applies to later
// input, as on the old system).
struct RawInput {
    bool mouse = true;
    HWND top = 0;
    // mouse: `pos` in the top-level window's canvas, the MK_ button bits
    // after the event, MK_SHIFT | MK_CONTROL
    MouseKind kind = MouseKind::Move;
    int button = 1;
    WPARAM buttons = 0, mods = 0;
    POINT pos;
    double time = 0;
    // key: virtual key, old scan code, extended flag, down or up, characters typed
    int vk = 0, scan = 0;
    bool extended = false, down = true;
    std::string chars;
    // The modifier keys really held at the key (MK_SHIFT, MK_CONTROL, MK_ALT),
    // when the toolkit told (the harness's keys follow the key state alone).
    bool modsKnown = false;
    WPARAM keyMods = 0;
};
inline constexpr WPARAM MK_ALT = 0x8000; // only inside RawInput::keyMods
void QueueInput(RawInput in); // consecutive mouse moves coalesce
void DeliverInput(const RawInput& in);
void InputMouse(WindowRec* top, POINT canvasPos, MouseKind kind, int button, WPARAM buttons, WPARAM mods,
                double timeMs);
void InputWheel(WindowRec* top, POINT canvasPos, int steps);
void InputKey(WindowRec* top, int vk, int scan, bool extended, bool down, const std::string& chars,
              int mods = -1); // mods: MK_SHIFT | MK_CONTROL | MK_ALT held, -1: as the key state says
// A key went up where our windows did not see it (in a menu, a dialog):
// the key state forgets it, in the order of the queue.
void InputKeyGone(int vk);
// The modifier keys are taken as released (a menu took the keyboard, the
// focus moved): whatever is still held says so with its next key.
void InputModifiersGone();
void InputDropWindow(HWND hwnd); // forget capture/focus/tracking state of a window
void InputRekey(HWND from, HWND to);
void SetKeyDown(int vk, bool down);
void NoteFocus(HWND hwnd); // the toolkit moved the keyboard focus to this window
void ResetInputState();
// The old scan code of a virtual key and whether it is a cursor-block key.
bool ScanForVk(int vk, bool keypad, int& scan, bool& extended);

// --- device contexts ------------------------------------------------------------------------
HDC CreateWindowDc(WindowRec* r, const Region* vis);
void DcWindowGone(HWND hwnd);
void DcWindowRekey(HWND from, HWND to);
Surface* BitmapSurface(HBITMAP bmp);
// Stock objects and the system colour brushes are made here.
void InitGdi();
bool ReleaseWindowDc(HDC dc); // false when dc is not a window's device context
const Region* RegionFromHandle(HRGN rgn);
bool BrushColor(HBRUSH brush, COLORREF* color); // false for no brush or a hollow one
int FontGeneration(); // changes when fonts are added or removed
int ScreenBpp();
SIZE ScreenSize();

// --- fonts and text ---------------------------------------------------------------------------
struct FontRec;
FontRec* RealizeFont(const LOGFONT& lf);
// The pixel size a face is realized at for a cell of `cell` pixels (ascent
// plus descent): found from a measurement or two and kept; and the same by
// trying every size from twice the cell down, for comparison in tests.
int PixelSizeForCell(const QString& family, int cell, const LOGFONT& lf);
int PixelSizeForCellByScan(const QString& family, int cell, const LOGFONT& lf);
const LOGFONT& FontLogFont(const FontRec* f);
int FontCellHeight(const FontRec* f);
void FontMetrics(const FontRec* f, TEXTMETRIC* tm);
int TextWidth(const FontRec* f, std::string_view text);
// The glyph pixels of the text with the cell's top left at (x, y), handed
// over row by row as spans.
void RenderTextSpans(const FontRec* f, int x, int y, std::string_view text,
                     const std::function<void(int y, int x0, int x1)>& span);
const QFont& FontQFont(const FontRec* f);

// --- menus ----------------------------------------------------------------------------------------
void MenuAttachChanged(HWND hwnd);
void MenusDirty();
void RebuildMenuBars();
void DestroyWindowMenu(HWND hwnd);
void MenuRekey(HWND from, HWND to);

// --- dialogs ----------------------------------------------------------------------------------------
// The next answer when dialogs are answered without a person: engaged (maybe
// empty: cancel) when HV_DIALOG_ANSWERS is set or a test gave answers, or
// when no person can answer (offscreen: cancel). Not engaged: ask a person.
struct Answer {
    bool automated = false;
    bool have = false; // false: exhausted or none: cancel
    std::string text;
};
Answer NextAnswer();
void LogDialog(std::string_view kind, std::string_view caption, std::string_view text, std::string_view answer);
void SetTestAnswers(std::vector<std::string> answers);
void SetInteractiveTest(bool on);
void ClearTestAnswers();
std::vector<std::string>& DialogLogLines();
// Every open dialog ends as cancelled (a stop request).
void CancelOpenDialogs();
// The dialogs shown over a toolkit window that is about to go are cancelled
// and taken off it, so they are not destroyed under their wait loops.
void DetachDialogsFrom(QWidget* window);

// --- host widgets ---------------------------------------------------------------------------------------
void HostCreate(WindowRec* r);
void HostShow(WindowRec* r, bool show);
void HostGeometry(WindowRec* r);
void HostTitle(WindowRec* r);
void HostUpdate(WindowRec* r);
// The toolkit menu bar of a top-level window (made when asked for), or
// nullptr to remove it.
QMenuBar* HostMenuBar(WindowRec* r, bool create);
void HostRemoveMenuBar(WindowRec* r);
QImage ComposeClient(WindowRec* top);
QWidget* HostCanvas(WindowRec* top);
// The picture of an icon handle from LoadIcon; a null icon for 0.
QIcon IconOf(HICON icon);
void HostFocusCanvas(WindowRec* top);
void ApplyCursor();

} // namespace hv::qt
