/*
 * Child controls drawn with the engine: push buttons, a scrolling strip for choosing an icon, and
 * a progress bar. The buttons share one press cycle, in which Down lasts from press to release and
 * Hot tells whether the pressed look is showing; a release while Hot ends in Clicked, which posts
 * a message to the parent. During a press they draw at once through a device of their own, while
 * the strip and the bar change their state and invalidate, leaving the drawing to Paint. The
 * engine's font and icon library are shared state, so drawing code selects what it needs before
 * using it.
 */
#include "common/gui/W_Bcon.h"

#include "common/core/TarnStr.h"
#include "common/core/W_Vars.h"

#include <algorithm>
#include <cmath>

namespace hv {

namespace {

// The engine's device for a control's own drawing outside a paint.
class OwnDC {
public:
    explicit OwnDC(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    ~OwnDC() { ReleaseDC(hwnd_, dc_); }
    // A copy would release the same device a second time.
    OwnDC(const OwnDC&) = delete;
    OwnDC& operator=(const OwnDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

// Both corners belong to the control, hence the + 1: X1 = 10 and X2 = 19 give a width of 10.
void PlaceChild(TWindowAttr& a, int X1, int Y1, int X2, int Y2) {
    a.X = X1;
    a.Y = Y1;
    a.W = X2 - X1 + 1;
    a.H = Y2 - Y1 + 1;
}

// The behaviour every button shares, over its Down and Hot fields and its
// ShiftDown, ShiftUp, DrawFrames and Clicked operations.
template <class Button>
void PressDown(Button& b) {
    if (b.Down)
        return;
    b.Down = true;
    b.Hot = true;
    // With the mouse captured, moves and the release arrive even when the pointer has left the
    // button; without it Down could stay set.
    SetCapture(b.HWindow);
    OwnDC dc(b.HWindow);
    b.ShiftDown(dc.get());
    b.DrawFrames(dc.get());
}

template <class Button>
void PressMove(Button& b, bool inside) {
    // Only crossing the edge during a press changes anything, so the face is never shifted twice
    // in the same direction.
    if (!b.Down || inside == b.Hot)
        return;
    // Set before the drawing, because DrawFrames picks the pressed or released look from Hot.
    b.Hot = inside;
    OwnDC dc(b.HWindow);
    if (inside)
        b.ShiftDown(dc.get());
    else
        b.ShiftUp(dc.get());
    b.DrawFrames(dc.get());
}

template <class Button>
void PressUp(Button& b) {
    // A release whose press began elsewhere is not a click.
    if (!b.Down)
        return;
    b.Down = false;
    ReleaseCapture();
    if (!b.Hot)
        return; // released outside: not a click
    {
        // The inner block gives the device back before Clicked runs. Hot is still true up to here,
        // so the face is shifted and has to move back before the released frames are drawn.
        OwnDC dc(b.HWindow);
        b.ShiftUp(dc.get());
        b.Hot = false;
        b.DrawFrames(dc.get());
    }
    b.Clicked();
}

// The black outline with open corners around a W x H control.
void OpenCornerOutline(int W, int H) {
    T_Line(1, 0, W - 1, 0, 0);
    T_Line(1, H - 1, W - 1, H - 1, 0);
    T_Line(0, 1, 0, H - 1, 0);
    T_Line(W - 1, 1, W - 1, H - 1, 0);
}

// The released bevel: the outer ring (unless left out) and the inner one.
void ReleasedRings(int W, int H, bool outer) {
    // Below 8 bits per pixel the rings use colours 15 and 8; otherwise they use the palette's
    // greys. A caller leaves out the outer ring when it has drawn its own there.
    if (W_RealScreenBPP < 8) {
        if (outer)
            T_SBox(1, 1, W - 2, H - 2, 15, 8, -1);
        T_SBox(2, 2, W - 3, H - 3, 15, 8, -1);
    } else {
        if (outer)
            T_SBox(1, 1, W - 2, H - 2, 15, kPalMidGrey, -1);
        T_SBox(2, 2, W - 3, H - 3, kPalLightGrey, kPalDarkGrey, -1);
    }
}

// Stays inside the outline and the two rings: for W = 80 the fill has its corners at 3 and 76,
// next to the inner ring at 2 and 77.
void FaceFill(int W, int H) { T_FBox(3, 3, W - 4, H - 4, 7, 7); }

// A palette selected into a device for one drawing sequence.
class PaletteSelected {
public:
    explicit PaletteSelected(HDC dc) : dc_(dc) {
        if (AppPal) {
            old_ = SelectPalette(dc, AppPal, FALSE);
            RealizePalette(dc);
        }
    }
    ~PaletteSelected() {
        if (old_)
            SelectPalette(dc_, old_, FALSE);
    }
    PaletteSelected(const PaletteSelected&) = delete;
    PaletteSelected& operator=(const PaletteSelected&) = delete;

private:
    HDC dc_;
    HPALETTE old_;
};

} // namespace

// --- TPlateCon ---------------------------------------------------------------------------

HV_BEGIN_RESPONSE_TABLE(TPlateCon, TWindow)
    HV_MESSAGE(WM_LBUTTONUP, WMLButtonUp)
HV_END_RESPONSE_TABLE;

TPlateCon::TPlateCon(TWindow* parent, std::string_view title, std::string_view handle, int X1, int Y1, int X2,
                     int Y2)
    : TWindow(parent, title), BHandle(handle) {
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_SYSMENU;
    Attr.ExStyle = WS_EX_TRANSPARENT;
    PlaceChild(Attr, X1, Y1, X2, Y2);
}

// The number counts only together with its key class: 80 means next in class 1, but in class 0 it
// gives 0, as does everything else not listed.
int TPlateCon::FeedText(uint8_t ch, int keyClass) {
    if ((keyClass == 0 && ch == 9) || (keyClass == 1 && ch == 80))
        return kFeedNext;
    if (keyClass == 1 && (ch == 15 || ch == 72))
        return kFeedPrevious;
    return 0;
}

void TPlateCon::WMLButtonUp(TMessage&) {
    // The parent learns which control was clicked from the CRC of its handle text, so handles
    // under one parent must differ. The message is posted, so this returns before the parent acts
    // on it.
    if (Parent)
        ::hv::PostMessage(Parent->HWindow, WM_BUTTONCLICK, 0, StringCRC(BHandle));
}

int TPlateCon::Width() const {
    RECT r;
    GetClientRect(HWindow, &r);
    return r.right - r.left;
}

int TPlateCon::Height() const {
    RECT r;
    GetClientRect(HWindow, &r);
    return r.bottom - r.top;
}

bool TPlateCon::Inside(LPARAM point) const {
    POINT p = MAKEPOINT(point);
    // Column 0 and row 0 count as outside: a control 80 wide accepts x from 1 to 79. During
    // capture the coordinates can be negative, which fails here too.
    return p.x > 0 && p.x < Width() && p.y > 0 && p.y < Height();
}

// --- IconButtonObj -------------------------------------------------------------------------

HV_BEGIN_RESPONSE_TABLE(IconButtonObj, TPlateCon)
    HV_MESSAGE(WM_LBUTTONDOWN, WMLButtonDown)
    HV_MESSAGE(WM_MOUSEMOVE, WMMouseMove)
HV_END_RESPONSE_TABLE;

IconButtonObj::IconButtonObj(TWindow* parent, std::string_view handle, std::string_view caption, int32_t icon,
                             int shiftX, int shiftY, int X1, int Y1, int X2, int Y2)
    : TPlateCon(parent, "BABY WINDOW", handle, X1, Y1, X2, Y2), IconLib(LibName),
      Caption(caption.substr(0, 32)), Icon(icon), ShiftX(shiftX), ShiftY(shiftY) {
    NewTimer(ClickTimer, 0);
}

void IconButtonObj::GetWindowClass(WNDCLASS& wc) {
    TPlateCon::GetWindowClass(wc);
    // This assignment replaces the style bits of the base class instead of adding to them.
    wc.style = CS_DBLCLKS;
    wc.hbrBackground = nullptr; // every pixel is painted
}

void IconButtonObj::Paint(HDC dc, PAINTSTRUCT&) {
    // The engine's T_ calls take no device argument; they draw on the one selected here.
    UseDC use(dc);
    DrawIt(dc);
}

void IconButtonObj::DrawFrames(HDC dc) {
    UseDC use(dc);
    PaletteSelected pal(dc);
    const int W = Width(), H = Height();
    OpenCornerOutline(W, H);
    if (Hot) {
        T_SBox(1, 1, W - 2, H - 2, 8, 7, -1);
        // ShiftDown copies from 3 to 5 and leaves old pixels in rows and columns 3 and 4. These
        // nested boxes paint over them, so the frames must be drawn after the shift.
        for (int i = 2; i <= 4; ++i)
            T_SBox(i, i, W - 2, H - 2, 7, -1, -1);
    } else {
        ReleasedRings(W, H, true);
    }
}

void IconButtonObj::DrawIt(HDC dc) { DrawFrames(dc); }

// Moves the face two pixels right and down within the same device, running over the bevel, which
// DrawFrames then restores. The text buttons' DrawIt uses the same distance while Hot, so a
// repaint during a press puts the caption in the same place.
void IconButtonObj::ShiftDown(HDC dc) { BitBlt(dc, 5, 5, Width() - 1, Height() - 1, dc, 3, 3, SRCCOPY); }

void IconButtonObj::ShiftUp(HDC dc) { BitBlt(dc, 3, 3, Width() - 1, Height() - 1, dc, 5, 5, SRCCOPY); }

void IconButtonObj::WMLButtonDown(TMessage&) { PressDown(*this); }

void IconButtonObj::WMMouseMove(TMessage& msg) { PressMove(*this, Inside(msg.LParam)); }

void IconButtonObj::WMLButtonUp(TMessage&) { PressUp(*this); }

void IconButtonObj::Clicked() {
    if (Parent)
        ::hv::PostMessage(Parent->HWindow, WM_BUTTONCLICK, 0, StringCRC(BHandle));
    NewTimer(ClickTimer, 0);
}

// --- TextButtonObj ---------------------------------------------------------------------------

TextButtonObj::TextButtonObj(TWindow* parent, std::string_view handle, std::string_view caption, int X1, int Y1,
                             int X2, int Y2)
    : IconButtonObj(parent, handle, caption, 0, 0, 0, X1, Y1, X2, Y2) {}

void TextButtonObj::DrawFrames(HDC dc) {
    UseDC use(dc);
    SetFixedPal();
    const int W = Width(), H = Height();
    OpenCornerOutline(W, H);
    // An active button gets a second dark ring inside the outline. The bevel then keeps only its
    // inner ring, in the pressed and in the released look.
    if (BoxActive)
        T_SBox(1, 1, W - 2, H - 2, 0, 0, -1);
    if (Hot) {
        if (!BoxActive)
            T_SBox(1, 1, W - 2, H - 2, 8, 7, -1);
        T_SBox(2, 2, W - 3, H - 3, BoxActive ? 8 : 7, 7, -1);
    } else {
        ReleasedRings(W, H, !BoxActive);
    }
    RestorePal();
}

void TextButtonObj::DrawIt(HDC dc) {
    DrawFrames(dc);
    UseDC use(dc);
    const int W = Width(), H = Height();
    T_SetFont(T_Fnt_SYS);
    FaceFill(W, H);
    const int shift = Hot ? 2 : 0;
    // Centred by halves: with W = 80 and a caption 30 wide, x is 39 - 15 = 24, or 26 while
    // pressed.
    T_Write((W - 1) / 2 - T_StringWidth(Caption) / 2 + shift, (H - 1) / 2 - T_StringHieght(Caption) / 2 + shift, 0,
            Caption);
    DisposeFont();
}

void TextButtonObj::MakeActive() {
    BoxActive = true;
    // Draws immediately instead of waiting for a paint, so the window must already exist.
    OwnDC dc(HWindow);
    DrawIt(dc.get());
}

void TextButtonObj::MakeDosile() {
    BoxActive = false;
    OwnDC dc(HWindow);
    DrawIt(dc.get());
}

// --- BesideButtonObj ---------------------------------------------------------------------------

BesideButtonObj::BesideButtonObj(TWindow* parent, int32_t icon, std::string_view handle, std::string_view caption,
                                 int X1, int Y1, int X2, int Y2)
    : IconButtonObj(parent, handle, caption, icon, 0, 0, X1, Y1, X2, Y2) {}

void BesideButtonObj::DrawIt(HDC dc) {
    DrawFrames(dc);
    UseDC use(dc);
    const int W = Width(), H = Height();
    T_SetFont(T_Fnt_Roman16);
    FaceFill(W, H);
    const int shift = Hot ? 2 : 0;
    T_Write(39 + shift, (H - 1) / 2 - T_StringHieght(Caption) / 2 + shift, 0, Caption);
    DisposeFont();
    // Another control may have changed the current library since the last paint, so it is chosen
    // again right before the icon.
    T_ChangeLib("ICONSYS");
    T_Icon(5, 4, Icon);
}

void BesideButtonObj::MakeActive() {
    BoxActive = true;
    OwnDC dc(HWindow);
    DrawIt(dc.get());
}

void BesideButtonObj::MakeDosile() {
    BoxActive = false;
    OwnDC dc(HWindow);
    DrawIt(dc.get());
}

// --- BitButtonObj ------------------------------------------------------------------------------

HV_BEGIN_RESPONSE_TABLE(BitButtonObj, TPlateCon)
    HV_MESSAGE(WM_LBUTTONDOWN, WMLButtonDown)
    HV_MESSAGE(WM_MOUSEMOVE, WMMouseMove)
HV_END_RESPONSE_TABLE;

// The number serves twice: as text it is the plate's handle, as a value it sets the message of a
// click. The released icon comes first in the arguments; I_Icon keeps the pressed one and O_Icon
// the released one.
BitButtonObj::BitButtonObj(TWindow* parent, int number, int32_t releasedIcon, int32_t pressedIcon, int iconX,
                           int iconY, int X1, int Y1, int X2, int Y2)
    : TPlateCon(parent, "BABY WINDOW", std::to_string(number), X1, Y1, X2, Y2), IHandle(number),
      I_Icon(pressedIcon), O_Icon(releasedIcon), ShiftX(iconX), ShiftY(iconY) {}

void BitButtonObj::GetWindowClass(WNDCLASS& wc) {
    TPlateCon::GetWindowClass(wc);
    wc.style = CS_DBLCLKS;
    wc.hbrBackground = nullptr;
}

void BitButtonObj::Paint(HDC dc, PAINTSTRUCT&) {
    T_ChangeLib("ICONSYS");
    UseDC use(dc);
    DrawIt(dc);
}

void BitButtonObj::DrawFrames(HDC dc) {
    UseDC use(dc);
    // The pressed and released faces come from "ICONSYS" also when another
    // library is open between two paints.
    T_ChangeLib("ICONSYS");
    T_Icon(ShiftX, ShiftY, Hot ? I_Icon : O_Icon);
}

void BitButtonObj::DrawIt(HDC dc) { DrawFrames(dc); }

void BitButtonObj::WMLButtonDown(TMessage&) { PressDown(*this); }

void BitButtonObj::WMMouseMove(TMessage& msg) { PressMove(*this, Inside(msg.LParam)); }

void BitButtonObj::WMLButtonUp(TMessage&) { PressUp(*this); }

void BitButtonObj::Clicked() {
    // The message number itself names the button: number 5 posts WM_USER + 5 with both parameters
    // 0. The numbers must therefore keep clear of the parent's other user messages.
    if (Parent)
        ::hv::PostMessage(Parent->HWindow, UINT(WM_USER + IHandle), 0, 0);
}

// --- GetIconSplitObj ---------------------------------------------------------------------------

HV_BEGIN_RESPONSE_TABLE(GetIconSplitObj, TWindow)
    HV_MESSAGE(WM_LBUTTONDOWN, WMLButtonDown)
    HV_MESSAGE(WM_LBUTTONDBLCLK, WMLButtonDblClk)
HV_END_RESPONSE_TABLE;

GetIconSplitObj::GetIconSplitObj(TWindow* parent, std::string_view iconLibName, int X, int Y, int width)
    : TWindow(parent, "ICON WINDOW"), ParentWin(parent), IconLibName(iconLibName), stripWidth_(width) {
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPSIBLINGS | WS_HSCROLL;
    Attr.X = X;
    Attr.Y = Y - 2;
    Attr.W = width;
    Attr.H = 110;
    T_ChangeLib(IconLibName);
    // Created with an empty range, which SetIconRange then fills in; that call uses the scroller,
    // so it has to come second.
    Scroller = std::make_unique<TScroller>(this, kUnit, 1, 0L, 0L);
    SetIconRange();
}

void GetIconSplitObj::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    wc.style = CS_DBLCLKS;
}

void GetIconSplitObj::SetIconRange() {
    T_ChangeLib(IconLibName);
    const long icons = T_TotalIcons();
    // The width of all icons less the whole columns in view, in scroll units: with 20 icons and 6
    // columns in view, the width of 14 columns. Fewer icons than columns give a negative value,
    // which is raised to 0.
    const long range = (icons * kColumn - long(stripWidth_ / kColumn) * kColumn) / kUnit;
    Scroller->SetRange(std::max(0L, range), 0L);
    if (HWindow)
        Scroller->SetSBarRange();
}

void GetIconSplitObj::Paint(HDC dc, PAINTSTRUCT&) {
    T_ChangeLib(IconLibName);
    const int32_t total = T_TotalIcons();
    // A click beyond the last icon, or a library that has become shorter, is corrected here: with
    // 10 icons a Selected of 12 becomes 9.
    if (total > 0 && Selected >= total)
        Selected = WORD(total - 1);
    UseDC use(dc);
    SetFixedPal();
    T_SetFont(T_Fnt_Mini);
    // Rounded down, so a column partly scrolled off on the left is still drawn.
    const int first = int(Scroller->XPos * kUnit / kColumn);
    for (int i = first; i <= first + 5; ++i)
        DrawColumn(i);
    DisposeFont();
    RestorePal();
}

void GetIconSplitObj::DrawColumn(int i) {
    T_Line(kColumn * i - 1, 0, kColumn * i - 1, 100, 8);
    // An index without an icon gives 0, and the column keeps only its separator line.
    const int32_t h = T_IconIDXHandle(i);
    if (h == 0)
        return;
    const int x0 = kColumn * i + 22, y0 = 2;
    T_Icon(x0, y0 + 2, h, IconForm::Deep);
    T_Icon(x0, y0 + 48, h, IconForm::Colour16);
    const bool chosenIcon = i == Selected;
    // Two arrowheads beside each row, black beside the chosen form of the
    // chosen icon: rows of 5, 4, 3, 2, 1 pixels up from the widest one and
    // 4, 3, 2, 1 below it, from the base outwards.
    for (WORD row : {kSelect256, kSelect16}) {
        const int widest = row == kSelect256 ? y0 + 14 : y0 + 60;
        const int32_t colour = chosenIcon && row == Select48 ? 0 : 15;
        for (int k = -4; k <= 4; ++k) {
            const int len = 5 - std::abs(k);
            const int y = widest + k;
            T_Line(x0 - 7, y, x0 - 7 + len, y, colour);
            T_Line(x0 + 39, y, x0 + 39 - len, y, colour);
        }
    }
    const std::string text = Long2Hex(h);
    const int tw = T_StringWidth(text);
    const int tx = x0 + 15 - tw / 2;
    // The chosen icon's handle is shown in reversed colours.
    const int32_t box = chosenIcon ? 0 : 15;
    T_FBox(tx, y0 + 35, tx + tw, y0 + 45, box, box);
    T_Write(tx, y0 + 34, Prime[chosenIcon ? 15 : 0], text);
}

void GetIconSplitObj::WMLButtonDown(TMessage& msg) {
    POINT p = MAKEPOINT(msg.LParam);
    // Columns are counted from the start of the strip, so the scrolled distance is added to the
    // window position.
    const long at = Scroller->XPos * kUnit + p.x;
    Selected = WORD(std::max(0L, at) / kColumn);
    // The two forms are drawn from y = 4 and y = 50, and 46 divides them.
    Select48 = p.y < 46 ? kSelect256 : kSelect16;
    ::hv::InvalidateRect(HWindow, nullptr, FALSE);
}

void GetIconSplitObj::WMLButtonDblClk(TMessage&) {
    T_ChangeLib(IconLibName);
    // The parent gets the form and the column index, not the icon's handle.
    if (ParentWin)
        ::hv::PostMessage(ParentWin->HWindow, WM_ICONCHOSEN, Select48, Selected);
}

// --- StatBar -------------------------------------------------------------------------------------

StatBar::StatBar(TWindow* parent, int32_t start, int32_t maximum, int X, int Y, int width, int height)
    : TWindow(parent, "StatWin"), Max(maximum) {
    Attr.Style = WS_CHILD | WS_VISIBLE;
    Attr.X = X;
    Attr.Y = Y;
    Attr.W = width;
    Attr.H = height;
    // Apart from 65000, the maximum is kept in units of 1024 and held within a WORD: 500 gives 0,
    // raised to 1, and 100,000,000 gives 97656, cut to 65535.
    if (maximum == 65000)
        KTot = 65000;
    else
        KTot = WORD(std::clamp<int32_t>(maximum / 1024, 1, 65535));
    KProg = WORD(start / 1024);
    Percent = PercentOf(start, maximum);
}

void StatBar::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    wc.hbrBackground = nullptr;
}

int32_t StatBar::PercentOf(int32_t position, int32_t maximum) {
    if (maximum == 0)
        return 0; // a bar with nothing to do stays empty
    // Rounds to the nearest whole number, with halves going to the even one by default: 1 of 8 is
    // 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. A position beyond the maximum gives more
    // than 100.
    return int32_t(std::nearbyint(double(position) / double(maximum) * 100.0));
}

// Measures with the font now selected, so the caller must have set the bar's font and a device.
// The centring has to match that of Paint, or parts of the old text would stay.
RECT StatBar::TextRect(int32_t percent) {
    RECT c;
    GetClientRect(HWindow, &c);
    const std::string text = std::to_string(percent) + "%";
    const int tw = T_StringWidth(text), th = T_StringHieght(text);
    const int x = (c.right - 1 - c.left) / 2 - tw / 2;
    const int y = (c.bottom - 1 - c.top) / 2 - th / 2;
    return RECT{x, y, x + tw, y + th};
}

void StatBar::SetProg(int32_t position) {
    const int32_t p = PercentOf(position, Max);
    // Steps within the same whole percent cost no redraw.
    if (p == Percent)
        return;
    const int32_t old = Percent;
    Percent = p;
    KProg = WORD(position / 1024);
    if (!HWindow)
        return;
    RECT c;
    GetClientRect(HWindow, &c);
    const int w = c.right - c.left - 4;
    auto end = [&](int32_t pct) { return int(std::clamp<int32_t>(pct, 0, 100) * w / 100); };
    // Only the strip between the old and new ends is repainted, whichever way the bar moves; the 4
    // extra pixels cover the two edge lines. For a width of 104, going from 40 to 41 percent
    // invalidates x from 40 up to 45.
    const RECT bar{std::min(end(old), end(p)), c.top + 2, std::max(end(old), end(p)) + 4, c.bottom - 2};
    ::hv::InvalidateRect(HWindow, &bar, FALSE);
    if (!ShowsText())
        return;
    // The old text may reach beyond the new one ("100%" back to "99%").
    OwnDC dc(HWindow);
    UseDC use(dc.get());
    T_SetFont(T_Fnt_SYS);
    const RECT oldText = TextRect(old), newText = TextRect(p);
    DisposeFont();
    ::hv::InvalidateRect(HWindow, &oldText, FALSE);
    ::hv::InvalidateRect(HWindow, &newText, FALSE);
}

void StatBar::Paint(HDC dc, PAINTSTRUCT&) {
    UseDC use(dc);
    SetFixedPal();
    T_SetFont(T_Fnt_SYS);
    RECT c;
    GetClientRect(HWindow, &c);
    const int L = c.left, T = c.top, X2 = c.right - 1, Y2 = c.bottom - 1;
    if (W_RealScreenBPP >= 8)
        T_SBox(L, T, X2, Y2, kPalDarkGrey, kPalLightestGrey, -1);
    else
        T_SBox(L, T, X2, Y2, 8, 15, -1);
    T_Box(L + 1, T + 1, X2 - 1, Y2 - 1, 0);
    // A position beyond the maximum fills the bar, never more.
    const int f = std::clamp<int32_t>(Percent, 0, 100) * (X2 - L - 4) / 100;
    T_FBox(L + 2, T + 2, f + 2, Y2 - 2, 4, 4);
    // At 100 percent nothing is left to fill: for a width of 104, X2 is 103, f is 99, and f + 2
    // equals X2 - 2.
    if (f + 2 < X2 - 2)
        T_FBox(f + 2, T + 2, X2 - 2, Y2 - 2, 7, 7);
    T_Line(f + 2, T + 2, f + 2, Y2 - 1, 0);
    T_Line(f + 3, T + 2, f + 3, Y2 - 1, 8);
    if (ShowsText()) {
        const std::string text = std::to_string(Percent) + "%";
        T_Write((X2 - L) / 2 - T_StringWidth(text) / 2, (Y2 - T) / 2 - T_StringHieght(text) / 2, 15, text);
    }
    // Drawn again because the edge lines run into the frame: at 100 percent the second one lies on
    // column X2 - 1.
    T_Box(L + 1, T + 1, X2 - 1, Y2 - 1, 0);
    DisposeFont();
    RestorePal();
}

} // namespace hv
