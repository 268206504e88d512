/*
 * Turns a node log's text into comma-separated rows and splits such rows into columns for display.
 * LogRows cuts the text into lines and passes each through LogLineToRow, whose commas are what
 * RowColumns later splits at. FromBytes and ToBytes convert a row from and to its fixed-size
 * record through kRowLayout.
 */
#include "launcher/LogRows.h"

#include "common/core/Strg.h"
#include "common/core/TarnStr.h"

namespace hv {
namespace lnchbox {

// A wrong size returns false with rec already reset, so no values of an earlier row remain in it.
bool FromBytes(std::string_view bytes, T_SListStruct& rec) {
    rec = T_SListStruct{};
    if (bytes.size() != T_SListStruct::Size)
        return false;
    record::Read(kRowLayout, reinterpret_cast<const uint8_t*>(bytes.data()), rec);
    return true;
}

std::string ToBytes(const T_SListStruct& rec) {
    uint8_t b[T_SListStruct::Size];
    record::Write(kRowLayout, rec, b);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

} // namespace lnchbox

// The comma is set before the dash test because the separator branch rips off everything up to it.
// "> 12:34:56  Login" becomes "12:34:56, Login"; a line of one blank becomes just ",".
std::string LogLineToRow(std::string line) {
    Delete(line, 1, 2);
    if (line.size() >= 9)
        line[8] = ',';
    else
        line += ',';
    if (!line.empty() && line[0] == '-') {
        std::string rest = line;
        RipStringX(rest, ',');
        line = ",Date: " + rest;
    }
    return Copy(line, 1, int(lnchbox::T_SListStruct::DispMax));
}

std::vector<std::string> LogRows(std::string_view logText, int maxRows) {
    std::vector<std::string> rows;
    size_t pos = 0;
    bool first = true;
    while (pos < logText.size() && int(rows.size()) < maxRows) {
        // Only a CR ends a line; a lone LF is removed and the text on both sides of it joins.
        size_t end = logText.find('\r', pos);
        if (end == std::string_view::npos)
            end = logText.size();
        std::string line(logText.substr(pos, end - pos));
        pos = end + 1;
        if (pos < logText.size() && logText[pos] == '\n')
            ++pos;
        // Every CR and LF goes from a line, as the RAM file's line reader does.
        std::erase(line, '\n');
        if (first) {
            first = false;
            continue;
        }
        rows.push_back(LogLineToRow(std::move(line)));
    }
    return rows;
}

// The last column keeps its commas: "12:34:56, a, b" in two columns gives "12:34:56" and "a, b".
std::vector<std::string> RowColumns(std::string_view disp, int columns) {
    std::vector<std::string> out;
    std::string rest(disp);
    for (int j = 1; j <= columns; ++j) {
        if (j == columns) {
            out.push_back(String_Clean(rest));
            break;
        }
        out.push_back(RipStringX(rest, ','));
    }
    return out;
}

std::vector<std::string> SplitCommaList(std::string_view text) {
    std::vector<std::string> out;
    std::string rest(text);
    while (!rest.empty())
        out.push_back(RipStringX(rest, ','));
    return out;
}

} // namespace hv
