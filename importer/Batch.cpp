#include "importer/Batch.h"

#include "common/core/BatchForm.h"
#include "common/core/Console.h"
#include "common/core/GoFile.h"
#include "common/core/Paths.h"
#include "common/core/Pump.h"
#include "common/core/TarnStr.h"
#include "common/core/TermProgress.h"
#include "common/core/W_Vars.h"
#include "importer/Import.h"
#include "importer/Report.h"
#include "platform/posix/StopSignal.h"

#include <unistd.h>

#include <cstdio>

namespace hv {

namespace {

// Progress as list lines read, on a terminal only (TermProgress). An
// interrupt (SIGINT, SIGTERM, SIGHUP) ends the import between two lines of the list,
// so no entry is left half written.
class ConsoleProgress : public ImportProgress {
public:
    explicit ConsoleProgress(bool quiet) : line_("lines", 0, quiet) {}
    // The list's lines are counted only for a line that is shown.
    void CountLines(const std::string& list) {
        if (line_.Shown())
            line_.SetTotal(CountListLines(ResolvePath(list)));
    }
    void SetProg(int) override {}
    void LineRead(int lineNo) override { line_.Update(lineNo); }
    void LetMessagesRun() override {
        ImportProgress::LetMessagesRun();
        if (StopSignalled())
            throw QuitRequested{};
    }
    void Finish() { line_.Finish(); }
    void Clear() { line_.Clear(); }

private:
    TermProgress line_;
};

void PrintSummary(ConsoleProgress& progress, const ImportResult& r, bool dryRun) {
    progress.Finish();
    std::fflush(stdout);
    for (const std::string& line : ImportSummary(r, dryRun))
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int Usage(const std::string& why) { return BatchUsage(why, kDiscFeedBatchUsage); }

} // namespace

bool IsBatchCommandLine(const std::vector<std::string>& args) {
    std::string v;
    for (const std::string& raw : args) {
        std::string a = String_Clean(raw);
        if (BatchArgValue(a, "AREA=", v) || BatchArgValue(a, "LIST=", v) || a == "--dry-run")
            return true;
    }
    return false;
}

int RunBatch(const std::vector<std::string>& args) {
    std::string handle, list;
    bool dryRun = false, quiet = false;
    for (const std::string& raw : args) {
        std::string a = String_Clean(raw);
        if (BatchArgValue(a, "AREA=", handle) || BatchArgValue(a, "LIST=", list) ||
            String_UpCase(a).find("CFG=") != std::string::npos)
            continue;
        if (a == "--dry-run" || a == "--quiet") {
            (a == "--quiet" ? quiet : dryRun) = true;
            continue;
        }
        return Usage("unknown argument \"" + a + "\"");
    }
    if (handle.empty() || list.empty())
        return Usage(handle.empty() ? "no AREA= given" : "no LIST= given");
    if (!IsAreaHandle(handle))
        return Usage("AREA=" + handle + " is not an area handle of eight hexadecimal digits");

    StartFileAreaUnits();
    struct Units {
        ~Units() { StopFileAreaUnits(); }
    } units;
    GoFObj& area = *FGoPtr;

    GoFile::IndexStruct rec;
    if (!FindBatchArea(area, handle, rec))
        return kBatchExitFailed;
    std::string why;
    FileObj importFile = OpenImportFile(list, why);
    if (!importFile) {
        ConsoleLine("Sorry, Import file could not be opened. " + why);
        return kBatchExitFailed;
    }
    // A stop asked for while the program was starting ends it here, before
    // the area is touched.
    if (StopSignalled()) {
        ConsoleLine("interrupted before the import began; nothing was changed");
        return kBatchExitInterrupted;
    }
    ConsoleProgress progress(quiet);
    progress.CountLines(list);
    ImportResult result;
    if (dryRun) {
        // The area is looked up, never selected: selecting it would open or
        // create its files.
        std::printf("Dry run: %s into \"%s\" (%s); nothing is written\n", list.c_str(), rec.BaseName.c_str(),
                    NativePath(String_Clean(rec.BasePath)).c_str());
        // The listing and the progress line share a terminal only when
        // standard output is one too.
        const bool sameTerminal = ::isatty(STDOUT_FILENO) == 1;
        DryRunSink sink(stdout, [&] {
            if (sameTerminal)
                progress.Clear();
        });
        try {
            ScanImportList(NativePath(String_Clean(rec.FilePath)), importFile, sink, progress, result);
        } catch (const QuitRequested&) {
            PrintSummary(progress, result, true);
            ConsoleLine("interrupted");
            return kBatchExitInterrupted;
        }
        PrintSummary(progress, result, true);
        if (!result.refusal.empty())
            ConsoleLine("the import would stop here: " + result.refusal);
        return result.refusal.empty() ? 0 : kBatchExitFailed;
    }
    area.SetBaseIndex(handle);
    if (!area.BaseOpen) {
        ConsoleLine("the area's files could not be opened: " + area.LastError + "; nothing was imported");
        RamCloseObject(importFile);
        return kBatchExitFailed;
    }
    std::printf("Importing %s into \"%s\" (%s)\n", list.c_str(), rec.BaseName.c_str(),
                area.BaseFile("").c_str());
    try {
        if (!ImportList(area, importFile, progress, result)) {
            progress.Finish();
            ConsoleLine(area.LastError);
            return kBatchExitFailed;
        }
    } catch (const QuitRequested&) {
        PrintSummary(progress, result, false);
        ConsoleLine("interrupted; the " + std::to_string(result.written) + " entries written so far are kept");
        return kBatchExitInterrupted;
    }
    PrintSummary(progress, result, false);
    if (!result.refusal.empty())
        return kBatchExitFailed; // the refusal is already on the console
    return 0;
}

} // namespace hv
