#include "launcher/CallStat.h"

#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/Initools.h"
#include "common/core/TarnStr.h"
#include "common/core/TarnTool.h"
#include "common/core/W_Vars.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hv {

int32_t Calls_Total = 0;
int32_t Calls_Today = 0;

namespace {

// A file that exists but cannot be read whole (no read access, over the
// size the launcher reads) is never written over: the operator's counts
// would be replaced by the few calls of this run. Meanwhile the calls are
// counted in memory, and once the file can be read again they are added to
// what it holds.
bool g_unreadable = false;
struct {
    int32_t total = 0, today = 0;
} g_missed;               // calls counted while the file could not be read
int32_t g_stamp = 0;      // the day count's stamp, for the days the file cannot be read
std::function<void(std::string_view)> g_alarm;

int32_t Plus(int32_t a, int32_t b) { return int32_t(std::min<int64_t>(int64_t(a) + b, INT32_MAX)); }

// The file, or nothing when it exists but cannot be read whole.
FileObj LoadCounters(const std::string& path) {
    Result<FileObj> loaded = INI_Load(path);
    if (loaded) {
        if (g_unreadable)
            ConsoleLine(path + " can be read again; the calls counted meanwhile are added to it");
        g_unreadable = false;
        return loaded.value();
    }
    const std::string text = path + " cannot be read (" + loaded.why() +
                             "): it is left as it is, and the calls are counted in memory until it can be read";
    ConsoleLine(text);
    if (!g_unreadable) {
        g_unreadable = true;
        if (g_alarm)
            g_alarm(text);
    }
    return nullptr;
}

void ApplyDayRule(FileObj& f) {
    g_stamp = Hex2Long(INI_GetString(f, "UnixStamp"));
    if (!SameDay(g_stamp)) {
        Calls_Today = 0;
        g_missed.today = 0;
        g_stamp = UnixNow();
        INI_SetString(f, "UnixStamp", Long2Hex(g_stamp));
        INI_SetString(f, "CallsToday", "0");
    }
}

// The day rule on the stamp kept in memory, while the file cannot be read.
void ApplyMemoryDayRule() {
    if (!SameDay(g_stamp)) {
        Calls_Today = 0;
        g_missed.today = 0;
        g_stamp = UnixNow();
    }
}

} // namespace

std::string CallStatPath() { return HV_GetDir("HVLAUNCHDIR") + "CALLSTAT.INI"; }

void SetCallStatAlarm(std::function<void(std::string_view)> alarm) { g_alarm = std::move(alarm); }

bool CallStatUnreadable() { return g_unreadable; }

void GetCalls() {
    const std::string path = CallStatPath();
    FileObj f = LoadCounters(path);
    if (!f) {
        ApplyMemoryDayRule();
        return;
    }
    Calls_Total = Plus(AToL(INI_GetString(f, "TotalCalls")), g_missed.total);
    Calls_Today = AToL(INI_GetString(f, "CallsToday"));
    ApplyDayRule(f);
    Calls_Today = Plus(Calls_Today, g_missed.today);
    (void)INI_Close(f, path); // a failure is on the console, and the counts stay in memory
}

void SetCalls() {
    const std::string path = CallStatPath();
    FileObj f = LoadCounters(path);
    if (!f) {
        ApplyMemoryDayRule();
        return;
    }
    // Whole numbers: LToA would cut a count of nine digits.
    INI_SetString(f, "TotalCalls", std::to_string(Calls_Total));
    INI_SetString(f, "CallsToday", std::to_string(Calls_Today));
    ApplyDayRule(f);
    if (INI_Close(f, path))
        g_missed = {};
}

void CountNewCall() {
    int32_t fileTime = 0;
    fcheck_and_Unix(CallStatPath(), fileTime);
    GetCalls();
    TDateTime written, today;
    UnixToDt(fileTime, written);
    UnixToDt(UnixNow(), today);
    // The file's own time says nothing while the file cannot be read.
    if (!g_unreadable && written.Day != today.Day)
        Calls_Today = 0;
    // The counters stop at the largest value they hold rather than wrap
    // into negative counts.
    if (Calls_Today < INT32_MAX)
        ++Calls_Today;
    if (Calls_Total < INT32_MAX)
        ++Calls_Total;
    if (g_unreadable) {
        g_missed.total = Plus(g_missed.total, 1);
        g_missed.today = Plus(g_missed.today, 1);
    }
    SetCalls();
}

std::string CallsValueText(int32_t count) { return std::to_string(count) + "   "; }

} // namespace hv
