// The node log viewer's data: a snapshot of a node log as rows of 137-byte
// records, each row's text holding its columns separated by commas (the
// time, then the activity).
#pragma once

#include "common/core/RamFile.h"
#include "common/core/Records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hv {
namespace lnchbox {

// One row of the viewer.
struct T_SListStruct {
    static constexpr size_t Size = 137;
    static constexpr size_t DispMax = 128;

    uint32_t Icon = 0; // an icon of "ICONSYS" drawn at the row's left; 0 for log lines
    int32_t ID = 0;    // the line's index from 0
    std::string Disp;  // the columns separated by commas
};

inline constexpr auto kRowLayout = record::MakeLayout<T_SListStruct>(
    T_SListStruct::Size,
    record::Number("Icon", 0, 4, &T_SListStruct::Icon),
    record::Number("ID", 4, 4, &T_SListStruct::ID),
    record::ShortString("Disp", 8, 1 + T_SListStruct::DispMax, &T_SListStruct::Disp));
static_assert(record::Packed(kRowLayout));

bool FromBytes(std::string_view bytes, T_SListStruct& rec);
std::string ToBytes(const T_SListStruct& rec);

} // namespace lnchbox

// Most rows a viewer takes from a log; later lines are left out.
inline constexpr int kLogRowsMax = 4000;

// The row text of one log line: its first two characters ("> ") go, the
// character after the eight-character time becomes the column comma (a
// shorter line gets the comma at its end), and a separator line becomes
// ",Date: " and the date. At most 128 characters.
std::string LogLineToRow(std::string line);

// The rows of a node log: every line after the first, at most maxRows.
// Lines are taken whole, however long.
std::vector<std::string> LogRows(std::string_view logText, int maxRows = kLogRowsMax);

// The columns of a row's text: the part up to each comma, the last column
// taking the whole rest, each trimmed as String_Clean does.
std::vector<std::string> RowColumns(std::string_view disp, int columns);

// Column heads or positions given as comma-separated texts ("Time, Activity",
// "8,100"), each cleaned.
std::vector<std::string> SplitCommaList(std::string_view text);

} // namespace hv
