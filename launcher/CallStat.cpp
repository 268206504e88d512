#include "launcher/CallStat.h"

#include "common/core/HvIni.h"
#include "common/core/Initools.h"
#include "common/core/TarnStr.h"
#include "common/core/TarnTool.h"
#include "common/core/W_Vars.h"

namespace hv {

int32_t Calls_Total = 0;
int32_t Calls_Today = 0;

namespace {

void ApplyDayRule(FileObj& f) {
    if (!SameDay(Hex2Long(INI_GetString(f, "UnixStamp")))) {
        Calls_Today = 0;
        INI_SetString(f, "UnixStamp", Long2Hex(UnixNow()));
        INI_SetString(f, "CallsToday", "0");
    }
}

} // namespace

std::string CallStatPath() { return HV_GetDir("HVLAUNCHDIR") + "CALLSTAT.INI"; }

void GetCalls() {
    const std::string path = CallStatPath();
    FileObj f = INI_Load(path);
    Calls_Total = AToL(INI_GetString(f, "TotalCalls"));
    Calls_Today = AToL(INI_GetString(f, "CallsToday"));
    ApplyDayRule(f);
    INI_Close(f, path);
}

void SetCalls() {
    const std::string path = CallStatPath();
    FileObj f = INI_Load(path);
    // Whole numbers: LToA would cut a count of nine digits.
    INI_SetString(f, "TotalCalls", std::to_string(Calls_Total));
    INI_SetString(f, "CallsToday", std::to_string(Calls_Today));
    ApplyDayRule(f);
    INI_Close(f, path);
}

void CountNewCall() {
    int32_t fileTime = 0;
    fcheck_and_Unix(CallStatPath(), fileTime);
    GetCalls();
    TDateTime written, today;
    UnixToDt(fileTime, written);
    UnixToDt(UnixNow(), today);
    if (written.Day != today.Day)
        Calls_Today = 0;
    // The counters stop at the largest value they hold rather than wrap
    // into negative counts.
    if (Calls_Today < INT32_MAX)
        ++Calls_Today;
    if (Calls_Total < INT32_MAX)
        ++Calls_Total;
    SetCalls();
}

std::string CallsValueText(int32_t count) { return std::to_string(count) + "   "; }

} // namespace hv
