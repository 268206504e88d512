// The manager's panel: a narrow window with a column of up to eleven icon
// buttons from "HV_MAN.CFG", each starting its program with the
// configuration home passed on.
#pragma once

#include "manager/ManCfg.h"
#include "platform/OWL.h"

#include <array>
#include <string>

namespace hv {

inline constexpr int kManWinWidth = 184;
inline constexpr int kManWinClientHeight = 456; // below the caption
inline constexpr std::string_view kManTitle = "Harborvue";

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

    // WM_USER + 1 from a button: LParam is the CRC of its handle text.
    void ButtonPressed(TMessage& msg);

    std::array<std::string, kMaxManButtons> ComList; // each button's command line
    int ButtonCount = 0;
};

} // namespace hv
