/*
 * Plays the launcher's side for node tests. Messages are collected by a handler on the channel
 * while the serve loops poll it, and the recorded list then answers both the wait conditions and
 * the question of which handle registered.
 */
#include "tests/nodes/TestLauncher.h"

#include "common/core/NodeTalkRec.h"
#include "common/core/W_Vars.h"
#include "platform/posix/Process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <fstream>

namespace hvtest {

TestLauncher::TestLauncher() {
    channel_.AcceptMessage(hv::WM_NODETALK, hv::NodeTalkRec::Size, hv::NodeTalkRec::Size);
    // The handler keeps `this`, so the object must stay where it was built.
    channel_.SetHandler([this](uint16_t, const hv::Frame& f) {
        hv::NodeTalkRec rec;
        uint16_t node = hv::NodeTalkSender(f.lParam);
        if (!hv::FromBytes(f.data, rec)) return 0;
        if (node < 1 || node > 32) {
            ++rejected;
            return 0;
        }
        messages_.push_back({f.wParam, node, rec.ComMsg});
        return 0;
    });
    handle_ = channel_.OpenEndpoint();
    EXPECT_NE(handle_, 0) << channel_.LastError();
}

std::string TestLauncher::CommandLine(const std::string& program, const std::string& definition,
                                      const std::string& home) const {
    return program + " " + definition + " LINK=" + hv::Word2Hex(handle_) + " CFG=" + hv::QuoteForCommandLine(home);
}

bool TestLauncher::ServeUntil(const std::function<bool(const std::vector<NodeMsg>&)>& done,
                              std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so a message that arrives in the last poll still
    // counts.
    while (!done(messages_)) {
        if (std::chrono::steady_clock::now() > end) return false;
        channel_.Poll(20);
    }
    return true;
}

bool TestLauncher::ServeUntilMessage(uint16_t id, const char* text, std::chrono::milliseconds limit) {
    // Looks through the whole record, so a message that came before this call ends the wait at
    // once.
    return ServeUntil(
        [&](const std::vector<NodeMsg>& m) {
            for (const NodeMsg& x : m)
                if (x.id == id && (!text || x.text == text)) return true;
            return false;
        },
        limit);
}

uint16_t TestLauncher::RegisteredHandle() const {
    uint16_t h = 0;
    for (const NodeMsg& m : messages_)
        if (m.id == hv::NT_Register) h = hv::Hex2Word(m.text);
    return h;
}

hv::SendResult TestLauncher::CloseNode(uint16_t nodeHandle) {
    hv::NodeTalkRec rec;
    rec.ComID = hv::NT_CloseNode;
    hv::Frame f;
    f.msg = hv::WM_NODETALK;
    // The number travels twice, in the frame and in the record.
    f.wParam = hv::NT_CloseNode;
    f.lParam = hv::NodeTalkLParam(hv::NT_LauncherNode);
    hv::ToBytes(rec, f.data);
    return channel_.Send(nodeHandle, f);
}

bool ProcessEnded(pid_t pid) {
    // A zombie still accepts signal 0, so only ESRCH settles it here; otherwise the process state
    // decides.
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The last parenthesis ends the program name, which may itself hold blanks or parentheses: in
    // "12 (a) b) Z" the state stands two characters after it.
    size_t close = text.rfind(')');
    return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

} // namespace hvtest
