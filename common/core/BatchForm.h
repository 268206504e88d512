// What the batch forms of the area programs (DISCFEED AREA=... LIST=...,
// HV_PREV AREA=...) share: their exit codes, their KEY=value arguments, the
// area handle they name, and a stop request (SIGINT, SIGTERM) that ends the
// run between two entries instead of in the middle of one.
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

// From here on SIGINT and SIGTERM only note the request; the run looks at
// BatchInterrupted() between two entries and ends there. `askedBefore` tells
// whether a handler in place before this one (the window system's, which a
// program has from its start) already noted a request: that one counts too,
// so a stop that came while the program was starting is not lost.
void CatchBatchInterrupts(bool (*askedBefore)() = nullptr);
bool BatchInterrupted();

} // namespace hv
