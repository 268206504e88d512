// The window form of HV_PREV: the area picker, then the compile with each
// new preview shown under the heading.
#pragma once

#include "common/gui/AreaWin.h"
#include "photocomp/Compile.h"

#include <string>
#include <vector>

namespace hv {

// The photo compiler's main window, "Harborvue Photo Compiler".
class PrevWin : public TAreaWin {
    HV_DECLARE_RESPONSE_TABLE(PrevWin);

public:
    PrevWin();

    FileObj ImportFile = nullptr; // not used by this program
    CompileResult LastRun;        // what the compile did
    // The pictures of the last compile left without a preview, each
    // "NAME: why"; shown in one message box at its end.
    std::vector<std::string> Skipped;

    void Paint(HDC dc, PAINTSTRUCT& ps) override;
    // User message 403 from the picker: the area, then the compile.
    void SelectArea(TMessage& msg);
    // The compile of the chosen area; at its end one message box names every
    // picture that got no preview, with the reason.
    void Compile();
    // Shows a new preview (the display bitmap of the screen's depth) in the
    // frame with the picture's name and full size under it. The preview is
    // drawn once, not by Paint.
    void ShowPreview(const std::string& bitmapFile, const PictureReport& report);
};

} // namespace hv
