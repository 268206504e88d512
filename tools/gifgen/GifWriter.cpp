/*
 * Turns frames of palette indices into the bytes of a GIF file. EncodeGif checks the picture,
 * writes the header and the global colour table, then the optional extensions, and stores each
 * frame as LZW data cut into sub-blocks. LzwCompress makes that data: it extends the current
 * string for as long as CodeTable knows it, then hands its code to BitSink, which packs codes of
 * changing width into bytes. The table, the next free code and the width have to move in step,
 * because a decoder rebuilds all three from the codes alone.
 */
#include "tools/gifgen/GifWriter.h"

#include <algorithm>
#include <stdexcept>

namespace gifgen {

namespace {

// Low byte first, as GIF stores its numbers: 640 (0x0280) goes out as 80 02.
void Put16(std::string& out, int v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

// Codes go out least significant bit first.
class BitSink {
public:
    explicit BitSink(std::vector<uint8_t>& out) : out_(out) {}
    // At most 7 bits wait between calls, so even a 12-bit code needs only 19 of the 32 bits of
    // acc_.
    void Put(int code, int bits) {
        acc_ |= uint32_t(code) << used_;
        used_ += bits;
        while (used_ >= 8) {
            out_.push_back(uint8_t(acc_ & 0xFF));
            acc_ >>= 8;
            used_ -= 8;
        }
    }
    // Pads the last partial byte with zero bits at its high end.
    void Flush() {
        if (used_ > 0)
            out_.push_back(uint8_t(acc_ & 0xFF));
        acc_ = 0;
        used_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint32_t acc_ = 0;
    int used_ = 0;
};

// The string table: (prefix code, next index) -> code, in an open-addressed
// hash whose entries of an earlier generation count as empty, so a clear
// code costs nothing.
class CodeTable {
public:
    CodeTable() : slots_(kSlots) {}
    void Clear() { ++generation_; }
    // Probes from the hashed slot until it meets the key or a slot of an older generation, which
    // means the pair is absent. The search ends because codes stay below 4096, which leaves at
    // least half the slots free.
    int Find(int prefix, uint8_t c) const {
        uint32_t key = Key(prefix, c);
        for (uint32_t i = Hash(key);; i = (i + 1) & (kSlots - 1)) {
            const Slot& s = slots_[i];
            if (s.generation != generation_)
                return -1;
            if (s.key == key)
                return s.code;
        }
    }
    // Does not look for the same key, so call it only after Find gave -1.
    void Add(int prefix, uint8_t c, int code) {
        uint32_t key = Key(prefix, c);
        for (uint32_t i = Hash(key);; i = (i + 1) & (kSlots - 1)) {
            Slot& s = slots_[i];
            if (s.generation != generation_) {
                s = Slot{key, uint16_t(code), generation_};
                return;
            }
        }
    }

private:
    static constexpr uint32_t kSlots = 8192; // twice the largest table
    struct Slot {
        uint32_t key = 0;
        uint16_t code = 0;
        uint32_t generation = 0;
    };
    static uint32_t Key(int prefix, uint8_t c) { return (uint32_t(prefix) << 8) | c; }
    // Keeps the top 13 bits of the product, and 2^13 is kSlots; the two have to change together.
    static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> (32 - 13); }
    std::vector<Slot> slots_;
    uint32_t generation_ = 1;
};

} // namespace

// Each index must be below 1 << minCodeSize, where the clear and end codes begin. For 1, 1, 1 with
// a size of 2, the codes are 4 (clear), 1, 6 (the pair just added) and 5 (end), 3 bits each, which
// pack to 8C 0B.
std::vector<uint8_t> LzwCompress(const std::vector<uint8_t>& indices, int minCodeSize) {
    std::vector<uint8_t> out;
    BitSink sink(out);
    const int clear = 1 << minCodeSize, eoi = clear + 1;
    int next = clear + 2;
    int bits = minCodeSize + 1;
    CodeTable table;

    // After every code written: the decoder, one entry behind, widens its
    // codes when the next code it would make no longer fits.
    auto emit = [&](int code) {
        sink.Put(code, bits);
        // Adding code 7 leaves next at 8: the following code still takes 3 bits, and the one after
        // it takes 4.
        if (next >= (1 << bits) && bits < 12)
            ++bits;
    };
    emit(clear);
    if (indices.empty()) {
        emit(eoi);
        sink.Flush();
        return out;
    }
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        uint8_t c = indices[i];
        int found = table.Find(prefix, c);
        if (found >= 0) {
            prefix = found;
            continue;
        }
        emit(prefix);
        // Codes have at most 12 bits, so the table starts afresh here. The clear code has to go
        // out before the width is reset, since the decoder still reads at the old one.
        if (next >= 4095) {
            emit(clear);
            table.Clear();
            next = clear + 2;
            bits = minCodeSize + 1;
        } else {
            table.Add(prefix, c, next++);
        }
        // The code just written does not cover c, so c begins the next string.
        prefix = c;
    }
    emit(prefix);
    emit(eoi);
    sink.Flush();
    return out;
}

std::string EncodeGif(const GifPicture& p) {
    if (p.width < 1 || p.height < 1 || p.width > 65535 || p.height > 65535 || p.bits < 1 || p.bits > 8 ||
        p.frames.empty())
        throw std::invalid_argument("not a picture GIF can hold");
    const size_t pixels = size_t(p.width) * size_t(p.height);
    for (const auto& f : p.frames)
        if (f.size() != pixels)
            throw std::invalid_argument("a frame of the wrong size");

    // The extensions written below belong to GIF89a; a single frame without a comment needs none
    // of them.
    std::string out = p.frames.size() > 1 || !p.comment.empty() ? "GIF89a" : "GIF87a";
    // Logical screen: size, a global table of 2^bits entries with a colour
    // resolution of as many bits, background 0, no aspect ratio.
    Put16(out, p.width);
    Put16(out, p.height);
    // The size fields hold one less than the bits: 8 bits give 0xF7, 1 bit gives 0x80.
    out.push_back(char(0x80 | ((p.bits - 1) << 4) | (p.bits - 1)));
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < (1 << p.bits); ++i) {
        Rgb c = size_t(i) < p.palette.size() ? p.palette[size_t(i)] : Rgb{};
        out.push_back(char(c.r));
        out.push_back(char(c.g));
        out.push_back(char(c.b));
    }
    if (!p.comment.empty()) {
        out += "\x21\xFE";
        for (size_t at = 0; at < p.comment.size(); at += 255) {
            size_t n = std::min<size_t>(255, p.comment.size() - at);
            out.push_back(char(n));
            out.append(p.comment, at, n);
        }
        out.push_back(0);
    }
    if (p.frames.size() > 1) // loop for ever (the application extension browsers know)
        out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);

    // GIF sets 2 as the smallest code size, even for two colours.
    const int minCode = std::max(2, p.bits);
    for (const auto& frame : p.frames) {
        if (p.frames.size() > 1) // graphic control: 1/10 s, no transparency
            out += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
        out.push_back(',');
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, p.width);
        Put16(out, p.height);
        out.push_back(0); // no local table, not interlaced
        out.push_back(char(minCode));
        std::vector<uint8_t> data = LzwCompress(frame, minCode);
        for (size_t at = 0; at < data.size(); at += 255) {
            size_t n = std::min<size_t>(255, data.size() - at);
            out.push_back(char(n));
            out.append(reinterpret_cast<const char*>(data.data() + at), n);
        }
        // An empty sub-block ends the frame's data.
        out.push_back(0);
    }
    out.push_back(';');
    return out;
}

} // namespace gifgen
