/*
 * Shows a node's log as a scrolling list in columns. The viewer window paints the column heads and
 * passes size changes and arrow keys to its child area, which keeps the rows as fixed-size records
 * in a RAM file. NewData fills those records once the window exists, and painting reads back the
 * ones in view. The file, the scroll range and the selection limits all follow the viewer's
 * ListSize, so GrowListTo changes file, range and count together.
 */
#include "launcher/LnchBox.h"

#include "common/core/TarnStr.h"
#include "common/gui/W_Draw.h"
#include "launcher/ListRows.h"
#include "launcher/Nodes.h"

namespace hv {

HV_BEGIN_RESPONSE_TABLE(ScrollAreaObj, TWindow)
    HV_MESSAGE(WM_LBUTTONDOWN, WMLButtonDown)
    HV_MESSAGE(WM_MOUSEMOVE, WMMouseMove)
    HV_MESSAGE(WM_KEYDOWN, WMKeyDown)
HV_END_RESPONSE_TABLE;

HV_BEGIN_RESPONSE_TABLE(ListBoxObj, TWindow)
    HV_MESSAGE(WM_KEYDOWN, WMKeyDown)
HV_END_RESPONSE_TABLE;

namespace {

constexpr WORD kScanDown = 0x150; // scan code 0x50 with the extended flag
constexpr WORD kScanUp = 0x148;

} // namespace

// --- the list area -----------------------------------------------------------

ScrollAreaObj::ScrollAreaObj(ListBoxObj* AParent, uint16_t ANode, int16_t ATopSize)
    : TWindow(AParent, "LISTBOXWINDOW"), YStart(ATopSize), ParentWin(AParent), Node(ANode) {
    ListName = UniqueRamFileName("DIS", 10000);
    ListFile = RamOpenFile(ListName, 128, int32_t(lnchbox::T_SListStruct::Size),
                           (ParentWin->ListMax + 10) * int32_t(lnchbox::T_SListStruct::Size));
    const std::string zero(lnchbox::T_SListStruct::Size, '\0');
    // The file starts with ListSize zero records, so that GetBlock finds one for each index it
    // lets through.
    for (int i = 0; i < ParentWin->ListSize; ++i)
        ListFile->RF_BlockWrite(zero.data(), 1);
    // WS_SYSMENU too, which changes nothing: a child window shows no system menu.
    Attr.Style |= WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_SYSMENU;
    Attr.X = 0;
    Attr.Y = YStart;
    Attr.W = 50;
    Attr.H = 50;
    // One vertical scroll unit is a line of ListSpace pixels, so YPos is the index of the first
    // record in view.
    Scroller = std::make_unique<TScroller>(this, 1, ListSpace, 0, ParentWin->ListSize - 1);
    // DrawListRows works out the rows from YPos itself; an origin moved by the scroller as well
    // would shift them twice.
    Scroller->AutoOrg = false;
    Columns = ParentWin->TColumns;
    std::vector<std::string> tabs = SplitCommaList(ParentWin->TColumnTabs);
    // Entry 0 stays unused: "8,100" gives ColumnTabs[1] = 8 and ColumnTabs[2] = 100. Tabs after
    // the twelfth are dropped.
    for (size_t j = 0; j < tabs.size() && j + 1 < ColumnTabs.size(); ++j)
        ColumnTabs[j + 1] = AToI(tabs[j]);
    ColumnTop = ParentWin->TColumnTop;
}

ScrollAreaObj::~ScrollAreaObj() { RamCloseObject(ListFile); }

void ScrollAreaObj::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    wc.style = CS_DBLCLKS;
    // No background brush: DrawListRows fills each row itself, also those without a record, so
    // erasing first would only add flicker.
    wc.hbrBackground = nullptr;
}

bool ScrollAreaObj::GetBlock(int Pos, lnchbox::T_SListStruct& rec) const {
    rec = {};
    if (Pos < 0 || Pos >= ParentWin->ListSize)
        return false;
    std::string bytes(lnchbox::T_SListStruct::Size, '\0');
    ListFile->RF_Seek(Pos);
    return ListFile->RF_BlockRead(bytes.data(), 1) == 1 && lnchbox::FromBytes(bytes, rec);
}

// Pos is not checked here; NewData grows the list before it stores rows past the end.
void ScrollAreaObj::SetBlock(int Pos, const lnchbox::T_SListStruct& rec) {
    const std::string bytes = lnchbox::ToBytes(rec);
    ListFile->RF_Seek(Pos);
    ListFile->RF_BlockWrite(bytes.data(), 1);
}

// Expects i to be at least ListSize. With ListSize 2 and i 4 it writes records 2, 3 and 4, and the
// scroll range becomes 0 to 4.
void ScrollAreaObj::GrowListTo(int i) {
    const std::string zero(lnchbox::T_SListStruct::Size, '\0');
    ListFile->RF_Seek(ParentWin->ListSize);
    for (int k = ParentWin->ListSize; k <= i; ++k)
        ListFile->RF_BlockWrite(zero.data(), 1);
    ParentWin->ListSize = int16_t(i + 1);
    Scroller->SetRange(0, ParentWin->ListSize - 1);
}

void ScrollAreaObj::NewData() {
    FileObj log = GetFileHandle(NodeLogName(Node));
    if (!log)
        return;
    const std::vector<std::string> rows = LogRows(log->Contents(), ParentWin->ListMax);
    // The list grows but does not shrink: a shorter log leaves the records after its last row as
    // they were.
    if (int(rows.size()) > ParentWin->ListSize)
        GrowListTo(int(rows.size()) - 1);
    for (size_t i = 0; i < rows.size(); ++i)
        SetBlock(int(i), lnchbox::T_SListStruct{0, int32_t(i), rows[i]});
    Invalidate(false);
}

void ScrollAreaObj::NewSize(int W, int H) {
    if (W == LastX && H == LastY)
        return;
    LastX = W;
    LastY = H;
    // The extra pixels push the left, right and bottom borders out of the viewer's client area: W
    // 550 gives x -1 and width 552, so the side borders fall on x -1 and 550.
    MoveWindow(HWindow, -1, YStart, W + 2, H - YStart + 1, TRUE);
    Scroller->SetRange(0, ParentWin->ListSize - 1);
}

void ScrollAreaObj::Paint(HDC dc, PAINTSTRUCT&) {
    SetDC(dc);
    T_SetFont(T_Fnt_Roman16);
    DisplayData();
    DisposeFont();
}

void ScrollAreaObj::DisplayData() {
    RECT client;
    GetClientRect(HWindow, &client);
    lnchbox::T_SListStruct rec;
    T_ChangeLib("ICONSYS");
    // The added row covers one cut off at the bottom edge. The callbacks share rec: the first
    // fills it just before the second draws that row.
    ScrollFrom = DrawListRows(
        Scroller->YPos, client.bottom / ListSpace + 1, client.right, Selected,
        [&](int index) { return GetBlock(index, rec); },
        [&](int y, int, int32_t text) {
            if (rec.Icon != 0)
                T_Icon(5, y + 1, int32_t(rec.Icon));
            const std::vector<std::string> cols = RowColumns(rec.Disp, Columns);
            for (int j = 1; j <= Columns && j < int(ColumnTabs.size()); ++j)
                T_Write(ColumnTabs[size_t(j)], y, text, cols[size_t(j - 1)]);
        });
}

void ScrollAreaObj::DisplayLineNum(int LineNum) { InvalidateListLine(HWindow, LineNum, Scroller->YPos); }

void ScrollAreaObj::Select(int line) {
    if (line == Selected)
        return;
    DisplayLineNum(Selected);
    Selected = int16_t(line);
    DisplayLineNum(Selected);
}

void ScrollAreaObj::SelectAt(int x, int y) {
    RECT r;
    GetClientRect(HWindow, &r);
    if (x < 1 || x > r.right - 1 || y < 1 || y > r.bottom - 1)
        return;
    int line = int(Scroller->YPos) + 1 + y / ListSpace;
    Select(line < ParentWin->ListSize ? line : ParentWin->ListSize);
}

void ScrollAreaObj::WMLButtonDown(TMessage& msg) {
    SetFocus(ParentWin->HWindow); // the arrow keys reach the viewer
    SelectAt(GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam));
}

void ScrollAreaObj::WMMouseMove(TMessage& msg) {
    if (msg.WParam == MK_LBUTTON)
        SelectAt(GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam));
}

void ScrollAreaObj::WMKeyDown(TMessage& msg) {
    // The arrow keys move the viewer's selection wherever the focus is.
    ParentWin->WMKeyDown(msg);
}

void ScrollAreaObj::KeyMove(int step) {
    const int old = Selected;
    int sel = Selected;
    if (step > 0 && sel < ParentWin->ListSize - 1)
        ++sel;
    else if (step < 0 && sel > 1)
        --sel;
    RECT r;
    GetClientRect(HWindow, &r);
    int first = int(Scroller->YPos) + 1;
    const int inView = r.bottom / ListSpace;
    if (sel < first)
        first = sel;
    else if (sel > first + inView - 1)
        first = sel - inView + 1;
    if (first > ParentWin->ListSize - 1)
        first = ParentWin->ListSize - 1;
    if (first < 1)
        first = 1;
    Selected = int16_t(sel);
    Scroller->ScrollTo(0, first - 1);
    // Invalidated after the scroll, since the rectangles are worked out from the new YPos.
    DisplayLineNum(old);
    DisplayLineNum(Selected);
}

// --- the viewer --------------------------------------------------------------------

ListBoxObj::ListBoxObj(TWindow* AParent, uint16_t ANode)
    : TWindow(AParent, "Log Entries for Node #" + std::to_string(ANode)), Node(ANode) {
    WinTitle = Title;
    Attr.Style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    Attr.W = WinWidth;
    Attr.H = WinHieght;
    Ypos = TopSize;
    ScrollArea = new ScrollAreaObj(this, Node, TopSize);
}

void ListBoxObj::WMSize(TMessage& msg) {
    TWindow::WMSize(msg);
    // The area is resized only once it has a window of its own, as MoveWindow needs its handle.
    if (ScrollArea && ScrollArea->HWindow)
        ScrollArea->NewSize(LOWORD(DWORD(msg.LParam)), HIWORD(DWORD(msg.LParam)));
}

void ListBoxObj::WMKeyDown(TMessage& msg) {
    // The high word carries the scan code with its extended flag; an arrow on the numeric keypad
    // comes without that flag and does not match.
    const WORD scan = HIWORD(DWORD(msg.LParam));
    if (!ScrollArea)
        return;
    if (scan == kScanDown)
        ScrollArea->KeyMove(+1);
    else if (scan == kScanUp)
        ScrollArea->KeyMove(-1);
}

void ListBoxObj::DrawFrames() {
    T_FBox(0, 0, 1280, TopSize, 7, 7);
    T_Line(0, TopSize - 1, 1280, TopSize - 1, 8);
}

void ListBoxObj::Paint(HDC dc, PAINTSTRUCT&) {
    SetDC(dc);
    DrawFrames();
    T_SetFont(T_Fnt_Roman16);
    const std::vector<std::string> heads = SplitCommaList(TColumnTop);
    // Heads use the same tabs as the rows, one pixel further right: tabs 8 and 100 put them at x 9
    // and 101.
    for (size_t j = 0; j < heads.size() && ScrollArea && j + 1 < ScrollArea->ColumnTabs.size(); ++j)
        T_Write(ScrollArea->ColumnTabs[j + 1] + 1, 1, Prime[8], heads[j]);
    DisposeFont();
    if (FlagIcon != 0) {
        T_ChangeLib("ICONSYS");
        T_Icon(2, 2, FlagIcon);
    }
}

} // namespace hv
