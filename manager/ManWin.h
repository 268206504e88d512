// The manager's panel: a narrow window with a column of up to eleven icon
// buttons from "HV_MAN.CFG", each starting its program with the
// configuration home passed on.
#pragma once

#include "manager/ManCfg.h"
#include "platform/OWL.h"

#include <array>
#include <string>
#include <vector>

namespace hv {

inline constexpr int kManWinWidth = 184;
inline constexpr int kManWinClientHeight = 456; // below the caption
inline constexpr std::string_view kManTitle = "Harborvue";
inline constexpr UINT WM_MAN_START_PROBLEMS = WM_USER + 100;

class TManWin : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(TManWin);

public:
    TManWin();

    std::string GetClassName() override { return "HV_UTILWIN"; }
    void GetWindowClass(WNDCLASS& wc) override;
    // Makes the buttons from HV_MAN.CFG, then starts the launcher when
    // AutoLaunch is on.
    void SetupWindow() override;
    void Paint(HDC dc, PAINTSTRUCT& ps) override;

    // WM_USER + 1 from a button: LParam is the CRC of its handle text. A
    // program that cannot start is named in a message box with the reason.
    void ButtonPressed(TMessage& msg);
    // Posted by SetupWindow when the start found something wrong (the home,
    // HV_MAN.CFG, the launcher's start): one message box, once the panel is
    // on the screen.
    void ShowStartProblems(TMessage& msg);

    std::vector<std::string> StartProblems;

    std::array<std::string, kMaxManButtons> ComList; // each button's command line
    std::array<std::string, kMaxManButtons> Refusals; // why a button starts nothing
    int ButtonCount = 0;
};

} // namespace hv
