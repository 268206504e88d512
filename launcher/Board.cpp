#include "launcher/Board.h"

#include "common/core/W_Sync.h"

namespace hv {
namespace board {

bool FromBytes(std::string_view bytes, T_SListStruct& rec) {
    // Cleared before the length check, so a refused record comes back all zero and not half old.
    rec = T_SListStruct{};
    if (bytes.size() != T_SListStruct::Size)
        return false;
    record::Read(kLineLayout, reinterpret_cast<const uint8_t*>(bytes.data()), rec);
    return true;
}

std::string ToBytes(const T_SListStruct& rec) {
    uint8_t b[T_SListStruct::Size];
    record::Write(kLineLayout, rec, b);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

} // namespace board

BoardList::BoardList() {
    ListName = "DIS" + MakePktHandle().substr(3);
    ListFile = RamOpenFile(ListName, 128, int32_t(board::T_SListStruct::Size), 3692);
    const std::string zero(board::T_SListStruct::Size, '\0');
    // One seek serves the whole loop: each write carries on where the last one ended.
    ListFile->RF_Seek(0);
    for (int i = 0; i < ListSize; ++i)
        ListFile->RF_BlockWrite(zero.data(), 1);
}

BoardList::~BoardList() { RamCloseObject(ListFile); }

bool BoardList::GetBlock(int Pos, board::T_SListStruct& rec) const {
    rec = board::T_SListStruct{};
    if (Pos < 0 || Pos >= ListSize)
        return false;
    std::string bytes(board::T_SListStruct::Size, '\0');
    ListFile->RF_Seek(Pos);
    if (ListFile->RF_BlockRead(bytes.data(), 1) != 1)
        return false;
    return board::FromBytes(bytes, rec);
}

void BoardList::SetBlock(int Pos, const board::T_SListStruct& rec) {
    if (Pos < 0 || Pos >= ListSize)
        return;
    const std::string bytes = board::ToBytes(rec);
    ListFile->RF_Seek(Pos);
    ListFile->RF_BlockWrite(bytes.data(), 1);
}

std::array<std::string, 4> BoardColumnTexts(int line, const board::T_SListStruct& rec) {
    return {"\x01" + std::to_string(line), rec.Name, "\x01" + std::to_string(rec.Time) + " mins",
            "\x01" + std::to_string(rec.Tasks)};
}

int BoardLineAt(int scrollPos, int y, int listSpace, int listSize) {
    // With scrollPos 10, y 45 and listSpace 20 this is 10 + 1 + 2 = 13. A listSpace of 0 adds
    // nothing, which avoids a division by zero.
    int line = scrollPos + 1 + (listSpace > 0 ? y / listSpace : 0);
    return line < listSize ? line : listSize;
}

} // namespace hv
