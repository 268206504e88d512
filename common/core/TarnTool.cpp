/*
 * Converts between calendar fields and seconds by way of Julian day numbers, supplies wall and
 * tick clocks that can be replaced, and wraps common file operations. The current time, the file
 * stamps and the same-day test share one scale of local wall-clock seconds, so they can be
 * compared directly. Two function objects at file scope, empty by default, override the system
 * clocks for the functions that read them. Timers keep their starting tick and measure against a
 * counter that starts again from 0.
 */
#include "common/core/TarnTool.h"

#include "common/core/Paths.h"
#include "common/core/Pump.h"
#include "common/core/TarnStr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <vector>

namespace hv {

namespace {
std::function<int32_t()> g_unixNow;
// Feeds both GetMSTime and BiosTics, so one replacement moves millisecond readings and tick timers
// together.
std::function<uint32_t()> g_msNow;

// Rounds toward minus infinity, where the language's division rounds toward zero: -1 over 86400
// gives -1, which puts the last second of 1969 on the day before the epoch.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int64_t MonotonicMs() {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Local wall-clock seconds of a file time, truncated to an even second as
// the old file system kept them.
int32_t LocalUnixOf(time_t t) {
    struct tm tm;
    if (!::localtime_r(&t, &tm))
        return 0;
    TDateTime dt;
    dt.Year = uint16_t(tm.tm_year + 1900);
    dt.Month = uint16_t(tm.tm_mon + 1);
    dt.Day = uint16_t(tm.tm_mday);
    dt.Hour = uint16_t(tm.tm_hour);
    dt.Min = uint16_t(tm.tm_min);
    dt.Sec = uint16_t(tm.tm_sec);
    return DTToUnixDate(dt);
}

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }
} // namespace

int32_t GregorianToJulian(const TDateTime& DT) {
    int32_t m = DT.Month, y = DT.Year;
    // January and February count as months 10 and 11 of the year before, so a leap day comes last
    // in the counted year. For 1970-01-01, y is 1969 and m is 10, and the sum is 693960 + 25202 +
    // 306 + 1 + 1721119 = 2440588, which is C1970.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    m -= 3;
    int32_t c = y / 100, x = y % 100;
    return (146097 * c) / 4 + (1461 * x) / 4 + (153 * m + 2) / 5 + DT.Day + 1721119;
}

void JulianToGregorian(int32_t JulianDN, int16_t& Year, int16_t& Month, int16_t& Day) {
    // Undoes GregorianToJulian in quarter days, so that the century and year lengths stay whole
    // numbers. 2440588 gives t = 2877875, c = 19, x = 102035 and y = 69, then m = 10 and d = 1;
    // the month correction below turns that into 1970-01-01.
    int32_t t = 4 * (JulianDN - 1721119) - 1;
    int32_t c = t / 146097;
    int32_t x = (t % 146097) | 3;
    int32_t y = x / 1461;
    t = 5 * (((x % 1461) + 4) / 4) - 3;
    int32_t m = t / 153;
    int32_t d = ((t % 153) + 5) / 5;
    if (m >= 10) {
        y += 1;
        m -= 12;
    }
    m += 3;
    Year = int16_t(100 * c + y);
    Month = int16_t(m);
    Day = int16_t(d);
}

int32_t DTToUnixDate(const TDateTime& DT) {
    int64_t days = int64_t(GregorianToJulian(DT)) - C1970;
    return int32_t(days * 86400 + int64_t(DT.Hour) * 3600 + DT.Min * 60 + DT.Sec);
}

void UnixToDt(int32_t S, TDateTime& DT) {
    int64_t day = FloorDiv(S, 86400);
    // Stays within 0..86399 before 1970 too: S = -1 gives day -1 and r = 86399, which is 23:59:59
    // on 1969-12-31.
    int64_t r = int64_t(S) - day * 86400;
    int16_t y, m, d;
    JulianToGregorian(int32_t(day + C1970), y, m, d);
    DT.Year = uint16_t(y);
    DT.Month = uint16_t(m);
    DT.Day = uint16_t(d);
    DT.Hour = uint16_t(r / 3600);
    DT.Min = uint16_t((r % 3600) / 60);
    DT.Sec = uint16_t(r % 60);
}

int32_t UnixNow() {
    if (g_unixNow)
        return g_unixNow();
    return LocalUnixOf(::time(nullptr));
}

bool SameDay(int32_t InUnix) { return FloorDiv(InUnix, 86400) == FloorDiv(UnixNow(), 86400); }

std::string UnixToString(int32_t S) {
    TDateTime dt;
    UnixToDt(S, dt);
    std::string r;
    if (dt.Hour > 12)
        r = std::to_string(dt.Hour - 12) + ":" + Two(dt.Min) + "pm ";
    else
        r = std::to_string(dt.Hour) + ":" + Two(dt.Min) + "am ";
    r += kMonths[(dt.Month + 11) % 12];
    r += " " + std::to_string(dt.Day) + ", " + std::to_string(dt.Year) + ".";
    return r;
}

std::string UnixToShortTimeString(int32_t S) {
    TDateTime dt;
    UnixToDt(S, dt);
    return Two(dt.Hour) + ":" + Two(dt.Min) + ":" + Two(dt.Sec);
}

int32_t GetMSTime() {
    if (g_msNow)
        return int32_t(g_msNow());
    return int32_t(uint32_t(uint64_t(MonotonicMs())));
}

void SetClockForTesting(std::function<int32_t()> unixNow, std::function<uint32_t()> msNow) {
    g_unixNow = std::move(unixNow);
    g_msNow = std::move(msNow);
}

int32_t BiosTics() {
    int64_t ms = g_msNow ? int64_t(g_msNow()) : MonotonicMs();
    return int32_t((ms / 55) % kTicsPerDay);
}

void NewTimer(EventTimer& ET, int32_t Tics) {
    if (Tics > kTicsPerDay)
        Tics = kTicsPerDay;
    if (Tics < 0)
        Tics = 0;
    ET.StartTics = BiosTics();
    // The sum is not wrapped: 100 ticks started at 1573000 expire at 1573100, a value BiosTics
    // never returns. ElapsedTime therefore works from StartTics.
    ET.ExpireTics = ET.StartTics + Tics;
}

int32_t ElapsedTime(const EventTimer& ET) {
    int32_t now = BiosTics();
    // A reading below the start means the counter wrapped: start 1573000 and now 10 give 50. Only
    // one wrap can be recognised, so longer intervals lose whole days.
    return now >= ET.StartTics ? now - ET.StartTics : now + kTicsPerDay - ET.StartTics;
}

void CalibrateDelay() {}

int32_t fcheck(std::string_view filen) {
    auto hits = ListMatching(filen);
    if (hits.empty())
        return 0;
    struct stat st;
    if (::stat(hits.front().path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return st.st_size > INT32_MAX ? INT32_MAX : int32_t(st.st_size);
}

bool FileUnixTime(time_t t, int32_t& date) {
    struct tm tm;
    if (!::localtime_r(&t, &tm)) {
        // The conversion fails when the year does not fit, so the sign of t tells which limit is
        // nearer.
        date = t < 0 ? INT32_MIN : INT32_MAX;
        return false;
    }
    int64_t u = int64_t(t) + tm.tm_gmtoff;
    // Clearing the low bit rounds down for negative times as well: -3 becomes -4.
    u -= u & 1;
    date = int32_t(std::clamp<int64_t>(u, INT32_MIN, INT32_MAX));
    return date == u;
}

int32_t fcheck_and_Unix(std::string_view filen, int32_t& UnixDate) {
    auto hits = ListMatching(filen);
    // On this return and the next one UnixDate keeps whatever the caller had in it.
    if (hits.empty())
        return 0;
    struct stat st;
    if (::stat(hits.front().path.c_str(), &st) != 0)
        return 0;
    FileUnixTime(st.st_mtime, UnixDate);
    return UnixDate;
}

void CreatePath(std::string_view PathStr) {
    std::string p = NativePath(String_Clean(PathStr));
    size_t last = p.rfind('/');
    if (last == std::string::npos)
        return;
    // "a/b/c.txt" is cut to "a/b/", from which the loop makes "a" and then "a/b".
    p.resize(last + 1);
    // Create each level in turn; an existing level or a failure moves on to
    // the next one, as a later use of the directory is what reports trouble.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string part = p.substr(0, i);
            if (!part.empty() && part != "/")
                ::mkdir(ResolvePath(part).c_str(), 0777);
        }
    }
}

void SplitFileName(std::string_view FullPath, std::string& FileName, std::string& Directory) {
    size_t p = FullPath.find_last_of("/\\");
    if (p == std::string_view::npos) {
        FileName = std::string(FullPath);
        Directory.clear();
        return;
    }
    Directory = std::string(FullPath.substr(0, p + 1));
    FileName = std::string(FullPath.substr(p + 1));
}

void FileDelete(std::string_view pattern) {
    if (HasParentReference(pattern))
        return;
    for (const auto& e : ListMatching(pattern))
        if (!e.isDir)
            ::unlink(e.path.c_str());
}

bool CopyFiles(std::string_view source, std::string_view destination) {
    std::string src = ResolvePath(source);
    std::string dst = CreationPath(destination);
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat before;
    // Has to be asked before the open below creates the file; the cleanup at the end removes only
    // a destination that this call made.
    bool existed = ::stat(dst.c_str(), &before) == 0;
    int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buf(64000);
    bool ok = true;
    for (;;) {
        WinSlice();
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        WinSlice();
        ssize_t done = 0;
        // A write may take fewer bytes than offered, so the rest is offered again. An error or a
        // zero count leaves done short of n, which ends the copy as failed.
        while (done < n) {
            ssize_t w = ::write(out, buf.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            done += w;
        }
        if (done < n) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // Closing can report a write error that was held back until then, so it counts toward the
    // result.
    if (::close(out) != 0)
        ok = false;
    if (!ok && !existed)
        ::unlink(dst.c_str());
    return ok;
}

} // namespace hv
