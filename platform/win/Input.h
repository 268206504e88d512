// Input routing: what the host hands over of the mouse and the keyboard
// becomes the old messages when the loop takes it (so a capture or focus set
// by a handler of earlier input applies to later input, as on the old
// system): hit tests among child windows, capture, double clicks, key state,
// focus, the scroll bars' own tracking; and the mouse cursor. Not for use
// outside platform/.
#pragma once

#include "platform/Windows.h"

#include <string>

namespace hv::win {

struct WindowRec;

enum class MouseKind { Down, Up, Move };
inline constexpr WPARAM MK_ALT = 0x8000; // only in the modifiers a host hands over with a key

// The mouse at `canvasPos` of a top-level window's canvas; `buttons` are the
// MK_ button bits after the event, `mods` MK_SHIFT | MK_CONTROL.
void InputMouse(WindowRec* top, POINT canvasPos, MouseKind kind, int button, WPARAM buttons, WPARAM mods,
                double timeMs);
void InputWheel(WindowRec* top, POINT canvasPos, int steps);
// A key with its old scan code and extended flag, and the characters it
// types; mods: MK_SHIFT | MK_CONTROL | MK_ALT held, -1: as the key state says.
void InputKey(WindowRec* top, int vk, int scan, bool extended, bool down, const std::string& chars, int mods = -1);
// A key went up where our windows did not see it (in a menu, a dialog):
// the key state forgets it, in the order of the queue.
void InputKeyGone(int vk);
// The modifier keys are taken as released (a menu took the keyboard, the
// focus moved): whatever is still held says so with its next key.
void InputModifiersGone();
// The desktop made the top-level window active (the window manager's focus,
// a click): the program's active window and focus follow, without asking the
// desktop for an activation it has just made.
void InputWindowActivated(HWND hwnd);
void NoteFocus(HWND hwnd); // the host moved the keyboard focus to this window

void InputDropWindow(HWND hwnd); // forget capture/focus/tracking state of a window
void InputRekey(HWND from, HWND to);
void ResetInputState();
// The old scan code of a virtual key and whether it is a cursor-block key.
bool ScanForVk(int vk, bool keypad, int& scan, bool& extended);

} // namespace hv::win
