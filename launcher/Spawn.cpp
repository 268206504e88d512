#include "launcher/Spawn.h"

#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/Initools.h"
#include "common/core/Strg.h"
#include "common/core/TarnStr.h"
#include "common/core/W_Vars.h"
#include "platform/posix/Process.h"

namespace hv {

std::array<uint16_t, kMaxNodes + 1> NodeList{};

namespace {

SpawnHooks g_hooks;

void Report(std::string_view text) {
    if (g_hooks.Report)
        g_hooks.Report(text);
    else
        ConsoleLine(text);
}

uint16_t Exec(std::string_view cmdLine) {
    if (g_hooks.Exec)
        return g_hooks.Exec(cmdLine);
    return WinExec(cmdLine, SW_HIDE);
}

// Reads [LOAD] and starts the definitions numbered SetNum (every one when
// SetNum is 0).
void StartDefinitions(int16_t SetNum, uint16_t CondWin) {
    FileObj defs = INI_ExtractSection(CfgFile, "LOAD");
    defs->RF_Seek(0);
    std::string line;
    while (!defs->RF_EOF()) {
        defs->RF_ReadWholeLn(line);
        line = String_Clean(line);
        if (line.empty())
            continue;
        std::string rest = line;
        std::string numberText = Copy(RipStringX(rest, '='), 1, 128);
        // Read wider than 16 bits, so that 65537 is out of range rather than
        // node 1. The text goes onto the node's command line as written, and
        // nodes read it as decimal digits: "$1" or "+1" would start a node
        // that cannot tell its number.
        const bool digits = !numberText.empty() && numberText.find_first_not_of("0123456789") == std::string::npos;
        int32_t number = digits ? AToL(numberText) : 0;
        if (!ValidNodeNumber(number)) {
            Report(kInvalidNodeDefinition);
            continue;
        }
        if (SetNum != 0 && number != SetNum)
            continue;
        std::string section = String_UpCase(String_Clean(rest));
        // A double quote cannot travel inside a command-line word: it would
        // swallow the LINK= and CFG= words that follow.
        if (section.find('"') != std::string::npos) {
            Report(kInvalidNodeDefinition);
            continue;
        }
        if (!INI_IsSection(CfgFile, section)) {
            Report("Could not open node " + std::to_string(number) + ". INI file section [" + section +
                   "] missing.");
            continue;
        }
        std::string cmd = QuoteForCommandLine(HV_GetDir("HVLaunchDir") + "HVSRV") + " " +
                          QuoteForCommandLine(numberText + "=" + section);
        WinExecTrack(int16_t(number), CondWin, cmd);
    }
    RamCloseObject(defs);
}

} // namespace

void SetSpawnHooks(SpawnHooks hooks) { g_hooks = std::move(hooks); }

void SpawnNodes(uint16_t CondWin) { StartDefinitions(0, CondWin); }

void SpawnNode(int16_t SetNum, uint16_t CondWin) {
    if (ValidNodeNumber(SetNum))
        StartDefinitions(SetNum, CondWin);
}

uint16_t WinExecTrack(int16_t Node, uint16_t CondWin, std::string_view Path) {
    // The line is not cut to 255 characters: a cut would break the CFG= path
    // at its end.
    std::string cmd = std::string(Path) + " LINK=" + Word2Hex(CondWin) + " CFG=" +
                      QuoteForCommandLine(HV_GetDir("HVLaunchDir"));
    uint16_t InstanceID = Exec(cmd);
    if (InstanceID < 32)
        ConsoleLine("Error#" + std::to_string(InstanceID) + " with Node#" + std::to_string(Node));
    if (ValidNodeNumber(Node))
        NodeList[size_t(Node)] = InstanceID;
    return InstanceID;
}

} // namespace hv
