#include "manager/ManWin.h"

namespace hv {

HV_BEGIN_RESPONSE_TABLE(TManWin, TWindow)
    HV_MESSAGE(WM_USER + 1, ButtonPressed)
HV_END_RESPONSE_TABLE;

TManWin::TManWin() : TWindow(nullptr, kManTitle) {
    Attr.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
    Attr.W = kManWinWidth;
    Attr.H = GetSystemMetrics(SM_CYCAPTION) + kManWinClientHeight;
}

void TManWin::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    wc.style = CS_BYTEALIGNWINDOW | CS_BYTEALIGNCLIENT | CS_DBLCLKS;
    wc.hbrBackground = HBRUSH{};
    wc.hCursor = HCURSOR{};
}

void TManWin::SetupWindow() {
    TWindow::SetupWindow();
    for (const ManButtonDef& b : ReadManButtons()) {
        ComList[size_t(ButtonCount++)] = b.ComLine;
    }
    AutoLaunchIfSet();
}

void TManWin::Paint(HDC, PAINTSTRUCT&) {}

void TManWin::ButtonPressed(TMessage& msg) {
    const int i = ManButtonFromCRC(msg.LParam, ButtonCount);
    if (i < 0)
        return;
    const HCURSOR old = SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));
    StartManProgram(ComList[size_t(i)]);
    SetCursor(old);
}

} // namespace hv
