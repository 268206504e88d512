// The headless harness for tests of windowed code: windows are created
// in-process on the offscreen platform, input is delivered through the
// layer exactly as the toolkit's events are (hit test among child windows,
// capture, double clicks, scan codes), the queue is run until idle on a
// clock the test moves, surfaces are read pixel by pixel, and dialogs are
// answered from a list.
//
//   harness::Start();                       // in SetUp
//   auto* w = new MyWindow(nullptr); w->Create();
//   harness::RunUntilIdle();                // paints
//   harness::Click(w->HWindow, 10, 10);
//   harness::RunUntilIdle();
//   EXPECT_EQ(harness::Pixel(w->HWindow, 10, 10), RGB(255, 0, 0));
//   harness::Reset();                       // in TearDown
#pragma once

#include "platform/Windows.h"

#include <string>
#include <string_view>
#include <vector>

namespace hv::harness {

// Starts the window system (offscreen unless QT_QPA_PLATFORM says
// otherwise) with the harness clock; dialogs are cancelled unless answers
// are given.
void Start();
// Destroys every window, empties the queue, stops every timer, forgets
// capture, focus, answers, the dialog log and a pending quit.
void Reset();

// Handles posted messages, paints, timers that are due on the harness
// clock and descriptor callbacks until nothing is left; the number handled.
// A quit request met meanwhile stops it and is remembered (QuitSeen).
int RunUntilIdle(int maxSteps = 100000);
bool QuitSeen(int* exitCode = nullptr);
// Moves the harness clock on (timers, double-click time); then call
// RunUntilIdle for the timers that came due.
void AdvanceClock(double ms);
DWORD Now();

enum class Button { Left = 1, Right = 2, Middle = 3 };
// The mouse at (x, y) of hwnd's client area (any window: the point is
// routed from its top-level window). keys adds MK_SHIFT / MK_CONTROL.
void MouseDown(HWND hwnd, int x, int y, Button b = Button::Left, WPARAM keys = 0);
void MouseUp(HWND hwnd, int x, int y, Button b = Button::Left, WPARAM keys = 0);
// A move with the buttons held that MouseDown pressed.
void MouseMove(HWND hwnd, int x, int y, WPARAM keys = 0);
void Click(HWND hwnd, int x, int y, Button b = Button::Left, WPARAM keys = 0);
// Two clicks within the double-click time.
void DoubleClick(HWND hwnd, int x, int y, Button b = Button::Left);

// A key of the keyboard, to the focus window of hwnd's top-level window:
// key down with the old scan code (and the extended flag for the cursor
// block unless keypad), the characters it types, key up.
void KeyDown(HWND hwnd, int vk, bool keypad = false, std::string_view chars = {});
void KeyUp(HWND hwnd, int vk, bool keypad = false);
void PressKey(HWND hwnd, int vk, bool keypad = false, std::string_view chars = {});
// WM_CHAR for each byte (with the key's down and up when it has one).
void TypeText(HWND hwnd, std::string_view text);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, row by row
    COLORREF At(int x, int y) const;
    bool Empty() const { return width == 0 || height == 0; }
    friend bool operator==(const Image&, const Image&) = default;
};
// A pixel of the window's own surface (its client area).
COLORREF Pixel(HWND hwnd, int x, int y);
Image SurfaceImage(HWND hwnd);
// The client area of a top-level window as it appears on screen, child
// windows composed in (what --snapshot writes).
Image Composed(HWND topLevel);
bool SavePng(const Image& image, const std::string& path);
Image LoadPng(const std::string& path); // empty when unreadable

// Answers for the dialogs that follow, one per dialog, as the lines of
// HV_DIALOG_ANSWERS would be.
void SetDialogAnswers(std::vector<std::string> answers);
// Shows the toolkit's dialogs even offscreen and without answers, so that a
// test can work them (QApplication::activeModalWidget) from a handler that
// runs while the dialog is open. Reset turns it off.
void SetInteractiveDialogs(bool on);
// Every dialog shown since Start/Reset, one line each (also on standard error).
const std::vector<std::string>& DialogLog();

struct MsgRecord {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool sent;
};
// Records every message handed to a window (only these numbers, when given).
void StartMessageLog(std::vector<UINT> only = {});
std::vector<MsgRecord> StopMessageLog();

// The menu bar as the toolkit shows it.
struct MenuBarEntry {
    std::string title;
    bool rightAligned = false;
    bool enabled = true;
};
struct MenuEntry {
    std::string text;     // without the shortcut column
    std::string shortcut; // the text of the shortcut column
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    bool submenu = false;
    UINT id = 0;
};
std::vector<MenuBarEntry> ToolkitMenuBar(HWND hwnd);
// The items of a popup: path[0] is the menu bar entry (left ones first, then
// the right-aligned ones), further numbers the positions of cascading popups.
std::vector<MenuEntry> ToolkitMenu(HWND hwnd, const std::vector<int>& path);
// Chooses an item as the operator would on the toolkit's menu bar (queues
// WM_COMMAND); false when there is no such enabled item.
bool ChooseMenuItem(HWND hwnd, UINT id);

// Typing into an edit control through the toolkit's key events.
void TypeIntoEdit(TEdit* edit, std::string_view text);
std::string ClipboardText();
void SetClipboardText(std::string_view text);

std::vector<HWND> TopLevelWindows();

} // namespace hv::harness
