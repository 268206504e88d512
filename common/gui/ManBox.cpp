/*
 * Shows the area list as a scrolling column of rows and reports the one the operator
 * double-clicks. Rebuild parses the list into Rows and RowProblem, two vectors that must stay the
 * same length; painting and selecting then work from those rows and not from the file. Selected
 * and ScrollFrom count rows from 1, while Rows and the scroll position count from 0, which
 * explains the small corrections throughout. The choice goes to the parent window as a message
 * carrying the area's handle.
 */
#include "common/gui/ManBox.h"

#include "common/core/GoFile.h"
#include "common/core/Strg.h"
#include "common/core/TarnStr.h"
#include "common/core/W_Vars.h"
#include "common/gui/W_Draw.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace hv {

HV_BEGIN_RESPONSE_TABLE(MoveScrollAreaObj, TWindow)
HV_MESSAGE(WM_LBUTTONDOWN, WMLButtonDown)
HV_MESSAGE(WM_MOUSEMOVE, WMMouseMove)
HV_MESSAGE(WM_LBUTTONDBLCLK, WMLButtonDblClk)
HV_END_RESPONSE_TABLE;

MoveScrollAreaObj::MoveScrollAreaObj(TWindow* parent, FileObj source, std::string_view name, std::string_view title)
    : TWindow(parent, title) {
    // Borrowed: this class reads the list but does not close it, so the owner must keep it open as
    // long as the picker lives.
    MoveList = source;
    WRoute = std::string(name.substr(0, 16));
    ColumnTabs[0] = 15;
    // Runs before the scroller exists, as the scroller's range needs ListSize; that is why Rebuild
    // tests Scroller before using it.
    Rebuild();
    LastX = LastY = 50;
    Attr.Style = WS_CAPTION | WS_SYSMENU | WS_VSCROLL | WS_VISIBLE;
    Attr.X = 8;
    Attr.Y = 75;
    Attr.W = 317;
    Attr.H = 360 - GetSystemMetrics(SM_CYCAPTION);
    Scroller = std::make_unique<TScroller>(this, ListSpace, ListSpace, 0, std::max(0, ListSize - 1));
    // The rows are drawn in window coordinates from the scroll position.
    Scroller->AutoOrg = false;
    LastPkt = "$BOGUS";
}

MoveScrollAreaObj::~MoveScrollAreaObj() = default;

void MoveScrollAreaObj::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    // Windows sends double-click messages only to classes with this style. With no background
    // brush the system erases nothing, so DisplayData has to fill every row itself.
    wc.style = CS_DBLCLKS;
    wc.hbrBackground = HBRUSH{};
}

void MoveScrollAreaObj::SetupWindow() {
    TWindow::SetupWindow();
    NewData();
}

int MoveScrollAreaObj::ScrollPos() const { return Scroller ? int(Scroller->YPos) : 0; }

void MoveScrollAreaObj::Rebuild() {
    Rows.clear();
    RowProblem.clear();
    if (MoveList) {
        // The lines read as the area list reads them, so the rows are its
        // areas: a line it leaves out (it says why on the console) has no row.
        std::unordered_map<int32_t, size_t> first; // handle -> its first row
        // The list object is shared with its owner, so its read position is put back after the
        // pass.
        const int32_t kept = MoveList->SeekPos;
        MoveList->RF_Seek(0);
        std::string line;
        while (ReadListLine(*MoveList, line)) {
            std::string clean = String_Clean(line);
            if (clean.empty())
                continue;
            Result<GoFile::IndexStruct> parsed = GoFile::ParseFileAreaLine(clean);
            if (!parsed)
                continue;
            const GoFile::IndexStruct area = std::move(parsed).value();
            T_SListStruct row;
            row.ID = area.Handle;
            row.Disp = area.BaseName;
            std::string problem;
            // emplace leaves an existing entry alone, so a handle used three times has both later
            // rows refer to the first. Such a row is still shown, and its text is what the
            // double-click answers with.
            if (auto [at, isNew] = first.emplace(area.Handle, Rows.size()); !isNew)
                problem = "The area \"" + area.BaseName + "\" has the handle " + Long2Hex(area.Handle) +
                          " of the area \"" + Rows[at->second].Disp +
                          "\" listed before it, so it cannot be chosen. Give it a handle of its own in "
                          "FILELIST.DAT.";
            Rows.push_back(std::move(row));
            RowProblem.push_back(std::move(problem));
        }
        MoveList->SeekPos = kept;
    }
    ListSize = int(Rows.size());
    // With 12 rows left a selection of 20 becomes 12; with none it becomes 1, so it never falls to
    // 0 here.
    if (Selected > std::max(ListSize, 1))
        Selected = std::max(ListSize, 1);
    if (Scroller)
        Scroller->SetRange(0, std::max(0, ListSize - 1));
}

void MoveScrollAreaObj::NewData() {
    Rebuild();
    ::hv::InvalidateRect(HWindow, nullptr, FALSE);
}

// An index outside the rows gives a blank record, so callers need no range check of their own.
void MoveScrollAreaObj::GetBlock(int i, T_SListStruct& rec) {
    if (i >= 0 && i < int(Rows.size()))
        rec = Rows[size_t(i)];
    else
        rec = T_SListStruct{};
}

void MoveScrollAreaObj::InvalidateRow(int top) {
    RECT r{0, top, 1280, top + ListSpace - 1};
    ::hv::InvalidateRect(HWindow, &r, FALSE);
}

void MoveScrollAreaObj::Paint(HDC dc, PAINTSTRUCT&) { DisplayData(dc); }

void MoveScrollAreaObj::DisplayData(HDC dc) {
    SetDC(dc);
    T_SetFont(3);
    RECT client;
    GetClientRect(HWindow, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    ScrollFrom = std::max(1, ScrollPos() + 1);
    // One more than the rows that fit whole, to cover a part row at the bottom edge.
    const int rows = height / ListSpace + 1;
    const int stored = int(Rows.size());
    for (int k = 1; k <= rows; ++k) {
        const int y = (k - 1) * ListSpace;
        // At scroll position 4 ScrollFrom is 5, so the first line shows record 4, which is
        // selected when Selected is 5.
        const int index = ScrollFrom + k - 2; // record number, from 0
        if (index >= stored) {
            T_FBox(0, y, width, y + ListSpace - 1, 15, 15);
            continue;
        }
        T_SListStruct rec;
        GetBlock(index, rec);
        const bool selected = Selected == ScrollFrom + k - 1;
        const int fc = selected ? Prime[15] : Prime[0];
        const int bc = selected ? Prime[0] : Prime[15];
        T_FBox(0, y, width, y + ListSpace - 1, bc, bc);
        if (rec.Icon != 0) {
            T_ChangeLib("ICONSYS");
            T_Icon(5, y + 1, rec.Icon);
        }
        std::string rest = rec.Disp;
        for (int j = 1; j <= Columns; ++j) {
            // The last column takes all the text that is left. A leading byte 1 is dropped and
            // makes the column's tab the right edge of the text.
            std::string text = j == Columns ? String_Clean(rest) : RipString(rest);
            if (!text.empty() && text[0] == '\x01')
                T_WriteRight(ColumnTabs[size_t(j - 1)], y, fc, text.substr(1));
            else
                T_Write(ColumnTabs[size_t(j - 1)], y, fc, text);
        }
    }
    DisposeFont();
}

void MoveScrollAreaObj::DisplayLine() {
    // A selection scrolled off above the window has nothing to repaint.
    if (Selected < ScrollFrom)
        return;
    // With row 7 selected at scroll position 4, its top lies two row heights down.
    const int top = ListSpace * (Selected - ScrollPos() - 1);
    RECT r{0, top, 1280, top + ListSpace};
    ::hv::InvalidateRect(HWindow, &r, FALSE);
}

void MoveScrollAreaObj::SelectAt(int x, int y) {
    RECT client;
    GetClientRect(HWindow, &client);
    if (!(x > 0 && x < client.right && y > 0 && y < client.bottom) || ListSize <= 0)
        return;
    // A click in the blank space below the last row selects the last row.
    const int c = std::min(ScrollPos() + 1 + y / ListSpace, ListSize);
    if (c == Selected)
        return;
    // Called on both sides of the change: first for the row losing the highlight, then for the one
    // gaining it.
    DisplayLine();
    Selected = c;
    DisplayLine();
}

void MoveScrollAreaObj::WMLButtonDown(TMessage& msg) {
    // The coordinates are signed 16-bit values; without the casts a position left of or above the
    // window would look like a large positive one.
    SelectAt(int16_t(msg.LParamLo()), int16_t(msg.LParamHi()));
}

void MoveScrollAreaObj::WMMouseMove(TMessage& msg) {
    // Dragging with exactly the left button held moves the selection.
    if (msg.WParam == MK_LBUTTON)
        SelectAt(int16_t(msg.LParamLo()), int16_t(msg.LParamHi()));
}

void MoveScrollAreaObj::WMLButtonDblClk(TMessage&) {
    if (ListSize <= 0 || !Parent)
        return;
    T_SListStruct rec;
    // The pointer position is not needed: the first press of the double-click has already gone
    // through SelectAt.
    GetBlock(Selected - 1, rec);
    // A row with a problem shows its reason and the picker stays open for another choice.
    if (Selected >= 1 && Selected <= int(RowProblem.size()) && !RowProblem[size_t(Selected - 1)].empty()) {
        MessageBox(HWindow, RowProblem[size_t(Selected - 1)], GetWindowText(Parent->HWindow), MB_OK);
        return;
    }
    // The parent destroys the picker while it handles the notification:
    // nothing of this object is used after the send.
    ::hv::SendMessage(Parent->HWindow, WM_AREA_CHOSEN, 0, rec.ID);
}

} // namespace hv
