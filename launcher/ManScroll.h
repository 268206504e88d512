// The node activity board: the list in the launcher's main window with one
// line per node (number, user/activity, minutes, tasks). Clicking selects a
// line; the selected line is the node the main window's buttons act on.
#pragma once

#include "launcher/Board.h"
#include "platform/OWL.h"

#include <array>
#include <cstdint>
#include <string>

namespace hv {

class ManScrollAreaObj : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(ManScrollAreaObj);

public:
    // The board at (sx, sy), sW by sH, in AParent.
    ManScrollAreaObj(TWindow* AParent, int sx, int sy, int sW, int sH);

    std::string GetClassName() override { return "NOREDRAWSCROLL"; }
    void GetWindowClass(WNDCLASS& wc) override;
    void SetupWindow() override;
    void Paint(HDC dc, PAINTSTRUCT& ps) override;

    bool GetBlock(int Pos, board::T_SListStruct& rec) const { return Records.GetBlock(Pos, rec); }
    void SetBlock(int Pos, const board::T_SListStruct& rec) { Records.SetBlock(Pos, rec); }
    // Redraws line LineNum (from 1), without erasing.
    void DisplayLineNum(int LineNum);
    // Redraws the selected line.
    void DisplayLine();
    // Draws every line in view.
    void DisplayData();

    void WMLButtonDown(TMessage& msg);
    void WMMouseMove(TMessage& msg);
    void WMLButtonDblClk(TMessage& msg);

    BoardList Records; // ListName, ListFile, ListSize
    int16_t Selected = 1;
    int16_t ScrollFrom = 1;
    int16_t Columns = 4;
    std::array<int16_t, 13> ColumnTabs{}; // 1..12
    int sH;

private:
    void SelectAt(int x, int y);
};

} // namespace hv
