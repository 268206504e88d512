// Time stamps, calendar conversions, interval timing and file helpers shared
// by every program.
//
// Unix time here is local wall-clock time: seconds since 1970-01-01 00:00:00
// of the local clock, with no time-zone correction, so that every program on
// one machine agrees and the stamps stored in files read as local times.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace hv {

struct TDateTime {
    uint16_t Year = 1970;
    uint16_t Month = 1; // 1..12
    uint16_t Day = 1;   // 1..31
    uint16_t Hour = 0;  // 0..23
    uint16_t Min = 0;   // 0..59
    uint16_t Sec = 0;   // 0..59
};

inline constexpr int32_t C1970 = 2440588; // Julian day number of 1970-01-01

int32_t GregorianToJulian(const TDateTime& DT);
void JulianToGregorian(int32_t JulianDN, int16_t& Year, int16_t& Month, int16_t& Day);
int32_t DTToUnixDate(const TDateTime& DT);
void UnixToDt(int32_t SecsPast, TDateTime& DT);

int32_t UnixNow();
bool SameDay(int32_t InUnix);

// "7:00am Mar 8, 1995." — hours 0 to 12 are shown with "am".
std::string UnixToString(int32_t SecsPast);
// "12:30:00"
std::string UnixToShortTimeString(int32_t SecsPast);

// Milliseconds since the system started (monotonic, wraps in 32 bits).
int32_t GetMSTime();

// Replaces the wall clock (UnixNow, SameDay) and the millisecond clock;
// pass empty functions to go back to the real ones. For tests.
void SetClockForTesting(std::function<int32_t()> unixNow, std::function<uint32_t()> msNow = {});

// The interval timer of the old timer kit: 55 ms ticks, 1573040 a day.
inline constexpr int32_t kTicsPerDay = 1573040;
struct EventTimer {
    int32_t StartTics = 0;
    int32_t ExpireTics = 0;
};
int32_t BiosTics();
void NewTimer(EventTimer& ET, int32_t Tics);
int32_t ElapsedTime(const EventTimer& ET);
void CalibrateDelay();

// Size of the first directory entry matching filen (wildcards allowed,
// directories and hidden entries included), 0 when there is none.
int32_t fcheck(std::string_view filen);
// Modification time of that entry as Unix time (even seconds), 0 when none.
// A time past 2038-01-19 03:14:07 is that latest time (see FileUnixTime).
int32_t fcheck_and_Unix(std::string_view filen, int32_t& UnixDate);

// A file's modification time `t` as Unix time, truncated to an even second.
// A time that a signed 32-bit Unix time cannot hold (after 2038-01-19
// 03:14:07 or before 1901-12-13 20:45:52) is the nearest one it can, with
// false, rather than a wrapped date decades away.
bool FileUnixTime(time_t t, int32_t& date);

// Creates every missing directory of PathStr. A path that does not end in a
// separator ends in a file name, which is left out.
void CreatePath(std::string_view PathStr);

// Splits at the last separator: the directory keeps it.
void SplitFileName(std::string_view FullPath, std::string& FileName, std::string& Directory);

// Deletes every file matching the pattern, only ever in the pattern's own
// directory; a pattern with a ".." component deletes nothing.
void FileDelete(std::string_view pattern);

// Copies one file in 64000-byte chunks, letting window messages run between
// them. True when the whole file was copied. A failed copy leaves no partial
// destination behind when the destination did not exist before.
bool CopyFiles(std::string_view source, std::string_view destination);

} // namespace hv
