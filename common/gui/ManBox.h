// The area picker: a scrolling list of the file areas of "FILELIST.DAT",
// from which the operator picks one with a double click. The parent gets
// user message 403 with the chosen area's handle.
//
// The rows are exactly the areas of the list: one per line that the area
// list takes (the same reading as GoFObj's), names whole, so every row shown
// can be chosen. A row whose handle an earlier row already has names no area
// of its own; choosing it says so instead of choosing the other area.
#pragma once

#include "common/core/RamFile.h"
#include "platform/OWL.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

inline constexpr UINT WM_AREA_CHOSEN = WM_USER + 403;

// A display row of the picker, kept in memory only, with its text whole.
struct T_SListStruct {
    int32_t Icon = 0;  // icon handle in "ICONSYS", 0 for none
    int32_t ID = 0;    // the area handle
    std::string Disp;  // the text shown
};

class MoveScrollAreaObj : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(MoveScrollAreaObj);

public:
    // Init: the rows come from `source`, the parent's copy of the lines of
    // "FILELIST.DAT" (one row per area line). The picker is an owned window
    // at (8, 75) of the screen.
    MoveScrollAreaObj(TWindow* parent, FileObj source, std::string_view name, std::string_view title);
    ~MoveScrollAreaObj() override;

    int LastSet = 0;
    uint16_t LastX = 0, LastY = 0, YStart = 0;
    std::string LastPkt;
    std::string WRoute;
    int Selected = 1;      // counted from 1
    int ScrollFrom = 1;    // first row in view, counted from 1
    int Columns = 1;
    std::array<int, 12> ColumnTabs{};
    int ListSize = 0;      // rows, every one selectable
    int ListMax = 1000;
    FileObj MoveList = nullptr;
    std::vector<T_SListStruct> Rows; // the display rows, names whole
    // Why row i cannot be chosen (its handle is an earlier row's); empty
    // when it can.
    std::vector<std::string> RowProblem;

    std::string GetClassName() override { return "MNOREDRAWSCROLL"; }
    void GetWindowClass(WNDCLASS& wc) override;
    void SetupWindow() override;
    void Paint(HDC dc, PAINTSTRUCT& ps) override;

    // Rebuilds every row from the source, in one pass over it.
    void NewData();
    // Row i (from 0); an empty record for a row that is not there.
    void GetBlock(int i, T_SListStruct& rec);
    void DisplayData(HDC dc);
    void DisplayLine();

    void WMLButtonDown(TMessage& msg);
    void WMMouseMove(TMessage& msg);
    void WMLButtonDblClk(TMessage& msg);

private:
    void Rebuild();
    void SelectAt(int x, int y);
    void InvalidateRow(int top);
    int ScrollPos() const;
};

} // namespace hv
