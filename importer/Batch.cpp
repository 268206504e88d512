#include "importer/Batch.h"

#include "common/core/Console.h"
#include "common/core/GoFile.h"
#include "common/core/HvIni.h"
#include "common/core/Pump.h"
#include "common/core/TarnStr.h"
#include "common/core/W_Vars.h"
#include "importer/Import.h"

#include <csignal>
#include <cstdio>

namespace hv {

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

volatile std::sig_atomic_t g_interrupted = 0;
void OnSignal(int) { g_interrupted = 1; }

// Progress on standard output, one line per change of the percentage. An
// interrupt (SIGINT, SIGTERM) ends the import between two lines of the list,
// so no entry is left half written.
class ConsoleProgress : public ImportProgress {
public:
    void SetProg(int percent) override {
        if (percent == last_)
            return;
        last_ = percent;
        std::printf("%d%%\n", percent);
    }
    void LetMessagesRun() override {
        ImportProgress::LetMessagesRun();
        if (g_interrupted)
            throw QuitRequested{};
    }

private:
    int last_ = -1;
};

void PrintSummary(const ImportResult& r) {
    std::printf("Entries written: %d\n", int(r.written));
    std::printf("Entries skipped (file missing or empty): %d\n", int(r.skippedMissing));
    std::printf("Entries skipped (not a plain file name, or 2 GB or larger): %d\n", int(r.skippedRefused));
    std::printf("Continuation lines dropped: %d\n", int(r.droppedLines));
    std::fflush(stdout);
}

bool IsHandle(const std::string& s) {
    if (s.size() != 8)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The text after KEY= when the argument starts with it (any case).
bool Value(const std::string& arg, std::string_view key, std::string& out) {
    if (String_UpCase(arg.substr(0, key.size())) != key)
        return false;
    out = arg.substr(key.size());
    return true;
}

int Usage(const std::string& why) {
    ConsoleLine(why + "; usage: DISCFEED [CFG=home] AREA=XXXXXXXX LIST=path");
    return kExitUsage;
}

} // namespace

bool IsBatchCommandLine(const std::vector<std::string>& args) {
    std::string v;
    for (const std::string& raw : args) {
        std::string a = String_Clean(raw);
        if (Value(a, "AREA=", v) || Value(a, "LIST=", v))
            return true;
    }
    return false;
}

int RunBatch(const std::vector<std::string>& args) {
    std::string handle, list;
    for (const std::string& raw : args) {
        std::string a = String_Clean(raw);
        if (Value(a, "AREA=", handle) || Value(a, "LIST=", list) ||
            String_UpCase(a).find("CFG=") != std::string::npos)
            continue;
        return Usage("unknown argument \"" + a + "\"");
    }
    if (handle.empty() || list.empty())
        return Usage(handle.empty() ? "no AREA= given" : "no LIST= given");
    if (!IsHandle(handle))
        return Usage("AREA=" + handle + " is not an area handle of eight hexadecimal digits");

    StartFileAreaUnits();
    struct Units {
        ~Units() { StopFileAreaUnits(); }
    } units;
    GoFObj& area = *FGoPtr;

    GoFile::IndexStruct rec;
    if (!area.FindArea(Hex2Long(handle), rec)) {
        ConsoleLine("area " + String_UpCase(handle) + " is not in " + HV_GetDir("INDEXDIR") + "FILELIST.DAT");
        return kExitFailed;
    }
    std::string why;
    FileObj importFile = OpenImportFile(list, why);
    if (!importFile) {
        ConsoleLine("Sorry, Import file could not be opened. " + why);
        return kExitFailed;
    }
    area.SetBaseIndex(handle);
    std::printf("Importing %s into \"%s\" (%s)\n", list.c_str(), rec.BaseName.c_str(),
                area.BaseFile("").c_str());
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ConsoleProgress progress;
    ImportResult result;
    try {
        if (!ImportList(area, importFile, progress, result)) {
            ConsoleLine(area.LastError);
            return kExitFailed;
        }
    } catch (const QuitRequested&) {
        PrintSummary(result);
        ConsoleLine("interrupted; the " + std::to_string(result.written) + " entries written so far are kept");
        return kExitInterrupted;
    }
    PrintSummary(result);
    if (!result.refusal.empty())
        return kExitFailed; // the refusal is already on the console
    return 0;
}

} // namespace hv
