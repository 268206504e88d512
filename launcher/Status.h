// The launcher's status for scripts: `HVLAUNCH --status` (a text for people)
// and `HVLAUNCH --status --json` (docs/node-channel.md, "Asking the launcher
// for its status") ask the running launcher over the node channel. The
// launcher answers the status query at its own endpoint with the board, the
// call counters and the average load, made into the form asked for.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

class BoardList;

// The status query: a frame of this message number with no data; wParam
// asks for the form.
inline constexpr uint16_t kStatusQuery = 0x0BD1;
inline constexpr uint16_t kStatusText = 0;
inline constexpr uint16_t kStatusJson = 1;

// The exit codes of `HVLAUNCH --status`.
inline constexpr int kStatusShown = 0;
inline constexpr int kStatusFailed = 1;
inline constexpr int kStatusUsage = 2;
inline constexpr int kStatusNoLauncher = 3;

// What a node's program is doing, as far as the launcher knows.
enum class NodeRunState {
    Stopped,    // not running: never started, ended, or closed
    Starting,   // started, not registered yet
    Running,    // registered
    Restarting, // ended without being closed; started again soon
    GivenUp,    // ended too often; not started again
};
std::string_view RunStateName(NodeRunState s);

struct NodeStatus {
    int node = 0;
    std::string caption; // the board line's text, as the node sent it
    uint16_t minutes = 0;
    uint16_t tasks = 0;
    NodeRunState state = NodeRunState::Stopped;
    uint32_t restarts = 0; // automatic restarts in this run
    uint16_t handle = 0;   // the registered handle, 0 for none
    pid_t pid = 0;         // the registered process, 0 when not known
    bool running() const { return state == NodeRunState::Running || state == NodeRunState::Starting; }
};

struct LauncherStatus {
    pid_t pid = 0;
    uint16_t link = 0; // the launcher's handle
    std::vector<NodeStatus> nodes;
    int32_t callsTotal = 0;
    int32_t callsToday = 0;
    double load = 0; // the average load in percent, as the window shows it
};

// The launcher's state now: every node that was started, is registered or
// has something on its board line, in number order. board may be null.
LauncherStatus CollectStatus(const BoardList* board, uint16_t link);

// The two forms. Texts are the nodes' single bytes (Windows code page 1252)
// as UTF-8.
std::string StatusJson(const LauncherStatus& s);
std::string StatusText(const LauncherStatus& s);

// The answer to a status query that reached the launcher's endpoint.
std::string AnswerStatusQuery(uint16_t wParam, const BoardList* board, uint16_t link);

// `HVLAUNCH --status [--json]`: finds the running launcher through its
// instance lock, asks it, and prints its answer on standard output. Returns
// the exit code: 0 shown, 3 no launcher runs, 1 it could not be asked.
int StatusMain(bool json);

} // namespace hv
