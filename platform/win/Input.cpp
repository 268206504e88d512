// Input: the host's mouse and key events (or the harness's) become the old
// messages, with capture, double clicks, key state, focus, the scroll bars'
// own tracking, and the mouse cursor.
#include "platform/win/Input.h"

#include "platform/win/Host.h"
#include "platform/win/Loop.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

namespace hv::win {

namespace {

// Windows are remembered by handle and looked up with FindRec before their record is touched,
// since a window may go away between two events.
HWND g_focus = 0;
HWND g_active = 0;
HWND g_capture = 0;
// Buttons and modifiers as of the last mouse event delivered, not the last one queued, so that
// GetKeyState agrees with the message being handled.
WPARAM g_buttons = 0;
WPARAM g_mods = 0;
std::set<int> g_keys;

// The press that a second one is measured against for a double click; `valid` goes false once a
// pair is complete.
struct LastDown {
    bool valid = false;
    HWND hwnd = 0;
    int button = 0;
    double time = 0;
    POINT screen;
} g_last;

// The scroll bar being held with the mouse. While `active` is set, DeliverMouse sends no mouse
// message to any window.
struct SbTrack {
    bool active = false;
    HWND hwnd = 0;
    int bar = SB_VERT;
    int part = 0; // SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN or SB_THUMBTRACK
    int grab = 0; // pointer offset inside the thumb
    UINT timer = 0;
} g_sb;

int g_cursor = 1; // 1 arrow, 3 wait (IDC_x - 32511)
// What the host was last told, so that it hears only of changes.
bool g_waitShown = false;

// Input as the host handed it over, delivered when the loop takes it.
struct RawInput {
    bool mouse = true;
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
    // when the host told (the harness's keys follow the key state alone).
    bool modsKnown = false;
    WPARAM keyMods = 0;
};
char g_moveKind, g_otherKind;       // their addresses tell the kinds of queued input apart
// The queued call shares this record, which lets QueueInput still change a move that waits for
// delivery.
std::shared_ptr<RawInput> g_lastMove;       // the last mouse move queued
void DeliverInput(HWND top, const RawInput& in);

enum class Area { Client, VScroll, HScroll, Frame };
struct Hit {
    WindowRec* w = nullptr;
    Area area = Area::Frame;
    POINT pt; // in the window's client (Client) or outer coordinates
};

// p is in w's outer coordinates.
Hit HitTest(WindowRec* w, POINT p) {
    RECT client{w->ncl, w->nct, w->ncl + w->ClientW(), w->nct + w->ClientH()};
    if (PtInRect(&client, p)) {
        POINT c{p.x - w->ncl, p.y - w->nct};
        // The last child is the topmost (BringWindowToTop moves a window to the end), so the
        // search runs backwards and the first match wins.
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            WindowRec* ch = *it;
            if (!ch->visible)
                continue;
            RECT outer{ch->x, ch->y, ch->x + ch->w, ch->y + ch->h};
            // A child's position counts from its parent's client area, so taking it away gives the
            // child's own outer coordinates for the next level down.
            if (PtInRect(&outer, c))
                return HitTest(ch, POINT{c.x - ch->x, c.y - ch->y});
        }
        return Hit{w, Area::Client, c};
    }
    if (w->vbar.visible) {
        // The bar is 17 pixels wide and lies inside the right frame: with an outer width of 200
        // and a frame of 1 it covers x from 182 to 198. It runs only along the client area; a
        // point past its end falls through to Frame.
        RECT vb{w->w - w->ncr - 17, w->nct, w->w - w->ncr, w->nct + w->ClientH()};
        if (PtInRect(&vb, p))
            return Hit{w, Area::VScroll, p};
    }
    if (w->hbar.visible) {
        RECT hb{w->ncl, w->h - w->ncb - 17, w->ncl + w->ClientW(), w->h - w->ncb};
        if (PtInRect(&hb, p))
            return Hit{w, Area::HScroll, p};
    }
    return Hit{w, Area::Frame, p};
}

// A window takes input only if it and its whole chain of parents are enabled.
bool Enabled(WindowRec* r) {
    for (WindowRec* w = r; w; w = w->parent)
        if (!w->enabled)
            return false;
    return true;
}

// Geometry of a window's scroll bar along its length: start of the bar in
// outer coordinates, its length, and the thumb's start within it.
struct BarGeom {
    int start = 0, length = 0, thumb = 0;
    bool usable = false;
};

// The two arrows and the thumb are 17 pixels each, and what is left is the thumb's travel. A bar
// of 151 pixels has a track of 100; with a range of 0 to 50 and a position of 25 the thumb starts
// at 17 + 25 * 100 / 50 = 67.
BarGeom Geometry(WindowRec* w, int bar) {
    const ScrollBar& s = bar == SB_VERT ? w->vbar : w->hbar;
    BarGeom g;
    g.start = bar == SB_VERT ? w->nct : w->ncl;
    g.length = bar == SB_VERT ? w->ClientH() : w->ClientW();
    int track = g.length - 34 - 17;
    // An empty range or a bar too short for any travel is unusable; this also keeps the division
    // below from dividing by zero.
    g.usable = s.max != s.min && track > 0;
    // During a drag the thumb follows the pointer, while `pos` stays as the program last set it.
    int pos = s.tracking ? s.trackPos : s.pos;
    g.thumb = g.usable ? 17 + int(int64_t(pos - s.min) * track / (s.max - s.min)) : 17;
    return g;
}

// Only the low 16 bits of the position travel: -5 goes out as 0xFFFB, and the receiver gets it
// back by reading the low word as signed.
void PostScroll(HWND hwnd, int bar, WPARAM code, int pos) {
    PostInput(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, code, MAKELONG(WORD(int16_t(pos)), 0));
}

// Does nothing when no timer runs, so it can be called in any state.
void StopRepeat() {
    if (g_sb.timer) {
        KillTimer(0, g_sb.timer);
        g_sb.timer = 0;
    }
}

// Sorts the press by its distance along the bar. With a length of 151 and the thumb at 67, 0 to 16
// is line up, 17 to 66 page up, 67 to 83 the thumb, 84 to 133 page down and 134 to 150 line down.
void StartScrollTrack(WindowRec* w, int bar, POINT outer) {
    BarGeom g = Geometry(w, bar);
    if (!g.usable)
        return;
    int along = (bar == SB_VERT ? outer.y : outer.x) - g.start;
    int part;
    if (along < 17)
        part = SB_LINEUP;
    else if (along >= g.length - 17)
        part = SB_LINEDOWN;
    else if (along < g.thumb)
        part = SB_PAGEUP;
    else if (along >= g.thumb + 17)
        part = SB_PAGEDOWN;
    else
        part = SB_THUMBTRACK;
    g_sb = SbTrack{};
    g_sb.active = true;
    g_sb.hwnd = w->hwnd;
    g_sb.bar = bar;
    g_sb.part = part;
    ScrollBar& s = bar == SB_VERT ? w->vbar : w->hbar;
    if (part == SB_THUMBTRACK) {
        // Keeps the thumb from jumping to the pointer: pressed at 70 with the thumb at 67, the
        // grab is 3 and the first move takes it off again.
        g_sb.grab = along - g.thumb;
        s.tracking = true;
        // Starting from the current position keeps the thumb in place, and a move that does not
        // change the position posts nothing.
        s.trackPos = s.pos;
        return;
    }
    // The first step goes out at once; the timer only adds the repeats, one every 100 ms.
    PostScroll(w->hwnd, bar, WPARAM(part), 0);
    // Held arrows and page areas repeat, as the old scroll bars did.
    g_sb.timer = SetTimer(0, 0, 100, [](HWND, UINT, UINT, DWORD) {
        // The state is read afresh at each tick, so a tick after the end of tracking posts
        // nothing. The pointer's place is not looked at: the part first pressed goes on repeating
        // while the left button is held.
        if (g_sb.active && g_sb.part != SB_THUMBTRACK && (g_buttons & MK_LBUTTON))
            PostScroll(g_sb.hwnd, g_sb.bar, WPARAM(g_sb.part), 0);
    });
}

// The reverse of Geometry: from the pointer to the thumb's start, and from there to a position.
// Held arrows and page areas ignore moves.
void ScrollTrackMove(POINT screen) {
    WindowRec* w = FindRec(g_sb.hwnd);
    if (!w || g_sb.part != SB_THUMBTRACK)
        return;
    ScrollBar& s = g_sb.bar == SB_VERT ? w->vbar : w->hbar;
    BarGeom g = Geometry(w, g_sb.bar);
    if (!g.usable)
        return;
    POINT origin = ClientOriginOnScreen(w);
    // The origin is that of the client area, while the bar is measured in outer coordinates, so
    // the frame's top or left is added back.
    int outerAlong = g_sb.bar == SB_VERT ? screen.y - origin.y + w->nct : screen.x - origin.x + w->ncl;
    int track = g.length - 34 - 17;
    int thumb = std::clamp(outerAlong - g.start - g_sb.grab, 17, 17 + track);
    // Half the track is added to round to the nearest position. With a track of 100 and a range of
    // 0 to 50, a thumb at 68 gives (51 * 50 + 50) / 100 = 26, where plain division would give 25.
    int pos = s.min + int((int64_t(thumb - 17) * (s.max - s.min) + track / 2) / track);
    if (pos != s.trackPos) {
        s.trackPos = pos;
        PostScroll(w->hwnd, g_sb.bar, SB_THUMBTRACK, pos);
        MarkShown(w);
    }
}

void ScrollTrackEnd() {
    // Must come before g_sb is reset, which holds the only copy of the timer's number.
    StopRepeat();
    WindowRec* w = FindRec(g_sb.hwnd);
    if (w) {
        ScrollBar& s = g_sb.bar == SB_VERT ? w->vbar : w->hbar;
        if (g_sb.part == SB_THUMBTRACK) {
            // From here on the thumb is drawn from `pos` again, so it goes back to where it was
            // unless the program sets the new position when the message below arrives.
            s.tracking = false;
            PostScroll(w->hwnd, g_sb.bar, SB_THUMBPOSITION, s.trackPos);
            MarkShown(w);
        }
        PostScroll(w->hwnd, g_sb.bar, SB_ENDSCROLL, 0);
    }
    // Done even when the window is gone, or DeliverMouse would go on keeping the mouse for a bar
    // that no longer exists.
    g_sb = SbTrack{};
}

// Button 2 is the right one and 3 the middle one; any other number counts as the left.
UINT DownMsg(int button) { return button == 2 ? WM_RBUTTONDOWN : button == 3 ? WM_MBUTTONDOWN : WM_LBUTTONDOWN; }
UINT UpMsg(int button) { return button == 2 ? WM_RBUTTONUP : button == 3 ? WM_MBUTTONUP : WM_LBUTTONUP; }
UINT DblMsg(int button) { return button == 2 ? WM_RBUTTONDBLCLK : button == 3 ? WM_MBUTTONDBLCLK : WM_LBUTTONDBLCLK; }

} // namespace

void SetKeyDown(int vk, bool down) {
    if (down)
        g_keys.insert(vk);
    else
        g_keys.erase(vk);
}

// Only records the focus; unlike SetFocus it sends no messages and does not ask the host.
void NoteFocus(HWND hwnd) { g_focus = hwnd; }

namespace {

// Consecutive mouse moves with the same buttons and keys coalesce.
void QueueInput(HWND top, RawInput in) {
    const bool move = in.mouse && in.kind == MouseKind::Move;
    // A change of buttons or modifiers starts a new entry, so the program still sees the state
    // each stretch of movement had.
    if (move && g_lastMove && LastQueuedInput(&g_moveKind, top) && g_lastMove->buttons == in.buttons &&
        g_lastMove->mods == in.mods) {
        // Overwrites the waiting move in place: a program slow to take its input gets one move
        // with the newest position instead of a long trail.
        g_lastMove->pos = in.pos;
        g_lastMove->time = in.time;
        return;
    }
    auto queued = std::make_shared<RawInput>(std::move(in));
    if (move)
        g_lastMove = queued;
    QueueInputCall(top, move ? &g_moveKind : &g_otherKind, [queued](HWND h) { DeliverInput(h, *queued); });
}

} // namespace

// Only queues the event; key state, capture and activation change when the loop delivers it. The
// handle is queued rather than the record, as the window may be gone by then.
void InputMouse(WindowRec* top, POINT canvasPos, MouseKind kind, int button, WPARAM buttons, WPARAM mods,
                double timeMs) {
    RawInput in;
    in.mouse = true;
    in.kind = kind;
    in.button = button;
    in.buttons = buttons;
    in.mods = mods;
    in.pos = canvasPos;
    in.time = timeMs;
    QueueInput(top->hwnd, std::move(in));
}

void InputKey(WindowRec* top, int vk, int scan, bool extended, bool down, const std::string& chars, int mods) {
    RawInput in;
    // A negative `mods` means that the caller does not know the modifiers, and DeliverKey then
    // leaves them as they are.
    in.modsKnown = mods >= 0;
    in.keyMods = in.modsKnown ? WPARAM(mods) : 0;
    in.mouse = false;
    in.vk = vk;
    in.scan = scan;
    in.extended = extended;
    in.down = down;
    in.chars = chars;
    QueueInput(top->hwnd, std::move(in));
}

namespace {

// Looks the window up for each message, because the handler of the one before may have destroyed
// it; the message is then dropped.
void Deliver(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (WindowRec* r = FindRec(hwnd))
        Dispatch(r, msg, wp, lp, false);
}

// Offers the event first to a scroll bar being tracked, then to the window with the capture, and
// last to the window under the pointer.
void DeliverMouse(WindowRec* top, POINT canvasPos, MouseKind kind, int button, WPARAM buttons, WPARAM mods,
                  double timeMs) {
    // Set before any of the early returns, so that GetKeyState and the scroll repeat know the
    // buttons even when no window gets the event.
    g_buttons = buttons & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
    g_mods = mods & (MK_SHIFT | MK_CONTROL);
    const WPARAM wp = g_buttons | g_mods;
    RECT canvas = top->CanvasInOuter();
    POINT outer{canvasPos.x + canvas.left, canvasPos.y + canvas.top};
    POINT topClient{outer.x - top->ncl, outer.y - top->nct};
    POINT topOrigin = ClientOriginOnScreen(top);
    POINT screen{topOrigin.x + topClient.x, topOrigin.y + topClient.y};

    // A tracked bar takes all mouse input until the left button goes up, wherever the pointer is
    // by then.
    if (g_sb.active) {
        if (kind == MouseKind::Move)
            ScrollTrackMove(screen);
        else if (kind == MouseKind::Up && button == 1)
            ScrollTrackEnd();
        return;
    }

    WindowRec* target = nullptr;
    POINT pt;
    if (WindowRec* cap = FindRec(g_capture)) {
        target = cap;
        POINT o = ClientOriginOnScreen(cap);
        // With the capture the point may lie outside the client area and have negative
        // coordinates.
        pt = POINT{screen.x - o.x, screen.y - o.y};
    } else {
        Hit hit = HitTest(top, outer);
        // A disabled window swallows the event; it does not pass on to the parent behind it.
        if (!hit.w || !Enabled(hit.w))
            return;
        if (hit.area == Area::VScroll || hit.area == Area::HScroll) {
            // Only a left press starts tracking; other events over a bar end here without a
            // message.
            if (kind == MouseKind::Down && button == 1)
                StartScrollTrack(hit.w, hit.area == Area::VScroll ? SB_VERT : SB_HORZ, hit.pt);
            return;
        }
        if (hit.area != Area::Client)
            return;
        target = hit.w;
        pt = hit.pt;
    }
    // Needed for a window with the capture, which has not been through the test above.
    if (!Enabled(target))
        return;
    const LPARAM lp = PointToLParam(pt.x, pt.y);
    switch (kind) {
    case MouseKind::Move:
        Deliver(target->hwnd, WM_MOUSEMOVE, wp, lp);
        break;
    case MouseKind::Up:
        Deliver(target->hwnd, UpMsg(button), wp, lp);
        break;
    case MouseKind::Down: {
        // Activation comes before the press is delivered, so the program sees WM_ACTIVATE and the
        // focus messages ahead of the button message.
        if (!top->IsChild() && g_active != top->hwnd)
            SetActiveWindow(top->hwnd);
        // The slack applies to both axes: a metric of 4 lets the second press lie up to 2 pixels
        // off either way.
        const int slack = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
        bool dbl = g_last.valid && g_last.hwnd == target->hwnd && g_last.button == button &&
                   timeMs - g_last.time <= GetDoubleClickTime() && std::abs(screen.x - g_last.screen.x) <= slack &&
                   std::abs(screen.y - g_last.screen.y) <= slack;
        UINT msg = DownMsg(button);
        if (dbl) {
            // Ends the pair even if the window's class takes no double clicks, so a third quick
            // press counts as a first one again.
            g_last.valid = false;
            if (target->cls && (target->cls->style & CS_DBLCLKS))
                msg = DblMsg(button);
        } else {
            g_last = LastDown{true, target->hwnd, button, timeMs, screen};
        }
        Deliver(target->hwnd, msg, wp, lp);
        break;
    }
    }
}

void DeliverKey(WindowRec* top, int vk, int scan, bool extended, bool down, const std::string& chars,
                bool modsKnown, WPARAM mods) {
    if (modsKnown) {
        // The toolkit says which modifiers are held: the key state follows
        // the real keyboard, also after a key-up that went elsewhere.
        const std::pair<int, WPARAM> modifiers[] = {{VK_SHIFT, MK_SHIFT}, {VK_CONTROL, MK_CONTROL}, {VK_MENU, MK_ALT}};
        // The key of this event is left out; its own down or up is recorded just below.
        for (auto [key, bit] : modifiers)
            if (key != vk)
                SetKeyDown(key, (mods & bit) != 0);
    }
    SetKeyDown(vk, down);
    WindowRec* target = top;
    // The focus counts only if it lies within the window the key came to; otherwise that top-level
    // window gets the key itself.
    if (WindowRec* f = FindRec(g_focus))
        if (TopOf(f) == top)
            target = f;
    if (!Enabled(target))
        return;
    // The scan code and extended flag go into bits 16 to 24 over a repeat count of 1. An extended
    // key with scan code 0x48 gives 0x01480001 when pressed and 0xC1480001 when released.
    DWORD high = DWORD(scan & 0xFF) | (extended ? 0x100u : 0u);
    LPARAM lp = LPARAM(1u | (high << 16) | (down ? 0u : 0xC0000000u));
    // A system key only while Alt is really held.
    bool alt = g_keys.count(VK_MENU) && vk != VK_MENU;
    UINT msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    HWND h = target->hwnd;
    Deliver(h, msg, WPARAM(vk), lp);
    // Characters follow their key-down with the same lParam and go to the same window, even if the
    // key's handler has moved the focus. The cast keeps a character such as 0xE9 from turning
    // negative.
    if (down && !alt)
        for (char c : chars)
            Deliver(h, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), lp);
}

} // namespace

// Works on the window under the pointer at once, without the input queue or the capture, and only
// posts scroll messages.
void InputWheel(WindowRec* top, POINT canvasPos, int steps) {
    RECT canvas = top->CanvasInOuter();
    Hit hit = HitTest(top, POINT{canvasPos.x + canvas.left, canvasPos.y + canvas.top});
    // The wheel scrolls the nearest window with a vertical scroll bar.
    for (WindowRec* w = hit.w; w; w = w->parent) {
        // A window with nothing to scroll or that is disabled is passed over, and its parent gets
        // the chance.
        if (w->vbar.visible && w->vbar.max != w->vbar.min && Enabled(w)) {
            // Each step makes three lines: two steps up post six SB_LINEUP and then one
            // SB_ENDSCROLL.
            for (int i = 0; i < std::abs(steps) * 3; ++i)
                PostScroll(w->hwnd, SB_VERT, steps > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
            PostScroll(w->hwnd, SB_VERT, SB_ENDSCROLL, 0);
            return;
        }
    }
}

namespace {
void DeliverInput(HWND topHandle, const RawInput& in) {
    // The window may have been destroyed since the event was queued; its input is then dropped.
    WindowRec* top = FindRec(topHandle);
    if (!top)
        return;
    if (in.mouse)
        DeliverMouse(top, in.pos, in.kind, in.button, in.buttons, in.mods, in.time);
    else
        DeliverKey(top, in.vk, in.scan, in.extended, in.down, in.chars, in.modsKnown, in.keyMods);
}
} // namespace

// Marks the key as up without any key-up message to a window.
void InputKeyGone(int vk) {
    PostInternal([vk] { SetKeyDown(vk, false); });
}

void InputModifiersGone() {
    PostInternal([] {
        for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU})
            SetKeyDown(vk, false);
    });
}

// Forgets the window wherever the input state names it. No focus, activation or scroll messages go
// out.
void InputDropWindow(HWND hwnd) {
    if (g_capture == hwnd)
        g_capture = 0;
    if (g_focus == hwnd)
        g_focus = 0;
    if (g_active == hwnd)
        g_active = 0;
    if (g_last.hwnd == hwnd)
        g_last.valid = false;
    if (g_sb.active && g_sb.hwnd == hwnd) {
        StopRepeat();
        g_sb = SbTrack{};
    }
}

// Moves the state over to a window's new handle, so that a capture or a scroll drag goes on.
// `from` must be a real handle, as 0 would match every empty entry.
void InputRekey(HWND from, HWND to) {
    for (HWND* h : {&g_capture, &g_focus, &g_active, &g_last.hwnd, &g_sb.hwnd})
        if (*h == from)
            *h = to;
}

namespace {
void ApplyCursor() {
    // The host knows only waiting or not waiting; every other cursor counts as not waiting.
    bool wait = g_cursor == IDC_WAIT - 32511;
    if (wait != g_waitShown) {
        TheHost().SetWaitCursor(wait);
        g_waitShown = wait;
    }
}
} // namespace

// Clears the state without sending messages. The cursor's two variables are left alone, so they
// still match what the host shows.
void ResetInputState() {
    g_focus = g_active = g_capture = 0;
    g_buttons = g_mods = 0;
    g_keys.clear();
    g_last = LastDown{};
    g_lastMove.reset();
    StopRepeat();
    g_sb = SbTrack{};
}

// Letters, digits, function keys and pad digits come from ranges or indexed tables; the rest are
// searched for in kTable.
bool ScanForVk(int vk, bool keypad, int& scan, bool& extended) {
    static const char kLetters[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    extended = false;
    if (vk >= 'A' && vk <= 'Z') {
        scan = kLetters[vk - 'A'];
        return true;
    }
    // '0' is not in this range because its scan code comes after that of '9': '9' gives 0x02 + 8 =
    // 0x0A and '0' has 0x0B in the table.
    if (vk >= '1' && vk <= '9') {
        scan = 0x02 + (vk - '1');
        return true;
    }
    // Only F1 to F10 have consecutive scan codes, F10 being 0x3B + 9 = 0x44; F11 and F12 are in
    // the table.
    if (vk >= VK_F1 && vk <= VK_F1 + 9) {
        scan = 0x3B + (vk - VK_F1);
        return true;
    }
    static const char kPad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
        scan = kPad[vk - VK_NUMPAD0];
        return true;
    }
    struct Entry {
        int vk, scan;
        bool ext;
    };
    static const Entry kTable[] = {
        {'0', 0x0B, false},       {VK_ESCAPE, 0x01, false}, {VK_BACK, 0x0E, false},   {VK_TAB, 0x0F, false},
        {VK_RETURN, 0x1C, false}, {VK_CONTROL, 0x1D, false}, {VK_SHIFT, 0x2A, false}, {VK_MENU, 0x38, false},
        {VK_SPACE, 0x39, false},  {VK_CAPITAL, 0x3A, false}, {VK_F1 + 10, 0x57, false}, {VK_F12, 0x58, false},
        {VK_NUMLOCK, 0x45, false}, {VK_SCROLL, 0x46, false}, {VK_PAUSE, 0x45, false}, {VK_HOME, 0x47, true},
        {VK_UP, 0x48, true},      {VK_PRIOR, 0x49, true},   {VK_LEFT, 0x4B, true},   {VK_RIGHT, 0x4D, true},
        {VK_END, 0x4F, true},     {VK_DOWN, 0x50, true},    {VK_NEXT, 0x51, true},   {VK_INSERT, 0x52, true},
        {VK_DELETE, 0x53, true},  {VK_SNAPSHOT, 0x37, true}, {VK_MULTIPLY, 0x37, false}, {VK_SUBTRACT, 0x4A, false},
        {VK_ADD, 0x4E, false},    {VK_DECIMAL, 0x53, false}, {VK_DIVIDE, 0x35, true}, {0xBD, 0x0C, false},
        {0xBB, 0x0D, false},      {0xDB, 0x1A, false},      {0xDD, 0x1B, false},     {0xBA, 0x27, false},
        {0xDE, 0x28, false},      {0xC0, 0x29, false},      {0xDC, 0x2B, false},     {0xBC, 0x33, false},
        {0xBE, 0x34, false},      {0xBF, 0x35, false},
    };
    for (const Entry& e : kTable)
        if (e.vk == vk) {
            scan = e.scan;
            // The grey cursor block is extended; the same keys on the number
            // pad (with Num Lock off) are not.
            extended = e.ext && !keypad;
            // Both Enter keys share one scan code, and the extended flag alone tells them apart.
            if (vk == VK_RETURN && keypad)
                extended = true;
            return true;
        }
    // An unknown key leaves 0 and not extended behind, so the outputs are set on every path.
    scan = 0;
    return false;
}

} // namespace hv::win

namespace hv {

using namespace hv::win;

// An unknown handle, or 0, releases the capture. The return value is the window that had it
// before.
HWND SetCapture(HWND hwnd) {
    HWND old = g_capture;
    g_capture = FindRec(hwnd) ? hwnd : 0;
    return old;
}

BOOL ReleaseCapture() {
    g_capture = 0;
    return TRUE;
}

HWND GetCapture() { return g_capture; }

// A key that is down gives 0x8000, which is negative as an int16_t. The low bit, the toggle state
// on Windows, is never set.
int16_t GetKeyState(int virtKey) {
    bool down = false;
    switch (virtKey) {
    case VK_LBUTTON: down = g_buttons & MK_LBUTTON; break;
    case VK_RBUTTON: down = g_buttons & MK_RBUTTON; break;
    case VK_MBUTTON: down = g_buttons & MK_MBUTTON; break;
    // Either source is enough: the modifiers of the last mouse event or the keys seen going down.
    case VK_SHIFT: down = (g_mods & MK_SHIFT) || g_keys.count(VK_SHIFT); break;
    case VK_CONTROL: down = (g_mods & MK_CONTROL) || g_keys.count(VK_CONTROL); break;
    default: down = g_keys.count(virtKey) != 0; break;
    }
    return down ? int16_t(0x8000) : 0;
}

HWND SetFocus(HWND hwnd) {
    HWND old = g_focus;
    WindowRec* r = FindRec(hwnd);
    // 0 takes the focus away from every window, while a handle that names no window changes
    // nothing.
    if (hwnd && !r)
        return 0;
    if (hwnd != old) {
        // WM_KILLFOCUS goes out while GetFocus still returns the old window, and WM_SETFOCUS once
        // it returns the new one.
        if (FindRec(old))
            SendMessage(old, WM_KILLFOCUS, hwnd, 0);
        g_focus = hwnd;
        if (r)
            SendMessage(hwnd, WM_SETFOCUS, old, 0);
    }
    // Looked up again, because the handlers above may have destroyed the window. The host is asked
    // even when the focus has not changed.
    if ((r = FindRec(hwnd)) != nullptr)
        TheHost().Focus(r);
    return old;
}

HWND GetFocus() { return g_focus; }
HWND GetActiveWindow() { return g_active; }

namespace {
// The window becomes the active one: the messages go out and the focus moves
// into it. `askHost` asks the desktop to activate it as well; not when the
// desktop is where the activation came from.
HWND Activate(HWND hwnd, bool askHost) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return 0;
    // A child stands for its top-level window; only top-level windows become active.
    r = TopOf(r);
    HWND old = g_active;
    if (r->hwnd != old) {
        // Set before the messages go out, so a handler that activates the same window again finds
        // it active and sends no second round.
        g_active = r->hwnd;
        if (FindRec(old))
            SendMessage(old, WM_ACTIVATE, 0, MAKELONG(r->hwnd, 0));
        SendMessage(r->hwnd, WM_ACTIVATE, 1, MAKELONG(old, 0));
        if (askHost && r->host && r->visible)
            TheHost().Activate(r);
    }
    // A focus already inside the window stays on its control; otherwise the top-level window
    // itself takes it.
    WindowRec* f = FindRec(g_focus);
    if (!f || TopOf(f) != r)
        SetFocus(r->hwnd);
    return old;
}
} // namespace

HWND SetActiveWindow(HWND hwnd) { return Activate(hwnd, true); }

void win::InputWindowActivated(HWND hwnd) { Activate(hwnd, false); }

BOOL BringWindowToTop(HWND hwnd) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return FALSE;
    if (r->parent) {
        // The end of the list is the top of the order, where HitTest looks first.
        auto& c = r->parent->children;
        c.erase(std::remove(c.begin(), c.end(), r), c.end());
        c.push_back(r);
        MarkShown(r->parent);
    } else if (r->host) {
        TheHost().Raise(r);
    }
    return TRUE;
}

HCURSOR LoadCursor(HINSTANCE, int cursorId) {
    // Handles are the IDC_ number less 32511, so the arrow is 1; a number outside the range gives
    // a default handle.
    if (cursorId >= IDC_ARROW && cursorId <= IDC_CROSS)
        return HCURSOR(uint16_t(cursorId - 32511));
    return HCURSOR{};
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old{uint16_t(g_cursor)};
    g_cursor = cursor.h;
    ApplyCursor();
    return old;
}

} // namespace hv
