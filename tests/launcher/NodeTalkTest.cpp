// NodeTalk over the window layer and the node channel: an addressable
// window gets the frames other programs send it as NodeTalk messages with
// their memory block, and NT_SendMsg reaches windows of other programs.
#include "launcher/NodeTalk.h"

#include "launcher/Nodes.h"
#include "platform/NodeWindows.h"
#include "platform/Testing.h"
#include "platform/posix/RuntimeDir.h"
#include "tests/platform_posix/TestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using hv::harness::RunUntilIdle;

// Checks both directions of NodeTalk. Incoming frames are written raw to the window's endpoint,
// served by the message loop on the test's own thread, unpacked by TalkWindow and kept as Got
// entries; outgoing messages go to a ThreadedReceiver that plays the node, or to the window
// itself. Each message may carry a global memory block, so the fixture compares the block count
// before and after every test.
struct Got {
    uint16_t id, node;
    std::string text;
    bool ok;
};

// A window that unpacks every NodeTalk message it gets, as the launcher's does.
class TalkWindow : public hv::TWindow {
public:
    TalkWindow() : TWindow(nullptr, "talk") {
        Attr.Style = hv::WS_POPUP;
        Attr.W = Attr.H = 50;
    }
    // Failed unpackings are kept too, with ok false, so a test can tell a bad message from one
    // that did not come. The Result of 0 is what a sender on the socket reads as its answer.
    void WndProc(hv::TMessage& msg) override {
        if (msg.Message != hv::WM_NODETALK)
            return TWindow::WndProc(msg);
        Got g{};
        g.ok = hv::NT_ProcMsg(msg, g.id, g.node, g.text);
        got.push_back(g);
        msg.Result = 0;
    }
    std::vector<Got> got;
};

class NodeTalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        hv::harness::Start();
        // Counted before the window exists, so TearDown can expect exactly this number again.
        blocks = hv::GlobalBlockCount();
        win = new TalkWindow;
        ASSERT_TRUE(win->Create());
    }
    void TearDown() override {
        // Messages still waiting may own blocks; they have to be handled before the count is
        // compared.
        RunUntilIdle();
        EXPECT_EQ(hv::GlobalBlockCount(), blocks) << "memory blocks left over";
        hv::harness::Reset();
    }
    // Runs the message loop until `done`, at most a few seconds.
    bool LoopUntil(const std::function<bool()>& done) {
        // 2000 rounds with a pause of 1 ms each bound the wait, so a condition that is not met
        // ends in false and not in a hanging test.
        for (int i = 0; i < 2000; ++i) {
            RunUntilIdle();
            if (done())
                return true;
            ::usleep(1000);
        }
        return false;
    }
    // A frame written raw, served by the loop; its answer.
    std::optional<int32_t> Exchange(int fd, const std::string& bytes, size_t wantGot) {
        // The loop must run between writing and reading, because this same thread serves the
        // frame; reading at once would wait for an answer nobody could give. wantGot is the total
        // in got since the test began, not the number this frame adds: the second good frame
        // passes 2, and a frame expected to be dropped passes the old total.
        EXPECT_TRUE(hvtest::WriteAll(fd, bytes));
        LoopUntil([&] {
            pollfd p{fd, POLLIN, 0};
            return win->got.size() >= wantGot && ::poll(&p, 1, 0) > 0;
        });
        return hvtest::ReadAnswer(fd, 1s);
    }
    static std::string Talk(uint16_t id, uint16_t node, const std::string& text) {
        std::string rec;
        // The record is 258 bytes: 2 for the id, 1 for the text's length, 255 for the text. The id
        // travels twice, here and as the frame's wParam.
        hv::ToBytes(hv::NodeTalkRec{id, text}, rec);
        return hvtest::FrameBytes(hv::WM_NODETALK, id, hv::NodeTalkLParam(node), rec);
    }

    TalkWindow* win = nullptr;
    unsigned blocks = 0;
};

TEST_F(NodeTalkTest, AnAddressableWindowGetsNodeTalkFramesWithTheirBlock) {
    const hv::HWND before = win->HWindow;
    const hv::HWND h = hv::MakeWindowAddressable(win->HWindow);
    ASSERT_GE(h, hv::kFirstAddressableHandle);
    // The window gets a new handle in the addressable range and the old one dies, so a handle
    // copied before the call must not be used after it.
    EXPECT_EQ(win->HWindow, h);
    EXPECT_TRUE(hv::IsWindow(h));
    EXPECT_FALSE(hv::IsWindow(before));
    EXPECT_TRUE(hvtest::FileExists(hv::EndpointPath(hvtest::RuntimePath(), h)));
    EXPECT_EQ(hv::MakeWindowAddressable(h), h); // once is enough

    hv::UniqueFd fd = hvtest::RawConnect(h);
    EXPECT_EQ(Exchange(fd.get(), Talk(hv::NT_Caption, 3, "Reading mail"), 1), 0);
    // The upper limits: node 32 is the last one and 255 characters fill the record's text.
    EXPECT_EQ(Exchange(fd.get(), Talk(hv::NT_Log, 32, std::string(255, 'x')), 2), 0);
    ASSERT_EQ(win->got.size(), 2u);
    EXPECT_EQ(win->got[0].id, hv::NT_Caption);
    EXPECT_EQ(win->got[0].node, 3);
    EXPECT_EQ(win->got[0].text, "Reading mail");
    EXPECT_EQ(win->got[1].node, 32);
    EXPECT_EQ(win->got[1].text, std::string(255, 'x'));
}

TEST_F(NodeTalkTest, GarbageIsDroppedAndTheConnectionGoesOn) {
    const hv::HWND h = hv::MakeWindowAddressable(win->HWindow);
    hv::UniqueFd fd = hvtest::RawConnect(h);
    // Bytes that are no frame at all are skipped up to the next frame.
    EXPECT_TRUE(hvtest::WriteAll(fd.get(), "garbage, not a frame"));
    // A NodeTalk frame with a short record, and a frame of another number.
    EXPECT_EQ(Exchange(fd.get(), hvtest::FrameBytes(hv::WM_NODETALK, 2, 0x00030000, "short"), 0), 0);
    // The data has the right 258 bytes, so the message number alone is the reason for dropping it.
    // Dropped frames are still answered with 0, which keeps the sender from waiting.
    EXPECT_EQ(Exchange(fd.get(), hvtest::FrameBytes(0x0111, 2, 0, std::string(258, '\0')), 0), 0);
    EXPECT_TRUE(win->got.empty());
    EXPECT_EQ(Exchange(fd.get(), Talk(hv::NT_Log, 5, "still here"), 1), 0);
    ASSERT_EQ(win->got.size(), 1u);
    EXPECT_EQ(win->got[0].text, "still here");
}

TEST_F(NodeTalkTest, AClosedEndpointTakesNothingMore) {
    const hv::HWND h = hv::MakeWindowAddressable(win->HWindow);
    hv::CloseWindowEndpoint(h);
    EXPECT_FALSE(hvtest::FileExists(hv::EndpointPath(hvtest::RuntimePath(), h)));
    // Closing the endpoint removes the socket file but leaves the window and its handle alive.
    EXPECT_TRUE(hv::IsWindow(h));
}

TEST_F(NodeTalkTest, SendingToAnotherProgram) {
    hvtest::ThreadedReceiver node;
    // Least and greatest length are both 258: only whole records are accepted.
    node.channel().AcceptMessage(hv::WM_NODETALK, 258, 258);
    const uint16_t nodeHandle = node.channel().OpenEndpoint();
    ASSERT_NE(nodeHandle, 0);
    node.Start();
    ASSERT_TRUE(hv::NT_SendMsg(nodeHandle, hv::NT_CloseNode, ""));
    auto got = node.Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].toHandle, nodeHandle);
    EXPECT_EQ(got[0].frame.msg, hv::WM_NODETALK);
    EXPECT_EQ(got[0].frame.wParam, hv::NT_CloseNode);
    EXPECT_EQ(got[0].frame.lParam, 0xFFFF0000u); // the launcher's node number, no block
    EXPECT_EQ(got[0].frame.data, std::string(258, '\0'));
}

TEST_F(NodeTalkTest, ClosingANodeSendsOnceAndForgetsIt) {
    hvtest::ThreadedReceiver node;
    node.channel().AcceptMessage(hv::WM_NODETALK, 258, 258);
    const uint16_t nodeHandle = node.channel().OpenEndpoint();
    node.Start();
    // NodeHands is a global table that outlives a test, so it is emptied first.
    hv::NodeHands.fill(0);
    hv::NodeHands[7] = nodeHandle;
    EXPECT_TRUE(hv::CloseNode(7));
    // The entry is cleared as soon as the request is on its way, which is why the second call
    // finds nothing to close and returns false. Numbers outside 1 to 32 are refused in the same
    // way.
    EXPECT_EQ(hv::NodeHands[7], 0);
    EXPECT_FALSE(hv::CloseNode(7));
    EXPECT_FALSE(hv::CloseNode(8)); // never registered
    EXPECT_FALSE(hv::CloseNode(0));
    EXPECT_FALSE(hv::CloseNode(33));
    // Posted: the node's answer is read when it comes.
    EXPECT_TRUE(hv::WaitForCloseRequests(10s));
    // Counted only after the wait, since CloseNode returns before the node has answered.
    EXPECT_EQ(node.Count(), 1u);
}

TEST_F(NodeTalkTest, ASendThatCannotArriveKeepsNothing) {
    const auto t0 = std::chrono::steady_clock::now();
    // True does not mean delivered: it is also returned when no one has the handle. A caller
    // learns only that the text could be packed, as the false results for unfit texts show.
    EXPECT_TRUE(hv::NT_SendMsg(0x2F41, hv::NT_CloseNode, "")); // nobody listens there
    EXPECT_TRUE(hv::NT_SendMsg(0x0F00, hv::NT_CloseNode, "")); // no window of ours
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    EXPECT_EQ(hv::GlobalBlockCount(), blocks);
}

TEST_F(NodeTalkTest, SendingToAWindowOfThisProgram) {
    ASSERT_TRUE(hv::NT_SendMsg(win->HWindow, hv::NT_Log, "to myself"));
    // No loop has run in between: a window of this program gets the message within NT_SendMsg
    // itself. The sender's node number is 0xFFFF here as well.
    ASSERT_EQ(win->got.size(), 1u);
    EXPECT_EQ(win->got[0].node, 0xFFFF);
    EXPECT_EQ(win->got[0].text, "to myself");
}

TEST_F(NodeTalkTest, ATextThatCannotTravelIsNotSent) {
    EXPECT_FALSE(hv::NT_SendMsg(win->HWindow, hv::NT_Log, std::string(256, 'x')));
    // The length 3 is needed, as a plain literal would end at the zero byte and make the valid
    // text "a".
    EXPECT_FALSE(hv::NT_SendMsg(win->HWindow, hv::NT_Log, std::string("a\0b", 3)));
    EXPECT_TRUE(win->got.empty());
}

TEST_F(NodeTalkTest, ABlockThatIsNoRecordIsFreedAllTheSame) {
    // 10 bytes cannot hold a 258-byte record, so unpacking fails. The block has to be freed even
    // then, which the count in TearDown checks.
    hv::HGLOBAL b = hv::GlobalAlloc(hv::GMEM_DDESHARE, 10);
    hv::SendMessage(win->HWindow, hv::WM_NODETALK, hv::NT_Log, hv::MAKELPARAM(b, 4));
    ASSERT_EQ(win->got.size(), 1u);
    EXPECT_FALSE(win->got[0].ok);
    EXPECT_EQ(win->got[0].text, "");
    hv::SendMessage(win->HWindow, hv::WM_NODETALK, hv::NT_Log, hv::MAKELPARAM(0, 4)); // no block at all
    EXPECT_FALSE(win->got[1].ok);
}

} // namespace
