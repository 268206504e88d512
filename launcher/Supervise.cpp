/*
 * Tracks each node's processes and turns starts, registrations, closes and process ends into
 * states, board lines, log lines and restarts. NodeStarted and NodeRegistered put a process under
 * watch; its end arrives at NodeProcessEnded from a pidfd callback, SuperviseTick or
 * CheckEndedNow, and Ended then chooses between stopping, restarting and giving up. Ended only
 * schedules a restart, which a later SuperviseTick carries out. The records in g_runs and the
 * hooks have no lock, so all calls belong on one thread.
 */
#include "launcher/Supervise.h"

#include "common/core/TarnTool.h"
#include "launcher/Board.h"
#include "launcher/Nodes.h"
#include "launcher/Spawn.h"
#include "platform/posix/UniqueFd.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace hv {

// Ends in quick succession yield waits of 1000, 2000, 4000 and 8000 ms, and the fifth within the
// window yields -1. Once the window is empty, the wait starts again at 1000.
int32_t RestartPolicy::OnEnd(uint32_t nowMs) {
    // The unsigned difference stays right when the clock wraps. An end exactly 60000 ms old no
    // longer counts.
    while (!ends_.empty() && nowMs - ends_.front() >= kWindowMs)
        ends_.pop_front();
    // Must be read before the push, after which the list is never empty.
    const bool keepsEnding = !ends_.empty();
    ends_.push_back(nowMs);
    if (ends_.size() >= kGiveUpEnds)
        return -1;
    lastDelay_ = keepsEnding && lastDelay_ > 0 ? std::min(lastDelay_ * 2, kMaxDelayMs) : kFirstDelayMs;
    return lastDelay_;
}

void RestartPolicy::Reset() {
    ends_.clear();
    lastDelay_ = 0;
}

namespace {

// A watched process: its pidfd, or none where the system gives none (then
// the timer asks whether it still exists).
struct Proc {
    pid_t pid = 0;
    UniqueFd fd;
};

struct Run {
    NodeRunState state = NodeRunState::Stopped;
    std::vector<std::unique_ptr<Proc>> procs; // the registered one and those started
    pid_t registered = 0;
    bool closedByHand = false;
    uint32_t restarts = 0;
    RestartPolicy policy;
    bool restartDue = false;
    uint32_t restartAt = 0;
    uint32_t starts = 0; // programs started for it, to tell a start that started nothing
};

std::array<Run, kMaxNodes + 1> g_runs;
SuperviseHooks g_hooks;

// Tells the launcher's own notes from captions sent by a node, so that NodeStarted replaces only
// the former.
bool IsOwnNote(std::string_view name) {
    return name == kNotRunning || name == kRestarting || name == kGivenUp || name == kStarting;
}

void SetLine(int n, std::string_view text) {
    if (!g_hooks.board)
        return;
    board::T_SListStruct rec;
    // Reads the line first, so that fields not set here are written back as they were.
    g_hooks.board->GetBlock(n - 1, rec);
    rec.Name = std::string(text);
    rec.Tasks = 0;
    rec.Time = 0;
    g_hooks.board->SetBlock(n - 1, rec);
    // The Time column counts from here: how long the node has been down.
    NewTimer(NodeTimers[size_t(n)], 0);
    if (g_hooks.redraw)
        g_hooks.redraw(n);
}

// Rounds up to whole seconds: 1000 gives "1 s", 1500 gives "2 s".
std::string Seconds(int32_t ms) { return std::to_string((ms + 999) / 1000) + " s"; }

void Watch(int n, pid_t pid) {
    if (pid <= 0 || pid == getpid())
        return; // not known, or the launcher itself (a test's own sender)
    Run& r = g_runs[size_t(n)];
    // A program that was started and then registers arrives here twice with the same process id;
    // it is watched once.
    for (const auto& p : r.procs)
        if (p->pid == pid)
            return;
    auto p = std::make_unique<Proc>();
    p->pid = pid;
    // On an error other than ESRCH the entry is kept without a descriptor, and SuperviseTick
    // checks the process instead.
    p->fd.reset(int(syscall(SYS_pidfd_open, pid, 0)));
    if (!p->fd && errno == ESRCH) {
        r.procs.push_back(std::move(p));
        NodeProcessEnded(n, pid); // gone already
        return;
    }
    // Captures the node number and process id rather than the entry, so the callback does not
    // depend on the entry's lifetime.
    if (p->fd && g_hooks.watch)
        g_hooks.watch(p->fd.get(), [n, pid] { NodeProcessEnded(n, pid); });
    r.procs.push_back(std::move(p));
}

void Forget(Run& r, pid_t pid) {
    for (auto it = r.procs.begin(); it != r.procs.end(); ++it) {
        if ((*it)->pid != pid)
            continue;
        // Unwatching needs the descriptor, so it comes before the erase. This can run inside that
        // descriptor's own watch callback, which the unwatch hook has to allow.
        if ((*it)->fd && g_hooks.unwatch)
            g_hooks.unwatch((*it)->fd.get());
        r.procs.erase(it);
        return;
    }
}

// Node n ended without being closed: said on its line and in its log, and
// started again when so configured.
void Ended(int n, const std::string& what) {
    Run& r = g_runs[size_t(n)];
    r.restartDue = false;
    if (!g_hooks.restart) {
        r.state = NodeRunState::Stopped;
        SetLine(n, kNotRunning);
        NodeLogLine(n, what);
        return;
    }
    const int32_t delay = r.policy.OnEnd(uint32_t(GetMSTime()));
    if (delay < 0) {
        r.state = NodeRunState::GivenUp;
        SetLine(n, kGivenUp);
        NodeLogLine(n, what + "; it ended " + std::to_string(RestartPolicy::kGiveUpEnds) +
                           " times within a minute and is not started again");
        return;
    }
    r.state = NodeRunState::Restarting;
    r.restartDue = true;
    // May wrap past zero; SuperviseTick compares with a signed difference for that reason.
    r.restartAt = uint32_t(GetMSTime()) + uint32_t(delay);
    SetLine(n, kRestarting);
    NodeLogLine(n, what + "; starting it again in " + Seconds(delay));
}

void Restart(int n) {
    Run& r = g_runs[size_t(n)];
    r.restartDue = false;
    ++r.restarts;
    // The start hook is expected to lead to NodeStarted, which raises this count. If it stays the
    // same, nothing was started, and the attempt is treated as another end, so that waits grow and
    // giving up still applies.
    const uint32_t before = r.starts;
    if (g_hooks.start)
        g_hooks.start(n);
    if (r.starts == before && r.state == NodeRunState::Restarting) // nothing could be started
        Ended(n, "The node program could not be started again");
}

} // namespace

void StartSupervising(SuperviseHooks hooks) {
    // Runs while the old hooks are still in place, so that the old descriptors are unwatched
    // through them.
    StopSupervising();
    g_hooks = std::move(hooks);
}

void SupervisorDetach() {
    // Has to precede the clearing of the hooks, since it calls unwatch.
    for (Run& r : g_runs)
        for (const auto& p : r.procs)
            if (p->fd && g_hooks.unwatch)
                g_hooks.unwatch(p->fd.get());
    g_hooks.board = nullptr;
    g_hooks.redraw = {};
    g_hooks.watch = {};
    g_hooks.unwatch = {};
    g_hooks.start = {};
    // Ends noticed from now on are logged as plain stops, with no restart scheduled.
    g_hooks.restart = false;
}

void StopSupervising() {
    SupervisorDetach();
    for (Run& r : g_runs)
        r = Run{};
}

void NodeStarted(int n, pid_t pid) {
    if (!ValidNodeNumber(n))
        return;
    Run& r = g_runs[size_t(n)];
    ++r.starts;
    r.closedByHand = false;
    r.restartDue = false;
    // A registered node stays Running when another program is started for it.
    if (r.state != NodeRunState::Running) {
        r.state = NodeRunState::Starting;
        board::T_SListStruct rec;
        if (g_hooks.board && g_hooks.board->GetBlock(n - 1, rec) && IsOwnNote(rec.Name))
            SetLine(n, kStarting);
    }
    Watch(n, pid);
}

void NodeRegistered(int n, pid_t pid) {
    if (!ValidNodeNumber(n))
        return;
    Run& r = g_runs[size_t(n)];
    r.closedByHand = false;
    r.restartDue = false;
    r.state = NodeRunState::Running;
    // The launcher's own process id is stored as 0, meaning not known, and Watch ignores that
    // value.
    r.registered = pid > 0 && pid != getpid() ? pid : 0;
    Watch(n, r.registered);
}

bool NodeClosedByHand(int n) {
    if (!ValidNodeNumber(n))
        return false;
    Run& r = g_runs[size_t(n)];
    if (r.state == NodeRunState::Stopped && NodeHands[size_t(n)] == 0)
        return false;
    // The process may still be running and stays watched; this flag makes NodeProcessEnded log its
    // end as the result of the close, without a restart.
    r.closedByHand = true;
    r.restartDue = false;
    r.registered = 0;
    r.state = NodeRunState::Stopped;
    SetLine(n, kNotRunning);
    return true;
}

void NodeOpenedByHand(int n) {
    if (!ValidNodeNumber(n))
        return;
    Run& r = g_runs[size_t(n)];
    // Clears the history only; the state changes when NodeStarted reports a program.
    r.policy.Reset();
    r.restartDue = false;
}

void NodeProcessEnded(int n, pid_t pid) {
    if (!ValidNodeNumber(n))
        return;
    Run& r = g_runs[size_t(n)];
    // Done first, so that the procs.empty() test further down sees only the other processes.
    Forget(r, pid);
    const std::string process = " (process " + std::to_string(pid) + ")";
    if (r.closedByHand) {
        NodeLogLine(n, "The node program ended after its close request" + process);
        return;
    }
    if (pid == r.registered) {
        r.registered = 0;
        NodeHands[size_t(n)] = 0; // forgotten: "Open Node" starts it again
        Ended(n, "The node program ended without being closed" + process);
        return;
    }
    // A program started for the node that ended before it registered, with
    // no other left to do so.
    if (r.state == NodeRunState::Starting && r.procs.empty() && NodeHands[size_t(n)] == 0)
        Ended(n, "The node program ended before it registered" + process);
}

void SuperviseTick(uint32_t nowMs) {
    for (int n = 1; n <= kMaxNodes; ++n) {
        Run& r = g_runs[size_t(n)];
        // Collected before acting, because NodeProcessEnded erases from r.procs and would
        // invalidate the loop over it.
        std::vector<pid_t> gone;
        for (const auto& p : r.procs)
            if (!p->fd && kill(p->pid, 0) != 0 && errno == ESRCH)
                gone.push_back(p->pid);
        for (pid_t pid : gone)
            NodeProcessEnded(n, pid);
        // The signed difference works across a wrap: with restartAt 0xFFFFFFF0 and nowMs 5 it is
        // 21, so the restart is due.
        if (r.restartDue && int32_t(nowMs - r.restartAt) >= 0)
            Restart(n);
    }
}

void CheckEndedNow() {
    for (int n = 1; n <= kMaxNodes; ++n) {
        std::vector<pid_t> gone;
        for (const auto& p : g_runs[size_t(n)].procs) {
            // A zero timeout only looks and does not wait; a pidfd becomes readable when its
            // process ends.
            pollfd q{p->fd.get(), POLLIN, 0};
            if (p->fd ? poll(&q, 1, 0) > 0 : kill(p->pid, 0) != 0 && errno == ESRCH)
                gone.push_back(p->pid);
        }
        for (pid_t pid : gone)
            NodeProcessEnded(n, pid);
    }
}

bool BoardHeld(int n) {
    return ValidNodeNumber(n) && g_runs[size_t(n)].closedByHand && g_runs[size_t(n)].state == NodeRunState::Stopped;
}

// A number outside 1 to 32 gives the default: stopped, no process, no restarts.
NodeRun NodeRunOf(int n) {
    NodeRun run;
    if (!ValidNodeNumber(n))
        return run;
    const Run& r = g_runs[size_t(n)];
    run.state = r.state;
    run.pid = r.registered;
    run.restarts = r.restarts;
    // A node registered by a program the launcher cannot see (its own test
    // senders) is running all the same.
    if (run.state == NodeRunState::Stopped && NodeHands[size_t(n)] != 0)
        run.state = NodeRunState::Running;
    return run;
}

} // namespace hv
