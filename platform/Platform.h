// The window system's plumbing for the rest of the suite: watching file
// descriptors from the message loop, routing messages to windows of other
// programs, handles of addressable windows, and passing object pointers in
// message parameters.
#pragma once

#include "platform/WinDef.h"
#include "platform/posix/EndpointHandles.h"

#include <functional>

namespace hv {

// Window handles: those from kFirstAddressableHandle on are the node
// channel's endpoint handles and belong to windows that other programs
// address (the channel chooses them by claiming the socket); those below are
// local to the program (recycled after a window is destroyed).
inline constexpr HWND kFirstAddressableHandle = kFirstEndpointHandle;
inline constexpr HWND kLastAddressableHandle = kLastEndpointHandle;
inline constexpr HWND kFirstLocalHandle = 0x0001;
inline constexpr HWND kLastLocalHandle = HWND(kFirstAddressableHandle - 1);

// Starts the window system if it is not running yet (the programs need not
// call it: the first window, dialog or font does). On a machine without a
// display and with QT_QPA_PLATFORM unset it runs offscreen.
void EnsureWindowSystem();
// True on the offscreen platform (tests, runs without a display).
bool IsOffscreen();

// Gives an existing window another handle (an addressable one that no
// window of this program has); its queued messages, timers, capture and
// focus follow it. FALSE when the handle is taken or out of range.
BOOL ChangeWindowHandle(HWND current, HWND wanted);

// Called for SendMessage and PostMessage to a handle that is not a window of
// this program: true when the message was taken (for a send, *result holds
// the answer). Without a router such messages fail.
using RemoteRouter =
    std::function<bool(HWND to, UINT msg, WPARAM wParam, LPARAM lParam, bool posted, LRESULT* result)>;
void SetRemoteRouter(RemoteRouter router);

// Runs `onReadable` from the message loop (never from inside the toolkit)
// whenever `fd` has something to read; the callback reads it. Replaces an
// earlier watch of the same descriptor.
void WatchFd(int fd, std::function<void()> onReadable);
void UnwatchFd(int fd);

// Handles at most one pending message, paint, timer or descriptor callback,
// without waiting (the pump behind WinSlice). Returns false when there was
// nothing. A quit request met here sets ProgShutDown and throws
// QuitRequested (common/core/Pump.h).
bool PumpOneMessage();

// Object pointers in a 32-bit lParam: a token that stands for the pointer in
// this process until released (0 for nullptr).
LPARAM PtrToParam(void* p);
void* ParamToPtr(LPARAM token);
template <class T>
T* ParamTo(LPARAM token) {
    return static_cast<T*>(ParamToPtr(token));
}
void ReleasePtrParam(void* p);

} // namespace hv
