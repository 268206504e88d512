#include "platform/NodeWindows.h"

#include "common/core/Console.h"
#include "common/core/NodeTalkRec.h"
#include "platform/Platform.h"
#include "platform/WinBase.h"
#include "platform/WinUser.h"
#include "platform/posix/NodeChannel.h"

#include <cstring>
#include <memory>
#include <string>

namespace hv {

namespace {

std::unique_ptr<NodeChannel> g_channel;

// A frame for one of our addressable windows: its record goes into a global
// memory block that the window's handler frees.
int32_t Deliver(uint16_t to, const Frame& f) {
    if (!IsWindow(to))
        return 0; // not made yet, or gone: nobody takes it
    HGLOBAL block = GlobalAlloc(GMEM_DDESHARE, DWORD(f.data.size()));
    if (!block)
        return 0;
    std::memcpy(GlobalLock(block), f.data.data(), f.data.size());
    GlobalUnlock(block);
    return SendMessage(to, f.msg, f.wParam, MAKELPARAM(block, HIWORD(f.lParam)));
}

// The record of a NodeTalk message's block, which is freed: the receiver
// is another program (or none).
std::string TakeBlock(HGLOBAL block) {
    std::string data;
    if (void* p = GlobalLock(block)) {
        // A block may be larger than asked for; the record is its start.
        if (GlobalSize(block) >= NodeTalkRec::Size)
            data.assign(static_cast<const char*>(p), NodeTalkRec::Size);
        GlobalUnlock(block);
        GlobalFree(block);
    }
    return data;
}

bool Route(HWND to, UINT msg, WPARAM wParam, LPARAM lParam, bool posted, LRESULT* result) {
    if (msg != WM_NODETALK)
        return false;
    std::string data = TakeBlock(LOWORD(DWORD(lParam)));
    if (result)
        *result = 0;
    if (posted || to < kFirstAddressableHandle || to > kLastAddressableHandle || data.size() != NodeTalkRec::Size)
        return true; // nothing can take it: the block is gone and nothing waits
    Frame f;
    f.msg = uint16_t(msg);
    f.wParam = wParam;
    f.lParam = DWORD(lParam) & 0xFFFF0000u;
    f.data = std::move(data);
    SendResult r = g_channel->Send(to, f);
    if (result && r.ok())
        *result = r.answer;
    return true;
}

} // namespace

NodeChannel& ProgramNodeChannel() {
    if (!g_channel) {
        g_channel = std::make_unique<NodeChannel>();
        g_channel->AcceptMessage(WM_NODETALK, NodeTalkRec::Size, NodeTalkRec::Size);
        g_channel->SetHandler(Deliver);
        SetRemoteRouter(Route);
        WatchFd(g_channel->Fd(), [] { g_channel->Dispatch(); });
    }
    return *g_channel;
}

HWND ReserveAddressableHandle() {
    NodeChannel& c = ProgramNodeChannel();
    uint16_t handle = c.OpenEndpoint();
    if (!handle)
        ConsoleLine("No window handle for other programs: " + c.LastError());
    return handle;
}

HWND MakeWindowAddressable(HWND hwnd) {
    if (!IsWindow(hwnd))
        return 0;
    NodeChannel& c = ProgramNodeChannel();
    if (c.HasEndpoint(hwnd))
        return hwnd;
    const HWND handle = ReserveAddressableHandle();
    if (!handle)
        return 0;
    if (!ChangeWindowHandle(hwnd, handle)) {
        c.CloseEndpoint(handle);
        ConsoleLine("No window handle for other programs: the handle " + std::to_string(handle) + " is taken");
        return 0;
    }
    return handle;
}

void CloseWindowEndpoint(HWND hwnd) {
    if (g_channel && g_channel->HasEndpoint(hwnd))
        g_channel->CloseEndpoint(hwnd);
}

} // namespace hv
