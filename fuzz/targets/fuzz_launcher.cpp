// links: hvlaunch_lib hvgui hvplatform hvchannel hvcore
// fuzz-options: -detect_leaks=0
// Bytes a node program sends the launcher, any of them, the whole way: a
// Unix socket to the launcher's window, the node channel's receiving side,
// the memory block, GotData and the node tables, board and counters behind
// it. After every input the launcher still answers, its board has its 32
// lines with their texts in bounds, and no memory block is left over.
#include "SocketPeer.h"

#include "common/core/HvIni.h"
#include "common/core/NodeTalkRec.h"
#include "common/gui/W_Draw.h"
#include "launcher/HvLaunch.h"
#include "launcher/Nodes.h"
#include "launcher/Spawn.h"
#include "platform/Platform.h"
#include "platform/Testing.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

hv::TWin* g_win = nullptr;
unsigned g_blocks = 0;

void Setup() {
    using namespace hv;
    // The launcher's sockets and the nodes' it might address.
    fuzzpeer::UseRuntimeDirHere();
    harness::Start();
    std::ofstream("HV_DIRS.INI", std::ios::binary) << "HVLAUNCHDIR=./\r\n";
    std::ofstream("HV_CFG.INI", std::ios::binary) << "[LOAD]\r\n";
    SetCommandLine({"CFG=./"});
    Load_HV_INI();
    SetSpawnHooks({[](std::string_view) {}, [](std::string_view) { return uint16_t(2); }});
    NodeNum = NT_LauncherNode;
    T_EngineInit();
    T_SetWork();
    static auto* app = new TApp("C_test");
    app->InitMainWindow();
    g_win = static_cast<TWin*>(app->MakeWindow(app->MainWindow));
    if (!g_win || g_win->HWindow < kFirstAddressableHandle)
        std::abort();
    app->MainWindow = g_win;
    harness::RunUntilIdle();
    g_blocks = GlobalBlockCount();
}

// Runs the launcher's loop until the connection's answers are read and the
// launcher has closed its side.
void Serve(int fd) {
    char buf[4096];
    for (int rounds = 0; rounds < 100000; ++rounds) {
        hv::harness::RunUntilIdle(1000);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1) <= 0)
            continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return;
    }
    std::abort(); // the launcher never finished with the connection
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    static bool ready = (Setup(), true);
    (void)ready;
    int fd = fuzzpeer::Connect(g_win->HWindow);
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            sent += size_t(n);
        else if (errno == EAGAIN)
            harness::RunUntilIdle(1000);
        else
            break;
    }
    ::shutdown(fd, SHUT_WR);
    Serve(fd);
    ::close(fd);
    harness::RunUntilIdle();
    if (GlobalBlockCount() != g_blocks)
        std::abort(); // a message's memory block was not freed
    if (!g_win->NodeScroll || g_win->NodeScroll->Records.ListSize != BoardList::kLines)
        std::abort();
    for (int line = 0; line < BoardList::kLines; ++line) {
        board::T_SListStruct rec;
        if (!g_win->NodeScroll->Records.GetBlock(line, rec) || rec.Name.size() > board::T_SListStruct::NameMax)
            std::abort();
    }
    return 0;
}
