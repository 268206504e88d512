// The call counters: every NT_NewCall of any node counts one call in total
// and one for the day. Both live in "CALLSTAT.INI" in the launch directory
// (keys TotalCalls, CallsToday, and UnixStamp, the time of the last reset
// of the day count as eight hexadecimal digits), which is rewritten whole
// and safely on every call. The counters in memory are the reference; the
// file is not written at exit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace hv {

extern int32_t Calls_Total;
extern int32_t Calls_Today;

// HV_GetDir("HVLAUNCHDIR") + "CALLSTAT.INI".
std::string CallStatPath();

// Reads both counters from the file, resets the day count when its stamp
// is not today, and writes the file back (creating it when missing).
void GetCalls();

// Writes both counters to the file, with the same day rule.
void SetCalls();

// One new call: the counters go up by one and the file is rewritten. The
// day count starts again at 0 on the first call of a new day; it is also
// reset when the file was last written on another day of the month.
void CountNewCall();

// A "CALLSTAT.INI" that exists but cannot be read whole (no read access,
// larger than the launcher reads) is left as it is: only a missing file or
// key reads as 0. The launcher says so on the console and, the first time,
// through the alarm (the main window's message box), and counts the calls
// in memory; once the file can be read again they are added to its counts.
void SetCallStatAlarm(std::function<void(std::string_view)> alarm);
bool CallStatUnreadable();

// A counter as the main window shows it: the value and three blanks, which
// cover the digits of a longer earlier value.
std::string CallsValueText(int32_t count);

} // namespace hv
