// The window registry and the window manager's calls: handles, outer and
// client geometry, visibility, painting and invalidation, scroll bars,
// system metrics.
#include "platform/win/Window.h"

#include "platform/win/Gdi.h"
#include "platform/win/Host.h"
#include "platform/win/Input.h"
#include "platform/win/Loop.h"
#include "platform/win/Menus.h"
#include "platform/win/Start.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

namespace hv::win {

namespace {

// Indexed directly by handle value, with null for a free handle, so a lookup needs no search. A
// value used as an index must stay below 65536.
std::vector<WindowRec*>& Table() {
    static std::vector<WindowRec*> t(65536, nullptr);
    return t;
}
// NewRec appends here and DestroyRec removes, which keeps the records in creation order.
std::vector<WindowRec*>& Order() {
    static std::vector<WindowRec*> o;
    return o;
}
std::deque<HWND>& FreeLocal() {
    static std::deque<HWND> f;
    return f;
}
HWND g_nextLocal = kFirstLocalHandle;
uint64_t g_seq = 0;
int g_cascade = 0;

// Registered classes live as long as the program.
std::vector<std::unique_ptr<ClassRec>>& Classes() {
    // Windows hold plain ClassRec pointers, so the records are allocated one by one: growing the
    // vector moves the unique_ptrs but not the records.
    static std::vector<std::unique_ptr<ClassRec>> c;
    return c;
}

// Top-level windows with new pixels, kept as handles and not as record pointers so that FlushShown
// can look each one up again before it presents.
std::vector<HWND>& ShownDirty() {
    static std::vector<HWND> v;
    return v;
}

// Local handles are handed out fresh first and recycled oldest-first, so a
// handle comes back as late as possible.
HWND AllocLocal() {
    if (g_nextLocal <= kLastLocalHandle)
        return g_nextLocal++;
    // A queued handle whose slot is occupied again is dropped from the queue. When nothing is left
    // the result is 0 and NewRec fails.
    while (!FreeLocal().empty()) {
        HWND h = FreeLocal().front();
        FreeLocal().pop_front();
        if (!Table()[h])
            return h;
    }
    return 0;
}

void FreeHandle(HWND h) {
    Table()[h] = nullptr;
    // A handle outside the local range just has its slot cleared; AllocLocal does not hand such
    // handles out.
    if (h >= kFirstLocalHandle && h <= kLastLocalHandle)
        FreeLocal().push_back(h);
}

// The first window with a given class name registers it: the defaults are filled in,
// GetWindowClass may change them, and the result is stored under the name from GetClassName. Later
// windows of that name share the record and their GetWindowClass is not called.
ClassRec* ClassFor(TWindow* obj) {
    std::string name = obj->GetClassName();
    for (const auto& c : Classes())
        if (c->name == name)
            return c.get();
    WNDCLASS wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.hCursor = LoadCursor(HINSTANCE{}, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = name;
    obj->GetWindowClass(wc);
    Classes().push_back(std::make_unique<ClassRec>(ClassRec{name, wc.style, wc.hbrBackground, wc.hCursor, wc.hIcon}));
    return Classes().back().get();
}

void RemoveFromOrder(WindowRec* r) {
    auto& o = Order();
    o.erase(std::remove(o.begin(), o.end(), r), o.end());
}

SIZE g_screen{0, 0};

} // namespace

// Handle 0 means no window. A dispatched message may destroy the window it was sent to, so callers
// compare FindRec(hwnd) with their record after Dispatch before they touch the record again.
WindowRec* FindRec(HWND hwnd) { return hwnd ? Table()[hwnd] : nullptr; }

WindowRec* TopOf(WindowRec* r) {
    while (r && r->parent)
        r = r->parent;
    return r;
}

// This follows the parent chain alone; a hidden owner does not make its owned window count as
// hidden.
bool IsShowing(const WindowRec* r) {
    for (; r; r = r->parent)
        if (!r->visible)
            return false;
    return true;
}

std::vector<WindowRec*> AllWindows() { return Order(); }

std::vector<WindowRec*> TopLevels() {
    std::vector<WindowRec*> out;
    for (WindowRec* r : Order())
        if (!r->IsChild())
            out.push_back(r);
    return out;
}

// With a window manager frame the canvas starts at the client area, so a top-level window gives
// 0,0; otherwise the frame lies inside the canvas and the result is ncl,nct. A child at 10,20 with
// a 1-pixel border, in a parent framed by the window manager, gives 11,21.
POINT ClientOriginInCanvas(const WindowRec* r) {
    if (!r->IsChild()) {
        RECT c = r->CanvasInOuter();
        return POINT{r->ncl - c.left, r->nct - c.top};
    }
    POINT p = ClientOriginInCanvas(r->parent);
    return POINT{p.x + r->x + r->ncl, p.y + r->y + r->nct};
}

POINT ClientOriginOnScreen(const WindowRec* r) {
    if (!r->IsChild())
        return POINT{r->x + r->ncl, r->y + r->nct};
    // A child's x and y count from its parent's client origin, so the parent's frame is already
    // included in p.
    POINT p = ClientOriginOnScreen(r->parent);
    return POINT{p.x + r->x + r->ncl, p.y + r->y + r->nct};
}

// Works out the four frame widths from the style bits and the menu, which must be set beforehand.
// A top-level window with a caption, WS_THICKFRAME and a menu gets 4 at the sides and bottom and 4
// + 19 + 18 = 41 at the top.
void ComputeFrame(WindowRec* r) {
    DWORD s = r->style;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be present. For the same
    // reason the dialog frame below counts only when there is no caption.
    bool caption = (s & WS_CAPTION) == WS_CAPTION;
    int b = 0;
    if (s & WS_THICKFRAME)
        b = GetSystemMetrics(SM_CXFRAME);
    else if ((s & WS_DLGFRAME) && !caption)
        b = GetSystemMetrics(SM_CXDLGFRAME);
    else if (caption || (s & WS_BORDER) || (r->exStyle & WS_EX_DLGMODALFRAME))
        b = GetSystemMetrics(SM_CXBORDER);
    int top = b + (caption ? GetSystemMetrics(SM_CYCAPTION) : 0);
    if (!r->IsChild() && r->menu)
        top += GetSystemMetrics(SM_CYMENU);
    r->ncl = r->ncr = r->ncb = b;
    r->nct = top;
}

// The returned pixel alone does not tell a missing background from a real colour; callers must
// look at *has and choose their own fill.
uint32_t BackgroundPixel(const WindowRec* r, bool* has) {
    COLORREF c = 0;
    *has = r->cls && BrushColor(r->cls->background, &c);
    return Pix(c);
}

// Child windows have no host window, so the mark goes to the top-level one. It is entered once
// however many changes come before the next FlushShown.
void MarkShown(WindowRec* r) {
    WindowRec* top = TopOf(r);
    if (!top || !top->host)
        return;
    auto& v = ShownDirty();
    if (std::find(v.begin(), v.end(), top->hwnd) == v.end())
        v.push_back(top->hwnd);
}

void FlushShown() {
    auto& v = ShownDirty();
    for (HWND h : v)
        if (WindowRec* r = FindRec(h))
            TheHost().Present(r);
    v.clear();
}

// Adds the part of rect inside the client area to the update region; null means the whole client
// area. If nothing is left, the paint list is not touched. A later call without erase does not
// cancel an erase already asked for.
void InvalidateRec(WindowRec* r, const RECT* rect, bool erase) {
    RECT client{0, 0, r->ClientW(), r->ClientH()};
    RECT want = rect ? *rect : client;
    // Edges given in reverse order are accepted; IntersectRect would otherwise find such a
    // rectangle empty.
    if (want.left > want.right)
        std::swap(want.left, want.right);
    if (want.top > want.bottom)
        std::swap(want.top, want.bottom);
    RECT clipped;
    if (!IntersectRect(&clipped, &want, &client))
        return;
    r->update.UnionRect(clipped);
    if (erase)
        r->updateErase = true;
    AddToPaintList(r);
}

void InvalidateRegionRec(WindowRec* r, const Region& rgn, bool erase) {
    // The clipping is done on a copy, because InvalidateRgn passes the region behind the caller's
    // own handle.
    Region clipped;
    clipped.CopyFrom(rgn);
    clipped.IntersectRect(RECT{0, 0, r->ClientW(), r->ClientH()});
    if (clipped.IsEmpty())
        return;
    r->update.Combine(r->update, clipped, RGN_OR);
    if (erase)
        r->updateErase = true;
    AddToPaintList(r);
}

void PlaceControls(WindowRec* r) {
    if (r->control) {
        // A child's position counts from its parent's client origin, so the canvas position
        // depends on all its ancestors. That is why the whole subtree is placed again after a
        // move.
        POINT o = r->IsChild() ? ClientOriginInCanvas(r->parent) : POINT{0, 0};
        const int x = o.x + r->x, y = o.y + r->y;
        r->control->Place(RECT{x, y, x + std::max(1, r->w), y + std::max(1, r->h)}, IsShowing(r));
    }
    for (WindowRec* c : r->children)
        PlaceControls(c);
}

// Callers change the outer rectangle or the scroll bar flags first and then call this. The old
// client size is read from the surface, which still has the size of the last layout. WM_SIZE may
// run program code that destroys the window, so callers must look the record up again afterwards.
void ApplyGeometry(WindowRec* r, bool sendSize) {
    int oldW = r->surface.w, oldH = r->surface.h;
    ComputeFrame(r);
    int cw = r->ClientW(), ch = r->ClientH();
    if (cw != oldW || ch != oldH) {
        bool has = false;
        uint32_t bg = BackgroundPixel(r, &has);
        r->surface.Resize(cw, ch, has ? bg : 0xFFFFFFFFu, true);
        // What was waiting outside the new client area no longer exists and must not be painted.
        r->update.IntersectRect(RECT{0, 0, cw, ch});
        UINT cs = r->cls ? r->cls->style : 0;
        // The class style decides between a full repaint and painting just what was gained.
        // Without the redraw styles, growing from 100 by 50 to 120 by 60 invalidates 100..120 by
        // 0..60 and 0..120 by 50..60; shrinking invalidates nothing.
        if (((cs & CS_HREDRAW) && cw != oldW) || ((cs & CS_VREDRAW) && ch != oldH)) {
            InvalidateRec(r, nullptr, true);
        } else {
            if (cw > oldW) {
                RECT strip{oldW, 0, cw, ch};
                InvalidateRec(r, &strip, true);
            }
            if (ch > oldH) {
                RECT strip{0, oldH, cw, ch};
                InvalidateRec(r, &strip, true);
            }
        }
        if (sendSize)
            Dispatch(r, WM_SIZE, SIZE_RESTORED, MAKELONG(WORD(cw), WORD(ch)), true);
    }
    if (FindRec(r->hwnd) != r)
        return;
    // The host is told even when the client size is unchanged, since the window may have moved or
    // its frame changed.
    if (r->host)
        TheHost().PlaceWindow(r);
    PlaceControls(r);
    MarkShown(r);
}

// Makes and registers the record for an object. The result is null, with no record registered,
// when the parent has no window, a child has no parent, the wanted handle is out of range or
// taken, or the handles have run out.
WindowRec* NewRec(TWindow* obj) {
    StartWindowSystem();
    InitGdi();
    WindowRec* parentRec = nullptr;
    if (obj->Parent) {
        parentRec = FindRec(obj->Parent->HWindow);
        if (!parentRec)
            return nullptr; // the parent's window must exist first
    }
    DWORD style = obj->Attr.Style;
    bool child = (style & WS_CHILD) != 0;
    if (child && !parentRec)
        return nullptr;
    if (!child && !(style & WS_POPUP))
        style |= WS_CAPTION | WS_CLIPSIBLINGS; // overlapped windows always have a caption
    HWND h = 0;
    if (obj->WantedHandle) {
        if (obj->WantedHandle < kFirstAddressableHandle || obj->WantedHandle > kLastAddressableHandle ||
            Table()[obj->WantedHandle])
            return nullptr;
        h = obj->WantedHandle;
    } else {
        h = AllocLocal();
    }
    if (!h)
        return nullptr;
    auto* r = new WindowRec;
    r->hwnd = h;
    r->obj = obj;
    r->style = style;
    r->exStyle = obj->Attr.ExStyle;
    r->cls = ClassFor(obj);
    r->seq = ++g_seq;
    // The same Parent becomes the parent of a child but the owner of any other window. IsChild
    // tests the parent pointer, so the two must not be mixed up.
    if (child)
        r->parent = parentRec;
    else
        r->owner = parentRec;
    if (!child)
        r->menu = obj->Attr.Menu;
    SIZE scr = ScreenSize();
    int x = obj->Attr.X, y = obj->Attr.Y, w = obj->Attr.W, hgt = obj->Attr.H;
    if (child) {
        if (x == CW_USEDEFAULT)
            x = 0;
        if (y == CW_USEDEFAULT)
            y = 0;
        if (w == CW_USEDEFAULT)
            w = 0;
        if (hgt == CW_USEDEFAULT)
            hgt = 0;
    } else {
        // One default size replaces both: on a 1024 by 768 screen the window becomes 768 by 576.
        if (w == CW_USEDEFAULT || hgt == CW_USEDEFAULT) {
            w = scr.cx * 3 / 4;
            hgt = scr.cy * 3 / 4;
        }
        if (x == CW_USEDEFAULT || y == CW_USEDEFAULT) {
            r->defaultPos = true;
            // Default positions step by 26 pixels and start again after eight windows: 20, 46 and
            // so on up to 202, then 20.
            x = 20 + 26 * (g_cascade % 8);
            y = 20 + 26 * (g_cascade % 8);
            ++g_cascade;
        }
    }
    r->x = x;
    r->y = y;
    r->w = std::max(0, w);
    r->h = std::max(0, hgt);
    r->vbar.visible = (style & WS_VSCROLL) != 0;
    r->hbar.visible = (style & WS_HSCROLL) != 0;
    // The frame and the scroll bar flags must be settled before the surface is sized, because
    // ClientW and ClientH subtract them.
    ComputeFrame(r);
    bool has = false;
    uint32_t bg = BackgroundPixel(r, &has);
    r->surface.Resize(r->ClientW(), r->ClientH(), has ? bg : 0xFFFFFFFFu, false);
    // From here on FindRec knows the handle. The host window and the menu come later, so they work
    // with a registered record that has its final geometry.
    Table()[h] = r;
    Order().push_back(r);
    // Only child windows live in their parent's client area; an owned window
    // is a top-level window of its own (and leaves no record behind in its
    // owner when it goes).
    if (child)
        parentRec->children.push_back(r);
    obj->HWindow = h;
    if (!child)
        r->host = TheHost().CreateWindow(r);
    InvalidateRec(r, nullptr, true);
    if (r->menu)
        MenuAttachChanged(h);
    return r;
}

// Takes down the window with all it owns and contains, and deletes r, so a caller must not use the
// record afterwards. The destroying flag makes a nested call return at once, for example when a
// WM_DESTROY handler destroys its own window again.
void DestroyRec(WindowRec* r) {
    if (!r || r->destroying)
        return;
    r->destroying = true;
    const HWND h = r->hwnd;
    // Owned pop-ups go first, then the window, then its children.
    std::vector<HWND> owned;
    // Handles are collected first, because each destruction changes Order. A window that has gone
    // meanwhile gives null from FindRec, which DestroyRec ignores.
    for (WindowRec* o : Order())
        if (o->owner == r)
            owned.push_back(o->hwnd);
    for (HWND oh : owned)
        DestroyRec(FindRec(oh));
    if (r->host)
        TheHost().ShowWindow(r, false);
    // The children still exist while WM_DESTROY is handled; by WM_NCDESTROY they have been taken
    // down.
    Dispatch(r, WM_DESTROY, 0, 0, true);
    std::vector<HWND> kids;
    for (WindowRec* c : r->children)
        kids.push_back(c->hwnd);
    for (HWND ch : kids)
        DestroyRec(FindRec(ch));
    Dispatch(r, WM_NCDESTROY, 0, 0, true);
    // Whatever is kept under the handle is dropped before FreeHandle. The handle can be given out
    // again, and a leftover timer or queued message would then reach another window.
    KillTimersOf(h);
    RemoveFromQueue(h);
    DcWindowGone(h);
    InputDropWindow(h);
    DestroyWindowMenu(h);
    if (r->parent) {
        auto& pc = r->parent->children;
        pc.erase(std::remove(pc.begin(), pc.end(), r), pc.end());
        MarkShown(r->parent);
    }
    // A window that still names r as its owner, such as one made by a WM_DESTROY handler after the
    // list above was taken, would otherwise keep a dangling pointer.
    for (WindowRec* o : Order())
        if (o->owner == r)
            o->owner = nullptr;
    RemoveFromOrder(r);
    FreeHandle(h);
    auto& sd = ShownDirty();
    sd.erase(std::remove(sd.begin(), sd.end(), h), sd.end());
    // The object and the flag are read out now because r is deleted before they are needed.
    TWindow* obj = r->obj;
    bool root = r->rootDestroy;
    r->control.reset();
    r->host.reset();
    delete r;
    if (obj) {
        obj->HWindow = 0;
        // Just the object whose own window DestroyWindow was called on is scheduled; windows that
        // go along as children or owned windows do not have rootDestroy set by that call. An
        // object already in its destructor must not be deleted a second time.
        if (root && obj->AutoDelete && !WindowInternals::InDestructor(obj))
            ScheduleDelete(obj);
    }
}

void DestroyAllTopLevels() {
    std::vector<HWND> tops;
    for (WindowRec* r : TopLevels())
        tops.push_back(r->hwnd);
    // Destroying an owner also takes its owned windows, so a handle later in the list may already
    // be gone.
    for (HWND h : tops)
        if (FindRec(h))
            DestroyWindow(h);
    RunPendingDeletes();
}

// An object is busy while it or any object below it is handling a message. Deleting it then would
// free the object under its own running method.
bool WindowInternals::Busy(TWindow* w) {
    if (w->dispatchDepth_ > 0)
        return true;
    for (TWindow* c : w->children_)
        if (Busy(c))
            return true;
    return false;
}

namespace {
std::vector<TWindow*>& Pending() {
    static std::vector<TWindow*> p;
    return p;
}
} // namespace

// The object may be deleted before this returns, if it is not busy; callers must not use w
// afterwards. The flag keeps it from being listed twice.
void ScheduleDelete(TWindow* w) {
    if (WindowInternals::DeletePending(w))
        return;
    WindowInternals::DeletePending(w) = true;
    Pending().push_back(w);
    RunPendingDeletes();
}

void RunPendingDeletes() {
    auto& p = Pending();
    for (size_t i = 0; i < p.size();) {
        TWindow* w = p[i];
        // A busy object stays on the list and waits for a later call.
        if (WindowInternals::Busy(w)) {
            ++i;
            continue;
        }
        // The entry leaves the list before the delete, so a nested call from the destructor cannot
        // delete the object again.
        p.erase(p.begin() + ptrdiff_t(i));
        delete w; // may change the list; start over
        i = 0;
    }
}

void ForgetObject(TWindow* w) {
    auto& p = Pending();
    p.erase(std::remove(p.begin(), p.end(), w), p.end());
    if (Application && Application->MainWindow == w)
        Application->MainWindow = nullptr;
    // The record can outlive its object. Its obj becomes null, which is why SetWindowText,
    // GetWindowText and DestroyRec test for that.
    if (w->HWindow)
        if (WindowRec* r = FindRec(w->HWindow))
            if (r->obj == w)
                r->obj = nullptr;
}

// The first answer is kept for the rest of the run. HV_SCREEN_SIZE comes first, then the host's
// screen; an offscreen host or an unusable size gives 1024 by 768.
SIZE ScreenSize() {
    if (g_screen.cx > 0)
        return g_screen;
    if (const char* env = std::getenv("HV_SCREEN_SIZE")) {
        int w = 0, h = 0;
        char x = 0;
        // All three parts must be read: "800x600" is accepted, while "800" and "800*600" are
        // ignored.
        if (std::sscanf(env, "%d%c%d", &w, &x, &h) == 3 && (x == 'x' || x == 'X') && w > 0 && h > 0) {
            g_screen = SIZE{w, h};
            return g_screen;
        }
    }
    StartWindowSystem();
    const SIZE s = TheHost().Offscreen() ? SIZE{0, 0} : TheHost().ScreenSize();
    g_screen = s.cx > 0 && s.cy > 0 ? s : SIZE{1024, 768};
    return g_screen;
}

// The depth is read once. HV_SCREEN_BPP counts just for 4 and 8; any other value gives 24.
int ScreenBpp() {
    static int bpp = [] {
        if (const char* env = std::getenv("HV_SCREEN_BPP")) {
            int v = std::atoi(env);
            if (v == 4 || v == 8)
                return v;
        }
        return 24;
    }();
    return bpp;
}

} // namespace hv::win

namespace hv {

using namespace hv::win;

// Icon resources are the program's pictures, which the host holds.
HICON LoadIcon(HINSTANCE, std::string_view name) { return HICON(TheHost().LoadIcon(name)); }

COLORREF GetSysColor(int index) {
    static const COLORREF colors[19] = {
        RGB(192, 192, 192), RGB(192, 192, 192), RGB(0, 0, 128),     RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
        RGB(192, 192, 192), RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 128),     RGB(255, 255, 255),
        RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0)};
    // An index out of range gives 0, which is also the value of the black entries.
    return index >= 0 && index < 19 ? colors[index] : 0;
}

BOOL IsWindow(HWND hwnd) { return FindRec(hwnd) != nullptr; }

BOOL DestroyWindow(HWND hwnd) {
    WindowRec* r = FindRec(hwnd);
    if (!r || r->destroying)
        return FALSE;
    // Marks this window as the one asked for, so that DestroyRec schedules its object for deletion
    // if it has AutoDelete.
    r->rootDestroy = true;
    DestroyRec(r);
    return TRUE;
}

// Returns the window's own earlier visible flag, which can be true while a hidden parent keeps it
// off the screen. WM_SHOWWINDOW is sent when the flag changes, not on repeated calls.
BOOL ShowWindow(HWND hwnd, int cmdShow) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return FALSE;
    bool was = r->visible;
    bool show = cmdShow != SW_HIDE;
    if (show != was) {
        r->visible = show;
        Dispatch(r, WM_SHOWWINDOW, WPARAM(show), 0, true);
        // The handler may have destroyed the window, so the answer comes from the saved value and
        // r is left alone.
        if (FindRec(hwnd) != r)
            return was;
        if (r->host)
            TheHost().ShowWindow(r, show);
        else
            MarkShown(r->parent);
        PlaceControls(r);
    }
    if (show && !r->IsChild()) {
        // The minimizing commands show the window without activating it, and the no-activate
        // commands skip activation too. Others, such as SW_SHOW, activate a top-level window even
        // if it was already visible.
        if (cmdShow == SW_SHOWMINIMIZED || cmdShow == SW_MINIMIZE || cmdShow == SW_SHOWMINNOACTIVE) {
            if (r->host)
                TheHost().ShowWindow(r, true);
        } else if (cmdShow != SW_SHOWNA && cmdShow != SW_SHOWNOACTIVATE && cmdShow != SW_SHOWMINNOACTIVE) {
            SetActiveWindow(hwnd);
        }
    }
    if (show && !r->everShown) {
        r->everShown = true;
        AddToPaintList(r);
    }
    return was;
}

BOOL IsWindowVisible(HWND hwnd) {
    WindowRec* r = FindRec(hwnd);
    return r && IsShowing(r);
}

// Returns whether the window was disabled before the call, not whether the call worked. Any
// nonzero enable counts as true, and WM_ENABLE goes out only on a real change.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return FALSE;
    bool wasDisabled = !r->enabled;
    if (r->enabled != (enable != 0)) {
        r->enabled = enable != 0;
        Dispatch(r, WM_ENABLE, WPARAM(enable != 0), 0, true);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    WindowRec* r = FindRec(hwnd);
    return r && r->enabled;
}

// For a child x and y count from the parent's client origin, for a top-level window from the
// screen. Negative sizes become 0. WM_SIZE may be sent first, then WM_MOVE if the position
// changed.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return FALSE;
    bool moved = r->x != x || r->y != y;
    r->x = x;
    r->y = y;
    r->w = std::max(0, width);
    r->h = std::max(0, height);
    if (moved)
        r->defaultPos = false;
    ApplyGeometry(r, true);
    if (FindRec(hwnd) != r)
        return TRUE;
    if (moved) {
        // WM_MOVE carries the client origin, in the parent's client coordinates for a child and in
        // screen coordinates otherwise. Each value is cut to 16 bits, so -8 travels as 65528 and
        // the receiver must read it as signed.
        POINT o = r->IsChild() ? POINT{r->x + r->ncl, r->y + r->nct} : ClientOriginOnScreen(r);
        Dispatch(r, WM_MOVE, 0, MAKELONG(WORD(int16_t(o.x)), WORD(int16_t(o.y))), true);
    }
    if (r->parent)
        MarkShown(r->parent);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    WindowRec* r = FindRec(hwnd);
    if (!r || !rect)
        return FALSE;
    *rect = RECT{0, 0, r->ClientW(), r->ClientH()};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    WindowRec* r = FindRec(hwnd);
    if (!r || !rect)
        return FALSE;
    POINT o{r->x, r->y};
    // A child's stored position is relative to its parent, so the parent's client origin on the
    // screen is added; the child's own frame stays inside the rectangle.
    if (r->IsChild()) {
        POINT p = ClientOriginOnScreen(r->parent);
        o = POINT{p.x + r->x, p.y + r->y};
    }
    *rect = RECT{o.x, o.y, o.x + r->w, o.y + r->h};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    WindowRec* r = FindRec(hwnd);
    if (!r || !pt)
        return FALSE;
    POINT o = ClientOriginOnScreen(r);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    WindowRec* r = FindRec(hwnd);
    if (!r || !pt)
        return FALSE;
    POINT o = ClientOriginOnScreen(r);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

// A top-level window reports its owner here, so a nonzero result does not prove that the window is
// a child.
HWND GetParent(HWND hwnd) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return 0;
    if (r->parent)
        return r->parent->hwnd;
    return r->owner ? r->owner->hwnd : 0;
}

BOOL SetWindowText(HWND hwnd, std::string_view text) {
    WindowRec* r = FindRec(hwnd);
    if (!r || !r->obj)
        return FALSE;
    // An edit control keeps its text itself, so the text goes there and Title is left unchanged;
    // GetWindowText makes the same distinction.
    if (auto* edit = dynamic_cast<TEdit*>(r->obj)) {
        edit->SetText(text);
        return TRUE;
    }
    r->obj->Title = std::string(text);
    if (r->host)
        TheHost().SetTitle(r);
    if (!r->WmFrame() && (r->style & WS_CAPTION) == WS_CAPTION)
        MarkShown(r); // the layer draws this caption
    return TRUE;
}

std::string GetWindowText(HWND hwnd) {
    WindowRec* r = FindRec(hwnd);
    if (!r || !r->obj)
        return {};
    if (auto* edit = dynamic_cast<TEdit*>(r->obj))
        return edit->GetText();
    return r->obj->Title;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (hwnd == 0) {
        for (WindowRec* r : AllWindows())
            InvalidateRec(r, nullptr, erase != 0);
        return TRUE;
    }
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return FALSE;
    InvalidateRec(r, rect, erase != 0);
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return FALSE;
    // No region means the whole client area, whereas a handle that does not lead to a region is an
    // error.
    if (!rgn) {
        InvalidateRec(r, nullptr, erase != 0);
        return TRUE;
    }
    const Region* src = RegionFromHandle(rgn);
    if (!src)
        return FALSE;
    InvalidateRegionRec(r, *src, erase != 0);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return FALSE;
    if (!rect) {
        r->update.Clear();
        r->updateErase = false;
    } else {
        r->update.SubtractRect(*rect);
        // While part of the region is still waiting, its background may still have to be erased,
        // so the flag stays until nothing is left.
        if (r->update.IsEmpty())
            r->updateErase = false;
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return FALSE;
    RECT b = r->update.Bounds();
    // The rectangle is optional; a caller may pass null just to learn whether anything waits. The
    // update region is not changed.
    if (rect)
        *rect = b;
    return !r->update.IsEmpty();
}

BOOL UpdateWindow(HWND hwnd) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return FALSE;
    // The paint message is dispatched directly and is handled before this returns. A window that
    // is not showing keeps its update region for later.
    if (!r->update.IsEmpty() && IsShowing(r))
        Dispatch(r, WM_PAINT, 0, 0, true);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    WindowRec* r = FindRec(hwnd);
    if (!r || !ps)
        return HDC{};
    Region vis;
    // The update region is copied and cleared before any program code runs. What a handler
    // invalidates during erasing or painting is thus a new request and is not lost.
    vis.CopyFrom(r->update);
    bool erase = r->updateErase;
    r->update.Clear();
    r->updateErase = false;
    r->beganPaint = true;
    HDC dc = CreateWindowDc(r, &vis);
    ps->hdc = dc;
    ps->rcPaint = vis.Bounds();
    ps->fErase = FALSE;
    if (erase && !vis.IsEmpty()) {
        LRESULT done = Dispatch(r, WM_ERASEBKGND, WPARAM(dc.h), 0, true);
        // A zero result from WM_ERASEBKGND means the background was not erased, and fErase passes
        // that on to the code that paints.
        ps->fErase = done ? FALSE : TRUE;
    }
    MarkShown(r);
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (!ps)
        return FALSE;
    ReleaseWindowDc(ps->hdc);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (hwnd == 0)
        return CreateDC("DISPLAY", {}, {}, nullptr);
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return HDC{};
    return CreateWindowDc(r, nullptr);
}

int ReleaseDC(HWND, HDC dc) { return ReleaseWindowDc(dc) ? 1 : 0; }

// Moves the pixels by dx,dy and invalidates what they uncover. For a client area of 200 by 100
// with dy -10 and no rectangles, the moved block covers -10..90, so rows 90..100 are exposed and
// will be erased and painted.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return FALSE;
    RECT client{0, 0, r->ClientW(), r->ClientH()};
    RECT area, lim;
    if (!IntersectRect(&area, scroll ? scroll : &client, &client))
        return TRUE;
    if (!IntersectRect(&lim, clip ? clip : &client, &client))
        return TRUE;
    RECT target; // where moved pixels may land
    // With a scroll rectangle the moved pixels may not leave it; in both cases they stay within
    // the clip rectangle.
    if (!IntersectRect(&target, &lim, scroll ? &area : &client))
        return TRUE;
    HDC dc = CreateWindowDc(r, nullptr);
    IntersectClipRect(dc, target.left, target.top, target.right, target.bottom);
    BitBlt(dc, area.left + dx, area.top + dy, area.right - area.left, area.bottom - area.top, dc, area.left,
           area.top, SRCCOPY);
    ReleaseWindowDc(dc);
    // What was waiting to be painted moves with the pixels.
    if (!r->update.IsEmpty()) {
        // Without this the new position of pixels that are still out of date would not be
        // repainted.
        r->update.Offset(dx, dy);
        r->update.IntersectRect(client);
    }
    // What the moved pixels do not cover is uncovered.
    RECT dest = area;
    OffsetRect(&dest, dx, dy);
    Region exposed;
    exposed.SetRect(target);
    exposed.SubtractRect(dest);
    if (!exposed.IsEmpty())
        InvalidateRegionRec(r, exposed, true);
    // Children move along only when the whole client area scrolls. Their positions are changed
    // directly, with no WM_MOVE sent from here.
    if (!scroll) {
        for (WindowRec* c : r->children) {
            c->x += dx;
            c->y += dy;
            PlaceControls(c);
        }
    }
    MarkShown(r);
    return TRUE;
}

namespace {
// SB_BOTH gives null, so the setters that accept it go through the two bars one at a time, and the
// getters answer 0.
ScrollBar* Bar(WindowRec* r, int bar) { return bar == SB_VERT ? &r->vbar : bar == SB_HORZ ? &r->hbar : nullptr; }
} // namespace

void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return;
    for (int b : {SB_HORZ, SB_VERT}) {
        if (bar != b && bar != SB_BOTH)
            continue;
        ScrollBar* s = Bar(r, b);
        DWORD styleBit = b == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
        s->min = minPos;
        s->max = maxPos;
        // The range may be given in reverse, but std::clamp needs its lower bound first.
        s->pos = std::clamp(s->pos, std::min(minPos, maxPos), std::max(minPos, maxPos));
        // A range with equal ends hides the bar, and a bar without its style bit stays hidden
        // whatever the range. A change of visibility alters the client area by 17 pixels, hence
        // ApplyGeometry below.
        bool vis = (r->style & styleBit) && minPos != maxPos;
        if (vis != s->visible) {
            s->visible = vis;
            ApplyGeometry(r, true);
            if (FindRec(hwnd) != r)
                return;
        }
    }
    MarkShown(r);
}

void GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
    WindowRec* r = FindRec(hwnd);
    ScrollBar* s = r ? Bar(r, bar) : nullptr;
    if (minPos)
        *minPos = s ? s->min : 0;
    if (maxPos)
        *maxPos = s ? s->max : 0;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL) {
    WindowRec* r = FindRec(hwnd);
    ScrollBar* s = r ? Bar(r, bar) : nullptr;
    if (!s)
        return 0;
    int old = s->pos;
    // The position is held within the range: with 0..100 a request for 130 stores 100. The return
    // value is the position before the call.
    s->pos = std::clamp(pos, std::min(s->min, s->max), std::max(s->min, s->max));
    MarkShown(r);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    WindowRec* r = FindRec(hwnd);
    ScrollBar* s = r ? Bar(r, bar) : nullptr;
    return s ? s->pos : 0;
}

void ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return;
    bool changed = false;
    for (int b : {SB_HORZ, SB_VERT}) {
        if (bar != b && bar != SB_BOTH)
            continue;
        ScrollBar* s = Bar(r, b);
        if (s->visible != (show != 0)) {
            s->visible = show != 0;
            changed = true;
        }
    }
    // Both flags are set before the layout runs, so SB_BOTH leads to one change of size and not
    // two.
    if (changed)
        ApplyGeometry(r, true);
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: return ScreenSize().cx;
    case SM_CYSCREEN: return ScreenSize().cy;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    // This must agree with kScrollBarSize, which the client geometry subtracts for a visible bar.
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 18;
    case SM_CXFULLSCREEN: return ScreenSize().cx;
    // The 19 taken off is the caption height given for SM_CYCAPTION; the two must change together.
    case SM_CYFULLSCREEN: return ScreenSize().cy - 19;
    case SM_MOUSEPRESENT: return 1;
    case SM_SWAPBUTTON: return 0;
    case SM_CXMIN: return 100;
    case SM_CYMIN: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    default: return 0;
    }
}

UINT GetDoubleClickTime() { return 500; }

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
    // Right and bottom are exclusive, so 0..10 and 10..20 do not intersect. The result is built
    // apart from the inputs, which lets dst be the same rectangle as a or b.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (r.left >= r.right || r.top >= r.bottom) {
        *dst = RECT{};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
    // An empty rectangle is left out; otherwise its corner would stretch the union.
    if (IsRectEmpty(a)) {
        *dst = *b;
    } else if (IsRectEmpty(b)) {
        *dst = *a;
    } else {
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(dst);
}

// Gives a live window another handle, which must be free and within the addressable range. The
// record stays the same, so record pointers remain valid while the old handle stops working.
BOOL ChangeWindowHandle(HWND current, HWND wanted) {
    WindowRec* r = FindRec(current);
    if (!r || wanted < kFirstAddressableHandle || wanted > kLastAddressableHandle || Table()[wanted])
        return FALSE;
    Table()[wanted] = r;
    FreeHandle(current);
    r->hwnd = wanted;
    if (r->obj)
        r->obj->HWindow = wanted;
    // The old handle may be given out again, so whatever is stored under it has to follow the
    // window. A new store keyed by handle needs a call here and a matching removal in DestroyRec.
    RekeyQueue(current, wanted);
    RekeyTimers(current, wanted);
    DcWindowRekey(current, wanted);
    InputRekey(current, wanted);
    MenuRekey(current, wanted);
    auto& sd = ShownDirty();
    for (HWND& h : sd)
        if (h == current)
            h = wanted;
    return TRUE;
}

} // namespace hv
