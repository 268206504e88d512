/*
 * Turns an import's counters into the lines shown at its end, and gives the dry run a sink that
 * prints entries in place of storing them. The summary and the class names are built from their
 * arguments alone, while the line count reads the list file itself. The sink checks the header
 * first, then runs the caller's hook, then prints, so a header that misfits leaves no trace in the
 * listing.
 */
#include "importer/Report.h"

#include "common/core/TarnTool.h"

#include <fstream>
#include <vector>


namespace hv {

std::vector<std::string> ImportSummary(const ImportResult& r, bool dryRun) {
    return {
        std::string(dryRun ? "Entries that would be written: " : "Entries written: ") + std::to_string(r.written),
        "Entries skipped (file missing or empty): " + std::to_string(r.skippedMissing),
        "Entries skipped (not a plain file name, longer than 200 characters, or 2 GB or larger): " +
            std::to_string(r.skippedRefused),
        "Continuation lines dropped: " + std::to_string(r.droppedLines),
    };
}

int64_t CountListLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buf(size_t(1) << 20);
    int64_t lines = 0;
    char last = '\n'; // the byte before the first: as if a line had just ended
    // The last read is usually short and ends the loop, but its bytes are still counted, since
    // gcount tells how many arrived.
    while (in) {
        in.read(buf.data(), std::streamsize(buf.size()));
        const size_t n = size_t(in.gcount());
        for (size_t i = 0; i < n; ++i) {
            const char c = buf[i];
            // A CR counts at once and an LF right after it does not, even when two reads split the
            // pair, because last outlives each read. "a", CR, LF, "b" gives 1 here and 1 more
            // after the loop.
            if (c == '\r' || (c == '\n' && last != '\r'))
                ++lines;
            last = c;
        }
    }
    if (last != '\r' && last != '\n')
        ++lines;
    return lines;
}

std::string FileClassName(uint16_t cls) {
    switch (cls) {
    case 0: return "0 (animations)";
    case 2: return "2 (pictures)";
    case 3: return "3 (text)";
    default: return std::to_string(cls) + " (other)";
    }
}

bool DryRunSink::Store(const FBASEIDX& idx, const FBASEHDR& hdr, FileObj text, std::string& why) {
    if (std::string misfit = hdr.Misfit(); !misfit.empty()) {
        why = misfit + "; the file is not added";
        return false;
    }
    if (beforeEntry_)
        beforeEntry_();
    std::fprintf(out_, "%s   %d bytes   %s   class %s\n", hdr.FIL_NAME.c_str(), int(idx.FIL_SIZE),
                 UnixToString(idx.FIL_DT).c_str(), FileClassName(idx.FIL_CLASS).c_str());
    // In the pieces the description records hold it.
    const std::string_view body = text ? text->Contents() : std::string_view();
    if (body.empty())
        std::fputs("    (no description)\n", out_);
    // substr shortens the last piece to what is left.
    for (size_t from = 0; from < body.size(); from += size_t(kTextChunk)) {
        const std::string_view part = body.substr(from, size_t(kTextChunk));
        std::fputs("    ", out_);
        std::fwrite(part.data(), 1, part.size(), out_);
        std::fputc('\n', out_);
    }
    return true;
}

} // namespace hv
