// NodeTalk: the short text messages between the launcher and its nodes.
// Each is the window message WM_NODETALK with wParam the message id, the
// high word of lParam the sender's node number (the launcher's is 0xFFFF),
// and the 258-byte NodeTalkRec as its data.
#pragma once

#include "common/core/Records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

inline constexpr uint16_t WM_NODETALK = 0x0400 + 2000; // WM_USER + 2000 = 0x0BD0

// Message ids (wParam, and ComID of the record).
enum : uint16_t {
    NT_CloseNode = 0,  // launcher to node: end
    NT_LinkTo = 1,     // not used
    NT_Log = 2,        // node to launcher: one log line ("*" a dated separator)
    NT_Caption = 3,    // node to launcher: the user/activity text of the board line
    NT_Tasks = 4,      // node to launcher: task count, hexadecimal
    NT_StartTime = 5,  // node to launcher: restart the node's minute clock
    NT_StopTime = 6,   // node to launcher: restart the node's minute clock
    NT_StartLog = 7,   // not used
    NT_StopLog = 8,    // not used
    NT_NewCall = 9,    // node to launcher: count one call
    NT_Register = 10,  // node to launcher: the node window's handle, hexadecimal
    NT_Beat = 11,      // node to launcher: ignored
};

// The node number the launcher sends as.
inline constexpr uint16_t NT_LauncherNode = 0xFFFF;

struct NodeTalkRec {
    static constexpr size_t Size = 258;
    static constexpr size_t TextField = 256;
    static constexpr size_t MaxText = TextField - 1;

    uint16_t ComID = 0; // the message id, a copy of wParam
    std::string ComMsg; // the text ended by a zero byte, the rest zero
};

inline constexpr auto kNodeTalkLayout = record::MakeLayout<NodeTalkRec>(
    NodeTalkRec::Size,
    record::Number("ComID", 0, 2, &NodeTalkRec::ComID),
    record::ZeroText("ComMsg", 2, NodeTalkRec::TextField, &NodeTalkRec::ComMsg));
static_assert(record::Packed(kNodeTalkLayout));

// True when a text can travel in ComMsg: at most 255 characters and no zero
// byte (the receiver would cut it there).
bool NodeTalkTextFits(std::string_view text);

// Exactly NodeTalkRec::Size bytes; false for any other length. The text is
// read up to its first zero byte, at most 255 characters.
bool FromBytes(std::string_view bytes, NodeTalkRec& rec);

// The record's 258 bytes; false (out untouched) when ComMsg does not fit.
bool ToBytes(const NodeTalkRec& rec, std::string& out);

// The lParam of a NodeTalk message from node `node`; and its node number.
inline uint32_t NodeTalkLParam(uint16_t node, uint16_t low = 0) { return (uint32_t(node) << 16) | low; }
inline uint16_t NodeTalkSender(uint32_t lParam) { return uint16_t(lParam >> 16); }

} // namespace hv
