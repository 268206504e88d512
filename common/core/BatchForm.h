// What the batch forms of the area programs (DISCFEED AREA=... LIST=...,
// HV_PREV AREA=...) share: their exit codes, their KEY=value arguments and
// the area handle they name. A stop request (SIGINT, SIGTERM) is noted by the
// window system's handler, in place from the program's start; the batch forms
// read it (StopSignalled) between two entries and end there.
#pragma once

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

} // namespace hv
