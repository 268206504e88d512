// Messages between programs as the window layer carries them: any message a
// program declares travels, both ways, with a record of the size it was
// declared with, in a memory block; the layer itself knows no message.
#include "platform/NodeWindows.h"

#include "platform/Testing.h"
#include "tests/platform_posix/TestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using hv::harness::RunUntilIdle;

constexpr hv::UINT kCarried = hv::WM_USER + 7;   // declared, with a record of 6 bytes
constexpr hv::UINT kUndeclared = hv::WM_USER + 8; // never declared

// A window that keeps the record of every carried message and answers 42.
class RecordWindow : public hv::TWindow {
public:
    using TWindow::TWindow;
    void WndProc(hv::TMessage& msg) override {
        if (msg.Message != kCarried && msg.Message != kUndeclared)
            return TWindow::WndProc(msg);
        got.push_back({msg.WParam, msg.LParamHi(), hv::TakeBlock(msg.LParamLo(), 6)});
        msg.Result = 42;
    }
    struct Got {
        hv::WPARAM wParam;
        hv::WORD high;
        std::string record;
    };
    std::vector<Got> got;
};

class NodeWindows : public ::testing::Test {
protected:
    void SetUp() override {
        hv::harness::Start();
        hv::CarryMessage(kCarried, 6);
        blocks = hv::GlobalBlockCount();
    }
    void TearDown() override {
        RunUntilIdle();
        EXPECT_EQ(hv::GlobalBlockCount(), blocks) << "memory blocks left over";
        hv::harness::Reset();
    }
    // Writes a frame and runs the loop until its answer is there.
    static std::optional<int32_t> Exchange(int fd, const std::string& frame) {
        EXPECT_TRUE(hvtest::WriteAll(fd, frame));
        pollfd p{fd, POLLIN, 0};
        for (int i = 0; i < 5000 && ::poll(&p, 1, 1) == 0; ++i)
            RunUntilIdle();
        return hvtest::ReadAnswer(fd, 1s);
    }
    unsigned blocks = 0;
};

TEST_F(NodeWindows, AWindowGetsTheDeclaredMessagesOtherProgramsSend) {
    auto* win = new RecordWindow(nullptr, "records");
    ASSERT_TRUE(win->Create());
    const hv::HWND h = hv::MakeWindowAddressable(win->HWindow);
    ASSERT_GE(h, hv::kFirstAddressableHandle);
    hv::UniqueFd fd = hvtest::RawConnect(h);

    EXPECT_EQ(Exchange(fd.get(), hvtest::FrameBytes(kCarried, 3, 0x00090000, "record")), 42);
    ASSERT_EQ(win->got.size(), 1u);
    EXPECT_EQ(win->got[0].wParam, 3);
    EXPECT_EQ(win->got[0].high, 9);
    EXPECT_EQ(win->got[0].record, "record");
    // A record of another size, and a message nobody declared, reach nobody.
    EXPECT_EQ(Exchange(fd.get(), hvtest::FrameBytes(kCarried, 3, 0, "short")), 0);
    EXPECT_EQ(Exchange(fd.get(), hvtest::FrameBytes(kCarried, 3, 0, "7 bytes")), 0);
    EXPECT_EQ(Exchange(fd.get(), hvtest::FrameBytes(kUndeclared, 3, 0, "record")), 0);
    EXPECT_EQ(win->got.size(), 1u);
}

TEST_F(NodeWindows, ADeclaredMessageSentToAnotherProgramTakesTheStartOfItsBlock) {
    hvtest::ThreadedReceiver peer(7);
    peer.channel().AcceptMessage(uint16_t(kCarried), 6, 6);
    const uint16_t to = peer.channel().OpenEndpoint();
    ASSERT_NE(to, 0);
    peer.Start();
    hv::ProgramNodeChannel();

    const hv::HGLOBAL block = hv::BlockHolding("abcdefghij"); // larger than its record
    EXPECT_EQ(hv::SendMessage(to, kCarried, 5, hv::MAKELPARAM(block, 11)), 7);
    const auto got = peer.Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].frame.msg, kCarried);
    EXPECT_EQ(got[0].frame.wParam, 5);
    EXPECT_EQ(got[0].frame.lParam, 0x000B0000u); // the block's handle stays behind
    EXPECT_EQ(got[0].frame.data, "abcdef");
    // A block smaller than the record goes nowhere; freed all the same.
    EXPECT_EQ(hv::SendMessage(to, kCarried, 5, hv::MAKELPARAM(hv::BlockHolding("abc"), 11)), 0);
    EXPECT_EQ(peer.Count(), 1u);
}

} // namespace
