/*
 * Runs a small main window with a child panel and an owned pop-up, paints fixed shapes in them and
 * reports what happens as lines on standard output. The constructor sets the attributes and makes
 * the two other windows; SetupWindow then posts the window a message picked by the mode, and the
 * response table leads it to its handler. As it goes through the queue, that handler runs from the
 * message loop and not during set-up. Clicks are stored and drawn again by each paint, so the
 * picture can be rebuilt at any time.
 */
#include "tests/platform/testwin/TestWin.h"

#include "common/core/Console.h"
#include "common/core/Pump.h"
#include "common/gui/PullMan.h"

#include <cstdio>

namespace hv::testwin {

// The list is made at the first call and shared by all callers, so it does not depend on the order
// in which globals are set up.
std::vector<std::string>& Report() {
    static std::vector<std::string> r;
    return r;
}

void Say(const std::string& line) {
    Report().push_back(line);
    std::printf("%s\n", line.c_str());
    // Into a pipe or file, output is buffered in blocks; without the flush a reader waiting for a
    // line might not see it until the program ends.
    std::fflush(stdout);
}

namespace {

// A child that fills itself and reports double clicks.
class TPanel : public TWindow {
public:
    explicit TPanel(TWindow* parent) : TWindow(parent, "panel") {
        Attr.Style = WS_CHILD | WS_VISIBLE | WS_BORDER;
        Attr.X = 10;
        Attr.Y = 60;
        Attr.W = 80;
        Attr.H = 40;
    }
    std::string GetClassName() override { return "TESTPANEL"; }
    void GetWindowClass(WNDCLASS& wc) override {
        // A class without this style gets a second plain button press in place of
        // WM_LBUTTONDBLCLK.
        wc.style = CS_DBLCLKS;
        wc.hbrBackground = nullptr;
    }
    void Paint(HDC dc, PAINTSTRUCT&) override {
        HBRUSH b = CreateSolidBrush(RGB(0, 255, 255));
        // The outer 80 by 40 less a border of 1 on each side. With no class brush nothing is
        // erased, so the fill has to cover all of it.
        RECT r{0, 0, 78, 38};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    void WndProc(TMessage& m) override {
        if (m.Message == WM_LBUTTONDBLCLK)
            Say("panel double click");
        TWindow::WndProc(m);
    }
};

// An owned pop-up in screen coordinates.
class TPalette : public TWindow {
public:
    explicit TPalette(TWindow* parent) : TWindow(parent, "Color") {
        Attr.Style = WS_POPUP | WS_VISIBLE | WS_CAPTION;
        Attr.X = 300;
        Attr.Y = 50;
        Attr.W = 60;
        // Adds the caption so that the client area keeps its height: 60 less the border of 2
        // leaves the 58 that Paint fills.
        Attr.H = 60 + GetSystemMetrics(SM_CYCAPTION);
    }
    std::string GetClassName() override { return "TESTPALETTE"; }
    void Paint(HDC dc, PAINTSTRUCT&) override {
        HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
        RECT r{0, 0, 58, 58};
        FillRect(dc, &r, grey);
        DeleteObject(grey);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        HBRUSH old = SelectObject(dc, red);
        Ellipse(dc, 10, 10, 48, 40);
        // The old brush goes back first, since a brush should not be deleted while it is selected
        // into a DC.
        SelectObject(dc, old);
        DeleteObject(red);
    }
};

} // namespace

HV_BEGIN_RESPONSE_TABLE(TTestWin, TWindow)
    HV_MESSAGE(WM_LBUTTONDOWN, WMLButtonDown)
    HV_MESSAGE(WM_CHAR, WMChar)
    HV_MESSAGE(WM_KEYDOWN, WMKeyDown)
    HV_MESSAGE(WM_USER + 1, Dialogs)
    HV_MESSAGE(WM_USER + 2, QuitInSlice)
    HV_MESSAGE(WM_USER + 3, Fail)
    HV_MESSAGE(WM_USER + 4, Busy)
    HV_COMMAND(101, CmAsk)
HV_END_RESPONSE_TABLE;

TTestWin::TTestWin(const Options& options) : TWindow(nullptr, "Harborvue Test Window"), options_(options) {
    Attr.Style = 0x10CA0000; // visible, caption, system menu, minimise box
    Attr.X = 20;
    Attr.Y = 30;
    Attr.W = 200;
    Attr.H = 150 + GetSystemMetrics(SM_CYCAPTION);
    panel = new TPanel(this);
    palette = new TPalette(this);
    if (!options_.menuFile.empty()) {
        Attr.Menu = CreateMenu();
        MenuFromFile(Attr.Menu, options_.menuFile);
        // Makes room for the menu's row in the outer height, so the client area is as high with a
        // menu as without: 150 - 2 = 148.
        Attr.H += GetSystemMetrics(SM_CYMENU);
    }
}

void TTestWin::GetWindowClass(WNDCLASS& wc) {
    wc.style = CS_DBLCLKS | CS_BYTEALIGNCLIENT | CS_BYTEALIGNWINDOW;
    wc.hbrBackground = nullptr;
}

void TTestWin::SetupWindow() {
    TWindow::SetupWindow();
    if (Attr.Menu)
        Say("menu: " + std::to_string(GetMenuItemCount(Attr.Menu)) + " popups");
    if (options_.mode == "dialogs")
        PostMessage(WM_USER + 1, 0, 0);
    if (options_.mode == "quitslice")
        PostMessage(WM_USER + 2, 0, 0);
    if (options_.mode == "runerror")
        PostMessage(WM_USER + 3, 0, 0);
    if (options_.mode == "busy")
        PostMessage(WM_USER + 4, 0, 0);
}

void TTestWin::Paint(HDC dc, PAINTSTRUCT&) {
    RECT client;
    GetClientRect(HWindow, &client);
    HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
    FillRect(dc, &client, grey);
    DeleteObject(grey);
    // Despite its name this holds the brush the DC had before, as SelectObject returns the
    // previous one. It is put back below, before red is deleted.
    HBRUSH hollow = SelectObject(dc, HBRUSH::From(GetStockObject(HOLLOW_BRUSH)));
    Rectangle(dc, 5, 5, 60, 40);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(dc, red);
    Ellipse(dc, 100, 10, 151, 51);
    SelectObject(dc, hollow);
    DeleteObject(red);
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HPEN oldPen = SelectObject(dc, blue);
    MoveTo(dc, 0, client.bottom - 1);
    LineTo(dc, client.right, client.bottom - 40);
    SelectObject(dc, oldPen);
    DeleteObject(blue);
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    for (POINT p : clicks) {
        // A square of 3 by 3 around the click, as right and bottom are exclusive: a click at 50,60
        // fills 49 to 51 and 58 + 1 to 61.
        RECT r{p.x - 1, p.y - 1, p.x + 2, p.y + 2};
        FillRect(dc, &r, green);
    }
    DeleteObject(green);
    // Reports once, at the end of the first paint, when the window's picture has been drawn.
    if (!painted_) {
        painted_ = true;
        if (options_.mode == "ready")
            Say("ready");
    }
}

bool TTestWin::CanClose() {
    Say("closing");
    return TWindow::CanClose();
}

void TTestWin::WMLButtonDown(TMessage& msg) {
    POINT p = MAKEPOINT(msg.LParam);
    // Stored before the invalidation, which covers just the square that Paint will fill for this
    // click.
    clicks.push_back(p);
    RECT r{p.x - 1, p.y - 1, p.x + 2, p.y + 2};
    InvalidateRect(r, false);
    Say("click " + std::to_string(p.x) + "," + std::to_string(p.y) + " keys " + std::to_string(msg.WParam));
}

void TTestWin::WMChar(TMessage& msg) { Say("char " + std::string(1, char(msg.WParam))); }

void TTestWin::WMKeyDown(TMessage& msg) {
    char buf[32];
    // Prints the high word of LParam only: WParam 0x41 with LParam 0x001E0001 gives "key 41 001E".
    std::snprintf(buf, sizeof buf, "key %02X %04X", unsigned(msg.WParam), unsigned(msg.LParamHi()));
    Say(buf);
}

void TTestWin::CmAsk(TMessage&) {
    int r = ::hv::MessageBox(HWindow, "Save changes?", "Test", MB_YESNO | MB_ICONQUESTION);
    Say("answer " + std::string(r == IDYES ? "yes" : "no"));
}

// Each dialog runs to its end before the next one opens, so the report lines come in a fixed
// order.
void TTestWin::Dialogs(TMessage&) {
    int r = ::hv::MessageBox(HWindow, "Abandon current graphic?", "New Design", MB_YESNO | MB_ICONEXCLAMATION);
    Say(std::string("box ") + (r == IDYES ? "yes" : r == IDNO ? "no" : "other"));
    std::string text = "old text";
    int ok = TInputDialog(this, "Harborvue Designer - Caption", "Display Text:", text).Execute();
    Say("input " + std::string(ok == IDOK ? "ok " : "cancel ") + text);
    LOGFONT lf;
    lf.lfFaceName = "Times New Roman";
    lf.lfHeight = 16;
    CHOOSEFONT cf;
    // The dialog works on lf through this pointer, so the face and height reported below are read
    // from lf.
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    if (ChooseFont(&cf))
        Say("font " + lf.lfFaceName + " " + std::to_string(lf.lfHeight));
    else
        Say("font cancelled");
}

// Posts itself again each time it runs, so the queue is never empty for long while the window
// exists.
void TTestWin::Busy(TMessage&) { PostMessage(WM_USER + 4, 0, 0); }

void TTestWin::Fail(TMessage&) { RunError(103, "TESTWIN.DAT: file not open"); }

void TTestWin::QuitInSlice(TMessage&) {
    PostQuitMessage(0);
    // With the quit already asked for, WinSlice throws QuitRequested and leaves this handler; the
    // last line would show only if all 1000 calls returned.
    for (int i = 0; i < 1000; ++i)
        WinSlice();
    Say("not reached");
}

} // namespace hv::testwin
