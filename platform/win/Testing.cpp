// The harness of platform/Testing.h: what needs no toolkit (the clock, input
// through the window system's routing, surfaces, dialog answers, the message
// log). What reads the toolkit's own menu bar, editor and clipboard is in
// platform/qt/Testing.cpp.
#include "platform/Testing.h"

#include "common/core/Pump.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/Loop.h"
#include "platform/win/Start.h"
#include "platform/win/Stop.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstdlib>

namespace hv::harness {

using namespace hv::win;

namespace {
// Buttons held down, as MK_ bits, carried from one simulated mouse event to the next until Reset.
WPARAM g_held = 0;
bool g_quitSeen = false;
// Meaningful only while g_quitSeen is true: Start and Reset clear the flag but leave the code.
int g_quitCode = 0;
std::vector<MsgRecord> g_log;
// Message numbers to log; empty lets every message through.
std::vector<UINT> g_only;

WPARAM Bit(Button b) { return b == Button::Right ? MK_RBUTTON : b == Button::Middle ? MK_MBUTTON : MK_LBUTTON; }

// hwnd's client point in its top-level window's canvas.
bool ToCanvas(HWND hwnd, int x, int y, WindowRec*& top, POINT& canvas) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return false;
    top = TopOf(r);
    // Goes by way of the screen: with hwnd's client origin at (120,80), the top-level window's at
    // (100,50) and its canvas origin at (4,24), point (5,5) becomes (29,59). The outputs stay
    // unset when hwnd is unknown.
    POINT o = ClientOriginOnScreen(r), to = ClientOriginOnScreen(top), c = ClientOriginInCanvas(top);
    canvas = POINT{o.x + x - to.x + c.x, o.y + y - to.y + c.y};
    return true;
}

void Mouse(HWND hwnd, int x, int y, MouseKind kind, Button b, WPARAM keys) {
    WindowRec* top;
    POINT p;
    if (!ToCanvas(hwnd, x, y, top, p))
        return;
    // Updated before the event is sent, so a press already includes its own button and a release
    // no longer does. A move leaves g_held alone, so one between MouseDown and MouseUp is a drag.
    if (kind == MouseKind::Down)
        g_held |= Bit(b);
    else if (kind == MouseKind::Up)
        g_held &= ~Bit(b);
    InputMouse(top, p, kind, int(b), g_held, keys, NowMs());
}

} // namespace

void Start() {
    StartWindowSystem();
    SetTestClock(true);
    ClearTestAnswers();
    SetTestAnswers({});
    DialogLogLines().clear();
    g_quitSeen = false;
}

// Returns the harness to a known state between tests. The test clock stays on, and records already
// in g_log survive although the spy is removed, so StopMessageLog can still fetch them.
void Reset() {
    DestroyAllTopLevels();
    ResetLoop();
    ResetStopRequests();
    ResetInputState();
    SetTestAnswers({});
    SetInteractiveTest(false);
    DialogLogLines().clear();
    SetSpy(nullptr);
    g_held = 0;
    g_quitSeen = false;
    ProgShutDown = false;
    // An empty path also takes the snapshot's idle watch off the loop.
    SetSnapshotPath({});
}

// Returns the number of steps done, not counting the one that reported the quit. A result equal to
// maxSteps means the limit was reached, so work may remain.
int RunUntilIdle(int maxSteps) {
    int n = 0;
    while (n < maxSteps) {
        StepResult r = Step(false);
        if (r == StepResult::Nothing)
            break;
        if (r == StepResult::Quit) {
            g_quitSeen = true;
            g_quitCode = QuitCode();
            break;
        }
        ++n;
    }
    return n;
}

bool QuitSeen(int* exitCode) {
    if (exitCode)
        *exitCode = g_quitCode;
    return g_quitSeen;
}

void AdvanceClock(double ms) { AdvanceTestClock(ms); }
DWORD Now() { return GetTickCount(); }

void MouseDown(HWND hwnd, int x, int y, Button b, WPARAM keys) { Mouse(hwnd, x, y, MouseKind::Down, b, keys); }
void MouseUp(HWND hwnd, int x, int y, Button b, WPARAM keys) { Mouse(hwnd, x, y, MouseKind::Up, b, keys); }
void MouseMove(HWND hwnd, int x, int y, WPARAM keys) { Mouse(hwnd, x, y, MouseKind::Move, Button::Left, keys); }

void Click(HWND hwnd, int x, int y, Button b, WPARAM keys) {
    MouseDown(hwnd, x, y, b, keys);
    MouseUp(hwnd, x, y, b, keys);
}

void DoubleClick(HWND hwnd, int x, int y, Button b) {
    Click(hwnd, x, y, b);
    // Puts 50 ms of test clock between the two clicks without any real waiting.
    AdvanceTestClock(50);
    Click(hwnd, x, y, b);
}

namespace {
// A key going down or up at the top-level window of `hwnd`, with the scan
// code and extended flag the keyboard gives that key.
void Key(HWND hwnd, int vk, bool keypad, bool down, std::string_view chars) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return;
    int scan = 0;
    bool ext = false;
    ScanForVk(vk, keypad, scan, ext);
    // hwnd only selects the top-level window; the key is handed to that window's input routing,
    // not straight to hwnd.
    InputKey(TopOf(r), vk, scan, ext, down, std::string(chars));
}
} // namespace

void KeyDown(HWND hwnd, int vk, bool keypad, std::string_view chars) { Key(hwnd, vk, keypad, true, chars); }

void KeyUp(HWND hwnd, int vk, bool keypad) { Key(hwnd, vk, keypad, false, {}); }

void PressKey(HWND hwnd, int vk, bool keypad, std::string_view chars) {
    KeyDown(hwnd, vk, keypad, chars);
    KeyUp(hwnd, vk, keypad);
}

// Works byte by byte and presses no Shift key. Letters use their upper-case code as virtual key,
// so 'a' is sent as key 'A' with the text "a". Characters without a mapping here go with key 0 and
// only their text.
void TypeText(HWND hwnd, std::string_view text) {
    for (char c : text) {
        int vk = 0;
        if (c >= 'a' && c <= 'z')
            vk = c - 'a' + 'A';
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            vk = c;
        else if (c == ' ')
            vk = VK_SPACE;
        else if (c == '\r' || c == '\n')
            vk = VK_RETURN;
        // A newline is delivered as the carriage return that belongs to VK_RETURN.
        PressKey(hwnd, vk, false, std::string(1, c == '\n' ? '\r' : c));
    }
}

COLORREF Image::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return CLR_INVALID;
    // Image rows follow each other without padding, so width is also the row step.
    return ColorOf(pixels[size_t(y) * size_t(width) + size_t(x)]);
}

COLORREF Pixel(HWND hwnd, int x, int y) {
    WindowRec* r = FindRec(hwnd);
    if (!r || x < 0 || y < 0 || x >= r->surface.w || y >= r->surface.h)
        return CLR_INVALID;
    return ColorOf(r->surface.Get(x, y));
}

Image SurfaceImage(HWND hwnd) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return Image{};
    Image out;
    out.width = r->surface.w;
    out.height = r->surface.h;
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        // Row steps by the surface's stride, which is separate from its width, so the pixels are
        // copied row by row into the packed image. The mask drops the alpha byte.
        const uint32_t* row = r->surface.Row(y);
        for (int x = 0; x < out.width; ++x)
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = row[x] & 0xFFFFFF;
    }
    return out;
}

Image Composed(HWND topLevel) {
    WindowRec* r = TopOf(FindRec(topLevel));
    Image out;
    if (!r || !TheHost().Compose(r, out.pixels, out.width, out.height))
        return Image{};
    // Drops the top byte as SurfaceImage does, so pixels from both kinds of image can be compared.
    for (uint32_t& p : out.pixels)
        p &= 0xFFFFFF;
    return out;
}

void SetDialogAnswers(std::vector<std::string> answers) { SetTestAnswers(std::move(answers)); }
void SetInteractiveDialogs(bool on) { SetInteractiveTest(on); }
const std::vector<std::string>& DialogLog() { return DialogLogLines(); }

void StartMessageLog(std::vector<UINT> only) {
    g_log.clear();
    g_only = std::move(only);
    SetSpy([](HWND h, UINT m, WPARAM w, LPARAM l, bool sent) {
        // The filter runs as each message arrives, so unwanted ones take no room in g_log.
        if (!g_only.empty() && std::find(g_only.begin(), g_only.end(), m) == g_only.end())
            return;
        g_log.push_back(MsgRecord{h, m, w, l, sent});
    });
}

std::vector<MsgRecord> StopMessageLog() {
    SetSpy(nullptr);
    // g_log is not a local variable, so without the move the whole log would be copied.
    return std::move(g_log);
}

std::vector<HWND> TopLevelWindows() {
    // The handles are copied out, so a caller can destroy windows while going through the result.
    std::vector<HWND> out;
    for (WindowRec* r : TopLevels())
        out.push_back(r->hwnd);
    return out;
}

} // namespace hv::harness
