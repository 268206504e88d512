// Starting the node programs from the node definitions of section [LOAD] of
// "HV_CFG.INI": every definition once when the main window is set up
// (SpawnNodes), and the definitions of one node again on "Open Node"
// (SpawnNode).
//
// A definition is a line "number=SECTION"; blanks around both parts do not
// count. The lines of one reading that cannot be started (an invalid
// definition, a missing section) are reported together, in one text: what
// is wrong, then each such line with its line number in HV_CFG.INI. The node program is started as
//   <launch dir>HVSRV <number as written>=<SECTION> LINK=<XXXX> CFG=<launch dir>
// with the launch directory of key HVLaunchDir, each path in double quotes
// when it holds a blank.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace hv {

// Node numbers run from 1 to 32; only these reach the per-node tables.
inline constexpr int kMaxNodes = 32;
constexpr bool ValidNodeNumber(long n) { return n >= 1 && n <= kMaxNodes; }

// The caption of the launcher's message boxes.
inline constexpr std::string_view kLauncherCaption = "Harborvue Launcher";
inline constexpr std::string_view kInvalidNodeDefinition = "Invalid node definition in HV_CFG.INI";

// How the unit reaches the operator and starts programs. The launcher
// installs message boxes; the defaults write the text to the console and
// start programs hidden with WinExec.
struct SpawnHooks {
    std::function<void(std::string_view text)> Report;
    std::function<uint16_t(std::string_view cmdLine)> Exec;
    // Told of every program started for a node, with its process id (0 when
    // an Exec hook started it).
    std::function<void(int node, pid_t pid)> Started = nullptr;
};
void SetSpawnHooks(SpawnHooks hooks);
const SpawnHooks& CurrentSpawnHooks();

// The result of the last start of each node (an instance value of 32 or
// more, or a failure code below 32); entry 0 is unused.
extern std::array<uint16_t, kMaxNodes + 1> NodeList;

// Starts every definition of [LOAD], in file order. CondWin is the
// launcher's main window handle, passed on as LINK=.
void SpawnNodes(uint16_t CondWin);

// Starts every definition of [LOAD] numbered SetNum, in file order.
void SpawnNode(int16_t SetNum, uint16_t CondWin);

// Completes the command line Path with LINK= and CFG=, starts it and
// records the result in NodeList[Node]. A failure is reported on the
// console as "Error#<code> with Node#<node>".
uint16_t WinExecTrack(int16_t Node, uint16_t CondWin, std::string_view Path);

} // namespace hv
