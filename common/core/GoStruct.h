// The area lists of the host: "FILELIST.DAT" (file areas) and "MSGLIST.DAT"
// (message areas), text files of comma-separated lines in the directory of
// the key INDEXDIR. This unit holds the message-area object and the list
// reading that both kinds of area share; the file areas themselves are in
// GoFile.h.
#pragma once

#include "common/core/RamFile.h"
#include "common/core/Records.h"
#include "common/core/Status.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

// The width of the short strings of the host's index records built from an
// area list (their byte layout, FromBytes/ToBytes). The lists themselves are
// kept in memory with every field whole.
inline constexpr size_t kAreaFieldMax = 64;
// The longest path an area list may name: the system's path limit.
inline constexpr size_t kAreaPathMax = PATH_MAX - 1;

// Reads the line at SeekPos whole, whatever its length, and steps past its
// end. A line ends at CR LF, CR or LF; the LF of a CR LF is taken at the
// start of the next read. False at the end of the file. The area lists and
// the import lists are read this way, so a long line never falls apart into
// pieces and a list saved with Linux line ends reads as the same lines.
bool ReadListLine(RamFileObj& file, std::string& line);

// The console line for a line of a list: "<list> line <n>: <what>".
void ReportListLine(std::string_view list, int lineNo, std::string_view what);

// Loads the list file into a temporary RAM file ("<tempPrefix>NNNN") and
// calls `each` with every line that is not blank, cleaned, and its number
// (from 1).
void ForEachListLine(std::string_view listFile, std::string_view tempPrefix,
                     const std::function<void(const std::string& line, int lineNo)>& each);

// The records of a list, one per line that `parse` (ParseFileAreaLine,
// ParseMsgAreaLine) accepts; a line it refuses is reported with the list's
// name and the line's number and left out.
template <class Rec>
std::vector<Rec> ReadAreaList(std::string_view listFile, std::string_view tempPrefix,
                              Result<Rec> (*parse)(std::string line)) {
    const std::string list(listFile);
    std::vector<Rec> out;
    ForEachListLine(list, tempPrefix, [&](const std::string& line, int lineNo) {
        Result<Rec> rec = parse(line);
        if (rec)
            out.push_back(std::move(rec).value());
        else
            ReportListLine(list, lineNo, rec.why() + "; the area is left out");
    });
    return out;
}

namespace GoStruct {

// Message-area index record, one per non-blank line of "MSGLIST.DAT".
struct IndexStruct {
    static constexpr size_t Size = 134;
    int32_t Handle = 0;   // area handle (eight hexadecimal digits in the list)
    std::string BasePath; // the message base path
    std::string BaseName; // the area's name
};

// The texts are short strings of 64.
inline constexpr auto kIndexLayout = record::MakeLayout<IndexStruct>(
    IndexStruct::Size,
    record::Number("Handle", 0, 4, &IndexStruct::Handle),
    record::ShortString("BasePath", 4, 1 + kAreaFieldMax, &IndexStruct::BasePath),
    record::ShortString("BaseName", 69, 1 + kAreaFieldMax, &IndexStruct::BaseName));
static_assert(record::Packed(kIndexLayout));

void FromBytes(std::span<const uint8_t, IndexStruct::Size> bytes, IndexStruct& rec);
// False (bytes untouched) when a text is longer than 64 characters.
bool ToBytes(const IndexStruct& rec, std::span<uint8_t, IndexStruct::Size> bytes);

// One line of "MSGLIST.DAT": handle, base path, and the rest of the line as
// the name (commas included), each whole. A failure saying why when the
// path is longer than the system's path limit.
Result<IndexStruct> ParseMsgAreaLine(std::string line);

} // namespace GoStruct

// The message areas. Only the list is read; nothing else of the suite uses it.
class MessageObj {
public:
    // Init over INDEXDIR + "MSGLIST.DAT" (the configuration must be loaded).
    MessageObj();
    // Init over the given list file.
    explicit MessageObj(std::string_view listFile);
    ~MessageObj();
    MessageObj(const MessageObj&) = delete;
    MessageObj& operator=(const MessageObj&) = delete;

    std::vector<GoStruct::IndexStruct> IndexList; // one per line of the list, fields whole
};

extern MessageObj* GoPtr;

} // namespace hv
