// Little-endian field access for the records the suite stores on disk and
// sends between programs. Every record type has one struct with an offset
// comment per field, a compile-time size check on its byte form, and one pair
// of functions (FromBytes / ToBytes) that go through these helpers.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace hv::le {

inline uint8_t u8(const uint8_t* p) { return p[0]; }
inline uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int16_t i16(const uint8_t* p) { return int16_t(u16(p)); }
inline int32_t i32(const uint8_t* p) { return int32_t(u32(p)); }

inline void put8(uint8_t* p, uint8_t v) { p[0] = v; }
inline void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void puti16(uint8_t* p, int16_t v) { put16(p, uint16_t(v)); }
inline void puti32(uint8_t* p, int32_t v) { put32(p, uint32_t(v)); }

// A short string of N: a length byte, then at most N characters. A length
// byte above N (a damaged record) reads as N.
inline std::string shortString(const uint8_t* p, size_t N) {
    size_t len = std::min<size_t>(p[0], N);
    return std::string(reinterpret_cast<const char*>(p + 1), len);
}
// Writes a short string of N (N + 1 bytes); the bytes after the text are
// zero. Callers check that the text fits before they build the record.
inline void putShortString(uint8_t* p, size_t N, std::string_view s) {
    size_t len = std::min(s.size(), N);
    std::memset(p, 0, N + 1);
    p[0] = uint8_t(len);
    std::memcpy(p + 1, s.data(), len);
}

// A zero-terminated text in a field of N bytes; a field without a zero byte
// reads as all N characters.
inline std::string zeroText(const uint8_t* p, size_t N) {
    const void* z = std::memchr(p, 0, N);
    size_t len = z ? size_t(static_cast<const uint8_t*>(z) - p) : N;
    return std::string(reinterpret_cast<const char*>(p), len);
}
// Writes a zero-terminated text into N bytes, the rest zero. At most N - 1
// characters fit; callers check before they build the record.
inline void putZeroText(uint8_t* p, size_t N, std::string_view s) {
    size_t len = std::min(s.size(), N - 1);
    std::memset(p, 0, N);
    std::memcpy(p, s.data(), len);
}

} // namespace hv::le
