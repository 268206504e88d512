/*
 * Pins the byte layout of a NodeTalk record: a two-byte number, low byte first, then a 256-byte
 * text field padded with zeros. Both directions are checked at the limits of the text and of the
 * total size.
 */
#include "common/core/NodeTalkRec.h"

#include <gtest/gtest.h>

namespace {

using hv::FromBytes;
using hv::NodeTalkRec;
using hv::ToBytes;

TEST(NodeTalkRec, WritesTheHandMadeBytes) {
    std::string out;
    ASSERT_TRUE(ToBytes(NodeTalkRec{3, "Hi\xE9"}, out));
    // The length is given because the second byte is zero and would end the literal: 2 + 3 = 5
    // bytes, and 253 zeros make 258.
    std::string want("\x03\x00" // ComID 3
                     "Hi\xE9",  // the text, bytes as they are
                     5);
    want += std::string(253, '\0'); // its zero and the rest of the field
    EXPECT_EQ(out, want);
    EXPECT_EQ(out.size(), 258u);
}

TEST(NodeTalkRec, ReadsTheTextUpToItsFirstZeroAndAtMost255Characters) {
    // Split in two so that the hex escape does not swallow the digits of "2F41".
    std::string bytes("\x0A\x00" "2F41\0junk", 11);
    bytes.resize(258, 'z');
    NodeTalkRec rec;
    ASSERT_TRUE(FromBytes(bytes, rec));
    EXPECT_EQ(rec.ComID, hv::NT_Register);
    EXPECT_EQ(rec.ComMsg, "2F41");

    std::string full("\x02\x00", 2);
    full += std::string(256, 'A'); // a field with no zero at all
    ASSERT_TRUE(FromBytes(full, rec));
    EXPECT_EQ(rec.ComMsg, std::string(255, 'A'));

    EXPECT_FALSE(FromBytes(full.substr(0, 257), rec));
    EXPECT_FALSE(FromBytes(full + "x", rec));
}

TEST(NodeTalkRec, RefusesATextThatCannotTravel) {
    std::string out = "untouched";
    EXPECT_FALSE(ToBytes(NodeTalkRec{2, std::string(256, 'x')}, out));
    // A zero inside the text would make the reader stop after "a".
    EXPECT_FALSE(ToBytes(NodeTalkRec{2, std::string("a\0b", 3)}, out));
    EXPECT_EQ(out, "untouched");
    ASSERT_TRUE(ToBytes(NodeTalkRec{2, std::string(255, 'x')}, out));
    EXPECT_EQ(out[257], '\0');
    NodeTalkRec back;
    ASSERT_TRUE(FromBytes(out, back));
    EXPECT_EQ(back.ComMsg, std::string(255, 'x'));
}

TEST(NodeTalkRec, MessageNumberAndSender) {
    EXPECT_EQ(hv::WM_NODETALK, 0x0BD0);
    EXPECT_EQ(hv::NT_Beat, 11);
    EXPECT_EQ(hv::NodeTalkLParam(hv::NT_LauncherNode), 0xFFFF0000u);
    EXPECT_EQ(hv::NodeTalkSender(0x00030000), 3);
}

} // namespace
