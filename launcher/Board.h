// The node activity board's data: one 142-byte record per line, line n
// (from 1) being node n, kept in a RAM file of its own. Node messages and
// the load timer change records; every change asks the board window to
// redraw that line.
#pragma once

#include "common/core/RamFile.h"
#include "common/core/Records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace hv {
namespace board {

// One board line.
struct T_SListStruct {
    static constexpr size_t Size = 142;
    static constexpr size_t NameMax = 128;

    // Online, Icon and ID are kept 0: nothing reads them, but they hold
    // their bytes of the stored line.
    bool Online = false;
    uint32_t Icon = 0;
    uint32_t ID = 0;
    std::string Name;   // the user/activity text
    uint16_t Time = 0;  // minutes shown in the Time column
    uint16_t Tasks = 0; // the Tasks column
};

inline constexpr auto kLineLayout = record::MakeLayout<T_SListStruct>(
    T_SListStruct::Size,
    record::Number("Online", 0, 1, &T_SListStruct::Online),
    record::Number("Icon", 1, 4, &T_SListStruct::Icon),
    record::Number("ID", 5, 4, &T_SListStruct::ID),
    record::ShortString("Name", 9, 1 + T_SListStruct::NameMax, &T_SListStruct::Name),
    record::Number("Time", 138, 2, &T_SListStruct::Time),
    record::Number("Tasks", 140, 2, &T_SListStruct::Tasks));
static_assert(record::Packed(kLineLayout));

// Exactly Size bytes; false for any other length. A length byte above 128
// reads as 128.
bool FromBytes(std::string_view bytes, T_SListStruct& rec);
// The record's 142 bytes; a Name longer than 128 characters keeps its first 128.
std::string ToBytes(const T_SListStruct& rec);

} // namespace board

// The board's records. 32 lines exist from the start, so that every node
// number has its line.
class BoardList {
public:
    static constexpr int16_t kLines = 32;
    // Opens the RAM file "DIS" + a fresh packet number with 32 zero records.
    BoardList();
    // Closes the RAM file.
    ~BoardList();
    BoardList(const BoardList&) = delete;
    BoardList& operator=(const BoardList&) = delete;

    // Record Pos (from 0); false, with rec all zero, when there is none.
    bool GetBlock(int Pos, board::T_SListStruct& rec) const;
    // Writes record Pos (0 to ListSize - 1; others are ignored).
    void SetBlock(int Pos, const board::T_SListStruct& rec);

    int16_t ListSize = kLines;
    std::string ListName;
    FileObj ListFile = nullptr;
};

// The column texts of a board line as they are built: the line number,
// Time + " mins" and Tasks begin with a character of code 1 that marks them
// for right alignment.
std::array<std::string, 4> BoardColumnTexts(int line, const board::T_SListStruct& rec);
// The x positions of the four columns.
inline constexpr std::array<int16_t, 4> kBoardColumnTabs = {24, 56, 316, 370};

// The line a click at y (client coordinates) selects: scroll position + 1 +
// y div ListSpace, at most listSize.
int BoardLineAt(int scrollPos, int y, int listSpace, int listSize);

} // namespace hv
