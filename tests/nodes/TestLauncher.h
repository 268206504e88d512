// A stand-in for the launcher, built on the node channel: it owns an
// endpoint, records every NodeTalk message that reaches it, and sends the
// close request. Single-threaded: the test polls it.
#pragma once

#include "platform/posix/NodeChannel.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace hvtest {

struct NodeMsg {
    uint16_t id;
    uint16_t node;
    std::string text;
};

class TestLauncher {
public:
    TestLauncher();
    uint16_t handle() const { return handle_; }
    hv::NodeChannel& channel() { return channel_; }

    // `program` + " " + `definition` + " LINK=XXXX CFG=" + the quoted home,
    // the line the launcher gives a node.
    std::string CommandLine(const std::string& program, const std::string& definition, const std::string& home) const;

    // Serves the endpoint until `done` holds for the messages so far (true),
    // or `limit` has passed (false).
    bool ServeUntil(const std::function<bool(const std::vector<NodeMsg>&)>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Serves until a message with this id (and text, when given) has come.
    bool ServeUntilMessage(uint16_t id, const char* text = nullptr,
                           std::chrono::milliseconds limit = std::chrono::seconds(30));

    const std::vector<NodeMsg>& messages() const { return messages_; }
    // The handle of the last NT_Register, 0 when none came.
    uint16_t RegisteredHandle() const;

    // NT_CloseNode with an empty text, as the launcher sends it.
    hv::SendResult CloseNode(uint16_t nodeHandle);

    // Messages whose node number is not 1 to 32, or whose frame is not a
    // NodeTalk record, never get here; this counts the first kind.
    int rejected = 0;

private:
    hv::NodeChannel channel_;
    uint16_t handle_ = 0;
    std::vector<NodeMsg> messages_;
};

// True once the process has ended (gone, or a zombie waiting for its reaper).
bool ProcessEnded(pid_t pid);

} // namespace hvtest
