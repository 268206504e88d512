/*
 * Compiles one area's previews from the command line, without a window. RunPrevBatch checks the
 * arguments, starts the file area units, finds and opens the area, and hands it to Compile with a
 * PrintingObserver, whose callbacks print each picture's outcome. An interrupt travels as a
 * QuitRequested exception from the observer through Compile to the catch in RunPrevBatch, which
 * still prints the totals reached.
 */
#include "photocomp/Batch.h"

#include "common/core/BatchForm.h"
#include "common/core/Console.h"
#include "common/core/GoFile.h"
#include "common/core/Pump.h"
#include "common/core/TarnStr.h"
#include "common/core/TermProgress.h"
#include "common/core/W_Vars.h"
#include "common/core/WorkDir.h"
#include "photocomp/Compile.h"
#include "platform/posix/StopSignal.h"

#include <unistd.h>

#include <cstdio>

namespace hv {

namespace {

// One line per picture on standard output, and the progress line on a
// terminal (TermProgress); an interrupt ends the compile between two
// pictures, so no record is left half written.
class PrintingObserver : public CompileObserver {
public:
    explicit PrintingObserver(bool quiet) : progress_("pictures", 0, quiet) {}
    // Compile calls this on its calling thread while it waits for the writer lock, before it
    // starts each picture, and about every 20 ms while a worker is still busy.
    void LetMessagesRun() override {
        if (StopSignalled())
            throw QuitRequested{};
    }
    // The count costs Compile an extra pass over the index and headers, so it is asked for only
    // when a progress line will show it.
    bool WantsPictureCount() const override { return progress_.Shown(); }
    void PicturesAhead(int32_t pictures) override {
        progress_.SetTotal(pictures);
        progress_.Update(0);
    }
    void Finish() { progress_.Finish(); }
    void PictureDone(const PictureReport& r) override {
        // The picture's line and the progress line share a terminal only
        // when standard output is one too.
        if (sameTerminal_)
            progress_.Clear();
        if (r.stored) {
            std::printf("%s %dx%d -> %dx%d, %d bytes", r.name.c_str(), int(r.fullWidth), int(r.fullHeight),
                        int(r.preview.width), int(r.preview.height), int(r.bytes));
            // Compile lowers the quality step by step until the preview fits, so a picture that
            // fitted only at 25 ends with "at quality 25".
            if (r.quality != kPreviewQuality)
                std::printf(" at quality %d", r.quality);
            std::printf("\n");
        } else {
            std::printf("%s skipped: %s\n", r.name.c_str(), r.why.c_str());
        }
        std::fflush(stdout);
        // Skipped pictures count too, so the line can reach the total set by PicturesAhead.
        progress_.Update(++done_);
    }

private:
    TermProgress progress_;
    int64_t done_ = 0;
    const bool sameTerminal_ = ::isatty(STDOUT_FILENO) == 1;
};

void PrintSummary(PrintingObserver& observer, const CompileResult& r) {
    observer.Finish();
    std::printf("Pictures: %d, previews stored: %d (%lld bytes), skipped: %d; records cleared: %d\n",
                int(r.pictures), int(r.stored), static_cast<long long>(r.bytes), int(r.skipped),
                int(r.resetRecords));
    std::fflush(stdout);
}

int Usage(const std::string& why) { return BatchUsage(why, kPrevBatchUsage); }

} // namespace

bool IsPrevBatchCommandLine(const std::vector<std::string>& args) {
    std::string v;
    for (const std::string& raw : args)
        if (BatchArgValue(String_Clean(raw), "AREA=", v))
            return true;
    return false;
}

int RunPrevBatch(const std::vector<std::string>& args) {
    std::string handle;
    bool quiet = false;
    for (const std::string& raw : args) {
        std::string a = String_Clean(raw);
        if (BatchArgValue(a, "AREA=", handle) || String_UpCase(a).find("CFG=") != std::string::npos)
            continue;
        if (a == "--quiet") {
            quiet = true;
            continue;
        }
        return Usage("unknown argument \"" + a + "\"");
    }
    if (!IsAreaHandle(handle))
        return Usage("AREA=" + handle + " is not an area handle of eight hexadecimal digits");

    StartFileAreaUnits();
    // Declared after the argument checks, so a usage error returns with nothing to undo; each
    // return below, and an exception passing through, stops the units and removes the work
    // directory.
    struct Units {
        ~Units() {
            StopFileAreaUnits();
            RemoveRunWorkDir();
        }
    } units;
    GoFObj& area = *FGoPtr;
    GoFile::IndexStruct rec;
    if (!FindBatchArea(area, handle, rec))
        return kBatchExitFailed;
    area.SetBaseIndex(String_UpCase(handle));
    if (!area.BaseOpen) {
        ConsoleLine("the area's files could not be opened: " + area.LastError);
        return kBatchExitFailed;
    }
    std::printf("Compiling \"%s\" (%s)\n", rec.BaseName.c_str(), area.BaseFile("").c_str());
    std::fflush(stdout);

    // A stop asked for while the program was starting ends it here, before
    // the area is touched.
    if (StopSignalled()) {
        ConsoleLine("interrupted before the compile began; nothing was changed");
        return kBatchExitInterrupted;
    }
    PrintingObserver observer(quiet);
    // Lives outside the try block because Compile fills it by reference: after an interrupt it
    // still holds the counts reached.
    CompileResult result;
    std::string why;
    try {
        if (!Compile(area, observer, result, why)) {
            // Ends the progress line first, so that the reason does not land on it.
            observer.Finish();
            ConsoleLine(why);
            return kBatchExitFailed;
        }
    } catch (const QuitRequested&) {
        PrintSummary(observer, result);
        ConsoleLine("interrupted; the " + std::to_string(result.stored) + " previews stored so far are kept");
        return kBatchExitInterrupted;
    }
    PrintSummary(observer, result);
    return 0;
}

} // namespace hv
