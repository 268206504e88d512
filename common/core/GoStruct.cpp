/*
 * Turns a comma-separated area list on disk into records in memory. MessageObj passes the list
 * name and ParseMsgAreaLine to ReadAreaList, which runs ForEachListLine; that loads the list into
 * a temporary RAM file, splits it with ReadListLine and hands on the cleaned lines. The RAM file's
 * SeekPos carries the place in the list from one ReadListLine call to the next.
 */
#include "common/core/GoStruct.h"

#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/TarnStr.h"
#include "common/core/TarnTool.h"
#include "common/core/W_Vars.h"

#include <cstring>
#include <vector>

namespace hv {

MessageObj* GoPtr = nullptr;

bool ReadListLine(RamFileObj& file, std::string& line) {
    line.clear();
    std::string_view all = file.Contents();
    size_t pos = file.SeekPos < 0 ? all.size() : size_t(file.SeekPos);
    // For "A", CR, LF, "B" the first read leaves SeekPos at 2, on the LF; this steps to 3.
    // Otherwise the LF would be read as an empty line of its own.
    if (pos < all.size() && pos > 0 && all[pos] == '\n' && all[pos - 1] == '\r')
        ++pos; // the LF of the CR LF that ended the previous line
    if (pos >= all.size()) {
        file.SeekPos = int32_t(all.size());
        return false;
    }
    size_t end = pos;
    while (end < all.size() && all[end] != '\r' && all[end] != '\n')
        ++end;
    line.assign(all.data() + pos, end - pos);
    file.SeekPos = int32_t(end < all.size() ? end + 1 : end);
    return true;
}

void ReportListLine(std::string_view list, int lineNo, std::string_view what) {
    ConsoleLine(std::string(list) + " line " + std::to_string(lineNo) + ": " + std::string(what));
}

void ForEachListLine(std::string_view listFile, std::string_view tempPrefix,
                     const std::function<void(const std::string& line, int lineNo)>& each) {
    // The temporary copy is sized to the list, so a list of any length is
    // read whole.
    const int32_t listBytes = fcheck(listFile);
    const std::string tempName = UniqueRamFileName(tempPrefix, 32000);
    FileObj temp = RamOpenFile(tempName, 1, 1, listBytes > INT32_MAX - 1024 ? INT32_MAX : listBytes + 1024);
    if (!temp->RF_LoadFile(listFile))
        ConsoleLine(std::string(listFile) + ": could not be read whole; no areas are listed from it");
    std::string line;
    temp->RF_Seek(0);
    int lineNo = 0;
    while (ReadListLine(*temp, line)) {
        // Blank lines are counted before they are dropped, so the number matches the line's place
        // in the list.
        ++lineNo;
        std::string clean = String_Clean(line);
        if (!clean.empty())
            each(clean, lineNo);
    }
    RamCloseObject(temp);
}

namespace GoStruct {

void FromBytes(std::span<const uint8_t, IndexStruct::Size> b, IndexStruct& rec) {
    record::Read(kIndexLayout, b.data(), rec);
}

bool ToBytes(const IndexStruct& rec, std::span<uint8_t, IndexStruct::Size> b) {
    // Both lengths are checked before the first byte is written.
    if (rec.BasePath.size() > kAreaFieldMax || rec.BaseName.size() > kAreaFieldMax)
        return false;
    record::Write(kIndexLayout, rec, b.data());
    return true;
}

Result<IndexStruct> ParseMsgAreaLine(std::string line) {
    IndexStruct rec;
    // Each field is taken off the front of line, so these calls must stay in the list's field
    // order.
    rec.Handle = Hex2Long(RipString(line));
    rec.BasePath = RipString(line);
    rec.BaseName = String_Clean(line);
    if (rec.BasePath.size() <= kAreaPathMax)
        return rec;
    return Status::Failure("the message base path is longer than the system's limit of " +
                           std::to_string(kAreaPathMax) + " characters");
}

} // namespace GoStruct

// HV_GetDir reads DirFile, so Load_HV_INI must have run. Without an INDEXDIR value the list name
// is just MSGLIST.DAT.
MessageObj::MessageObj() : MessageObj(HV_GetDir("INDEXDIR") + "MSGLIST.DAT") {}

MessageObj::MessageObj(std::string_view listFile)
    : IndexList(ReadAreaList<GoStruct::IndexStruct>(listFile, "MSG.AREA.TEMP.", GoStruct::ParseMsgAreaLine)) {}

MessageObj::~MessageObj() = default;

} // namespace hv
