// The launcher watches its nodes' programs. It knows each node's process:
// the one it started for the node, and the one that registered (the peer
// credentials of its NT_Register). It sees a process end through a pidfd
// watched by the message loop. A node whose program ended is forgotten at
// once: its registration goes, its board line says it does not run, one
// line goes into its log, and "Open Node" starts it again.
//
// With RestartNodes=Y in HV_CFG.INI a node that ended without being closed
// is started again (RestartPolicy); closing a node by hand never restarts it.
#pragma once

#include "launcher/Status.h"

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>

namespace hv {

class BoardList;

// When a node that ended without being closed is started again: 1 s after
// the end; while it keeps ending (an end within a minute of an earlier one)
// twice the wait before, at most 60 s; at the fifth end within one minute
// it is given up on.
class RestartPolicy {
public:
    static constexpr int32_t kFirstDelayMs = 1000;
    static constexpr int32_t kMaxDelayMs = 60000;
    static constexpr size_t kGiveUpEnds = 5;
    static constexpr uint32_t kWindowMs = 60000;

    // An end at nowMs (a millisecond clock that may wrap): the wait before
    // the next start in ms, or -1 when the node is given up on.
    int32_t OnEnd(uint32_t nowMs);
    // The operator started the node: its history is forgotten.
    void Reset();

private:
    std::deque<uint32_t> ends_; // within the last minute
    int32_t lastDelay_ = 0;
};

// Board texts of a node whose program does not run.
inline constexpr std::string_view kNotRunning = "(not running)";
inline constexpr std::string_view kRestarting = "(not running, to be started again)";
inline constexpr std::string_view kGivenUp = "(not running, ended too often)";
inline constexpr std::string_view kStarting = "(starting)";

// What the supervisor needs of the launcher around it.
struct SuperviseHooks {
    BoardList* board = nullptr;
    std::function<void(int line)> redraw;                      // a board line changed
    std::function<void(int fd, std::function<void()>)> watch; // call when fd is readable
    std::function<void(int fd)> unwatch;
    std::function<void(int node)> start;                       // start node's definitions again
    bool restart = false;                                      // RestartNodes=Y
};
void StartSupervising(SuperviseHooks hooks);
// The board and the message loop go (the exit): processes stay known, so
// that ends seen by CheckEndedNow are still logged.
void SupervisorDetach();
// Forgets every node and process.
void StopSupervising();

// A program was started for node n (pid 0: not known).
void NodeStarted(int n, pid_t pid);
// Node n registered from process pid (0: not known).
void NodeRegistered(int n, pid_t pid);
// The operator closed node n (Close Node, Close All) or the launcher is
// ending. A restart that was due is dropped. False when the node was not
// running and nothing changed.
bool NodeClosedByHand(int n);
// The operator starts node n ("Open Node"): a given-up or pending restart
// is forgotten.
void NodeOpenedByHand(int n);
// From the 200 ms timer: restarts that are due, and processes that could
// not be given a pidfd.
void SuperviseTick(uint32_t nowMs);
// Logs the ends of watched processes that have already ended (the exit,
// where the message loop no longer runs).
void CheckEndedNow();
// The pidfd of a watched process became readable: it ended.
void NodeProcessEnded(int n, pid_t pid);

// True while node n's board line belongs to the launcher: the node was
// closed by hand and has not registered since, so what it still sends
// leaves its line saying that it does not run.
bool BoardHeld(int n);

struct NodeRun {
    NodeRunState state = NodeRunState::Stopped;
    pid_t pid = 0; // the registered process, 0 when not known
    uint32_t restarts = 0;
};
NodeRun NodeRunOf(int n);

} // namespace hv
