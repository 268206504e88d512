#include "launcher/NodeTalk.h"

#include "common/core/Console.h"
#include "launcher/Nodes.h"
#include "platform/NodeWindows.h"
#include "platform/WinBase.h"
#include "platform/WinUser.h"
#include "platform/posix/NodeChannel.h"

namespace hv {

namespace {

// Every program that links this file sends and receives NodeTalk messages
// over the node channel, from its start: this runs before main.
[[maybe_unused]] const bool g_carried = (CarryMessage(WM_NODETALK, NodeTalkRec::Size), true);

} // namespace

bool NT_SendMsg(HWND DEST, uint16_t MsgID, std::string_view MsgText) {
    std::string bytes;
    if (!ToBytes(NodeTalkRec{MsgID, std::string(MsgText)}, bytes))
        return false;
    HGLOBAL block = BlockHolding(bytes);
    if (!block)
        return false;
    // The receiver frees the block, whatever it does with the message; a
    // window of another program is reached over the node channel.
    ProgramNodeChannel();
    SendMessage(DEST, WM_NODETALK, MsgID, MAKELPARAM(block, NodeNum));
    return true;
}

bool NT_ProcMsg(const TMessage& Msg, uint16_t& MsgID, uint16_t& Node, std::string& MsgText) {
    MsgID = Msg.WParam;
    Node = Msg.LParamHi();
    MsgText.clear();
    NodeTalkRec rec;
    if (!FromBytes(TakeBlock(Msg.LParamLo(), NodeTalkRec::Size), rec))
        return false;
    MsgText = rec.ComMsg;
    return true;
}

bool CloseNode(int n) {
    if (!ValidNodeNumber(n) || NodeHands[size_t(n)] == 0)
        return false;
    const HWND h = NodeHands[size_t(n)];
    NodeHands[size_t(n)] = 0;
    if (IsWindow(h)) { // a window of this program
        NT_SendMsg(h, NT_CloseNode, "");
        return true;
    }
    // The request is posted, never waited for: a node that does not answer
    // holds up neither the board nor the close requests of the others.
    Frame f;
    f.msg = WM_NODETALK;
    f.wParam = NT_CloseNode;
    f.lParam = NodeTalkLParam(NodeNum);
    ToBytes(NodeTalkRec{NT_CloseNode, ""}, f.data);
    NodeChannel& channel = ProgramNodeChannel();
    SendStatus why;
    if (!channel.Post(h, f, &why) && why != SendStatus::NoEndpoint)
        ConsoleLine("The close request to node " + std::to_string(n) + " could not be sent: " + channel.LastError());
    return true;
}

bool WaitForCloseRequests(std::chrono::milliseconds limit) {
    NodeChannel& channel = ProgramNodeChannel();
    const auto end = std::chrono::steady_clock::now() + limit;
    while (channel.PendingPosts() > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        channel.Poll(int(left.count()) + 1);
    }
    return true;
}

} // namespace hv
