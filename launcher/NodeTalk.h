// NodeTalk (common/core/NodeTalkRec.h) between windows: the record travels
// in a global memory block, the low word of lParam; the sender allocates the
// block, the receiver always frees it. A message to another program's window
// travels over the node channel (platform/NodeWindows.h).
#pragma once

#include "common/core/NodeTalkRec.h"
#include "platform/OWL.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

// Sends one message to window DEST and returns once it has been handled
// (or could not be delivered). False, with nothing sent, when the text is
// longer than 255 characters or holds a zero byte, or no block could be had.
bool NT_SendMsg(HWND DEST, uint16_t MsgID, std::string_view MsgText);

// Unpacks a received message and frees its block. False (MsgText empty)
// when the block is not a NodeTalk record; the block is freed all the same.
bool NT_ProcMsg(const TMessage& Msg, uint16_t& MsgID, uint16_t& Node, std::string& MsgText);

// Closes node n when it is registered: NT_CloseNode with an empty text to its
// handle, which is forgotten at once. The request is posted and its answer
// never waited for (WaitForCloseRequests). An unregistered node is sent
// nothing (false).
bool CloseNode(int n);

// Waits, serving only the node channel, until every posted close request
// has been answered (or refused, or given up on), at most `limit` for all of
// them together. False when some were still out at the end.
bool WaitForCloseRequests(std::chrono::milliseconds limit);

} // namespace hv
