// The manager's buttons and the programs they start.
//
// "HV_MAN.CFG" in the launcher directory defines one button per non-blank
// line, four comma-separated fields:
//   icon id (8 hex digits, in ICONSYS), caption, directory key, file key
// for example
//   0000000A,Node Launcher,HVLaunchDir,HVLaunchName
// The keys are looked up in HV_DIRS.INI; the button starts
//   <folder of the directory key><value of the file key> CFG=<launcher dir>
// with a path that holds a blank in double quotes. At most eleven buttons
// are made; further lines are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

inline constexpr int kMaxManButtons = 11;
inline constexpr size_t kManCaptionMax = 64;
inline constexpr std::string_view kManCfgName = "HV_MAN.CFG";

// The manager's message box texts.
inline constexpr std::string_view kManAlreadyLoaded = "The Harborvue Manager is Already Loaded.";
inline constexpr std::string_view kManCaption = "Harborvue Manager";

// One button of the panel, as the configuration gives it.
struct ManButtonDef {
    int32_t Icon = 0;      // icon id in ICONSYS
    std::string Caption;   // at most 64 characters
    std::string Handle;    // "0" .. "10": the button's number
    int X1 = 0, Y1 = 0;    // corners in the panel's client area
    int X2 = 0, Y2 = 0;
    std::string ComLine;   // the command line the button starts
    std::string Refusal;   // why it starts nothing (ComLine empty), for the operator
};

// Reads "HV_MAN.CFG" from the launcher directory (HV_GetDir("HVLAUNCHDIR"),
// after Load_HV_INI). A missing file gives no buttons.
std::vector<ManButtonDef> ReadManButtons();

// The command line of a program in the folder of DirKey with the file name
// of FileKey (both keys of HV_DIRS.INI), with " CFG=" and the launcher
// directory appended. A key HV_DIRS.INI does not define contributes nothing.
// A value holding a double quote cannot be put into a command line (its
// quote would end the quoted path and the rest would become arguments of
// their own): the result is then empty, and `refusal` says which key.
std::string ManCommandLine(std::string_view DirKey, std::string_view FileKey, std::string* refusal = nullptr);

// The launcher's command line: keys HVLaunchDir and HVLaunchName.
std::string AutoLaunchCommandLine(std::string* refusal = nullptr);

// The number of the button whose handle text has the CRC `lParam` (the
// WM_USER+1 message of a pressed button), among the first `count`; -1 when
// none has it.
int ManButtonFromCRC(int32_t lParam, int count);

// Why WinExec failed, in words ("program not found").
std::string WinExecReason(uint16_t code);

// Starts a command line as a new program shown normally, without waiting.
// A failure is reported as one console line naming the command line and the
// reason; the caller goes on either way. True when it started; otherwise
// `failure`, when given, receives the same text for a message box.
bool StartManProgram(std::string_view cmdLine, std::string* failure = nullptr);

// Starts the launcher when HV_CFG.INI switches AutoLaunch on; true when it
// was started. A start that fails sets `failure` as StartManProgram does.
bool AutoLaunchIfSet(std::string* failure = nullptr);

} // namespace hv
