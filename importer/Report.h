// What DISCFEED tells the operator about an import: the summary both forms
// show at its end, and the dry run's listing of the entries an import would
// store.
#pragma once

#include "importer/Import.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

// The summary, one line each: entries written (or, for a dry run, that
// would be written), files missing, names refused, lines dropped.
std::vector<std::string> ImportSummary(const ImportResult& r, bool dryRun = false);

// True when the import left anything of the list out.
inline bool ImportSkipped(const ImportResult& r) {
    return r.skippedMissing > 0 || r.skippedRefused > 0 || r.droppedLines > 0;
}

// The lines of a list file as the import reads them (a line ends at CR LF,
// CR or LF; a last line without an end counts too), read a megabyte at a
// time; 0 when it cannot be read.
int64_t CountListLines(const std::string& path);

// "2 (pictures)" for FIL_CLASS.
std::string FileClassName(uint16_t cls);

// The dry run's sink: stores nothing, and prints each entry as the area
// would get it: its name, size, date and class on one line, then its
// description as the description records would hold it, one record a line.
// It refuses what the area would refuse, so the run stops where the import
// would.
class DryRunSink : public EntrySink {
public:
    // `beforeEntry` runs before each entry is printed (a progress line on
    // the same terminal takes itself off).
    explicit DryRunSink(std::FILE* out, std::function<void()> beforeEntry = {})
        : out_(out), beforeEntry_(std::move(beforeEntry)) {}
    bool Store(const FBASEIDX& idx, const FBASEHDR& hdr, FileObj text, std::string& why) override;

private:
    std::FILE* out_;
    std::function<void()> beforeEntry_;
};

} // namespace hv
