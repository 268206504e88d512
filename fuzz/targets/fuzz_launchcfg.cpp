// links: hvlaunch_lib hvsrv_lib hvnode hvgui hvplatform hvchannel hvcore
// fuzz-options: -max_len=70000 -len_control=20
// The launcher's files of any content: "HV_CFG.INI" with its node list
// [LOAD] and the nodes' sections, and "CALLSTAT.INI". Every node command
// line the launcher builds must reach the node program whole: its words
// parse as a node's arguments with the launcher's handle and home, and the
// node reads its section from them.
#include "common/core/HvIni.h"
#include "common/core/Initools.h"
#include "common/core/RamFile.h"
#include "launcher/CallStat.h"
#include "launcher/Spawn.h"
#include "nodes/DemoNode.h"
#include "nodes/hvnode.h"
#include "platform/posix/Process.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kLink = 0x1A2C;
const std::string kHome = "./my home/";
std::vector<std::string> g_started;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    static bool ready = [] {
        ::mkdir(kHome.c_str(), 0700);
        SetSpawnHooks({[](std::string_view) {}, [](std::string_view cmd) {
                           g_started.emplace_back(cmd);
                           return uint16_t(33);
                       }});
        return true;
    }();
    (void)ready;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    DirFile = RamOpenFile("DIR.INI", 256, 1, 64000);
    DirFile->RF_Write("HVLAUNCHDIR=" + kHome + "\r\n");
    CfgFile = RamOpenFile("CFG.INI", 16000, 1, 64000);
    CfgFile->RF_Write(bytes);

    g_started.clear();
    SpawnNodes(kLink);
    for (const std::string& cmd : g_started) {
        std::vector<std::string> words = SplitCommandLine(cmd);
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        hvnode_args args;
        char why[256];
        if (hvnode_parse_args(int(words.size()), argv.data(), &args, why, sizeof why) != HVNODE_OK ||
            args.link != kLink || args.cfg != kHome || words.empty() || words[0] != kHome + "HVSRV") {
            // The node program would not get what the launcher meant.
            std::fprintf(stderr, "node command line that does not arrive whole: %s\n", cmd.c_str());
            std::abort();
        }
        FileObj section = INI_IsSection(CfgFile, args.section) ? INI_ExtractSection(CfgFile, args.section) : nullptr;
        (void)ReadDemoSettings(section, args.node);
        if (section)
            RamCloseObject(section);
    }

    std::ofstream(kHome + "CALLSTAT.INI", std::ios::binary | std::ios::trunc) << bytes;
    GetCalls();
    CountNewCall();

    RamCloseObject(DirFile);
    RamCloseObject(CfgFile);
    DirFile = CfgFile = nullptr;
    return 0;
}
