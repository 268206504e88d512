// The byte form of the records the suite stores on disk and sends between
// programs: little-endian fields, packed with no gaps. Every record type has
// one struct and one table of its fields (record::MakeLayout: name, offset and
// width of each, checked at compile time by record::Packed), from which its one
// pair of functions (FromBytes / ToBytes) reads and writes it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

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

namespace hv::record {

// How a field's bytes hold its value.
enum class Form : uint8_t {
    Number,      // an integer as wide as its member, little-endian; a bool is one byte, 1 or 0
    ShortString, // a length byte, then at most width - 1 characters (le::shortString)
    ZeroText,    // a text ended by a zero byte within the width (le::zeroText)
    Bytes,       // the member's bytes as they stand
};

// One field of a record R: its name, where it starts, how many bytes it
// takes, the member that holds it and how its bytes hold it.
template <class R, class M>
struct Field {
    std::string_view name;
    size_t offset;
    size_t width;
    M R::*member;
    Form form;
};

template <class R, class M>
constexpr Field<R, M> Number(std::string_view name, size_t offset, size_t width, M R::*member) {
    return {name, offset, width, member, Form::Number};
}
template <class R>
constexpr Field<R, std::string> ShortString(std::string_view name, size_t offset, size_t width,
                                            std::string R::*member) {
    return {name, offset, width, member, Form::ShortString};
}
template <class R>
constexpr Field<R, std::string> ZeroText(std::string_view name, size_t offset, size_t width, std::string R::*member) {
    return {name, offset, width, member, Form::ZeroText};
}
template <class R, size_t N>
constexpr Field<R, std::array<uint8_t, N>> Bytes(std::string_view name, size_t offset, size_t width,
                                                 std::array<uint8_t, N> R::*member) {
    return {name, offset, width, member, Form::Bytes};
}

// A record's byte form: its size and its fields in the order they stand.
template <class R, class... M>
struct Layout {
    size_t size;
    std::tuple<Field<R, M>...> fields;
};

template <class R, class... M>
constexpr Layout<R, M...> MakeLayout(size_t size, Field<R, M>... fields) {
    return {size, {fields...}};
}

// A field's width suits its member: an integer's own size (one byte for a
// bool), a short string's length byte and at most 255 characters, an array's
// size.
template <class R, class M>
constexpr bool Suits(const Field<R, M>& f) {
    if constexpr (std::is_same_v<M, bool>)
        return f.form == Form::Number && f.width == 1;
    else if constexpr (std::is_integral_v<M>)
        return f.form == Form::Number && f.width == sizeof(M) && (sizeof(M) == 1 || sizeof(M) == 2 || sizeof(M) == 4);
    else if constexpr (std::is_same_v<M, std::string>)
        return (f.form == Form::ShortString && f.width >= 2 && f.width <= 256) ||
               (f.form == Form::ZeroText && f.width >= 1);
    else
        return f.form == Form::Bytes && f.width == std::tuple_size_v<M>;
}

// True when the first field starts at 0, each next one where the one before
// ends, the last ends at the record's size, and every width suits its
// member: the table leaves no byte out and lets no two fields overlap.
template <class R, class... M>
consteval bool Packed(const Layout<R, M...>& layout) {
    size_t at = 0;
    bool ok = true;
    std::apply([&](const auto&... f) { ((ok = ok && f.offset == at && Suits(f), at += f.width), ...); },
               layout.fields);
    return ok && at == layout.size;
}

// Where a member's field stands, for code that reads or rewrites that one
// field in place.
struct Span {
    size_t offset;
    size_t width;
};
template <class R, class... M, class T>
consteval Span FieldOf(const Layout<R, M...>& layout, T R::*member) {
    Span found{0, 0};
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    if constexpr (std::is_same_v<decltype(f.member), T R::*>)
                        if (f.member == member)
                            found = {f.offset, f.width};
                }(),
                ...);
        },
        layout.fields);
    return found;
}

template <class R, class M>
void ReadField(const Field<R, M>& f, const uint8_t* p, R& rec) {
    p += f.offset;
    M& v = rec.*f.member;
    if constexpr (std::is_same_v<M, bool>)
        v = le::u8(p) != 0;
    else if constexpr (std::is_integral_v<M> && sizeof(M) == 1)
        v = M(le::u8(p));
    else if constexpr (std::is_integral_v<M> && sizeof(M) == 2)
        v = M(le::u16(p));
    else if constexpr (std::is_integral_v<M> && sizeof(M) == 4)
        v = M(le::u32(p));
    else if constexpr (std::is_same_v<M, std::string>)
        v = f.form == Form::ShortString ? le::shortString(p, f.width - 1) : le::zeroText(p, f.width);
    else
        std::memcpy(v.data(), p, f.width);
}

template <class R, class M>
void WriteField(const Field<R, M>& f, const R& rec, uint8_t* p) {
    p += f.offset;
    const M& v = rec.*f.member;
    if constexpr (std::is_same_v<M, bool>)
        le::put8(p, v ? 1 : 0);
    else if constexpr (std::is_integral_v<M> && sizeof(M) == 1)
        le::put8(p, uint8_t(v));
    else if constexpr (std::is_integral_v<M> && sizeof(M) == 2)
        le::put16(p, uint16_t(v));
    else if constexpr (std::is_integral_v<M> && sizeof(M) == 4)
        le::put32(p, uint32_t(v));
    else if constexpr (std::is_same_v<M, std::string>) {
        if (f.form == Form::ShortString)
            le::putShortString(p, f.width - 1, v);
        else
            le::putZeroText(p, f.width, v);
    } else
        std::memcpy(p, v.data(), f.width);
}

// Every field of the record from its layout.size bytes at p.
template <class R, class... M>
void Read(const Layout<R, M...>& layout, const uint8_t* p, R& rec) {
    std::apply([&](const auto&... f) { (ReadField(f, p, rec), ...); }, layout.fields);
}

// The record's layout.size bytes to p; every byte is written.
template <class R, class... M>
void Write(const Layout<R, M...>& layout, const R& rec, uint8_t* p) {
    std::apply([&](const auto&... f) { (WriteField(f, rec, p), ...); }, layout.fields);
}

} // namespace hv::record
