/*
 * Shows the panel and runs its buttons. SetupWindow creates a button per definition and stores its
 * command line and refusal under the same index, which ButtonPressed later recovers from the CRC
 * in the message. Whatever went wrong at the start is gathered in StartProblems and shown together
 * by ShowStartProblems, while a press that fails gets its own box at once.
 */
#include "manager/ManWin.h"

#include "common/gui/W_Bcon.h"
#include "common/gui/W_Draw.h"
#include "manager/ManChecks.h"

namespace hv {

HV_BEGIN_RESPONSE_TABLE(TManWin, TWindow)
    HV_MESSAGE(WM_USER + 1, ButtonPressed)
    HV_MESSAGE(WM_MAN_START_PROBLEMS, ShowStartProblems)
HV_END_RESPONSE_TABLE;

TManWin::TManWin() : TWindow(nullptr, kManTitle) {
    Attr.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
    Attr.W = kManWinWidth;
    Attr.H = GetSystemMetrics(SM_CYCAPTION) + kManWinClientHeight;
}

void TManWin::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    wc.style = CS_BYTEALIGNWINDOW | CS_BYTEALIGNCLIENT | CS_DBLCLKS;
    // With a null brush the system does not erase the background; Paint fills the whole client
    // area itself.
    wc.hbrBackground = HBRUSH{};
    wc.hCursor = HCURSOR{};
    wc.hIcon = LoadIcon(HINSTANCE{}, "ICON_HVLOGO");
}

void TManWin::SetupWindow() {
    TWindow::SetupWindow();
    std::vector<std::string> refused;
    for (const ManButtonDef& b : ReadManButtons()) {
        auto* button = new BesideButtonObj(this, b.Icon, b.Handle, b.Caption, b.X1, b.Y1, b.X2, b.Y2);
        button->Create();
        // Both arrays are written at the old ButtonCount, which the next line then raises.
        // ReadManButtons stops at kMaxManButtons, so the index stays inside them.
        Refusals[size_t(ButtonCount)] = b.Refusal;
        ComList[size_t(ButtonCount++)] = b.ComLine;
        if (!b.Refusal.empty())
            refused.push_back("The button \"" + b.Caption + "\": " + b.Refusal);
    }
    StartProblems = ManStartProblems(ButtonCount);
    StartProblems.insert(StartProblems.end(), refused.begin(), refused.end());
    std::string failure;
    if (!AutoLaunchIfSet(&failure) && !failure.empty())
        StartProblems.push_back(failure);
    if (!StartProblems.empty())
        PostMessage(WM_MAN_START_PROBLEMS, 0, 0);
}

void TManWin::ShowStartProblems(TMessage&) {
    std::string text;
    for (const std::string& p : StartProblems)
        text += (text.empty() ? "" : "\n\n") + p;
    // Emptied before the box opens, because a message box handles messages while it is up and a
    // second request must find nothing to show.
    StartProblems.clear();
    if (!text.empty())
        MessageBox(HWindow, text, kManCaption, MB_OK | MB_ICONEXCLAMATION);
}

void TManWin::Paint(HDC dc, PAINTSTRUCT&) {
    RECT rc;
    GetClientRect(HWindow, &rc);
    const int w = rc.right, h = rc.bottom;
    SetDC(dc);
    T_FBox(0, 0, w, h, 7, 7);
    // Colour numbers such as 103 and 213 need more than the 16 colours of a 4-bit screen, which
    // gets a single edge instead.
    if (W_RealScreenBPP > 4) {
        T_SBox(0, 0, w - 1, h - 1, 15, 103, -1);
        T_SBox(1, 1, w - 2, h - 2, 213, 16, -1);
    } else {
        T_SBox(1, 1, w - 1, h - 1, 15, 8, -1);
    }
    T_Box(7, 7, 173, 447, 0);
}

void TManWin::ButtonPressed(TMessage& msg) {
    const int i = ManButtonFromCRC(msg.LParam, ButtonCount);
    if (i < 0)
        return;
    if (!Refusals[size_t(i)].empty()) {
        MessageBox(HWindow, Refusals[size_t(i)], kManCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    T_SetHour();
    std::string failure;
    const bool started = StartManProgram(ComList[size_t(i)], &failure);
    T_SetPointer();
    if (!started)
        MessageBox(HWindow, failure, kManCaption, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace hv
