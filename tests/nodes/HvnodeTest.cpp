#include "nodes/hvnode.h"

#include "common/core/NodeTalkRec.h"
#include "platform/posix/RuntimeDir.h"
#include "tests/nodes/TestLauncher.h"
#include "tests/platform_posix/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// One command line and what parsing it must give. The fields after `result` are compared only when
// `result` is HVNODE_OK, so refused rows fill them with zeros and empty texts.
struct ArgsCase {
    std::vector<std::string> words; // argv[1..]
    int result;
    int node;
    const char* numberText;
    const char* section;
    unsigned short link;
    const char* cfg;
};

class HvnodeArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(HvnodeArgs, ReadsTheLaunchersCommandLine) {
    const ArgsCase& c = GetParam();
    // A private copy, because argv needs writable characters and the parameter is const. The
    // pointers in argv point into these strings, so `words` must not change once argv is filled.
    std::vector<std::string> words = c.words;
    std::vector<char*> argv{const_cast<char*>("HVSRV")};
    for (std::string& w : words) argv.push_back(w.data());
    hvnode_args a;
    // Starts empty so that a refused line proves the parser wrote a reason.
    char err[256] = "";
    ASSERT_EQ(hvnode_parse_args(int(argv.size()), argv.data(), &a, err, sizeof err), c.result) << err;
    if (c.result != HVNODE_OK) {
        EXPECT_STRNE(err, "");
        return;
    }
    EXPECT_EQ(a.node, c.node);
    EXPECT_STREQ(a.number_text, c.numberText);
    EXPECT_STREQ(a.section, c.section);
    EXPECT_EQ(a.link, c.link);
    EXPECT_STREQ(a.cfg, c.cfg);
}

// The rows fix the limits: nodes run from 1 to 32, so 0, 33 and 100 are refused, and LINK is
// required and takes hex in either case, but not the five digits of 12345. Of a long number the
// last 15 characters are kept as text: 52 zeros and a 1 come back as 14 zeros and a 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, HvnodeArgs,
    ::testing::Values(
        ArgsCase{{"3=NODE3", "LINK=1A2C", "CFG=/srv/host/"}, HVNODE_OK, 3, "3", "NODE3", 0x1A2C, "/srv/host/"},
        ArgsCase{{"03=NODE3", "link=1a2c", "cfg=/srv/my host/"}, HVNODE_OK, 3, "03", "NODE3", 0x1A2C, "/srv/my host/"},
        ArgsCase{{"32=LAST", "LINK=FFFE"}, HVNODE_OK, 32, "32", "LAST", 0xFFFE, ""}, // no home given
        ArgsCase{{"3=", "LINK=1A2C"}, HVNODE_OK, 3, "3", "", 0x1A2C, ""},
        ArgsCase{{"0=NODE0", "LINK=1A2C"}, HVNODE_EARGS, 0, "", "", 0, ""},
        ArgsCase{{"33=NODE33", "LINK=1A2C"}, HVNODE_EARGS, 0, "", "", 0, ""},
        ArgsCase{{"3=NODE3"}, HVNODE_EARGS, 0, "", "", 0, ""},
        ArgsCase{{"3=NODE3", "LINK=XYZ"}, HVNODE_EARGS, 0, "", "", 0, ""},
        ArgsCase{{"3=NODE3", "LINK=12345"}, HVNODE_EARGS, 0, "", "", 0, ""},
        ArgsCase{{"abc=NODE1", "LINK=1A2C"}, HVNODE_EARGS, 0, "", "", 0, ""},
        // As many leading zeros as the definition has (the launcher keeps 128 characters).
        ArgsCase{{std::string(52, '0') + "1=NODE1", "LINK=1A2C"}, HVNODE_OK, 1, "000000000000001", "NODE1", 0x1A2C, ""},
        ArgsCase{{"0000000000000000032=LAST", "LINK=1A2C"}, HVNODE_OK, 32, "000000000000032", "LAST", 0x1A2C, ""},
        ArgsCase{{"00000000000000000000100=NODE1", "LINK=1A2C"}, HVNODE_EARGS, 0, "", "", 0, ""},
        ArgsCase{{"99999999999999999999999=NODE1", "LINK=1A2C"}, HVNODE_EARGS, 0, "", "", 0, ""}));

TEST(Hvnode, TalksToTheLauncherAndRefusesTextsThatCannotTravel) {
    hvtest::ThreadedReceiver launcher;
    // Both size bounds are 258, the one size a record has: 2 bytes of number and a text field of
    // 256.
    launcher.channel().AcceptMessage(hv::WM_NODETALK, 258, 258);
    uint16_t link = launcher.channel().OpenEndpoint();
    ASSERT_NE(link, 0);
    launcher.Start();

    char err[256];
    hvnode* n = hvnode_open(link, 7, err, sizeof err);
    ASSERT_NE(n, nullptr) << err;
    EXPECT_GE(hvnode_handle(n), 0x1000);
    EXPECT_TRUE(hvtest::FileExists(hv::EndpointPath(hvtest::RuntimePath(), hvnode_handle(n))));
    EXPECT_EQ(hvnode_link_alive(n), 1);
    EXPECT_EQ(hvnode_register(n), HVNODE_OK);
    // 256 characters would leave no room for the closing zero in the 256-byte field; 255 is the
    // longest text that fits.
    EXPECT_EQ(hvnode_send(n, HVNODE_LOG, std::string(256, 'x').c_str()), HVNODE_ETOOLONG);
    EXPECT_EQ(hvnode_send(n, HVNODE_CAPTION, "Caf\xE9"), HVNODE_OK);
    launcher.Stop();

    auto got = launcher.Received();
    ASSERT_EQ(got.size(), 2u); // the long text never left
    EXPECT_EQ(got[0].frame.wParam, HVNODE_REGISTER);
    // The node number sits in the high word: 7 << 16 is 0x00070000.
    EXPECT_EQ(got[0].frame.lParam, 0x00070000u);
    hv::NodeTalkRec rec;
    ASSERT_TRUE(hv::FromBytes(got[0].frame.data, rec));
    char hex[8];
    // Registration carries the node's own handle as four uppercase hex digits; that text is how
    // the launcher learns where to send.
    std::snprintf(hex, sizeof hex, "%04X", unsigned(hvnode_handle(n)));
    EXPECT_EQ(rec.ComMsg, hex);
    EXPECT_EQ(rec.ComID, HVNODE_REGISTER);
    ASSERT_TRUE(hv::FromBytes(got[1].frame.data, rec));
    EXPECT_EQ(rec.ComMsg, "Caf\xE9");

    // The path is worked out before the close, as the handle cannot be asked for its number
    // afterwards.
    std::string socket = hv::EndpointPath(hvtest::RuntimePath(), hvnode_handle(n));
    hvnode_close(n);
    EXPECT_FALSE(hvtest::FileExists(socket));
}

TEST(Hvnode, KnowsWhenTheLauncherIsGone) {
    char err[256];
    // Nothing in this test listens on 0x3003, yet opening succeeds: a missing launcher shows only
    // in the link check and in the result of a send.
    hvnode* n = hvnode_open(0x3003, 1, err, sizeof err);
    ASSERT_NE(n, nullptr) << err;
    EXPECT_EQ(hvnode_link_alive(n), 0);
    EXPECT_EQ(hvnode_send(n, HVNODE_LOG, "anyone?"), HVNODE_ENOLINK);
    hvnode_message m;
    EXPECT_EQ(hvnode_poll(n, 0, &m), 0);
    hvnode_close(n);
}

// A launcher that closes the connection instead of answering may not have
// handled the message: that is its own result, not success.
TEST(Hvnode, ACloseInsteadOfAnAnswerIsReportedAsNotHandled) {
    hvtest::RawListener closer(0x3005);
    // Accepting needs its own thread because the send below waits for an answer. The connection
    // closes when `c` goes out of scope at the end of the lambda.
    std::thread launcher([&] {
        hv::UniqueFd c = closer.Accept();
        char buf[512];
        ::recv(c.get(), buf, sizeof buf, 0); // takes the frame, then ends without a word
    });
    char err[256];
    hvnode* n = hvnode_open(0x3005, 2, err, sizeof err);
    ASSERT_NE(n, nullptr) << err;
    EXPECT_EQ(hvnode_send(n, HVNODE_LOG, "the last line"), HVNODE_ECLOSED);
    EXPECT_NE(std::string(hvnode_error(n)).find("may not have been handled"), std::string::npos) << hvnode_error(n);
    launcher.join();
    hvnode_close(n);
}

TEST(Hvnode, ReceivesTheCloseRequest) {
    char err[256];
    hvnode* n = hvnode_open(0x3004, 5, err, sizeof err);
    ASSERT_NE(n, nullptr) << err;
    hvnode_message m{};
    int got = 0;
    // The node polls on its own thread while the main thread sends the request. `got` and `m` are
    // written there, so they may be read only after the join.
    std::thread node([&] { got = hvnode_poll(n, 20000, &m); });
    hvtest::TestLauncher launcher;
    hv::SendResult r = launcher.CloseNode(hvnode_handle(n));
    node.join();
    EXPECT_TRUE(r.ok());
    ASSERT_EQ(got, 1);
    EXPECT_EQ(m.id, HVNODE_CLOSE_NODE);
    // The launcher's sender number, the high word of 0xFFFF0000, which no node from 1 to 32 can
    // have.
    EXPECT_EQ(m.from, 0xFFFF);
    EXPECT_STREQ(m.text, "");
    hvnode_close(n);
}

} // namespace
