#include "platform/posix/Frame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hv::DecodeFrame;
using hv::EncodeFrame;
using hv::Frame;
using hv::FrameDecode;

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += char(c);
    return s;
}

// A NodeTalk frame of node 2 with the data "AB".
const std::string kSample = Bytes({
    'H', 'V', 'W', 'M', // magic
    0xD0, 0x0B,         // message 0x0BD0
    0x03, 0x00,         // wParam 3
    0x00, 0x00, 0x02, 0x00, // lParam 0x00020000
    0x02, 0x00,         // N = 2
    'A', 'B',           // data
});

TEST(Frame, EncodesTheHandMadeBytes) {
    std::string out = "x"; // appended to, not replaced
    ASSERT_TRUE(EncodeFrame(Frame{0x0BD0, 3, 0x00020000, "AB"}, out));
    EXPECT_EQ(out, "x" + kSample);
}

TEST(Frame, DecodesTheHandMadeBytesAndReportsEveryPrefixIncomplete) {
    Frame f;
    FrameDecode d = DecodeFrame(kSample + "trailing", f);
    ASSERT_EQ(d.status, FrameDecode::Complete);
    EXPECT_EQ(d.used, kSample.size());
    EXPECT_EQ(f.msg, 0x0BD0);
    EXPECT_EQ(f.wParam, 3);
    EXPECT_EQ(f.lParam, 0x00020000u);
    EXPECT_EQ(f.data, "AB");
    for (size_t n = 0; n < kSample.size(); ++n) {
        EXPECT_EQ(DecodeFrame(kSample.substr(0, n), f).status, FrameDecode::Incomplete) << n;
    }
}

TEST(Frame, LimitsTheDataTo4096Bytes) {
    std::string out;
    EXPECT_FALSE(EncodeFrame(Frame{1, 0, 0, std::string(4097, 'x')}, out));
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(EncodeFrame(Frame{1, 0, 0, std::string(4096, 'x')}, out));
    Frame f;
    EXPECT_EQ(DecodeFrame(out, f).status, FrameDecode::Complete);

    // A header announcing 4097 bytes is refused at once, before its data.
    std::string head = Bytes({'H', 'V', 'W', 'M', 1, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x10});
    FrameDecode d = DecodeFrame(head, f);
    EXPECT_EQ(d.status, FrameDecode::TooLong);
    EXPECT_EQ(d.used, 14u);
    EXPECT_EQ(d.skip, 4097u);
}

// Bytes that are not a frame: how many are discarded before the stream
// may hold a frame again.
struct BadCase {
    std::string bytes;
    size_t used;
};

class FrameBadMagic : public ::testing::TestWithParam<BadCase> {};

TEST_P(FrameBadMagic, DiscardsUpToTheNextPossibleMagic) {
    Frame f;
    FrameDecode d = DecodeFrame(GetParam().bytes, f);
    EXPECT_EQ(d.status, FrameDecode::BadMagic);
    EXPECT_EQ(d.used, GetParam().used);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameBadMagic,
                         ::testing::Values(BadCase{"xxHVWM", 2},   // a frame starts after two stray bytes
                                           BadCase{"HVWX", 4},     // nothing in it can start a frame
                                           BadCase{"abcHV", 3},    // the tail may grow into "HVWM"
                                           BadCase{"HHVW", 1},     // the magic overlaps itself
                                           BadCase{"Z", 1}));

TEST(Frame, AnswerIsALittleEndianInt32) {
    EXPECT_EQ(hv::EncodeAnswer(-2), Bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    std::string b = Bytes({0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(hv::DecodeAnswer(reinterpret_cast<const uint8_t*>(b.data())), 0x12345678);
}

} // namespace
