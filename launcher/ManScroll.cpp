/*
 * Draws the scrolling node board and tracks which line is selected. Painting runs from Paint to
 * DisplayData, which fetches each record from Records and draws its columns at ColumnTabs. Mouse
 * presses and drags go through SelectAt, which changes Selected and invalidates the old and new
 * lines, so the drawing itself happens in a later Paint. Line numbers count from 1, while the
 * scroller's YPos counts the lines scrolled off the top.
 */
#include "launcher/ManScroll.h"

#include "common/core/TarnStr.h"
#include "common/gui/W_Draw.h"
#include "launcher/ListRows.h"

namespace hv {

HV_BEGIN_RESPONSE_TABLE(ManScrollAreaObj, TWindow)
    HV_MESSAGE(WM_LBUTTONDOWN, WMLButtonDown)
    HV_MESSAGE(WM_MOUSEMOVE, WMMouseMove)
    HV_MESSAGE(WM_LBUTTONDBLCLK, WMLButtonDblClk)
HV_END_RESPONSE_TABLE;

namespace {

// The board is 16 lines high but holds all 32 nodes: the scroll range lets
// the last line come into view.
constexpr long kLeastScrollRange = 15;

// Pixels kept free between an activity and the minutes after it.
constexpr int kActivityGap = 6;

} // namespace

ManScrollAreaObj::ManScrollAreaObj(TWindow* AParent, int sx, int sy, int sW, int sH_)
    : TWindow(AParent, "LISTBOXWINDOW"), sH(sH_) {
    // ColumnTabs is used from index 1, kBoardColumnTabs from 0, hence the shift by one.
    ColumnTabs[1] = kBoardColumnTabs[0];
    ColumnTabs[2] = kBoardColumnTabs[1];
    ColumnTabs[3] = kBoardColumnTabs[2];
    ColumnTabs[4] = kBoardColumnTabs[3];
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL;
    Attr.X = sx;
    Attr.Y = sy;
    Attr.W = sW;
    Attr.H = sH_;
    Scroller = std::make_unique<TScroller>(this, 1, ListSpace, 0, kLeastScrollRange);
    // DisplayData works out its rows from YPos itself; an origin moved by the scroller as well
    // would shift them twice.
    Scroller->AutoOrg = false;
}

void ManScrollAreaObj::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    // Without CS_DBLCLKS Windows sends no WM_LBUTTONDBLCLK, and WMLButtonDblClk would not run.
    wc.style = CS_DBLCLKS;
    wc.hbrBackground = nullptr; // every pixel is painted here
}

// The range can be set only after the base call, when the window exists and has a client size.
// With 32 records, 16 visible rows give a range of 16; 20 rows would give 12, which is raised to
// 15.
void ManScrollAreaObj::SetupWindow() {
    TWindow::SetupWindow();
    RECT r;
    GetClientRect(HWindow, &r);
    long rows = ListSpace > 0 ? r.bottom / ListSpace : 0;
    long range = Records.ListSize - rows;
    Scroller->SetRange(0, range > kLeastScrollRange ? range : kLeastScrollRange);
}

void ManScrollAreaObj::Paint(HDC dc, PAINTSTRUCT&) {
    SetDC(dc);
    T_SetFont(T_Fnt_Roman16);
    DisplayData();
    DisposeFont();
}

void ManScrollAreaObj::DisplayData() {
    RECT client;
    GetClientRect(HWindow, &client);
    board::T_SListStruct rec;
    // One row more than fits is asked for, so that a partly visible last line is drawn too. The
    // first callback fills rec and the second reads it, so each record must be fetched just before
    // its line is drawn.
    ScrollFrom = DrawListRows(
        Scroller->YPos, sH / ListSpace + 1, client.right, Selected,
        [&](int index) { return Records.GetBlock(index, rec); },
        [&](int y, int line, int32_t text) {
            const auto columns = BoardColumnTexts(line, rec);
            std::string texts[4];
            // All four texts are prepared before any is drawn, because the clipping of column 2
            // needs the width of column 3.
            for (int j = 1; j <= Columns; ++j) {
                // The marker of right alignment goes before drawing.
                std::string& t = texts[j - 1];
                t = String_Clean(columns[size_t(j - 1)]);
                if (!t.empty() && t[0] == '\x01')
                    t.erase(0, 1);
            }
            for (int j = 1; j <= Columns; ++j) {
                const std::string& t = texts[j - 1];
                if (j != 2) {
                    T_WriteRight(ColumnTabs[size_t(j)], y, text, t);
                    continue;
                }
                // A long activity stops short of the minutes: drawn under
                // them, neither could be read.
                const int stop = ColumnTabs[3] - T_StringWidth(texts[2]) - kActivityGap;
                SaveDC(GlobDC);
                // With the minutes ending at x 300 and 24 pixels wide, the activity is cut at 270.
                // The edge is never left of the column's own start, so the rectangle cannot turn
                // inside out.
                IntersectClipRect(GlobDC, 0, y, stop > ColumnTabs[2] ? stop : ColumnTabs[2], y + ListSpace);
                T_Write(ColumnTabs[size_t(j)], y, text, t);
                // Lifts the clipping again; otherwise the minutes and the tasks would be cut off
                // by it.
                RestoreDC(GlobDC, -1);
            }
        });
}

void ManScrollAreaObj::DisplayLineNum(int LineNum) { InvalidateListLine(HWindow, LineNum, Scroller->YPos); }

void ManScrollAreaObj::DisplayLine() {
    if (Selected < Scroller->YPos + 1)
        return;
    DisplayLineNum(Selected);
}

void ManScrollAreaObj::SelectAt(int x, int y) {
    RECT r;
    GetClientRect(HWindow, &r);
    if (x < 1 || x > r.right - 1 || y < 1 || y > r.bottom - 1)
        return;
    const int line = BoardLineAt(int(Scroller->YPos), y, ListSpace, Records.ListSize);
    if (line == Selected)
        return;
    // DisplayLine works on Selected, so it is called once before the change to clear the old
    // highlight and once after it to show the new one.
    DisplayLine();
    Selected = int16_t(line);
    DisplayLine();
}

void ManScrollAreaObj::WMLButtonDown(TMessage& msg) { SelectAt(GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam)); }

void ManScrollAreaObj::WMMouseMove(TMessage& msg) {
    // WParam is compared whole, so a drag with Shift or Ctrl held selects nothing.
    if (msg.WParam == MK_LBUTTON || msg.WParam == MK_RBUTTON)
        SelectAt(GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam));
}

void ManScrollAreaObj::WMLButtonDblClk(TMessage&) {
    // The parent gets the selected line number in lParam; the first press of the double click has
    // already gone through SelectAt.
    if (Parent)
        Parent->SendMessage(WM_USER + 400, 0, Selected);
}

} // namespace hv
