// Window objects and scrollers in the style of the old class library.
#include "platform/win/Loop.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstdlib>

namespace hv {

using namespace hv::win;

// Turns window messages into method calls on window objects and keeps a scroller's position, bars
// and painting origin in step. A message enters at WndProc, which searches the object's chain of
// response tables and, if none names it, falls to DefaultProcessing and the WM methods; menu
// commands and child notifications are looked up in the same tables. Create sends a new window its
// first messages in a fixed order and, through SetupWindow, makes the children. Parents own their
// child objects and delete them. Application may be null, and its MainWindow is the window whose
// destruction ends the program's message loop.
TApplication* Application = nullptr;

// --- response tables ------------------------------------------------------------

const TResponseTable& TWindow::ResponseTable() {
    // The root of the tables: its one entry is the End mark that stops the inner loop of
    // FindEntry, and its null base stops the outer one.
    static const TResponseEntry entries[] = {{TResponseEntry::End, 0, nullptr}};
    static const TResponseTable table{nullptr, entries};
    return table;
}

const TResponseTable* TWindow::GetResponseTable() const { return &TWindow::ResponseTable(); }

namespace {
// Searches the object's own table first and then each base, so an entry in a derived class hides
// one of the same kind and number further down. Within a table the first match wins. When nothing
// matches, *out is left as it was.
bool FindEntry(const TResponseTable* t, TResponseEntry::Kind kind, UINT number, void (**out)(TWindow*, TMessage&)) {
    for (; t; t = t->base)
        for (const TResponseEntry* e = t->entries; e->kind != TResponseEntry::End; ++e)
            if (e->kind == kind && e->number == number) {
                *out = e->handler;
                return true;
            }
    return false;
}

// The walk starts at the parent, so a window is not its own descendant.
bool IsDescendant(TWindow* w, TWindow* of) {
    for (TWindow* p = w->Parent; p; p = p->Parent)
        if (p == of)
            return true;
    return false;
}
} // namespace

// --- TWindow -------------------------------------------------------------------------

TWindow::TWindow(TWindow* parent, std::string_view title) : Parent(parent), Title(title) {
    if (parent) {
        Attr.Style = WS_CHILD | WS_VISIBLE;
        Attr.X = Attr.Y = Attr.W = Attr.H = 0;
        // From here on the parent owns this object: its destructor deletes what is still in the
        // list.
        parent->children_.push_back(this);
    } else {
        Attr.Style = WS_OVERLAPPEDWINDOW;
    }
}

TWindow::~TWindow() {
    inDestructor_ = true;
    // Runs while the child objects still exist. The derived part of this object is already gone,
    // so a virtual call on it ends in TWindow's own version.
    if (HWindow)
        if (WindowRec* r = FindRec(HWindow))
            DestroyRec(r);
    // Each child's destructor takes the child out of this list, which is what ends the loop.
    while (!children_.empty())
        delete children_.back();
    if (Parent) {
        auto& pc = Parent->children_;
        pc.erase(std::remove(pc.begin(), pc.end(), this), pc.end());
    }
    ForgetObject(this);
}

std::string TWindow::GetClassName() { return "HvWindow"; }

void TWindow::GetWindowClass(WNDCLASS&) {}

// Does nothing if the window exists. Each step below can run handlers that destroy the window, so
// after each one the handle must still lead to the same record before the next step touches r;
// otherwise the result is false.
bool TWindow::Create() {
    if (HWindow)
        return true;
    WindowRec* r = NewRec(this);
    if (!r)
        return false;
    // The handle is kept in a local, so the later checks don't depend on what a handler does to
    // HWindow.
    const HWND h = HWindow;
    // Counts as a dispatch in progress until the guard lowers it again on every way out. Pending
    // deletes run there, after the return value has been worked out, so nothing may touch the
    // object after that.
    ++dispatchDepth_;
    struct Guard {
        TWindow* w;
        ~Guard() {
            --WindowInternals::Depth(w);
            RunPendingDeletes();
        }
    } guard{this};
    Dispatch(r, WM_CREATE, 0, 0, true);
    if (FindRec(h) != r)
        return false;
    SetupWindow();
    if (FindRec(h) != r)
        return false;
    Dispatch(r, WM_SIZE, SIZE_RESTORED, MAKELONG(WORD(r->ClientW()), WORD(r->ClientH())), true);
    if (FindRec(h) != r)
        return false;
    // A child's position is that of its client area within the parent: x 10 with a left border of
    // 1 gives 11. Other windows report their client origin on the screen. The casts keep negative
    // values as 16-bit patterns, so -5 travels as 0xFFFB.
    POINT o = r->IsChild() ? POINT{r->x + r->ncl, r->y + r->nct} : ClientOriginOnScreen(r);
    Dispatch(r, WM_MOVE, 0, MAKELONG(WORD(int16_t(o.x)), WORD(int16_t(o.y))), true);
    if (FindRec(h) != r)
        return false;
    if (Attr.Style & WS_VISIBLE)
        ShowWindow(h, SW_SHOWNORMAL);
    return FindRec(h) == r;
}

void TWindow::SetupWindow() {
    // Creating one child can add or delete others, so the loop runs over a copy and looks each
    // pointer up in the live list before using it. Children added meanwhile are not created by
    // this loop.
    std::vector<TWindow*> kids = children_;
    for (TWindow* c : kids)
        if (std::find(children_.begin(), children_.end(), c) != children_.end() && !c->HWindow)
            c->Create();
    if (Scroller) {
        Scroller->SetPageSize();
        Scroller->SetSBarRange();
    }
}

void TWindow::Paint(HDC, PAINTSTRUCT&) {}

// Asks the children first to last and stops at the first refusal. Children without a window have
// no say.
bool TWindow::CanClose() {
    for (TWindow* c : children_)
        if (c->HWindow && !c->CanClose())
            return false;
    return true;
}

void TWindow::CloseWindow() {
    // The main window's closing is decided by the application's CanClose, not by the window's own.
    if (Application && Application->MainWindow == this) {
        if (Application->CanClose())
            Destroy();
    } else if (CanClose()) {
        Destroy();
    }
}

void TWindow::Destroy() {
    if (HWindow)
        DestroyWindow(HWindow);
}

void TWindow::WndProc(TMessage& msg) {
    void (*handler)(TWindow*, TMessage&) = nullptr;
    // A handler from the table replaces the default treatment; one that wants both has to call
    // DefaultProcessing itself.
    if (FindEntry(GetResponseTable(), TResponseEntry::Message, msg.Message, &handler)) {
        handler(this, msg);
        return;
    }
    DefaultProcessing(msg);
}

void TWindow::DefaultProcessing(TMessage& msg) {
    switch (msg.Message) {
    case WM_PAINT: WMPaint(msg); break;
    case WM_ERASEBKGND: WMEraseBkgnd(msg); break;
    case WM_SIZE: WMSize(msg); break;
    case WM_CLOSE: WMClose(msg); break;
    case WM_DESTROY: WMDestroy(msg); break;
    case WM_HSCROLL: WMHScroll(msg); break;
    case WM_VSCROLL: WMVScroll(msg); break;
    case WM_COMMAND: WMCommand(msg); break;
    default: msg.Result = 0; break;
    }
}

void TWindow::WMPaint(TMessage&) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(HWindow, &ps);
    if (!dc)
        return;
    // BeginView comes before Paint because it moves the origin by the scrolled distance, so Paint
    // can draw in unscrolled coordinates.
    if (Scroller)
        Scroller->BeginView(dc, ps);
    Paint(dc, ps);
    if (Scroller)
        Scroller->EndView();
    EndPaint(HWindow, &ps);
}

void TWindow::WMEraseBkgnd(TMessage& msg) {
    WindowRec* r = FindRec(HWindow);
    if (r && r->IsChild() && (r->exStyle & WS_EX_TRANSPARENT) && !(r->cls && r->cls->background)) {
        // A transparent child without a background lets its parent show
        // through wherever it paints nothing (the drawn buttons' open
        // corners): what the parent drew beneath it is the background.
        HDC dc(msg.WParam);
        HDC parent = GetDC(r->parent->hwnd);
        // The viewport origin may be shifted by scrolling. It is zeroed so that the copy lands on
        // client pixels, and put back afterwards.
        POINT org{0, 0};
        SetViewportOrgEx(dc, 0, 0, &org);
        BitBlt(dc, 0, 0, r->ClientW(), r->ClientH(), parent, r->x + r->ncl, r->y + r->nct, SRCCOPY);
        SetViewportOrgEx(dc, org.x, org.y, nullptr);
        ReleaseDC(r->parent->hwnd, parent);
        msg.Result = 1;
        return;
    }
    // With no background brush nothing is erased, and the result 0 says so.
    if (!r || !r->cls || !r->cls->background) {
        msg.Result = 0;
        return;
    }
    RECT c{0, 0, r->ClientW(), r->ClientH()};
    HDC dc(msg.WParam);
    POINT org{0, 0};
    SetViewportOrgEx(dc, 0, 0, &org);
    FillRect(dc, &c, r->cls->background);
    SetViewportOrgEx(dc, org.x, org.y, nullptr);
    msg.Result = 1;
}

void TWindow::WMSize(TMessage&) {
    if (Scroller)
        Scroller->SetPageSize();
}

void TWindow::WMClose(TMessage&) { CloseWindow(); }

void TWindow::WMDestroy(TMessage&) {
    if (Application && Application->MainWindow == this)
        PostQuitMessage(0);
}

void TWindow::WMHScroll(TMessage& msg) {
    // The thumb position is the low word read as signed 16 bits.
    if (Scroller)
        Scroller->HScroll(msg.WParam, int16_t(msg.LParamLo()));
}

void TWindow::WMVScroll(TMessage& msg) {
    if (Scroller)
        Scroller->VScroll(msg.WParam, int16_t(msg.LParamLo()));
}

bool TWindow::DispatchCommand(UINT id, TMessage& msg) {
    void (*handler)(TWindow*, TMessage&) = nullptr;
    if (!FindEntry(GetResponseTable(), TResponseEntry::Command, id, &handler))
        return false;
    handler(this, msg);
    return true;
}

void TWindow::WMCommand(TMessage& msg) {
    const UINT id = msg.WParam;
    // A low word of zero marks a menu command; otherwise a child control is notifying and id is
    // the child's. A menu command goes to the focused edit control, the focused descendant's
    // table, this window's table and last DefCommandProc, stopping at the first taker. Windows
    // between the focused one and this one are not asked.
    if (msg.LParamLo() == 0) {
        // A menu command: the focused child (an edit control) has it first.
        if (TWindow* f = FromHandle(GetFocus()); f && f != this && IsDescendant(f, this)) {
            if (auto* edit = dynamic_cast<TEdit*>(f); edit && edit->HandleEditCommand(id))
                return;
            if (f->DispatchCommand(id, msg))
                return;
        }
        if (DispatchCommand(id, msg))
            return;
        DefCommandProc(msg);
        return;
    }
    void (*handler)(TWindow*, TMessage&) = nullptr;
    if (FindEntry(GetResponseTable(), TResponseEntry::ChildNotify, id, &handler))
        handler(this, msg);
}

void TWindow::DefCommandProc(TMessage& msg) {
    if (msg.WParam == CM_EXIT && Application && Application->MainWindow == this)
        CloseWindow();
}

void TWindow::Show(int cmdShow) {
    if (HWindow)
        ShowWindow(HWindow, cmdShow);
}

LRESULT TWindow::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The hv:: is needed, as the member of the same name hides the free function. Without a window
    // the answer is 0.
    return HWindow ? hv::SendMessage(HWindow, msg, wParam, lParam) : 0;
}

BOOL TWindow::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return HWindow ? hv::PostMessage(HWindow, msg, wParam, lParam) : FALSE;
}

void TWindow::Invalidate(bool erase) {
    if (HWindow)
        hv::InvalidateRect(HWindow, nullptr, erase);
}

void TWindow::InvalidateRect(const RECT& rect, bool erase) {
    if (HWindow)
        hv::InvalidateRect(HWindow, &rect, erase);
}

void TWindow::UpdateWindow() {
    if (HWindow)
        hv::UpdateWindow(HWindow);
}

void TWindow::SetCaption(std::string_view title) {
    // Title is stored even when there is no window yet.
    Title = std::string(title);
    if (HWindow)
        SetWindowText(HWindow, title);
}

TWindow* TWindow::ChildWithId(int id) const {
    // Looks at direct children only; among equal ids the one added first is found.
    for (TWindow* c : children_)
        if (c->Attr.Id == id)
            return c;
    return nullptr;
}

TApplication* TWindow::GetApplication() const { return Application; }

TWindow* TWindow::FromHandle(HWND hwnd) {
    WindowRec* r = FindRec(hwnd);
    return r ? r->obj : nullptr;
}

// --- TScroller ---------------------------------------------------------------------------

TScroller::TScroller(TWindow* window, int xUnit, int yUnit, long xRange, long yRange)
    : Window(window), XRange(std::max(0L, xRange)), YRange(std::max(0L, yRange)), XUnit(std::max(1, xUnit)),
      YUnit(std::max(1, yUnit)) {
    // The scroll styles are read at this moment, so the window's Attr.Style must hold them before
    // the scroller is made. The units are kept at 1 or more because SetPageSize divides by them.
    HasHScrollBar = window && (window->Attr.Style & WS_HSCROLL);
    HasVScrollBar = window && (window->Attr.Style & WS_VSCROLL);
}

void TScroller::SetUnits(int xUnit, int yUnit) {
    XUnit = std::max(1, xUnit);
    YUnit = std::max(1, yUnit);
    SetPageSize();
}

void TScroller::SetRange(long xRange, long yRange) {
    XRange = std::max(0L, xRange);
    YRange = std::max(0L, yRange);
    SetSBarRange();
    // Scrolling to the current position clamps it to the new range: at YPos 80 with a new YRange
    // of 50, the view moves to 50.
    ScrollTo(XPos, YPos);
}

void TScroller::SetPageSize() {
    if (!Window || !Window->HWindow)
        return;
    RECT c;
    GetClientRect(Window->HWindow, &c);
    // Pages count whole units: a client width of 100 with XUnit 16 gives 6. The minimum of 1 keeps
    // page steps moving in a tiny window.
    XPage = std::max(1, c.right / XUnit);
    YPage = std::max(1, c.bottom / YUnit);
}

void TScroller::SetSBarRange() {
    if (!Window || !Window->HWindow)
        return;
    HWND h = Window->HWindow;
    if (HasHScrollBar) {
        // The bar's range is held to 32767, the most a signed 16-bit thumb position can express;
        // XRange itself keeps its full value.
        SetScrollRange(h, SB_HORZ, 0, int(std::min(XRange, 32767L)), FALSE);
        SetScrollPos(h, SB_HORZ, int(XPos), TRUE);
    }
    if (HasVScrollBar) {
        SetScrollRange(h, SB_VERT, 0, int(std::min(YRange, 32767L)), FALSE);
        SetScrollPos(h, SB_VERT, int(YPos), TRUE);
    }
}

void TScroller::ScrollTo(long x, long y) {
    long nx = std::clamp(x, 0L, XRange), ny = std::clamp(y, 0L, YRange);
    if (nx == XPos && ny == YPos)
        return;
    HWND h = Window ? Window->HWindow : 0;
    if (h) {
        // A move of less than a page on both axes shifts the pixels still in view: from YPos 10 to
        // 12 with YUnit 16 the content moves by -32. A longer move leaves nothing worth shifting,
        // so the whole window is repainted.
        if (std::abs(YPos - ny) < YPage && std::abs(XPos - nx) < XPage)
            ScrollWindow(h, int((XPos - nx) * XUnit), int((YPos - ny) * YUnit), nullptr, nullptr);
        else
            hv::InvalidateRect(h, nullptr, TRUE);
    }
    // The new position must be stored before UpdateWindow below, since painting reads it in
    // BeginView.
    XPos = nx;
    YPos = ny;
    if (h) {
        if (HasHScrollBar)
            SetScrollPos(h, SB_HORZ, int(XPos), TRUE);
        if (HasVScrollBar)
            SetScrollPos(h, SB_VERT, int(YPos), TRUE);
        hv::UpdateWindow(h);
    }
}

namespace {
// Works out the new position on one axis and passes the other unchanged. It may overshoot, as
// ScrollTo clamps it: a page up of 10 from position 3 gives -7 and ends at 0. Codes not listed do
// nothing.
void Step(TScroller& s, bool horizontal, WPARAM code, int thumbPos) {
    long pos = horizontal ? s.XPos : s.YPos;
    long line = horizontal ? s.XLine : s.YLine;
    long page = horizontal ? s.XPage : s.YPage;
    long range = horizontal ? s.XRange : s.YRange;
    long next = pos;
    switch (code) {
    case SB_LINEDOWN: next = pos + line; break;
    case SB_LINEUP: next = pos - line; break;
    case SB_PAGEDOWN: next = pos + page; break;
    case SB_PAGEUP: next = pos - page; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = range; break;
    case SB_THUMBPOSITION: next = thumbPos; break;
    case SB_THUMBTRACK:
        // Without TrackMode the view stays put while the thumb is dragged and moves on
        // SB_THUMBPOSITION.
        if (!s.TrackMode)
            return;
        next = thumbPos;
        break;
    default: return;
    }
    if (horizontal)
        s.ScrollTo(next, s.YPos);
    else
        s.ScrollTo(s.XPos, next);
}
} // namespace

void TScroller::HScroll(WPARAM code, int thumbPos) { Step(*this, true, code, thumbPos); }
void TScroller::VScroll(WPARAM code, int thumbPos) { Step(*this, false, code, thumbPos); }

void TScroller::BeginView(HDC dc, PAINTSTRUCT&) {
    // At YPos 5 with YUnit 16 the origin becomes -80, so what is drawn at y 80 appears at the top
    // edge.
    if (AutoOrg)
        SetViewportOrg(dc, int(-XPos * XUnit), int(-YPos * YUnit));
}

bool TScroller::IsVisibleRect(long x, long y, long width, long height) const {
    // All values are in scroll units. A rectangle that ends exactly at XPos still counts as
    // visible, while one that starts at XPos + XPage does not.
    return x + width >= XPos && y + height >= YPos && x < XPos + XPage && y < YPos + YPage;
}

} // namespace hv
