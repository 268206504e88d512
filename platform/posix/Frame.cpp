/*
 * Turns window messages into bytes for a stream and back. Decoding keeps no state between calls:
 * it judges the start of the bytes it is given and says how many to drop, and the caller removes
 * them and calls again with the rest. A stream that is out of step is picked up again at the next
 * possible magic.
 */
#include "platform/posix/Frame.h"

#include <algorithm>
#include <cstring>

namespace hv {

namespace {

const uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Where a stream that is out of step may resume: the first place at or after
// `from` that holds the magic, or a tail that could still grow into it.
size_t NextMagicCandidate(std::string_view bytes, size_t from) {
    for (size_t i = from; i < bytes.size(); ++i) {
        // Near the end only the bytes left are compared, so "xxHV" gives 2.
        size_t n = std::min(bytes.size() - i, sizeof kFrameMagic);
        if (std::memcmp(bytes.data() + i, kFrameMagic, n) == 0) return i;
    }
    return bytes.size();
}

} // namespace

bool EncodeFrame(const Frame& frame, std::string& out) {
    // This limit also keeps the cast to a 16-bit length lossless.
    if (frame.data.size() > kFrameMaxData) return false;
    FrameHeader h;
    std::memcpy(h.magic.data(), kFrameMagic, sizeof kFrameMagic);
    h.msg = frame.msg;
    h.wParam = frame.wParam;
    h.lParam = frame.lParam;
    h.length = uint16_t(frame.data.size());
    uint8_t head[kFrameHeaderSize];
    record::Write(kFrameHeaderLayout, h, head);
    out.append(reinterpret_cast<const char*>(head), sizeof head);
    out.append(frame.data);
    return true;
}

FrameDecode DecodeFrame(std::string_view bytes, Frame& frame) {
    FrameDecode d;
    size_t have = std::min(bytes.size(), sizeof kFrameMagic);
    if (std::memcmp(bytes.data(), kFrameMagic, have) != 0) {
        d.status = FrameDecode::BadMagic;
        // Searching from 1 makes `used` at least 1, so the caller always moves forward.
        d.used = NextMagicCandidate(bytes, 1);
        return d;
    }
    if (bytes.size() < kFrameHeaderSize) return d;
    FrameHeader h;
    record::Read(kFrameHeaderLayout, Bytes(bytes), h);
    size_t n = h.length;
    if (n > kFrameMaxData) {
        d.status = FrameDecode::TooLong;
        d.used = kFrameHeaderSize;
        d.skip = n;
        return d;
    }
    // Still Incomplete with `used` 0, and `frame` untouched: 10 data bytes need 24 in all.
    if (bytes.size() < kFrameHeaderSize + n) return d;
    frame.msg = h.msg;
    frame.wParam = h.wParam;
    frame.lParam = h.lParam;
    frame.data.assign(bytes.data() + kFrameHeaderSize, n);
    d.status = FrameDecode::Complete;
    d.used = kFrameHeaderSize + n;
    return d;
}

std::string EncodeAnswer(int32_t result) {
    uint8_t b[kAnswerSize];
    le::puti32(b, result);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

int32_t DecodeAnswer(const uint8_t* bytes) { return le::i32(bytes); }

} // namespace hv
