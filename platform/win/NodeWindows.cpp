#include "platform/NodeWindows.h"

#include "common/core/Console.h"
#include "platform/Platform.h"
#include "platform/WinBase.h"
#include "platform/WinUser.h"
#include "platform/posix/NodeChannel.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace hv {

namespace {

std::unique_ptr<NodeChannel> g_channel;

// The messages that travel between programs, and the size of each one's record.
std::map<UINT, uint16_t>& Carried() {
    static std::map<UINT, uint16_t> carried;
    return carried;
}

// A frame for one of our addressable windows: its record goes into a global
// memory block that the window's handler frees.
int32_t Deliver(uint16_t to, const Frame& f) {
    if (!IsWindow(to))
        return 0; // not made yet, or gone: nobody takes it
    HGLOBAL block = BlockHolding(f.data);
    if (!block)
        return 0;
    return SendMessage(to, f.msg, f.wParam, MAKELPARAM(block, HIWORD(f.lParam)));
}

bool Route(HWND to, UINT msg, WPARAM wParam, LPARAM lParam, bool posted, LRESULT* result) {
    auto carried = Carried().find(msg);
    if (carried == Carried().end())
        return false;
    // The block is freed here, whatever becomes of the message: the receiver
    // is another program, or none.
    std::string data = TakeBlock(LOWORD(DWORD(lParam)), carried->second);
    if (result)
        *result = 0;
    if (posted || !IsEndpointHandle(to) || data.size() != carried->second)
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
        for (const auto& [msg, size] : Carried())
            g_channel->AcceptMessage(uint16_t(msg), size, size);
        g_channel->SetHandler(Deliver);
        SetRemoteRouter(Route);
        WatchFd(g_channel->Fd(), [] { g_channel->Dispatch(); });
    }
    return *g_channel;
}

void CarryMessage(UINT msg, uint16_t recordSize) {
    Carried()[msg] = recordSize;
    if (g_channel)
        g_channel->AcceptMessage(uint16_t(msg), recordSize, recordSize);
}

HGLOBAL BlockHolding(std::string_view bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_DDESHARE, DWORD(bytes.size()));
    if (!block)
        return 0;
    if (!bytes.empty())
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

std::string TakeBlock(HGLOBAL block, size_t size) {
    std::string data;
    if (const void* p = GlobalLock(block)) {
        if (GlobalSize(block) >= size)
            data.assign(static_cast<const char*>(p), size);
        GlobalUnlock(block);
        GlobalFree(block);
    }
    return data;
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
