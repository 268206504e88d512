// Starting other programs the way the host's programs always have: one
// command line, started without waiting, and a small result code.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

// Show states of a started program. Only "hidden" makes a difference here:
// the program finds HV_SHOW=hidden in its environment.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;

// Failure results of WinExec (every success is 32 or more).
inline constexpr uint16_t WINEXEC_FILE_NOT_FOUND = 2;
inline constexpr uint16_t WINEXEC_NOT_EXECUTABLE = 5;
inline constexpr uint16_t WINEXEC_OUT_OF_RESOURCES = 8;

// The words of a command line: split at blanks; a double-quoted part may
// hold blanks and loses its quotes (`CFG="/srv/my host/"` is the one word
// `CFG=/srv/my host/`). A quote left open runs to the end of the line.
std::vector<std::string> SplitCommandLine(std::string_view cmdLine);

// A path as it goes into a command line: in double quotes when it holds a
// blank, else exactly as given.
std::string QuoteForCommandLine(std::string_view path);

// Starts the program named by the first word of `cmdLine` with the other
// words as its arguments, and returns at once (it waits only until the
// program has been loaded, so that a failure is reported). The program is
// found without regard to letter case: a word with a '/' (or '\') is a path
// (relative to the working directory); a bare name is looked for in the
// working directory, then along PATH. A name that ends in ".EXE" (any case)
// is also found without that ending.
//
// The started program inherits the working directory and the environment,
// with HV_SHOW=hidden when `show` is SW_HIDE (and without HV_SHOW
// otherwise). It is not a child of the caller, so it never lingers as a
// zombie, and it inherits no descriptor but standard input, output and
// error: none of the caller's sockets, locks or files, not even those the
// caller inherited itself without close-on-exec.
//
// Returns 32 or more on success, 2 when the program is not found, 5 when it
// cannot be executed, 8 when the system is out of resources. `pid`, when
// given, receives the started program's process id on success.
uint16_t WinExec(std::string_view cmdLine, int show, pid_t* pid = nullptr);

} // namespace hv
