// The node log viewer: a window listing the log of one node as it was when
// the window opened, one row per log line with a time and an activity
// column. Several may be open at once, also for the same node.
#pragma once

#include "launcher/LogRows.h"
#include "platform/OWL.h"

#include <array>
#include <cstdint>
#include <string>

namespace hv {

class ListBoxObj;

// The viewer's list area: its own records of the log rows, drawn and
// selected as the board's lines are.
class ScrollAreaObj : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(ScrollAreaObj);

public:
    ScrollAreaObj(ListBoxObj* AParent, uint16_t ANode, int16_t ATopSize);
    ~ScrollAreaObj() override; // closes the RAM file

    std::string GetClassName() override { return "NOREDRAWSCROLL"; }
    void GetWindowClass(WNDCLASS& wc) override;
    void Paint(HDC dc, PAINTSTRUCT& ps) override;

    // Takes the node's log: every line after the first, at most ListMax rows.
    void NewData();
    // The viewer's new client size.
    void NewSize(int W, int H);
    // Appends zero records up to index i.
    void GrowListTo(int i);
    bool GetBlock(int Pos, lnchbox::T_SListStruct& rec) const;
    void SetBlock(int Pos, const lnchbox::T_SListStruct& rec);
    void DisplayData();
    void DisplayLineNum(int LineNum);
    // Moves the selection by the arrow keys (+1 down, -1 up).
    void KeyMove(int step);

    void WMLButtonDown(TMessage& msg);
    void WMMouseMove(TMessage& msg);
    void WMKeyDown(TMessage& msg);

    bool TimerActive = false;
    int16_t LastSet = 0;
    int LastX = 50, LastY = 50;
    int YStart;
    ListBoxObj* ParentWin;
    std::string LastPkt = "$BOGUS";
    std::string ListName;
    FileObj ListFile = nullptr;
    int16_t Selected = 1;
    int16_t ScrollFrom = 1;
    int16_t Columns = 2;
    std::array<int16_t, 13> ColumnTabs{}; // 1..12
    std::string ColumnTop;
    uint16_t Node;

private:
    void SelectAt(int x, int y);
    void Select(int line);
};

class ListBoxObj : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(ListBoxObj);

public:
    ListBoxObj(TWindow* AParent, uint16_t ANode);

    void Paint(HDC dc, PAINTSTRUCT& ps) override;
    void WMSize(TMessage& msg) override;
    void WMKeyDown(TMessage& msg);
    void DrawFrames();

    std::string ResName;
    ScrollAreaObj* ScrollArea = nullptr;
    uint16_t Node;
    std::string WinTitle;
    std::string TColumnTop = "Time, Activity";
    std::string TColumnTabs = "8,100";
    int16_t TColumns = 2;
    int16_t ListSize = 2;
    int16_t ListMax = kLogRowsMax;
    int16_t Xpos = 50, Ypos = 50;
    int16_t WinHieght = 400, WinWidth = 550;
    int16_t TopSize = 19;
    int32_t FlagIcon = 0;
    int32_t LastCheck = 0;
};

} // namespace hv
