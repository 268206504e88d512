// The configuration home shared by every program: the directory that holds
// "HV_DIRS.INI" (directory and file keys) and "HV_CFG.INI" (switches and the
// node list). A program finds it from a CFG= argument, or else takes its own
// directory, and keeps both files loaded for its whole run. Programs that
// start others pass the home on with CFG=, so a whole tree of programs uses
// one configuration.
#pragma once

#include "common/core/RamFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace hv {

// Records the program's arguments (argv[1..]) for HV_HomeDir; call first in main.
void SetCommandLine(int argc, char** argv);
void SetCommandLine(std::vector<std::string> args);
const std::vector<std::string>& CommandLineArgs();

// The home as found from a program path and its arguments: the program's
// directory, or the value of the last argument that contains "CFG=" (any
// case; the text after the argument's first "="), always ending in '/'. The
// value keeps its letter case.
std::string HomeDirFrom(std::string_view programPath, const std::vector<std::string>& args);
std::string HV_HomeDir();

extern FileObj DirFile; // "DIR.INI": home + "HV_DIRS.INI"
extern FileObj CfgFile; // "CFG.INI": home + "HV_CFG.INI"

// Loads both files (missing ones load empty). Called once, before any look-up.
void Load_HV_INI();

// A directory key's value ending in '/', its directories created; empty when
// the key is missing or empty.
std::string HV_GetDir(std::string_view Token);
// A file key's value as written (cleaned).
std::string HV_GetFile(std::string_view Token);
// True when the switch's value starts with Y, T or 1 (any case).
bool HV_GetVarBool(std::string_view Token);

// A value of HV_DIRS.INI that goes into a command line the suite starts may
// not hold a double quote: command lines are split at blanks with
// double-quoted parts and have no escape, so the quote would end the word
// and add arguments of the value's making. The refusal names the key, says
// what is not done (`notDone`, for example "nothing is started with it") and
// quotes the value; empty when the value may be used.
std::string CommandLineValueRefusal(std::string_view key, std::string_view value, std::string_view notDone);

} // namespace hv
