// The bytes of one window message sent between programs, and of its answer:
// a 14-byte header (FrameHeader), then the N bytes of its data (at most
// 4096). The answer is one int32. Every integer is little-endian.
#pragma once

#include "common/core/Records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

inline constexpr char kFrameMagic[4] = {'H', 'V', 'W', 'M'};
inline constexpr size_t kFrameHeaderSize = 14;
inline constexpr size_t kFrameMaxData = 4096;
inline constexpr size_t kAnswerSize = 4;

struct Frame {
    uint16_t msg = 0; // the message number
    uint16_t wParam = 0;
    uint32_t lParam = 0;
    std::string data;
};

// A frame's header as it travels.
struct FrameHeader {
    std::array<uint8_t, 4> magic{}; // kFrameMagic
    uint16_t msg = 0;
    uint16_t wParam = 0;
    uint32_t lParam = 0;
    uint16_t length = 0; // N, the bytes of data after the header
};

inline constexpr auto kFrameHeaderLayout = record::MakeLayout<FrameHeader>(
    kFrameHeaderSize,
    record::Bytes("magic", 0, 4, &FrameHeader::magic),
    record::Number("msg", 4, 2, &FrameHeader::msg),
    record::Number("wParam", 6, 2, &FrameHeader::wParam),
    record::Number("lParam", 8, 4, &FrameHeader::lParam),
    record::Number("length", 12, 2, &FrameHeader::length));
static_assert(record::Packed(kFrameHeaderLayout));

// Appends the frame's bytes to `out`. False, with nothing appended, when the
// data is longer than kFrameMaxData.
bool EncodeFrame(const Frame& frame, std::string& out);

// What the bytes at the start of a received stream hold.
struct FrameDecode {
    enum Status {
        Incomplete,  // a frame has begun; more bytes are needed
        Complete,    // `frame` is filled; `used` bytes belong to it
        BadMagic,    // not a frame: discard `used` bytes (up to the next possible "HVWM")
        TooLong,     // a header with N > kFrameMaxData: discard `used` header bytes, then `skip` data bytes
    };
    Status status = Incomplete;
    size_t used = 0;
    size_t skip = 0;
};

FrameDecode DecodeFrame(std::string_view bytes, Frame& frame);

// The 4-byte answer.
std::string EncodeAnswer(int32_t result);
int32_t DecodeAnswer(const uint8_t* bytes);

} // namespace hv
