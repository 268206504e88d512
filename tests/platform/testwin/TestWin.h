// A small program written against the platform layer, as the suite's
// programs are: a main window that paints a scene, marks the points
// clicked, reports keys, builds its menu from a definition file, shows
// dialogs, and an owned pop-up. Used in-process by the tests and as the
// program hv_testwin.
#pragma once

#include "platform/Windows.h"

#include <string>
#include <vector>

namespace hv::testwin {

struct Options {
    std::string menuFile;   // MENU=
    std::string markFile;   // MARK=: written by the exit steps
    std::string mode;       // MODE=: dialogs, quitslice, ready, runerror, busy
};

// Lines the program reports (also written to standard output by the program).
std::vector<std::string>& Report();
void Say(const std::string& line);

class TTestWin : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(TTestWin);

public:
    explicit TTestWin(const Options& options);
    std::string GetClassName() override { return "HV_UTILWIN"; }
    void GetWindowClass(WNDCLASS& wc) override;
    void SetupWindow() override;
    void Paint(HDC dc, PAINTSTRUCT& ps) override;
    bool CanClose() override;

    std::vector<POINT> clicks;
    TWindow* panel;
    TWindow* palette;

private:
    void WMLButtonDown(TMessage& msg);
    void WMChar(TMessage& msg);
    void WMKeyDown(TMessage& msg);
    void Dialogs(TMessage& msg);
    void QuitInSlice(TMessage& msg);
    void Fail(TMessage& msg);
    void Busy(TMessage& msg);
    void CmAsk(TMessage& msg);
    Options options_;
    bool painted_ = false;
};

class TTestApp : public TApplication {
public:
    explicit TTestApp(const Options& options) : TApplication("C_test"), options_(options) {}
    void InitMainWindow() override { MainWindow = new TTestWin(options_); }

private:
    Options options_;
};

} // namespace hv::testwin
