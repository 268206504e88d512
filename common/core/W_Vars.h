// Hexadecimal forms, the suite's CRC-32 and two integer helpers.
//
// StringCRC is the reflected CRC-32 (polynomial 0xEDB88320) started from 0
// and never inverted, unlike the CRC of zip files: it turns names into the
// 32-bit identifiers that buttons, files and users are known by, and those
// identifiers are stored in files, so it must never change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

extern const std::array<uint32_t, 256> crc_32_tab;

// Two, four and eight upper-case hexadecimal digits, most significant first.
std::string Byte2Hex(uint16_t InByte);
std::string Word2Hex(uint16_t InCRC);
std::string Long2Hex(int32_t InCRC);

// Hex2Byte reads the first two characters and knows upper-case digits only
// (anything else counts as -1); Hex2Word and Hex2Long upper-case first and
// read four and eight characters. Missing characters count as 0.
uint8_t Hex2Byte(std::string_view InString);
uint16_t Hex2Word(std::string_view InString);
int32_t Hex2Long(std::string_view InString);

int32_t Add_CRC_32(uint8_t octet, int32_t crc);
int32_t StringCRC(std::string_view InString);

void SwapInt(int16_t& Int1, int16_t& Int2);
inline void IntSwap(int16_t& Int1, int16_t& Int2) { SwapInt(Int1, Int2); }

// Point inside the rectangle, edges included, corners in either order.
bool Within(int16_t X, int16_t Y, int16_t X1, int16_t Y1, int16_t X2, int16_t Y2);

} // namespace hv
