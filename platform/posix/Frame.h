// The bytes of one window message sent between programs, and of its answer.
//
//   offset  size  field
//        0     4  "HVWM"
//        4     2  message number
//        6     2  wParam
//        8     4  lParam
//       12     2  N, the length of the data (at most 4096)
//       14     N  data
//
// The answer is one int32. Every integer is little-endian.
#pragma once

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
    uint16_t msg = 0;     // 4
    uint16_t wParam = 0;  // 6
    uint32_t lParam = 0;  // 8
    std::string data;     // 12: its length N (uint16), 14: its N bytes
};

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
