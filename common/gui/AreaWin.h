// What the main windows of the two area programs (DISCFEED and HV_PREV)
// share: the window of 400 pixels by a given height, the area picker over
// the copy of "FILELIST.DAT", the painted heading with the area's names, the
// first steps of choosing an area, and the data message.
#pragma once

#include "common/core/RamFile.h"
#include "common/gui/ManBox.h"
#include "platform/OWL.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hv {

// User message 4000: wParam is a global memory block, which the receiver
// frees.
inline constexpr UINT WM_GOT_DATA = WM_USER + 4000;

// The line painted under the programs' titles.
inline constexpr std::string_view kProductNotice = "Part of the Harborvue operator's utility suite";

class TAreaWin : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(TAreaWin);

public:
    // A visible window with caption and system menu, 400 wide and
    // `clientHeight` plus a caption high; "MOVE.AREAS" is loaded from
    // INDEXDIR + "FILELIST.DAT", sized to it.
    TAreaWin(std::string_view title, int clientHeight, std::string_view pickerTitle);
    ~TAreaWin() override;

    std::string BigString; // the first 6 bytes of the last data block
    std::string BaseName;  // the chosen area's display name
    std::string BaseFile;  // its database directory and base name
    std::string FilePath;  // its file directory, ending in '/'
    MoveScrollAreaObj* MoveBox = nullptr;
    FileObj MoveAreaFile = nullptr;

    // Creates the picker and has the application create its window.
    void SetupWindow() override;

    // The first steps of choosing an area: the area of the handle selected
    // in FGoPtr and its names taken, the heading repainted and the picker
    // destroyed. False, with the picker left open and a message box saying
    // why, for a handle that names no area or an area whose files cannot be
    // opened.
    bool ChooseArea(int32_t handle);

    // True while the picker's window is open (the operator may have closed
    // it through its system menu).
    bool PickerOpen() const;

    // GotData: the block's first bytes (six at most) into BigString, the
    // block freed, the window repainted.
    void GotData(TMessage& msg);

protected:
    // The heading: background and bevel, the program's icon, its title in
    // three layers, the product notice and the labels with their values.
    void PaintHeading(int32_t icon, std::string_view title,
                      const std::vector<std::pair<std::string_view, std::string>>& labels);

private:
    std::string pickerTitle_;
    HWND pickerWnd_ = 0;
};

} // namespace hv
