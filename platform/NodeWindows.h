// Windows that other programs address, over the node channel.
//
// A window that asks for it gets a machine-wide handle: the channel opens
// its endpoint <runtime>/win-XXXX.sock at a free handle and the window is
// re-keyed to that handle, which is then what other programs send to (the
// launcher passes it to its nodes as LINK=). The program's one channel is
// watched from the message loop.
//
// What travels is the messages a program declares with CarryMessage: each
// has a record of a fixed size, in a global memory block whose handle is the
// low word of lParam; the high word of lParam travels as it is.
//
// - a frame of such a message that reaches an addressable window is
//   delivered to it as the window message, its record in a new memory block;
//   the window's handler frees the block. The handler's result is the answer;
// - such a message sent (SendMessage) to a handle that is no window of this
//   program travels as a frame to that handle and waits for its answer
//   (5 seconds at most, serving incoming frames meanwhile); its memory block
//   is freed here, since the receiver is another program. A handle nobody
//   listens at makes the send fail at once. A posted one, one to a handle
//   no other program's window can have, or one whose block is smaller than
//   its record goes nowhere, its block freed all the same.
//
// Frames of any other message number, or of another length, are dropped by
// the channel; a peer that sends garbage holds nothing up.
#pragma once

#include "platform/WinDef.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

class NodeChannel;

// The program's node channel, made and hooked into the message loop on first use.
NodeChannel& ProgramNodeChannel();

// Makes window message `msg` one that travels between programs with its
// record of `recordSize` bytes (at most a frame's data). Declared once per
// message, before or after the channel is made.
void CarryMessage(UINT msg, uint16_t recordSize);

// A new global memory block holding `bytes`, for a message that carries it;
// 0 when none can be had.
HGLOBAL BlockHolding(std::string_view bytes);

// The first `size` bytes of a message's memory block, which is freed. A
// block may be larger than asked for: the record is its start. Empty when the
// block is smaller or `block` names none (a smaller block is freed all the same).
std::string TakeBlock(HGLOBAL block, size_t size);

// Opens an endpoint at a free machine-wide handle for a window about to be
// created with it (TWindow::WantedHandle); 0 when none could be opened (the
// reason is on the console). Frames that reach it before the window exists
// are answered 0 and dropped.
HWND ReserveAddressableHandle();

// Gives an existing window a machine-wide handle and returns it; 0 when no
// endpoint could be opened (the reason is on the console) and the window
// keeps its handle. Not during the window's creation: use
// ReserveAddressableHandle there.
HWND MakeWindowAddressable(HWND hwnd);

// Closes the endpoint of an addressable window (when it is destroyed, so
// that nothing more reaches it); the window keeps its handle. Nothing
// happens for other handles.
void CloseWindowEndpoint(HWND hwnd);

} // namespace hv
