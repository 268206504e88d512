#include "launcher/HvLaunch.h"

#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/Pump.h"
#include "common/core/TarnTool.h"
#include "common/core/W_Vars.h"
#include "common/gui/W_Bcon.h"
#include "common/gui/W_Draw.h"
#include "launcher/CallStat.h"
#include "launcher/LnchBox.h"
#include "launcher/NodeTalk.h"
#include "launcher/Nodes.h"
#include "launcher/Spawn.h"
#include "launcher/Status.h"
#include "launcher/StatusPage.h"
#include "launcher/Supervise.h"
#include "platform/NodeWindows.h"
#include "platform/Platform.h"
#include "platform/posix/Instance.h"
#include "platform/posix/NodeChannel.h"
#include "platform/posix/RuntimeDir.h"
#include "platform/posix/StopSignal.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace hv {

LoadMeter Load;
bool WasPainted = false;

HV_BEGIN_RESPONSE_TABLE(TWin, TWindow)
    HV_MESSAGE(WM_USER + 1, ButtonPressed)
    HV_MESSAGE(WM_NODETALK, GotData)
HV_END_RESPONSE_TABLE;

namespace {

constexpr int kWidth = 550;
constexpr int kButtonLeft = kWidth - 114;
constexpr int kButtonRight = kWidth - 12;

void Report(std::string_view text) { MessageBox(0, text, kLauncherCaption, MB_OK); }

// When the exit began (the main window went): the nodes' close requests get
// what is left of the exit's five seconds.
std::chrono::steady_clock::time_point g_exitStarted{};
constexpr auto kExitBound = std::chrono::seconds(5);

// The x at which a text is centred on x 128.
int CentredOn128(std::string_view text) { return 120 - T_StringWidth(text) / 2 + 8; }

} // namespace

TWin::TWin(TWindow* AParent, std::string_view ATitle) : TWindow(AParent, ATitle) {
    Attr.Style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    Attr.W = kWidth;
    Attr.H = 400 + GetSystemMetrics(SM_CYCAPTION);
    // The nodes get the handle as LINK=, so the window is made with its
    // machine-wide one before any node starts.
    WantedHandle = ReserveAddressableHandle();
    ProgramNodeChannel().AcceptQuery(kStatusQuery, [this](uint16_t to, const Frame& f) -> std::string {
        if (to != HWindow)
            return {};
        return AnswerStatusQuery(f.wParam, NodeScroll ? &NodeScroll->Records : nullptr, HWindow);
    });
    NodeScroll = new ManScrollAreaObj(this, 8, 60, kWidth - 128, 274);
    new TextButtonObj(this, "LOG", "Node Log", kButtonLeft, 62, kButtonRight, 90);
    new TextButtonObj(this, "HALT", "Close All", kButtonLeft, 96, kButtonRight, 124);
    new TextButtonObj(this, "CLOSE1", "Close Node", kButtonLeft, 130, kButtonRight, 158);
    new TextButtonObj(this, "OPEN1", "Open Node", kButtonLeft, 164, kButtonRight, 192);
}

TWin::~TWin() { ProgramNodeChannel().AcceptQuery(kStatusQuery, nullptr); }

void TWin::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    wc.style = CS_BYTEALIGNWINDOW | CS_BYTEALIGNCLIENT | CS_DBLCLKS; // 0x3008
    wc.hCursor = nullptr;
    wc.hIcon = LoadIcon(HINSTANCE{}, "ICON_HVLOGO");
}

void TWin::SetupWindow() {
    TWindow::SetupWindow();
    if (HWindow < kFirstAddressableHandle) {
        // Nodes started now would get a LINK= handle nobody listens on.
        MessageBox(0,
                   "The launcher cannot start: its window has no handle that node programs can reach (" +
                       ProgramNodeChannel().LastError() + "). No node was started.",
                   kLauncherCaption, MB_OK | MB_ICONHAND);
        PostQuitMessage(1);
        return;
    }
    // The program's lock names the handle, by which `HVLAUNCH --status` finds
    // this launcher.
    if (InstanceLock* lock = ProgramLock())
        lock->Describe("LINK=" + Word2Hex(HWindow));
    // Shown once the handler that met the problem has returned: a node waits
    // for the answer to its NT_NewCall meanwhile.
    SetCallStatAlarm([this](std::string_view text) {
        SetTimer(HWindow, 1, 0, [this, t = std::string(text)](HWND, UINT, UINT, DWORD) {
            KillTimer(HWindow, 1);
            Report(t);
        });
    });
    GetCalls();
    // Asked to stop while starting (perhaps while waiting for the endpoint
    // lock): the window closes once the loop runs; no node is started that
    // would only be closed again, or left behind without a way to reach us.
    if (StopSignalled())
        return;
    StartStatusPage([this] { return AnswerStatusQuery(kStatusJson, NodeScroll ? &NodeScroll->Records : nullptr, HWindow); });
    SuperviseHooks watch;
    watch.board = &NodeScroll->Records;
    watch.redraw = [this](int line) { NodeScroll->DisplayLineNum(line); };
    watch.watch = [](int fd, std::function<void()> ended) { WatchFd(fd, std::move(ended)); };
    watch.unwatch = [](int fd) { UnwatchFd(fd); };
    watch.start = [this](int node) {
        // A restart nobody asked for shows no message box: bad lines of
        // [LOAD] go to the console.
        SpawnHooks hooks = CurrentSpawnHooks(), quiet = hooks;
        quiet.Report = [](std::string_view text) { ConsoleLine(text); };
        SetSpawnHooks(quiet);
        SpawnNode(int16_t(node), HWindow);
        SetSpawnHooks(hooks);
    };
    watch.restart = HV_GetVarBool("RestartNodes");
    StartSupervising(std::move(watch));
    SpawnNodes(HWindow);
    SetTimer(HWindow, 0, 200, [this](HWND, UINT, UINT, DWORD) { TimerCallBack(); });
}

void TWin::WMDestroy(TMessage& msg) {
    g_exitStarted = std::chrono::steady_clock::now();
    StopStatusPage();
    KillTimer(HWindow, 0);
    SetCallStatAlarm({});
    // Nothing new reaches the launcher, and the nodes see it go; but every
    // message they have sent so far is handled and answered (it goes into
    // the logs written at the end), while the board still exists.
    if (ProgramNodeChannel().HasEndpoint(HWindow))
        ProgramNodeChannel().StopEndpoint(HWindow);
    SupervisorDetach();
    TWindow::WMDestroy(msg);
}

void TWin::Paint(HDC dc, PAINTSTRUCT&) {
    WasPainted = true;
    SetDC(dc);
    SetFixedPal();
    RECT r;
    GetClientRect(HWindow, &r);
    T_FBox(0, 0, r.right, r.bottom, 7, 7);
    if (W_RealScreenBPP > 4) {
        T_SBox(0, 0, r.right - 1, r.bottom - 1, 15, 103, -1);
        T_SBox(1, 1, r.right - 2, r.bottom - 2, 213, 16, -1);
    } else {
        T_SBox(1, 1, r.right - 1, r.bottom - 1, 15, 8, -1);
    }
    T_CustomFont("New Roman", 43, false, 900);
    T_Write(8, -3, 8, "Harborvue");
    T_Write(10, -1, 15, "Harborvue");
    T_Write(9, -2, 1, "Harborvue");
    DisposeFont();
    T_Line(1, 39, r.right - 1, 39, 8);
    T_Line(1, 40, r.right - 1, 40, 15);
    T_ChangeLib("ICONSYS");
    T_Icon(kWidth - 71, 4, int32_t(0x2DFD73E0));
    T_Icon(kWidth - 39, 4, int32_t(0x2DFD7B22));
    T_ISBox(7, 59, 430, 334, 8, 15, -1);
    T_SetFont(T_Fnt_TINY);
    T_WriteRight(380, 340, 0, "Total Calls :");
    T_WriteBC(385, 340, 0, 7, CallsValueText(Calls_Total));
    T_WriteRight(380, 355, 0, "Calls Today :");
    T_WriteBC(385, 355, 0, 7, CallsValueText(Calls_Today));
    T_Write(16, 43, 0, "Node");
    T_Write(65, 43, 0, "User/Activity");
    T_Write(290, 43, 0, "Time");
    T_Write(360, 43, 0, "Tasks");
    const std::string latency = "Windows Timer Latency";
    T_Write(CentredOn128(latency), 340, 0, latency);
    const std::string load = LoadLineText(Load.LoadPercent);
    T_WriteBC(CentredOn128(load), 355, 0, 7, load);
    DisposeFont();
    RestorePal();
}

void TWin::DrawLoadLine(double load) {
    HDC dc = GetDC(HWindow);
    SetDC(dc);
    T_SetFont(T_Fnt_TINY);
    const std::string text = LoadLineText(load);
    T_WriteBC(CentredOn128(text), 355, 0, 7, text);
    DisposeFont();
    ReleaseDC(HWindow, dc);
}

void TWin::TimerCallBack() {
    LoadMeter::Tick t = Load.OnTick(GetMSTime());
    if (t.drawLoad)
        DrawLoadLine(t.loadToDraw);
    if (t.updateMinutes && NodeScroll)
        for (int line : UpdateBoardMinutes(NodeScroll->Records))
            NodeScroll->DisplayLineNum(line);
    SuperviseTick(uint32_t(GetMSTime()));
}

void TWin::ButtonPressed(TMessage& msg) {
    const int n = NodeScroll ? NodeScroll->Selected : 1;
    if (msg.LParam == StringCRC("CLOSE1")) {
        if (ValidNodeNumber(n) && NodeHands[size_t(n)] != 0) {
            CloseNode(n);
            NodeClosedByHand(n);
            WinDelay(1000);
        } else {
            NodeClosedByHand(n); // a restart that is due, or a node given up on
        }
    } else if (msg.LParam == StringCRC("OPEN1")) {
        if (ValidNodeNumber(n) && NodeHands[size_t(n)] == 0) {
            NodeOpenedByHand(n);
            SpawnNode(int16_t(n), HWindow);
            WinDelay(1000);
        }
    } else if (msg.LParam == StringCRC("LOG")) {
        auto* viewer = new ListBoxObj(this, uint16_t(n));
        if (GetApplication()->MakeWindow(viewer))
            viewer->ScrollArea->NewData();
    } else if (msg.LParam == StringCRC("HALT")) {
        for (int k = 1; k <= kMaxNodes; ++k) {
            CloseNode(k);
            NodeClosedByHand(k);
        }
    }
}

void TWin::GotData(TMessage& msg) {
    uint16_t id = 0, node = 0;
    std::string text;
    // The block is freed whatever the message holds.
    if (!NT_ProcMsg(msg, id, node, text))
        return;
    // A node closed by hand that still talks leaves its line as it is.
    BoardList* board = NodeScroll && !BoardHeld(node) ? &NodeScroll->Records : nullptr;
    NodeTalkEffect e = DispatchNodeTalk(id, node, text, board);
    if (id == NT_Register && ValidNodeNumber(node) && NodeHands[node] != 0)
        NodeRegistered(node, ProgramNodeChannel().CurrentPeerPid());
    if (e.boardLine && NodeScroll)
        NodeScroll->DisplayLineNum(e.boardLine);
    if (e.counters)
        InvalidateRect(kCounterArea, false);
}

void TApp::InitMainWindow() { MainWindow = LauncherStart().mainWindow(); }

namespace {

// --status asks the running launcher and ends; without its runtime directory
// nobody could reach the launcher, and it could not tell whether another
// copy runs: it says why and ends.
int Early(const std::vector<std::string>& args) {
    bool status = false, json = false;
    for (const std::string& a : args) {
        status = status || a == "--status";
        json = json || a == "--json";
    }
    if (status)
        return StatusMain(json);
    if (json) {
        ConsoleLine("--json goes with --status: HVLAUNCH --status --json");
        return kStatusUsage;
    }
    if (RuntimeDirResult dir = RuntimeDir(); !dir.ok()) {
        MessageBox(0, "The launcher cannot start: " + dir.error + ". No node was started.", kLauncherCaption,
                   MB_OK | MB_ICONHAND);
        return 1;
    }
    return -1;
}

int LockUnsure(const std::string& why) {
    MessageBox(0, "The launcher cannot start: it cannot tell whether another launcher runs (" + why +
                      "). No node was started.",
               kLauncherCaption, MB_OK | MB_ICONHAND);
    return 1;
}

void AfterRun();

// The display has gone under the launcher, which the window system then
// ends at once: the nodes are closed and their logs written as at the end
// of a run, once what they have sent so far has been taken in.
void DisplayLostSteps() {
    TWindow* main = Application ? Application->MainWindow : nullptr;
    if (main && main->HWindow && ProgramNodeChannel().HasEndpoint(main->HWindow))
        ProgramNodeChannel().StopEndpoint(main->HWindow);
    AfterRun();
}

void BeforeLoop() {
    NodeNum = NT_LauncherNode;
    SetSpawnHooks({Report, {}, NodeStarted});
    SetDisplayLostSteps(DisplayLostSteps);
}

// Once the main window and the engine are gone: every node is asked at once
// to close (those that do not answer cost 5 seconds together, not each),
// their logs written, the supervision ended.
void AfterRun() {
    SetDisplayLostSteps({}); // the run's own end: no second time
    for (int n = 1; n <= kMaxNodes; ++n) {
        CloseNode(n);
        NodeClosedByHand(n);
    }
    const auto now = std::chrono::steady_clock::now();
    const auto since = g_exitStarted == std::chrono::steady_clock::time_point{} ? now : g_exitStarted;
    WaitForCloseRequests(std::chrono::duration_cast<std::chrono::milliseconds>(std::max(
        std::chrono::steady_clock::duration::zero(), since + kExitBound - now)));
    CheckEndedNow(); // the nodes that have ended by now say so in their logs
    for (int n = 1; n <= kMaxNodes; ++n)
        WriteNodeLog(n);
    StopSupervising();
}

} // namespace

// The engine starts before the main window, whose set-up may already show
// message boxes (and so paint); the icon libraries are the working
// directory's.
const ProgramStart& LauncherStart() {
    static const ProgramStart start{
        .name = "HVLAUNCH",
        .early = Early,
        .alreadyLoaded = kAlreadyLoaded,
        .caption = kLauncherCaption,
        .lockUnsure = LockUnsure,
        .libraries = false,
        .beforeLoop = BeforeLoop,
        .mainWindow =
            [] {
                InitNodeTables();
                Load = LoadMeter{};
                return new TWin(nullptr, kLauncherTitle);
            },
        .afterRun = AfterRun,
    };
    return start;
}

} // namespace hv
