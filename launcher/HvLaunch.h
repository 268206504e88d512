// HVLAUNCH's main window and application object, and the program's whole
// run (start-up, message loop, exit steps).
#pragma once

#include "common/gui/ProgramStart.h"
#include "launcher/LoadMeter.h"
#include "launcher/ManScroll.h"
#include "platform/OWL.h"

#include <string>

namespace hv {

inline constexpr std::string_view kLauncherTitle = "Harborvue Node Launcher v1.00a";
inline constexpr std::string_view kAlreadyLoaded = "The Harborvue Launcher is already loaded.";

// The counter area of the main window, redrawn after a new call.
inline constexpr RECT kCounterArea = {381, 339, 556, 370};

class TWin : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(TWin);

public:
    TWin(TWindow* AParent, std::string_view ATitle);
    ~TWin() override;

    std::string GetClassName() override { return "HV_UTILWIN"; }
    void GetWindowClass(WNDCLASS& wc) override;
    // Takes the window's machine-wide handle, reads the call counters,
    // starts the nodes and the 200 ms timer.
    void SetupWindow() override;
    void Paint(HDC dc, PAINTSTRUCT& ps) override;
    void WMDestroy(TMessage& msg) override;

    void ButtonPressed(TMessage& msg);
    void GotData(TMessage& msg);
    // One tick of the 200 ms timer.
    void TimerCallBack();

    ManScrollAreaObj* NodeScroll = nullptr;

private:
    void DrawLoadLine(double load);
};

class TApp : public TApplication {
public:
    explicit TApp(std::string_view name) : TApplication(name) {}
    void InitMainWindow() override;
};

// The load measurement and whether the main window has painted once.
extern LoadMeter Load;
extern bool WasPainted;

// How HVLAUNCH starts and ends: --status answered, one copy at a time, the
// engine, the main window; after it the nodes closed and their logs written.
const ProgramStart& LauncherStart();

} // namespace hv
