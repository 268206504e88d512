#include "launcher/Spawn.h"

#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/Initools.h"
#include "common/core/Strg.h"
#include "common/core/TarnStr.h"
#include "common/core/W_Vars.h"
#include "platform/posix/Process.h"

#include <algorithm>
#include <vector>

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

pid_t g_startedPid = 0; // of the last Exec

uint16_t Exec(std::string_view cmdLine) {
    g_startedPid = 0;
    if (g_hooks.Exec)
        return g_hooks.Exec(cmdLine);
    return WinExec(cmdLine, SW_HIDE, &g_startedPid);
}

// A definition that was not started: what is wrong, and where.
struct BadLine {
    std::string what;
    int lineNo;
    std::string text;
};

// Every bad line of one reading in one text, grouped under what is wrong
// with them, each with its line number in HV_CFG.INI and its text. A long
// list stops after kMaxListed lines, saying how many more there are; the
// console has every one.
constexpr size_t kMaxListed = 20;

std::string BadLinesText(const std::vector<BadLine>& bad) {
    std::vector<std::string> order;
    for (const BadLine& b : bad)
        if (std::find(order.begin(), order.end(), b.what) == order.end())
            order.push_back(b.what);
    std::string text;
    size_t listed = 0;
    for (const std::string& what : order) {
        if (listed == kMaxListed)
            break;
        text += (text.empty() ? "" : "\n\n") + what;
        for (const BadLine& b : bad)
            if (b.what == what && listed < kMaxListed) {
                text += "\nline " + std::to_string(b.lineNo) + ": " + b.text;
                ++listed;
            }
    }
    if (listed < bad.size())
        text += "\n\n... and " + std::to_string(bad.size() - listed) + " more lines (each is on the console).";
    return text;
}

// Reads [LOAD] and starts the definitions numbered SetNum (every one when
// SetNum is 0). The lines that cannot be started are reported together
// once the section has been read.
void StartDefinitions(int16_t SetNum, uint16_t CondWin) {
    // Every node's command line holds the launcher directory twice (the
    // program and CFG=).
    const std::string refusal =
        CommandLineValueRefusal("HVLaunchDir", HV_GetDir("HVLaunchDir"), "no node is started with it");
    if (!refusal.empty()) {
        ConsoleLine(refusal);
        Report(refusal);
        return;
    }
    FileObj defs = INI_ExtractSection(CfgFile, "LOAD");
    // The section's lines follow its header line, one for one.
    CfgFile->RF_Seek(0);
    const int header = CfgFile->RF_SeekText("[LOAD]") ? CfgFile->RF_GetCurLine() : 0;
    int lineNo = 0;
    std::vector<BadLine> bad;
    auto refuse = [&](std::string what, const std::string& text) {
        bad.push_back({std::move(what), lineNo, text});
    };
    defs->RF_Seek(0);
    std::string line;
    while (!defs->RF_EOF()) {
        // Counted by position: a read can take in a blank line before it
        // (a blank first line of the section, say).
        lineNo = header + defs->RF_GetCurLine();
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
            refuse(std::string(kInvalidNodeDefinition), line);
            continue;
        }
        if (SetNum != 0 && number != SetNum)
            continue;
        std::string section = String_UpCase(String_Clean(rest));
        // A double quote cannot travel inside a command-line word: it would
        // swallow the LINK= and CFG= words that follow.
        if (section.find('"') != std::string::npos) {
            refuse(std::string(kInvalidNodeDefinition), line);
            continue;
        }
        if (!INI_IsSection(CfgFile, section)) {
            refuse("Could not open node " + std::to_string(number) + ". INI file section [" + section + "] missing.",
                   line);
            continue;
        }
        std::string cmd = QuoteForCommandLine(HV_GetDir("HVLaunchDir") + "HVSRV") + " " +
                          QuoteForCommandLine(numberText + "=" + section);
        WinExecTrack(int16_t(number), CondWin, cmd);
    }
    RamCloseObject(defs);
    if (bad.empty())
        return;
    if (bad.size() > kMaxListed)
        for (const BadLine& b : bad)
            ConsoleLine("HV_CFG.INI line " + std::to_string(b.lineNo) + ": " + b.text + ": " + b.what);
    Report(BadLinesText(bad));
}

} // namespace

void SetSpawnHooks(SpawnHooks hooks) { g_hooks = std::move(hooks); }

const SpawnHooks& CurrentSpawnHooks() { return g_hooks; }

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
    if (InstanceID >= 32 && ValidNodeNumber(Node) && g_hooks.Started)
        g_hooks.Started(Node, g_startedPid);
    return InstanceID;
}

} // namespace hv
