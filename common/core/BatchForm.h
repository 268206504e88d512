// What the batch forms of the area programs (DISCFEED AREA=... LIST=...,
// HV_PREV AREA=...) share: their exit codes, their KEY=value arguments and
// the area handle they name. A stop request (SIGINT, SIGTERM, SIGHUP) is noted by the
// window system's handler, in place from the program's start; the batch forms
// read it (StopSignalled) between two entries and end there.
#pragma once

#include "common/core/GoFile.h"

#include <string>
#include <string_view>

namespace hv {

constexpr int kBatchExitFailed = 1;
constexpr int kBatchExitUsage = 2;
constexpr int kBatchExitInterrupted = 130;

// The text after KEY= when the argument starts with it, in any case
// ("area=2f000100" gives "2f000100" for "AREA=").
bool BatchArgValue(const std::string& arg, std::string_view key, std::string& out);

// An area handle as a batch form takes it: eight hexadecimal digits.
bool IsAreaHandle(std::string_view s);

// A command line the batch form cannot take: the reason and the usage on the
// console; the exit code for it.
int BatchUsage(const std::string& why, std::string_view usage);

// The area the handle names, from INDEXDIR's FILELIST.DAT, into `rec`; false,
// with a console line saying so, when the list does not hold it.
bool FindBatchArea(const GoFObj& area, const std::string& handle, GoFile::IndexStruct& rec);

} // namespace hv
