#include "launcher/NodeTalk.h"

#include "launcher/Nodes.h"
#include "platform/NodeWindows.h"
#include "platform/WinBase.h"
#include "platform/WinUser.h"

#include <cstring>

namespace hv {

bool NT_SendMsg(HWND DEST, uint16_t MsgID, std::string_view MsgText) {
    std::string bytes;
    if (!ToBytes(NodeTalkRec{MsgID, std::string(MsgText)}, bytes))
        return false;
    HGLOBAL block = GlobalAlloc(GMEM_DDESHARE, DWORD(bytes.size()));
    if (!block)
        return false;
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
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
    const HGLOBAL block = Msg.LParamLo();
    std::string bytes;
    if (const void* p = GlobalLock(block)) {
        // A block may be larger than asked for; the record is its start.
        if (GlobalSize(block) >= NodeTalkRec::Size)
            bytes.assign(static_cast<const char*>(p), NodeTalkRec::Size);
        GlobalUnlock(block);
        GlobalFree(block);
    }
    NodeTalkRec rec;
    if (!FromBytes(bytes, rec))
        return false;
    MsgText = rec.ComMsg;
    return true;
}

void CloseNode(int n) {
    if (!ValidNodeNumber(n) || NodeHands[size_t(n)] == 0)
        return;
    const HWND h = NodeHands[size_t(n)];
    // Forgotten before the send: while it waits, other messages are handled.
    NodeHands[size_t(n)] = 0;
    NT_SendMsg(h, NT_CloseNode, "");
}

} // namespace hv
