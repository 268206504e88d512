// The user-name checksum that the file areas' history records store.
#pragma once

#include <cstdint>
#include <string_view>

namespace hv {

// The CRC-32 step of StringCRC run from 0 over the upper-cased, cleaned name
// as a host string: its length byte first, then its characters. Unlike
// StringCRC the length byte counts, so "abc" gives 4E7775B4 (the bytes
// 03 41 42 43) and the empty name 0. A host string holds at most 255
// characters; a longer name counts its first 255.
int32_t GetNameCRC(std::string_view name);

} // namespace hv
