#include "common/gui/ManBox.h"

#include "common/core/Records.h"
#include "common/core/Strg.h"
#include "common/core/TarnStr.h"
#include "common/core/W_Sync.h"
#include "common/core/W_Vars.h"
#include "common/gui/W_Draw.h"

#include <algorithm>
#include <vector>

namespace hv {

void FromBytes(std::span<const uint8_t, T_SListStruct::Size> b, T_SListStruct& rec) {
    rec.Icon = le::i32(&b[0]);
    rec.ID = le::i32(&b[4]);
    rec.Disp = le::shortString(&b[8], T_SListStruct::DispField);
}

void ToBytes(const T_SListStruct& rec, std::span<uint8_t, T_SListStruct::Size> b) {
    le::puti32(&b[0], rec.Icon);
    le::puti32(&b[4], rec.ID);
    le::putShortString(&b[8], T_SListStruct::DispField, rec.Disp);
}

HV_BEGIN_RESPONSE_TABLE(MoveScrollAreaObj, TWindow)
HV_MESSAGE(WM_LBUTTONDOWN, WMLButtonDown)
HV_MESSAGE(WM_MOUSEMOVE, WMMouseMove)
HV_MESSAGE(WM_LBUTTONDBLCLK, WMLButtonDblClk)
HV_END_RESPONSE_TABLE;

MoveScrollAreaObj::MoveScrollAreaObj(TWindow* parent, FileObj source, std::string_view name, std::string_view title)
    : TWindow(parent, title) {
    MoveList = source;
    WRoute = std::string(name.substr(0, 16));
    ColumnTabs[0] = 15;
    ListName = "DIS" + MakePktHandle().substr(3);
    ListSize = source ? source->RF_LineCount() - 2 : 0;
    if (ListSize < 0)
        ListSize = 0;
    // Sized to the source, so every area of however long a list has its row.
    const int rows = std::max(ListMax, ListSize) + 10;
    ListFile = RamOpenFile(ListName, 128, int32_t(T_SListStruct::Size), rows * int32_t(T_SListStruct::Size));
    std::vector<uint8_t> zero(size_t(ListSize) * T_SListStruct::Size, 0);
    ListFile->RF_Seek(0);
    ListFile->RF_BlockWrite(zero.data(), ListSize);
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

MoveScrollAreaObj::~MoveScrollAreaObj() {
    if (ListFile)
        RamCloseObject(ListFile);
}

void MoveScrollAreaObj::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    wc.style = CS_DBLCLKS;
    wc.hbrBackground = HBRUSH{};
}

void MoveScrollAreaObj::SetupWindow() {
    TWindow::SetupWindow();
    NewData("");
}

int MoveScrollAreaObj::ScrollPos() const { return Scroller ? int(Scroller->YPos) : 0; }

void MoveScrollAreaObj::NewData(std::string_view) {
    if (!MoveList)
        return;
    // One pass from the top: seeking each row's line from the start of the
    // list (SetRecord) would cost the square of the list's length.
    MoveList->RF_Seek(0);
    const int n = MoveList->RF_LineCount();
    std::string line, rest;
    for (int i = 0; i <= n - 2; ++i) {
        MoveList->RF_ReadLn(line);
        while (!MoveList->RF_LineEnded()) // the rest of a long line: the row shows its start
            MoveList->RF_ReadLn(rest);
        StoreRow(i, line);
    }
}

void MoveScrollAreaObj::SetRecord(int i) {
    MoveList->RF_SeekLine(i + 1);
    std::string line;
    MoveList->RF_ReadLn(line);
    StoreRow(i, line);
}

void MoveScrollAreaObj::StoreRow(int i, std::string line) {
    if (String_Clean(line).empty())
        return;
    T_SListStruct rec;
    rec.ID = Hex2Long(RipString(line));
    RipString(line);
    RipString(line);
    rec.Disp = line.substr(0, T_SListStruct::DispField);
    rec.Icon = 0;
    std::array<uint8_t, T_SListStruct::Size> raw{};
    ToBytes(rec, raw);
    ListFile->RF_Seek(i);
    ListFile->RF_BlockWrite(raw.data(), 1);
    InvalidateRow(ListSpace * (i - ScrollPos()));
}

void MoveScrollAreaObj::GetBlock(int i, T_SListStruct& rec) {
    std::array<uint8_t, T_SListStruct::Size> raw{};
    ListFile->RF_Seek(i);
    if (ListFile->RF_BlockRead(raw.data(), 1) == 1)
        FromBytes(raw, rec);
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
    const int rows = height / ListSpace + 1;
    const int stored = ListFile->RF_FileSize(); // records
    for (int k = 1; k <= rows; ++k) {
        const int y = (k - 1) * ListSpace;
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
    if (Selected < ScrollFrom)
        return;
    const int top = ListSpace * (Selected - ScrollPos() - 1);
    RECT r{0, top, 1280, top + ListSpace};
    ::hv::InvalidateRect(HWindow, &r, FALSE);
}

void MoveScrollAreaObj::SelectAt(int x, int y) {
    RECT client;
    GetClientRect(HWindow, &client);
    if (!(x > 0 && x < client.right && y > 0 && y < client.bottom) || ListSize <= 0)
        return;
    const int c = std::min(ScrollPos() + 1 + y / ListSpace, ListSize);
    if (c == Selected)
        return;
    DisplayLine();
    Selected = c;
    DisplayLine();
}

void MoveScrollAreaObj::WMLButtonDown(TMessage& msg) {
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
    GetBlock(Selected - 1, rec);
    // The parent destroys the picker while it handles the notification:
    // nothing of this object is used after the send.
    ::hv::SendMessage(Parent->HWindow, WM_AREA_CHOSEN, 0, rec.ID);
}

} // namespace hv
