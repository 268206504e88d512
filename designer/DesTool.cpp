/*
 * Implements the shapes of a form design that are placed, moved and resized with the mouse on a
 * drawing window. A button-down plants a shape or grabs one of its nodes, moves erase and redraw
 * an inverted outline, and the button-up ends the drag. The first button-up also runs Complete,
 * which asks for texts, font or picture where the shape needs them and then reports the shape to
 * MasterWin by message. EntList holds the stored shapes, and ToItem and FromItem carry a shape to
 * and from its design record. Interactive drawing goes to the engine's current device GlobDC,
 * while ProofDraw paints the finished look.
 */
#include "designer/DesTool.h"

#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/Paths.h"
#include "common/core/TarnStr.h"
#include "common/core/TarnTool.h"
#include "common/core/WorkDir.h"
#include "common/gui/Lead.h"
#include "common/gui/W_Draw.h"
#include "common/gui/W_Photo.h"
#include "designer/FuncLib.h"
#include "platform/CommDlg.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdlib>

namespace hv {

TWin* MasterPtr = nullptr;
TWindow* OwnerPtr = nullptr;
HWND MasterWin = 0;
HWND EasleWin = 0;
// A shape takes these two colours in its constructor, again when StoreEnt first lists it, and
// again when it is deselected.
uint16_t Border = 1;
uint16_t Interior = 15;
uint16_t GridLock = 4;
// When true, text shapes leave out the frame that ProofDraw otherwise draws round their box.
bool Preview = false;

// Owns the shapes in it, since FreeList deletes them. A null slot is free; the order of the slots
// is kept when PackList closes gaps.
std::array<DesProto*, kEntSlots> EntList{};

namespace {

// The colour handles and rubber bands are drawn in; under R2_NOT only the
// inversion counts.
constexpr int32_t kGrabColour = 8;

// Handles, by inversion (the caller has set R2_NOT).
void Square(int x, int y) { T_FBox(x - 3, y - 3, x + 3, y + 3, kGrabColour, kGrabColour); }
void SmallSquare(int x, int y) { T_FBox(x - 2, y - 2, x + 2, y + 2, kGrabColour, kGrabColour); }
// A triangle above the corner: rows y-1 .. y-6 ending at x, 6 .. 1 long.
void Grip(int x, int y) {
    // T_Line leaves out its end point, so n = 6 inverts x-6 to x-1 on row y-1, and n = 1 just x-1
    // on row y-6.
    for (int n = 6; n >= 1; --n)
        T_Line(x - n, y - (7 - n), x, y - (7 - n), kGrabColour);
}
// An arrowhead at (x, y) pointing right (or left): rows y-1 .. y-5 of
// lengths 5 .. 1, then rows y .. y+3 of lengths 4 .. 1.
void HWedge(int x, int y, bool right) {
    const int s = right ? 1 : -1;
    for (int n = 5; n >= 1; --n)
        T_Line(x + s * n, y - (6 - n), x, y - (6 - n), kGrabColour);
    for (int n = 4; n >= 1; --n)
        T_Line(x + s * n, y + (4 - n), x, y + (4 - n), kGrabColour);
}
// The same pointing down, columns for rows.
void VWedge(int x, int y) {
    for (int n = 5; n >= 1; --n)
        T_Line(x - (6 - n), y + n, x - (6 - n), y, kGrabColour);
    for (int n = 4; n >= 1; --n)
        T_Line(x + (4 - n), y + n, x + (4 - n), y, kGrabColour);
}

// Runs the rest of a drawing sequence with an inverting mix.
class InvertMix {
public:
    // Inverting the same pixels twice restores them, which is how the drag code erases an outline.
    // Instances may nest: the one in DrawGrabs saves R2_NOT and puts it back, so the Outline call
    // that follows in Draw still inverts. Both ends test GlobDC, as there may be no device.
    InvertMix() : old_(GlobDC ? SetROP2(GlobDC, R2_NOT) : 0) {}
    ~InvertMix() {
        if (GlobDC)
            SetROP2(GlobDC, old_);
    }
    InvertMix(const InvertMix&) = delete;
    InvertMix& operator=(const InvertMix&) = delete;

private:
    int old_;
};

// A drawing context for measuring when none is current (a design read from
// a file is measured before the easel paints it).
class MeasureDC {
public:
    // Takes the window's device when none is current, so measuring in the middle of a paint stays
    // on the paint's own device.
    explicit MeasureDC(HWND hwnd) : hwnd_(hwnd) {
        if (!GlobDC) {
            dc_ = GetDC(hwnd);
            SetDC(dc_);
        }
    }
    ~MeasureDC() {
        if (dc_) {
            SetDC(nullptr);
            ReleaseDC(hwnd_, dc_);
        }
    }
    MeasureDC(const MeasureDC&) = delete;
    MeasureDC& operator=(const MeasureDC&) = delete;

private:
    HWND hwnd_;
    HDC dc_;
};

// Consumes the region: it is deleted before the return, so callers pass one made for this test and
// must not use it again.
bool InRegion(HRGN rgn, int X, int Y) {
    const bool in = PtInRegion(rgn, X, Y);
    DeleteObject(rgn);
    return in;
}

// a minus b, both consumed; the result is a.
HRGN Minus(HRGN a, HRGN b) {
    CombineRgn(a, a, b, RGN_DIFF);
    DeleteObject(b);
    return a;
}

std::string Clipped80(std::string s) {
    if (s.size() > kDesTextMax)
        s.resize(kDesTextMax);
    return s;
}

bool Blank(std::string_view s) { return String_Clean(s).empty(); }

void InvalidateBox(HWND hwnd, int l, int t, int r, int b) {
    RECT rc{l, t, r, b};
    InvalidateRect(hwnd, &rc, TRUE);
}

// Runs a dialog with the drawing context given back, then takes a new one
// for the window, when one was current.
template <class F>
auto WithDialog(HWND hwnd, F f) {
    // A modal dialog runs its own message loop, in which windows repaint, so the device is not
    // held across it. The new device starts without the fonts or clipping selected into the old
    // one; select them again after the dialog. The callable must return a value.
    const bool had = bool(GlobDC);
    if (had) {
        ReleaseDC(hwnd, GlobDC);
        SetDC(nullptr);
    }
    auto result = f();
    if (had)
        SetDC(GetDC(hwnd));
    return result;
}

} // namespace

// Turns a readable filter into the null-separated pairs the file dialog expects: "Bitmaps|*.BMP|"
// becomes "Bitmaps", a null, "*.BMP", a null.
std::string DialogFilter(std::string_view pairs) {
    std::string out(pairs);
    std::replace(out.begin(), out.end(), '|', '\0');
    return out;
}

// The hit area is a square of 9 by 9 pixels: a node at 100 accepts 96 to 104.
bool OnNode(int X, int Y, int NX, int NY) { return NX - 4 <= X && X <= NX + 4 && NY - 4 <= Y && Y <= NY + 4; }

// --- DesProto ------------------------------------------------------------------------------

DesProto::DesProto(HWND hDraw) : HDraw(hDraw), FC(Border), BC(Interior) {}

DesProto::~DesProto() { ReleasePtrParam(this); }

// Lines and text boxes can be dragged to the left of their first point, so X1 may exceed X2. Code
// that needs a true left, top, right and bottom goes through here.
void DesProto::NormRect(int& l, int& t, int& r, int& b) const {
    l = std::min(X1, X2);
    r = std::max(X1, X2);
    t = std::min(Y1, Y2);
    b = std::max(Y1, Y2);
}

void DesProto::InvalidateAround(int grow) {
    int l, t, r, b;
    NormRect(l, t, r, b);
    InvalidateBox(HDraw, l - grow, t - grow, r + grow, b + grow);
}

void DesProto::Select() {
    int l, t, r, b;
    NormRect(l, t, r, b);
    // The right side grows by 6 since a text's arrowhead reaches 5 pixels past X2 and an invalid
    // rectangle leaves out its right edge. The repaint shows or removes the handles, so nothing is
    // inverted here.
    InvalidateBox(HDraw, l - 5, t - 5, r + 6, b + 5);
    Selected = true;
}

// Besides dropping the handles this recolours the shape with the current Border and Interior.
void DesProto::DeSelect() {
    FC = Border;
    BC = Interior;
    int l, t, r, b;
    NormRect(l, t, r, b);
    InvalidateBox(HDraw, l - 5, t - 5, r + 6, b + 5);
    Selected = false;
}

// SendMessage returns after MasterWin has dealt with the request, which may end the shape's life,
// so nothing here touches the object afterwards.
void DesProto::KeyPress() { SendMessage(MasterWin, WM_DELETEENT, 0, PtrToParam(this)); }

void DesProto::Plant(int X, int Y) {
    X1 = int16_t(X);
    Y1 = int16_t(Y);
}

// Gives the point that a move is measured from. GeometryUpdate shifts the shape by the distance
// from this point to (DX, DY), so starting a move with exactly this point makes the first shift
// zero. Lines override it with their midpoint.
void DesProto::MoveOrigin(int& ox, int& oy) const {
    ox = X1;
    oy = Y1;
}

bool DesProto::OnAnyNode(int X, int Y) {
    int ox, oy;
    // Passing false keeps the test free of side effects; with true, a line would exchange its
    // ends.
    return OnResizeNode(X, Y, ox, oy, false) || OnMoveNode(X, Y);
}

// A grab draws twice. The first Draw has DX, DY on the node's own position, so the geometry stays
// put and the resting outline is inverted away; the second draws at the pointer. A box at (10, 10)
// grabbed for a move at (12, 13) thus shifts by 0, then by (2, 3). The resize node is tested first
// and wins where the two overlap. A press on a resting shape away from its nodes draws nothing.
void DesProto::MouseDown(int X, int Y) {
    if (!Planted) {
        Plant(X, Y);
        Planted = true;
    }
    SetResizing(true);
    int ox = 0, oy = 0;
    if (Active && OnResizeNode(X, Y, ox, oy, true)) {
        DX = int16_t(ox);
        DY = int16_t(oy);
        Active = false;
        Draw(); // the resting outline off
    } else if (Active && OnMoveNode(X, Y)) {
        SetResizing(false);
        MoveOrigin(ox, oy);
        DX = int16_t(ox);
        DY = int16_t(oy);
        Active = false;
        Draw();
    }
    DX = int16_t(X);
    DY = int16_t(Y);
    if (!Active)
        Draw(); // the outline at the pointer
}

void DesProto::MouseMove(int X, int Y) {
    if (!Planted || Active)
        return;
    DragTo(X, Y);
}

// The order matters: the first Draw repeats the outline at the old DX, DY and so erases it, the
// second draws it at the new point. Changing DX, DY before the first call would leave the old
// outline on the screen.
void DesProto::DragTo(int X, int Y) {
    Draw();
    DX = int16_t(X);
    DY = int16_t(Y);
    Draw();
}

void DesProto::MouseUp(int X, int Y) {
    if (!Planted)
        return;
    if (!Active) {
        Draw();
        DX = int16_t(X);
        DY = int16_t(Y);
        Draw();
    }
    // The shape is at rest before Complete opens any dialog, so a Draw during the dialog no longer
    // runs GeometryUpdate.
    Active = true;
    // A shape already stored is just moved or resized and must not be asked for its texts and
    // stored again.
    if (Added)
        return;
    Complete();
}

void DesProto::MouseDouble() {}

void DesProto::Complete() {
    Added = true;
    PostStoreEnt();
}

void DesProto::Discard() {
    Added = false;
    // Erases the outline by inverting it once more. This has to come before Planted is cleared, as
    // Draw paints nothing for an unplanted shape.
    Draw();
    Planted = false;
    Active = false; // the next button-down starts over
    ClearTexts();
}

void DesProto::Draw() {
    // The geometry follows DX, DY even when there is no device to draw on, so a drag leaves
    // correct corners in any case.
    if (!Active)
        GeometryUpdate();
    if (!Planted || !GlobDC)
        return;
    InvertMix mix;
    if (Selected)
        DrawGrabs();
    Outline();
}

void DesProto::DrawGrabs() {
    // When called from Draw this is the second update with the same DX, DY. Every GeometryUpdate
    // must therefore be repeatable: after a move the origin equals DX, DY and the second shift is
    // zero.
    if (!Active)
        GeometryUpdate();
    if (!Planted || !GlobDC)
        return;
    InvertMix mix;
    Grabs();
}

// Posted, so it is handled after the running mouse handler has returned; code after the call still
// works on the shape first. SendStoreEnt instead has the message handled before it returns.
void DesProto::PostStoreEnt() { PostMessage(MasterWin, WM_STOREENT, 0, PtrToParam(this)); }
void DesProto::SendStoreEnt() { SendMessage(MasterWin, WM_STOREENT, 0, PtrToParam(this)); }

// The dialog edits a copy, so anything but OK leaves the text as it was. An accepted answer is cut
// to kDesTextMax.
int DesProto::AskText(std::string_view caption, std::string_view prompt, std::string& text) {
    return WithDialog(HDraw, [&] {
        std::string buffer = text;
        const int r = TInputDialog(OwnerPtr, caption, prompt, buffer, kDesTextMax).Execute();
        if (r == IDOK)
            text = Clipped80(buffer);
        return r;
    });
}

// False covers two cases and the caller must stop in both: a cancelled dialog keeps the shape and
// its old text, while a blank answer discards the shape.
bool DesProto::TakeText(std::string_view caption, std::string_view prompt, std::string& text, bool upper) {
    std::string answer = text;
    if (AskText(caption, prompt, answer) != IDOK)
        return false; // stays planted, to be finished by the next button-up
    text = upper ? String_UpCase(answer) : answer;
    if (Blank(text)) {
        Discard();
        return false;
    }
    return true;
}

void DesProto::ToItem(DesignItem& it) const {
    it.Kind = GetType();
    it.FC = int16_t(FC);
    it.BC = int16_t(BC);
    it.X1 = X1;
    it.Y1 = Y1;
    it.X2 = X2;
    it.Y2 = Y2;
}

void DesProto::FromItem(const DesignItem& it) {
    FC = uint16_t(it.FC);
    BC = uint16_t(it.BC);
    X1 = it.X1;
    Y1 = it.Y1;
    X2 = it.X2;
    Y2 = it.Y2;
    // DX, DY are put on the second corner and the shape is marked planted and at rest, so the
    // first Draw takes the corners as read. Selected is cleared because several constructors set
    // it.
    DX = X2;
    DY = Y2;
    Planted = true;
    Active = true;
    Selected = false;
}

// --- rectangles ---------------------------------------------------------------------------

DesBoxBase::DesBoxBase(HWND hDraw) : DesProto(hDraw) { Selected = true; }

bool DesBoxBase::OnResizeNode(int X, int Y, int& ox, int& oy, bool) {
    // The handle lies inside the corner, up and to the left, so the hit area is shifted by 2: for
    // X2 = 100 it runs from 94 to 102, and the grip covers 94 to 99.
    if (!OnNode(X + 2, Y + 2, X2, Y2))
        return false;
    ox = X2;
    oy = Y2;
    return true;
}

bool DesBoxBase::OnMoveNode(int X, int Y) { return OnNode(X, Y, X1, Y1); }

void DesBoxBase::GeometryUpdate() {
    if (CornerNode) {
        // A resized box stays at least 8 pixels wide and high and cannot turn over: with X1 = 20 a
        // pointer at 23 gives X2 = 28.
        DX = int16_t(std::max<int>(DX, X1 + 8));
        DY = int16_t(std::max<int>(DY, Y1 + 8));
        X2 = DX;
        Y2 = DY;
    } else {
        const int dx = DX - X1, dy = DY - Y1;
        X1 = DX;
        Y1 = DY;
        X2 = int16_t(X2 + dx);
        Y2 = int16_t(Y2 + dy);
    }
}

void DesBoxBase::Outline() { T_Box(X1, Y1, X2, Y2, kGrabColour); }

void DesBoxBase::Grabs() {
    Square(X1, Y1);
    Grip(X2, Y2);
}

// While the second corner is dragged only the area around the old and the
// new corner changes; the two redraws are clipped to it.
void DesBoxBase::DragTo(int X, int Y) {
    if (!CornerNode || !GlobDC) {
        DesProto::DragTo(X, Y);
        return;
    }
    const int f = std::abs(X2 - X), g = std::abs(Y2 - Y);
    // Three areas are joined: a strip round the right edge, one round the bottom edge, and the
    // corner between old and new position. With X2 = 100 and the pointer at 110, f is 10 and the
    // strip runs from 85 to 115. The top and left edges outside it are the same before and after,
    // so they need no redraw. A move shifts every edge and so takes the unclipped way above.
    HRGN clip = CreateRectRgn(X2 - f - 5, Y1 - 5, X2 + f + 5, Y2 + 5);
    HRGN b = CreateRectRgn(X1 - 5, Y2 - g - 5, X2 + 5, Y2 + g + 5);
    HRGN c = CreateRectRgn(X2 - f - 5, Y2 - g - 5, X2 + f + 5, Y2 + g + 5);
    CombineRgn(clip, clip, b, RGN_OR);
    CombineRgn(clip, clip, c, RGN_OR);
    DeleteObject(b);
    DeleteObject(c);
    SelectClipRgn(GlobDC, clip);
    DesProto::DragTo(X, Y);
    SelectClipRgn(GlobDC, nullptr);
    DeleteObject(clip);
}

void DesRect::ProofDraw() { T_Box(X1, Y1, X2, Y2, FC); }

// Only a band about 4 pixels to either side of the outline counts. A box from 10 to 50 is hit
// between 6 and 14 or 46 and 54, so shapes lying inside it can still be picked.
bool DesRect::PointOnObject(int X, int Y) {
    int l, t, r, b;
    NormRect(l, t, r, b);
    return InRegion(Minus(CreateRectRgn(l - 4, t - 4, r + 4, b + 4), CreateRectRgn(l + 4, t + 4, r - 4, b - 4)), X,
                    Y);
}

void DesBevel::ProofDraw() {
    T_Box(X1, Y1, X2 - 1, Y2 - 1, 8);
    T_Box(X1 + 1, Y1 + 1, X2, Y2, 15);
}

// Same call as in DesExtrude with the two edge colours exchanged; -1 leaves the inside unpainted,
// so shapes below show through.
void DesIndent::ProofDraw() { T_SBox(X1, Y1, X2, Y2, 8, 15, -1); }

void DesExtrude::ProofDraw() { T_SBox(X1, Y1, X2, Y2, 15, 8, -1); }

void DesFillRect::ProofDraw() { T_FBox(X1, Y1, X2, Y2, FC, BC); }

bool DesFillRect::PointOnObject(int X, int Y) {
    int l, t, r, b;
    NormRect(l, t, r, b);
    return InRegion(CreateRectRgn(l - 2, t - 2, r + 2, b + 2), X, Y);
}

void DesPlainButton::ProofDraw() {
    // A black border with its corner pixels open, two raised rings, the face.
    T_Line(X1 + 1, Y1, X2, Y1, 0);
    T_Line(X1 + 1, Y2, X2, Y2, 0);
    T_Line(X1, Y1 + 1, X1, Y2, 0);
    T_Line(X2, Y1 + 1, X2, Y2, 0);
    T_SBox(X1 + 1, Y1 + 1, X2 - 1, Y2 - 1, 15, 8, -1);
    T_SBox(X1 + 2, Y1 + 2, X2 - 2, Y2 - 2, 15, 8, 7);
    // Painting sets the shape's own colour, so a painted button is saved with 0 whatever Border
    // was when it was stored or deselected.
    FC = 0;
    T_SetFont(T_Fnt_SYS);
    const int w = T_StringWidth(BoxText), h = T_StringHieght(BoxText);
    // Centres the text: for X1 = 10, X2 = 110 and a text 40 wide it starts at 50 + 10 - 20 = 40. A
    // text wider than the button starts to the left of it.
    T_Write((X2 - X1) / 2 + X1 - w / 2, (Y2 - Y1) / 2 + Y1 - h / 2, 0, BoxText);
    DisposeFont();
}

void DesPlainButton::MouseUp(int X, int Y) {
    // Must be stored before the base call, because that may run Complete, which reads it.
    UpX_ = X;
    DesFillRect::MouseUp(X, Y);
}

void DesPlainButton::Complete() {
    // The minimum width keeps X2 away from X1 during a resize, so a click without a sideways drag
    // is recognised by the release column instead.
    if (X1 == X2 || UpX_ == X1) {
        Discard();
        return;
    }
    std::string id = ButtonID;
    // Cancelling here keeps the present ID and goes on to the caption, whereas an ID that is empty
    // after cleaning discards the button.
    if (AskText(kButtonIdTitle, kButtonIdPrompt, id) == IDOK) {
        ButtonID = String_UpCase(String_Clean(id));
        if (ButtonID.empty()) {
            Discard();
            return;
        }
    }
    if (!TakeText(kCaptionTitle, kCaptionPrompt, BoxText))
        return;
    Added = true;
    SendStoreEnt();
}

void DesPlainButton::MouseDouble() {
    std::string id = ButtonID;
    if (AskText(kButtonIdTitle, kButtonIdPrompt, id) == IDOK)
        ButtonID = String_UpCase(String_Clean(id));
    std::string text = BoxText;
    if (AskText(kCaptionTitle, kCaptionPrompt, text) == IDOK && !Blank(text)) {
        InvalidateAround(5);
        BoxText = text;
    }
}

// Discard calls this, so the next button-down starts the same object with empty texts.
void DesPlainButton::ClearTexts() {
    BoxText.clear();
    ButtonID.clear();
}

void DesPlainButton::ToItem(DesignItem& it) const {
    DesFillRect::ToItem(it);
    it.Text = BoxText;
    it.ButtonID = ButtonID;
}

void DesPlainButton::FromItem(const DesignItem& it) {
    DesFillRect::FromItem(it);
    BoxText = it.Text;
    ButtonID = it.ButtonID;
}

void DesEllipse::Outline() {
    T_Ellipse(X1, Y1, X2, Y2, kGrabColour);
    T_Box(X1, Y1, X2, Y2, kGrabColour);
}

void DesEllipse::ProofDraw() { T_Ellipse(X1, Y1, X2, Y2, FC); }

// As with the rectangle, just a ring along the outline is hit: the area between an ellipse 4
// pixels larger and one 4 pixels smaller on each side.
bool DesEllipse::PointOnObject(int X, int Y) {
    int l, t, r, b;
    NormRect(l, t, r, b);
    return InRegion(
        Minus(CreateEllipticRgn(l - 4, t - 4, r + 4, b + 4), CreateEllipticRgn(l + 4, t + 4, r - 4, b - 4)), X, Y);
}

void DesFillEllipse::ProofDraw() { T_FEllipse(X1, Y1, X2, Y2, FC, BC); }

bool DesFillEllipse::PointOnObject(int X, int Y) {
    int l, t, r, b;
    NormRect(l, t, r, b);
    return InRegion(CreateEllipticRgn(l - 2, t - 2, r + 2, b + 2), X, Y);
}

void DesFrame::Outline() {
    T_Box(X1, Y1, X2, Y2, kGrabColour);
    T_Box(X1 + 4, Y1 + 4, X2 - 4, Y2 - 4, kGrabColour);
    T_Line(X1 + 26, Y1 + 1, X1 + 26, Y1 + 26, kGrabColour);
    T_Line(X1 + 1, Y1 + 26, X2 - 1, Y1 + 26, kGrabColour);
}

// A picture of a window: border, title bar, notches, client area.
void DesFrame::ProofDraw() {
    // Later fills cover parts of earlier ones, so the order counts: the grey ground first, then
    // the title bar, the notches and last the client area.
    T_FBox(X1, Y1, X2, Y2, 0, 7);
    T_Box(X1 + 4, Y1 + 4, X2 - 4, Y2 - 4, 0);
    T_FBox(X1 + 26, Y1 + 4, X2 - 4, Y1 + 26, 0, 9);
    T_Line(X1 + 1, Y1 + 26, X2, Y1 + 26, 0);
    T_Line(X1 + 26, Y1, X1 + 26, Y1 + 4, 0);
    T_Line(X2 - 26, Y1, X2 - 26, Y1 + 4, 0);
    T_Line(X1 + 26, Y2, X1 + 26, Y2 - 4, 0);
    T_Line(X2 - 26, Y2, X2 - 26, Y2 - 4, 0);
    T_Line(X1, Y2 - 26, X1 + 4, Y2 - 26, 0);
    T_Line(X2, Y2 - 26, X2 - 4, Y2 - 26, 0);
    // The client area takes FC, the field DesRect uses for its outline; BC plays no part in this
    // picture.
    T_FBox(X1 + 4, Y1 + 26, X2 - 4, Y2 - 4, 0, FC);
}

bool DesFrame::PointOnObject(int X, int Y) {
    int l, t, r, b;
    NormRect(l, t, r, b);
    // The hole starts 26 below the top, so the title bar belongs to the frame while a click in the
    // client area reaches the shapes placed there.
    return InRegion(Minus(CreateRectRgn(l - 4, t - 4, r + 4, b + 4), CreateRectRgn(l + 4, t + 26, r - 4, b - 4)), X,
                    Y);
}

// --- lines -----------------------------------------------------------------------------------

DesLine::DesLine(HWND hDraw) : DesProto(hDraw) { Selected = true; }

// Either end can be grabbed, but GeometryUpdate drags X2, Y2 alone, so taking the first end
// exchanges the two. A line from (10, 10) to (50, 50) grabbed at (11, 9) becomes (50, 50) to (10,
// 10), and the result is (10, 10). Without take the ends stay and the position of the end hit is
// reported.
bool DesLine::OnResizeNode(int X, int Y, int& ox, int& oy, bool take) {
    const bool onSecond = OnNode(X, Y, X2, Y2);
    if (!onSecond && !OnNode(X, Y, X1, Y1))
        return false;
    if (!onSecond && take) {
        // The first end grabbed: it becomes the second, the one dragged.
        std::swap(X1, X2);
        std::swap(Y1, Y2);
    }
    const bool second = onSecond || take;
    ox = second ? X2 : X1;
    oy = second ? Y2 : Y1;
    return true;
}

bool DesLine::OnMoveNode(int X, int Y) { return OnNode(X, Y, Mx, My); }

void DesLine::MoveOrigin(int& ox, int& oy) const {
    ox = Mx;
    oy = My;
}

void DesLine::GeometryUpdate() {
    if (!MidPoint) {
        X2 = DX;
        Y2 = DY;
    } else {
        const int dx = DX - Mx, dy = DY - My;
        X1 = int16_t(X1 + dx);
        Y1 = int16_t(Y1 + dy);
        X2 = int16_t(X2 + dx);
        Y2 = int16_t(Y2 + dy);
    }
    // The midpoint is the move node, so it is worked out anew after a resize as well as after a
    // move.
    Mx = int16_t((X2 - X1) / 2 + X1);
    My = int16_t((Y2 - Y1) / 2 + Y1);
}

void DesLine::Outline() { T_Line(X1, Y1, X2, Y2, kGrabColour); }

void DesLine::Grabs() {
    Square(X1, Y1);
    Square(X2, Y2);
    SmallSquare(Mx, My);
}

void DesLine::ProofDraw() { T_Line(X1, Y1, X2, Y2, FC); }

bool DesLine::PointOnObject(int X, int Y) {
    const double a = newang(X1, Y1, X2, Y2);
    // The corners lie 5 to each side of both ends and run round the strip in order. Exchanging the
    // last two would make the sides cross, and clicks near the middle of the line would miss.
    const FPoint c[4] = {newpol(X1, Y1, a - dtr(90), 5), newpol(X1, Y1, a + dtr(90), 5),
                         newpol(X2, Y2, a + dtr(90), 5), newpol(X2, Y2, a - dtr(90), 5)};
    POINT pts[4];
    for (int i = 0; i < 4; ++i)
        pts[i] = POINT{c[i].x, c[i].y};
    return InRegion(CreatePolygonRgn(pts, 4, ALTERNATE), X, Y);
}

// --- texts ------------------------------------------------------------------------------------

DesTextBase::DesTextBase(HWND hDraw) : DesProto(hDraw) { Selected = true; }

bool DesTextBase::OnMoveNode(int X, int Y) { return OnNode(X, Y, X1, Y1); }

void DesTextBase::Draw() {
    // The height comes from the box's font or fixed size, not from the drag, so Y2 is set afresh
    // before anything uses it.
    Y2 = int16_t(Y1 + BoxHeight());
    DesProto::Draw();
}

void DesTextBase::DrawGrabs() {
    Y2 = int16_t(Y1 + BoxHeight());
    DesProto::DrawGrabs();
}

int DesTextBase::TextWidth(std::string_view text) {
    MeasureDC dc(HDraw);
    SelectTextFont();
    const int w = T_StringWidth(text);
    // The font has to leave the device before the MeasureDC destructor gives that device back.
    DisposeFont();
    return w;
}

int DesTextBase::TextHeight(std::string_view text) {
    MeasureDC dc(HDraw);
    SelectTextFont();
    const int h = T_StringHieght(text);
    DisposeFont();
    return h;
}

RECT DesTextBase::TextArea(std::string_view text) {
    const int w = TextWidth(text), h = TextHeight(text);
    // With Left set the text ends at the anchor: X1 = 100 and a width of 30 give 70 to 100,
    // otherwise 100 to 130.
    return Left ? RECT{X1 - w, Y1, X1, Y1 + h} : RECT{X1, Y1, X1 + w, Y1 + h};
}

void DesTextBase::TextOutline(bool withText) {
    Y2 = int16_t(Y1 + BoxHeight());
    T_Box(X1, Y1, X2, Y2, kGrabColour);
    if (!withText)
        return;
    const bool left = X2 < X1;
    if (left != Left) {
        // The box went over to the other side of its anchor: the text follows.
        RECT old = TextArea(BoxText);
        InvalidateRect(HDraw, &old, TRUE);
        Left = left;
    }
    if (BoxText.empty())
        return;
    SelectTextFont();
    if (Left)
        T_WriteRight(X1, Y1, kGrabColour, BoxText);
    else
        T_Write(X1, Y1, kGrabColour, BoxText);
    DisposeFont();
}

void DesTextBase::TextGrabs(int wedgeDy) {
    Square(X1, Y1);
    HWedge(X2, Y2 - wedgeDy, X2 >= X1);
}

void DesTextBase::FitToText() {
    const int w = TextWidth(BoxText);
    // Keeps the box on its side of the anchor: with X1 = 100, X2 = 60 and a text 30 wide the end
    // moves to 70. Equal values count as the right side.
    X2 = int16_t(X2 < X1 ? X1 - w : X1 + w);
    Y2 = int16_t(Y1 + BoxHeight());
}

void DesTextBase::ToItem(DesignItem& it) const {
    DesProto::ToItem(it);
    it.Text = BoxText;
}

void DesTextBase::FromItem(const DesignItem& it) {
    DesProto::FromItem(it);
    BoxText = it.Text;
    // The side is not part of the design record; it follows from the order of the two corners.
    Left = X2 < X1;
    SizeNode = true;
}

// The 24-pixel boxes (text regions and input boxes): resized by the node at
// the middle of their end, moved by their anchor.
void DesTextBase::SelectTextFont() { T_SetFont(T_Fnt_SYS); }

bool DesTextBase::OnResizeNode(int X, int Y, int& ox, int& oy, bool) {
    // The node is 11 above the bottom edge: for Y1 = 100 and a box 24 high, Y2 is 124 and the node
    // is at 113.
    if (!OnNode(X, Y, X2, Y2 - 11))
        return false;
    ox = X2;
    oy = Y1 + 24;
    return true;
}

void DesTextBase::GeometryUpdate() {
    if (SizeNode) {
        // Resizing moves the box's end sideways and ignores DY, since the height is not the
        // operator's to set.
        X2 = DX;
    } else {
        // The anchor test makes a repeated update with unchanged DX, DY free of repaints. The old
        // area has to be taken before X1 and Y1 change.
        if ((DX != X1 || DY != Y1) && !BoxText.empty()) {
            // The text drawn at the old anchor is not inverted: repaint there.
            RECT old = TextArea(BoxText);
            InvalidateBox(HDraw, old.left - 5, old.top - 5, old.right + 5, old.bottom + 5);
            Moved = false;
        }
        const int dx = DX - X1;
        X1 = DX;
        Y1 = DY;
        X2 = int16_t(X2 + dx);
    }
    Y2 = int16_t(Y1 + BoxHeight());
}

bool DesTextBase::HitBox(int X, int Y, int growRight) {
    Y2 = int16_t(Y1 + BoxHeight());
    int l, t, r, b;
    NormRect(l, t, r, b);
    return InRegion(CreateRectRgn(l - 5, t - 2, r + growRight, b + 2), X, Y);
}

// Covers the text's width on both sides of the anchor, as it may have been drawn on either. Call
// it before BoxText is replaced, since the width is measured from the present text.
void DesTextBase::InvalidateOldText() {
    const int w = TextWidth(BoxText);
    InvalidateBox(HDraw, X1 - w - 10, Y1 + 1, X1 + w + 10, Y2 - 1);
}

DesTBox::DesTBox(HWND hDraw) : DesTextBase(hDraw) { Y2 = 24; }

void DesTBox::ProofDraw() {
    Y2 = int16_t(Y1 + 24);
    T_SetFont(T_Fnt_SYS);
    if (X2 < X1)
        T_WriteRight(X1, Y1, FC, BoxText);
    else
        T_Write(X1, Y1, FC, BoxText);
    DisposeFont();
    if (!Preview)
        T_Box(X1, Y1, X2, Y2, 8);
}

void DesTBox::Complete() {
    if (X1 == X2) {
        Discard();
        return;
    }
    if (!TakeText(kCaptionTitle, kCaptionPrompt, BoxText))
        return;
    Added = true;
    PostStoreEnt();
    // The dragged box is repainted before FitToText changes X2; afterwards its old extent would be
    // lost and the frame could remain.
    InvalidateAround(5);
    FitToText();
}

void DesTBox::MouseDouble() {
    std::string text = BoxText;
    if (AskText(kCaptionTitle, kCaptionPrompt, text) != IDOK || Blank(text))
        return;
    InvalidateOldText();
    BoxText = text;
    FitToText();
}

DesIBox::DesIBox(HWND hDraw) : DesTextBase(hDraw) { Y2 = 24; }

// An input box grows in steps: a move that keeps the rounded distance from
// the box's end is ignored, and the redraw is clipped to the end's area.
void DesIBox::DragTo(int X, int Y) {
    if (!SizeNode || !GlobDC) {
        DesProto::DragTo(X, Y);
        return;
    }
    // Rounds the distance to the nearest multiple of 8: 11 gives (11 + 4) / 8 * 8 = 8, while 12
    // gives 16.
    const int c = ((std::abs(X2 - X) + 4) / 8) * 8;
    if (c == LastX)
        return;
    // The end stays at least 8 to the right of the anchor, so an input box does not turn to the
    // left as the other text boxes can.
    X = std::max(X, X1 + 8);
    LastX = int16_t(c);
    HRGN clip = CreateRectRgn(X2 - c - 8, Y1 - 3, X2 + c + 13, Y2 + 3);
    SelectClipRgn(GlobDC, clip);
    DesProto::DragTo(X, Y);
    SelectClipRgn(GlobDC, nullptr);
    DeleteObject(clip);
}

void DesIBox::ProofDraw() {
    Y2 = int16_t(Y1 + 24);
    T_FBox(X1, Y1, X2, Y2, 0, 15);
    T_SBox(X1 - 1, Y1 - 1, X2 + 1, Y2 + 1, 8, 15, -1);
    // One outline per 8 pixels after a margin of 8: a box 40 wide has (40 - 8) / 8 = 4 cells, at
    // offsets 4 to 10, 12 to 18, 20 to 26 and 28 to 34.
    const int cells = (X2 - X1 - 8) / 8;
    for (int i = 0; i < cells; ++i)
        T_Box(X1 + 8 * i + 4, Y1 + 2, X1 + 8 * i + 10, Y2 - 2, 7);
}

void DesIBox::Complete() {
    // Below 16 pixels there would be no room for a single cell. The width stays as dragged,
    // because it sets the number of cells and does not depend on the text.
    if (X1 == X2 || X2 - X1 < 16) {
        Discard();
        return;
    }
    if (!TakeText(kControlsTitle, kControlsPrompt, BoxText, true))
        return;
    Added = true;
    PostStoreEnt();
}

void DesIBox::MouseDouble() {
    std::string text = BoxText;
    if (AskText(kControlsTitle, kControlsPrompt, text) != IDOK)
        return;
    text = String_UpCase(text);
    if (Blank(text))
        return;
    InvalidateOldText();
    BoxText = text;
}

DesLBox::DesLBox(HWND hDraw) : DesTextBase(hDraw) { Y2 = 20; }

void DesLBox::SelectTextFont() { T_CustomFont(FaceName, Points, Italic != 0, Weight); }

// Measures a bar in the shape's own font, so the box follows the font chosen. Each call selects
// and disposes of a font.
int DesLBox::BoxHeight() { return TextHeight("|"); }

void DesLBox::Plant(int X, int Y) {
    DesProto::Plant(X, Y);
    X2 = int16_t(X1 + 8);
}

bool DesLBox::OnResizeNode(int X, int Y, int& ox, int& oy, bool) {
    if (!OnNode(X, Y, X2 + 3, Y2 - 3))
        return false;
    ox = X2;
    oy = Y1 + BoxHeight();
    return true;
}

void DesLBox::GeometryUpdate() {
    if (SizeNode) {
        X2 = DX;
    } else if (DX != X1 || DY != Y1) {
        // The anchor moves and the box's end follows at the text's width on
        // the side it was.
        const bool left = X2 < X1;
        DesTextBase::GeometryUpdate();
        const int w = TextWidth(BoxText);
        X2 = int16_t(left ? X1 - w : X1 + w);
    }
    Y2 = int16_t(Y1 + BoxHeight());
}

void DesLBox::ProofDraw() {
    // The height comes before SelectTextFont because measuring selects and disposes of its own
    // font, which would take the font away from the text drawn below.
    Y2 = int16_t(Y1 + BoxHeight());
    SelectTextFont();
    if (X2 < X1)
        T_WriteRight(X1, Y1, FC, BoxText);
    else
        T_Write(X1, Y1, FC, BoxText);
    DisposeFont();
    if (!Preview)
        T_Box(X1, Y1, X2, Y2, 8);
}

bool DesLBox::PointOnObject(int X, int Y) { return HitBox(X, Y, 10); }

// False means the dialog was cancelled and the font is as before. Accepted values are limited to
// what the record holds: a face of at most kDesFaceMax characters, a height of 1 to 500 and a
// weight of 0 to 1000.
bool DesLBox::AskFont() {
    return WithDialog(HDraw, [&] {
        int points = Points, weight = Weight;
        bool italic = Italic != 0;
        HWND owner = OwnerPtr ? OwnerPtr->HWindow : HDraw;
        if (!T_SelectFace(owner, FaceName, points, italic, weight))
            return false;
        if (FaceName.size() > kDesFaceMax)
            FaceName.resize(kDesFaceMax);
        Points = int16_t(std::clamp(points, 1, 500));
        Weight = int16_t(std::clamp(weight, 0, 1000));
        Italic = italic ? 1 : 0;
        return true;
    });
}

void DesLBox::Complete() {
    // The font is asked for first, and cancelling it discards the shape, while cancelling the text
    // dialog after it leaves the shape planted.
    if (X1 == X2 || !AskFont()) {
        Discard();
        return;
    }
    if (!TakeText(kCaptionTitle, kCaptionPrompt, BoxText))
        return;
    Added = true;
    InvalidateAround(5);
    FitToText();
    // Sent, so the store message is handled during the call; the box therefore gets its final size
    // before it.
    SendStoreEnt();
}

void DesLBox::MouseDouble() {
    AskFont(); // the font changes whatever the answer
    std::string text = BoxText;
    if (AskText(kCaptionTitle, kCaptionPrompt, text) != IDOK || Blank(text))
        return;
    RECT old = TextArea(BoxText);
    InvalidateRect(HDraw, &old, TRUE);
    BoxText = text;
    FitToText();
}

void DesLBox::ToItem(DesignItem& it) const {
    DesTextBase::ToItem(it);
    it.Face = FaceName;
    it.Points = Points;
    it.Weight = Weight;
    it.Italic = Italic;
}

void DesLBox::FromItem(const DesignItem& it) {
    DesTextBase::FromItem(it);
    FaceName = it.Face;
    Points = it.Points;
    Weight = it.Weight;
    Italic = it.Italic;
}

// --- pictures -----------------------------------------------------------------------------------

DesBitMap::DesBitMap(HWND hDraw) : DesProto(hDraw) { Selected = true; }

DesBitMap::~DesBitMap() = default;

void DesBitMap::PictureSize() {
    if (HasImage && BMPShow) {
        X2 = int16_t(X1 + BMPShow->PixelWidth);
        Y2 = int16_t(Y1 + BMPShow->PixelHeight);
    } else if (BMFileName.empty()) {
        // With no picture chosen the shape is the size of its corner mark, whose arrowheads end at
        // offset 32 + 5 = 37.
        X2 = int16_t(X1 + 38);
        Y2 = int16_t(Y1 + 38);
    }
    // A picture from a design file that cannot be shown keeps its size.
}

bool DesBitMap::OnMoveNode(int X, int Y) { return OnNode(X, Y, X1, Y1); }

void DesBitMap::GeometryUpdate() {
    const int dx = DX - X1, dy = DY - Y1;
    X1 = DX;
    Y1 = DY;
    // A named picture that is not loaded has just its stored size, so its second corner is carried
    // along; in the other cases PictureSize sets that corner from the new X1, Y1.
    if (!HasImage && !BMFileName.empty()) {
        X2 = int16_t(X2 + dx);
        Y2 = int16_t(Y2 + dy);
    }
    PictureSize();
}

void DesBitMap::Outline() {
    if (HasImage && BMPShow) {
        T_Box(X1, Y1, X1 + BMPShow->PixelWidth, Y1 + BMPShow->PixelHeight, kGrabColour);
    } else {
        T_Line(X1, Y1, X1 + 32, Y1, kGrabColour);
        T_Line(X1, Y1, X1, Y1 + 32, kGrabColour);
    }
}

void DesBitMap::Grabs() {
    Square(X1, Y1);
    if (!HasImage) {
        HWedge(X1 + 32, Y1 + 1, true);
        VWedge(X1 + 1, Y1 + 32);
    }
}

void DesBitMap::ProofDraw() {
    if (HasImage && BMPShow) {
        PictureSize();
        BMPShow->Paint(GlobDC, X1, Y1);
    } else if (!BMFileName.empty()) {
        // A picture of a design file that is not there: its place, crossed.
        T_Box(X1, Y1, X2, Y2, 8);
        T_Line(X1, Y1, X2, Y2, 8);
        T_Line(X1, Y2, X2, Y1, 8);
    }
}

bool DesBitMap::PointOnObject(int X, int Y) {
    // Without a picture or a name ProofDraw paints nothing, so there is nothing to hit.
    if (!HasImage && BMFileName.empty())
        return false;
    PictureSize();
    int l, t, r, b;
    NormRect(l, t, r, b);
    return InRegion(CreateRectRgn(l - 4, t - 4, r + 4, b + 4), X, Y);
}

void DesBitMap::DiscardPicture() {
    Added = false;
    InvalidateRect(HDraw, nullptr, TRUE);
    X2 = int16_t(X1 + 40);
    Y2 = int16_t(Y1 + 40);
    // Inverts the mark once more while the shape still counts as planted; after the next line Draw
    // would do nothing.
    Draw();
    Planted = false;
    Active = false;
    BMFileName.clear();
}

// Reads the picture, adapts it to the screen depth, saves it as a temporary bitmap file and lets a
// BMPMan load that. BMPShow is replaced after the last step has worked, so a failure leaves the
// picture shown so far. The caller may pass no `why`.
bool DesBitMap::LoadPicture(const std::string& path, std::string* why) {
    auto fail = [why](std::string_view text) {
        if (why)
            *why = std::string(text);
        return false;
    };
    if (HasWildcards(BaseNameOf(path)) || fcheck(path) == 0)
        return fail(kPictureMissing);
    FILEINFO info;
    if (L_FILEINFO(path, &info) != SUCCESS)
        return fail(kPictureUnusable);
    BITMAPHANDLE bitmap;
    L_INITBITMAP(&bitmap, info.Width, info.Height, info.BitsPerPixel);
    std::string reason;
    if (L_LOADBITMAP(path, &bitmap, info.BitsPerPixel, ORDER_BGR, &reason) != SUCCESS) {
        ConsoleLine("the picture cannot be loaded: " + reason);
        L_FREEBITMAP(&bitmap);
        return fail(kPictureUnusable);
    }
    // Palette pictures are raised to 24 bits first, so that dithering starts from full colours. On
    // a screen deeper than 8 bits the dithering is left out.
    if (info.BitsPerPixel <= 8)
        L_COLORRESOLUTION(&bitmap, 24);
    const int depth = W_RealScreenBPP;
    if (depth <= 8)
        L_DITHERBITMAP(&bitmap, BURKES_DITHERING, depth);
    const std::string temp = WorkFile("TEMPDRAW.BMP");
    const bool saved = !temp.empty() && L_SAVEBMPBITMAP(temp, &bitmap, depth) == SUCCESS;
    L_FREEBITMAP(&bitmap);
    auto show = std::make_unique<BMPMan>();
    if (!saved || !show->LoadBitmapFile(temp))
        return fail(kPictureUnusable);
    BMPShow = std::move(show);
    HasImage = true;
    PictureSize();
    return true;
}

void DesBitMap::Complete() {
    std::string dir = HV_GetDir("BITMAPSDIR");
    OPENFILENAME ofn;
    ofn.hwndOwner = HDraw;
    ofn.lpstrFilter = DialogFilter(kPictureFilter);
    ofn.nFilterIndex = 1;
    // The dialog gets the folder without its final separator: "/pics/" becomes "/pics", but a lone
    // "/" stays.
    ofn.lpstrInitialDir = dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
    ofn.lpstrTitle = std::string(kPictureDialogTitle);
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    if (!WithDialog(HDraw, [&] { return GetOpenFileName(&ofn); })) {
        DiscardPicture();
        return;
    }
    const std::string chosen = ofn.lpstrFile;
    BMFileName = BaseNameOf(chosen);
    // A name that is too long is refused and not cut, since the design finds the picture again by
    // this name.
    if (BMFileName.size() > kDesFileNameMax) {
        WithDialog(HDraw, [&] { return MessageBox(HDraw, kPictureUnusable, kImageErrorCaption, MB_ICONINFORMATION); });
        DiscardPicture();
        return;
    }
    // The design names its pictures by file name in the pictures folder;
    // one that is not there yet (or differs in size) is copied there.
    const std::string target = dir + BMFileName;
    // Choosing a file that is already in the pictures folder compares it with itself, so it is not
    // copied onto itself.
    if (!HasWildcards(BMFileName) && fcheck(target) != fcheck(chosen))
        CopyFiles(chosen, target);
    std::string why;
    // Loads the file in the pictures folder and not the chosen one, so a copy that did not arrive
    // shows up here.
    if (!LoadPicture(target, &why)) {
        WithDialog(HDraw, [&] { return MessageBox(HDraw, why, kImageErrorCaption, MB_ICONINFORMATION); });
        DiscardPicture();
        return;
    }
    Added = true;
    PostStoreEnt();
    InvalidateRect(HDraw, nullptr, TRUE);
}

void DesBitMap::ToItem(DesignItem& it) const {
    DesProto::ToItem(it);
    it.File = BMFileName;
}

void DesBitMap::FromItem(const DesignItem& it) {
    DesProto::FromItem(it);
    // Only the name is taken over. Until LoadPicture has succeeded, ProofDraw shows a crossed box
    // of the stored size.
    BMFileName = it.File;
}

// --- the design list ------------------------------------------------------------------------

void CleanList() { EntList.fill(nullptr); }

// Uses the first free slot. False means the list is full, and the shape then still belongs to the
// caller.
bool AppendList(DesProto* obj) {
    for (DesProto*& slot : EntList)
        if (!slot) {
            slot = obj;
            return true;
        }
    return false;
}

void FreeList() {
    for (DesProto*& slot : EntList) {
        delete slot;
        slot = nullptr;
    }
}

// Closes gaps without changing the order: A, null, B becomes A, B, null. Writing in place works
// because `to` cannot pass `from`.
void PackList() {
    size_t to = 0;
    for (size_t from = 0; from < EntList.size(); ++from)
        if (EntList[from])
            EntList[to++] = EntList[from];
    std::fill(EntList.begin() + long(to), EntList.end(), nullptr);
}

size_t ListCount() {
    return size_t(std::count_if(EntList.begin(), EntList.end(), [](DesProto* p) { return p != nullptr; }));
}

bool InList(const DesProto* obj) {
    return obj && std::find(EntList.begin(), EntList.end(), obj) != EntList.end();
}

// True also for null and for a shape already listed, which keeps its colours; false just when
// there is no free slot.
bool StoreEnt(DesProto* obj) {
    if (!obj)
        return true;
    if (InList(obj))
        return true;
    obj->FC = Border;
    obj->BC = Interior;
    return AppendList(obj);
}

DesProto* DeleteEnt(DesProto* obj) {
    if (!obj)
        return nullptr;
    // The search starts at slot 1, so the shape in slot 0 cannot be removed this way and gives
    // null. A shape found is taken out of the list but not deleted; it passes to the caller.
    auto it = std::find(EntList.begin() + 1, EntList.end(), obj);
    if (it == EntList.end())
        return nullptr;
    *it = nullptr;
    PackList();
    return obj;
}

// The counterpart of the Kind that ToItem writes: a new shape needs a case here before its record
// can be turned back into an object. Unknown kinds give null, which the caller must test for.
std::unique_ptr<DesProto> MakeDesObject(int kind, HWND hDraw) {
    switch (kind) {
    case kDesFrame: return std::make_unique<DesFrame>(hDraw);
    case kDesLine: return std::make_unique<DesLine>(hDraw);
    case kDesRect: return std::make_unique<DesRect>(hDraw);
    case kDesFillRect: return std::make_unique<DesFillRect>(hDraw);
    case kDesEllipse: return std::make_unique<DesEllipse>(hDraw);
    case kDesFillEllipse: return std::make_unique<DesFillEllipse>(hDraw);
    case kDesLBox: return std::make_unique<DesLBox>(hDraw);
    case kDesTBox: return std::make_unique<DesTBox>(hDraw);
    case kDesBitMap: return std::make_unique<DesBitMap>(hDraw);
    case kDesIndent: return std::make_unique<DesIndent>(hDraw);
    case kDesExtrude: return std::make_unique<DesExtrude>(hDraw);
    case kDesBevel: return std::make_unique<DesBevel>(hDraw);
    case kDesIBox: return std::make_unique<DesIBox>(hDraw);
    case kDesPlainButton: return std::make_unique<DesPlainButton>(hDraw);
    default: return nullptr;
    }
}

} // namespace hv
