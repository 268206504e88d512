#include "common/core/W_Vars.h"

#include "common/core/TarnStr.h"

#include <utility>

namespace hv {

namespace {
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        t[i] = c;
    }
    return t;
}

constexpr char kHexString[] = "0123456789ABCDEF";

// Value of one hexadecimal digit as the host reads it: its position in
// "0123456789ABCDEF" less one, so a character that is not an upper-case
// digit (a missing one included) counts as -1.
int DigitValue(std::string_view s, size_t i) {
    if (i >= s.size())
        return -1;
    for (int d = 0; d < 16; ++d)
        if (kHexString[d] == s[i])
            return d;
    return -1;
}

// The two-digit reading shared by the three conversions.
int PairValue(std::string_view s, size_t i) { return (16 * DigitValue(s, i) + DigitValue(s, i + 1)) & 0xFF; }
} // namespace

const std::array<uint32_t, 256> crc_32_tab = MakeCrcTable();

std::string Byte2Hex(uint16_t InByte) {
    std::string r(2, '0');
    r[0] = kHexString[(InByte / 16) & 15];
    r[1] = kHexString[InByte % 16];
    return r;
}

std::string Word2Hex(uint16_t v) { return Byte2Hex(v >> 8) + Byte2Hex(v & 0xFF); }

std::string Long2Hex(int32_t v) {
    uint32_t u = uint32_t(v);
    return Word2Hex(uint16_t(u >> 16)) + Word2Hex(uint16_t(u & 0xFFFF));
}

uint8_t Hex2Byte(std::string_view s) { return uint8_t(PairValue(s, 0)); }

// Missing characters of a short text read as 0 here rather than -1, so an
// empty stamp reads as 0 (never "today").
uint16_t Hex2Word(std::string_view InString) {
    std::string s = String_UpCase(InString);
    s.resize(std::max<size_t>(s.size(), 4), '0');
    return uint16_t(256 * PairValue(s, 0) + PairValue(s, 2));
}

int32_t Hex2Long(std::string_view InString) {
    std::string s = String_UpCase(InString);
    s.resize(std::max<size_t>(s.size(), 8), '0');
    uint32_t v = uint32_t(PairValue(s, 0)) << 24 | uint32_t(PairValue(s, 2)) << 16 |
                 uint32_t(PairValue(s, 4)) << 8 | uint32_t(PairValue(s, 6));
    return int32_t(v);
}

int32_t Add_CRC_32(uint8_t octet, int32_t crc) {
    uint32_t c = uint32_t(crc);
    return int32_t(crc_32_tab[(c ^ octet) & 0xFF] ^ (c >> 8));
}

int32_t StringCRC(std::string_view s) {
    int32_t crc = 0;
    for (unsigned char ch : s)
        crc = Add_CRC_32(ch, crc);
    return crc;
}

void SwapInt(int16_t& a, int16_t& b) { std::swap(a, b); }

bool Within(int16_t X, int16_t Y, int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
    if (X1 > X2)
        std::swap(X1, X2);
    if (Y1 > Y2)
        std::swap(Y1, Y2);
    return X1 <= X && X <= X2 && Y1 <= Y && Y <= Y2;
}

} // namespace hv
