#include "platform/posix/NodeChannel.h"

#include "common/core/Console.h"
#include "platform/posix/RuntimeDir.h"
#include "platform/posix/StopSignal.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

namespace hv {

namespace {

using Clock = std::chrono::steady_clock;

// Endpoint listeners, connections, posted frames and the timer share the
// epoll set; the top bits of the event's tag tell a listener (its handle
// below), the timer and a posted frame (its id below) from a connection (its
// id, a counter that never reaches these bits).
constexpr uint64_t kListenerTag = uint64_t(1) << 63;
constexpr uint64_t kTimerTag = uint64_t(1) << 62;
constexpr uint64_t kPostTag = uint64_t(1) << 61;
constexpr size_t kReadChunk = 16384;
// A peer that leaves this many answer bytes unread is not reading at all.
constexpr size_t kMaxPendingOut = 64 * 1024;
constexpr size_t kMaxConns = 1024;
constexpr int kBacklog = 64;
constexpr int kAcceptsPerWake = 64;
// At the descriptor limit: how often to look again whether one is free (a
// closed connection of the channel's own resumes at once), and how seldom
// the console hears of it.
constexpr auto kAcceptRetry = std::chrono::seconds(1);
constexpr auto kPauseSaidEvery = std::chrono::minutes(1);
// A posted frame meets a full backlog: how soon to try again.
constexpr auto kPostRetry = std::chrono::milliseconds(20);

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

UniqueFd NewSocket() { return UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)); }

int Connect(int fd, const sockaddr_un& addr) {
    while (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

bool PeerOfSameUser(int fd, pid_t* pid = nullptr) {
    ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    if (pid) *pid = cred.pid;
    return PeerAllowed(cred.uid, geteuid());
}

bool OutOfDescriptors(int e) { return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM; }

// True when something listens at the socket (a full backlog counts: its
// owner is alive, only busy).
bool LiveListenerAt(const sockaddr_un& addr) {
    UniqueFd probe = NewSocket();
    if (!probe) return true; // cannot tell; never remove what may be alive
    int e = Connect(probe.get(), addr);
    return e == 0 || e == EAGAIN;
}

// True only when a connect is refused: nobody has the socket open any more.
bool StaleListenerAt(const sockaddr_un& addr) {
    UniqueFd probe = NewSocket();
    return probe && Connect(probe.get(), addr) == ECONNREFUSED;
}

bool IsEndpointName(const char* name) {
    // win-XXXX.sock, XXXX four upper-case hexadecimal digits
    if (std::strlen(name) != 13 || std::strncmp(name, "win-", 4) != 0 || std::strcmp(name + 8, ".sock") != 0)
        return false;
    for (int i = 4; i < 8; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::islower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// The endpoint lock of a runtime directory for removing stale sockets, held
// while the object lives; empty when it cannot be had. Like the wait for it
// when an endpoint is made, the wait is bounded and a stop request ends it:
// the clean-up is worth no hang.
UniqueFd LockEndpoints(const std::string& runtimeDir) {
    std::string lockPath = runtimeDir + "/endpoints.lock";
    UniqueFd lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) return {};
    const auto deadline = Clock::now() + std::chrono::milliseconds(kEndpointLockWaitMs);
    while (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || StopSignalled() || Clock::now() >= deadline) return {};
        usleep(10000);
    }
    std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(lock.get(), 0) == 0 && pwrite(lock.get(), pid.data(), pid.size(), 0) < 0) {
        // the lock holds without the note
    }
    return lock;
}

timespec ToTimespec(Clock::time_point t) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    if (ns <= 0) ns = 1; // zero would disarm the timer
    timespec ts {};
    ts.tv_sec = time_t(ns / 1000000000);
    ts.tv_nsec = long(ns % 1000000000);
    return ts;
}

// A kept connection is usable when it has neither reached its end nor holds
// bytes nobody asked for (a late answer after a time-out).
bool StillOpen(int fd) {
    char b;
    ssize_t r = recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
    return r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

int MsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count() + 1;
    return int(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

// Runs a step when the scope ends, also when a handler throws (the message
// loop's quit request unwinds through handlers).
template <class F>
struct AtExit {
    F f;
    ~AtExit() { f(); }
};
template <class F>
AtExit(F) -> AtExit<F>;

} // namespace

bool PeerAllowed(uint32_t peerUid, uint32_t ownUid) { return peerUid == ownUid; }

int RemoveStaleEndpoints(const std::string& runtimeDir) {
    // Under the endpoint lock: a socket another program has bound but not
    // yet made listening refuses connects too, and must not go.
    UniqueFd lock = LockEndpoints(runtimeDir);
    if (!lock) return 0;
    DIR* d = opendir(runtimeDir.c_str());
    if (!d) return 0;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (IsEndpointName(e->d_name)) names.push_back(e->d_name);
    closedir(d);
    int removed = 0;
    for (const std::string& name : names) {
        std::string path = runtimeDir + "/" + name;
        struct stat st {};
        sockaddr_un addr;
        if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || !FillAddress(path, addr)) continue;
        if (StaleListenerAt(addr) && unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

void RemoveStaleEndpointsOnce(const std::string& runtimeDir) {
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (!done.insert(runtimeDir).second) return;
    }
    RemoveStaleEndpoints(runtimeDir);
}

struct NodeChannel::Listener {
    uint16_t handle = 0;
    UniqueFd fd;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
};

struct NodeChannel::Conn {
    uint64_t id = 0;
    UniqueFd fd;
    uint16_t toHandle = 0;
    pid_t peerPid = 0;      // the program at the other end
    std::string in;         // received bytes not yet handled
    size_t skip = 0;        // data bytes of a refused long frame still to discard
    std::string out;        // answer bytes the peer has not taken yet
    uint32_t watched = 0;   // the epoll events asked for
    bool inDispatch = false; // its handler is running: no other frame of it may start
    bool suspended = false;  // out of the epoll set while its handler runs
    bool eof = false;       // the peer sends no more
    bool dead = false;      // to be closed once its handler has returned
};

// A frame sent without waiting, over a connection of its own.
struct NodeChannel::PostOut {
    uint64_t id = 0;
    uint16_t dest = 0;
    UniqueFd fd;
    std::string bytes;     // the frame
    size_t sent = 0;
    size_t got = 0;        // answer bytes read
    bool connecting = false; // the receiver's backlog was full: connect again at `retry`
    Clock::time_point retry{};
    Clock::time_point deadline{};
    uint32_t watched = 0;
};

NodeChannel::NodeChannel(std::string runtimeDir)
    : runtimeDir_(std::move(runtimeDir)), epoll_(epoll_create1(EPOLL_CLOEXEC)),
      timer_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (!epoll_) {
        error_ = std::string("cannot create the channel's poll set: ") + std::strerror(errno);
        return;
    }
    epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.u64 = kTimerTag;
    if (!timer_ || epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, timer_.get(), &ev) != 0) timer_.reset();
}

NodeChannel::~NodeChannel() {
    std::vector<uint16_t> handles = Endpoints();
    for (uint16_t h : handles) CloseEndpoint(h);
    conns_.clear();
    outgoing_.clear();
    posts_.clear();
}

void NodeChannel::SetHandler(Handler handler) { handler_ = std::move(handler); }

void NodeChannel::AcceptMessage(uint16_t msg, uint16_t minData, uint16_t maxData) {
    accepted_[msg] = Range{minData, uint16_t(std::min<size_t>(maxData, kFrameMaxData))};
}

void NodeChannel::AcceptQuery(uint16_t msg, QueryHandler handler, uint16_t maxData) {
    if (handler) {
        queries_[msg] = QueryEntry{std::move(handler), uint16_t(std::min<size_t>(maxData, kFrameMaxData))};
    } else {
        queries_.erase(msg);
    }
}

bool NodeChannel::Accepted(const Frame& f) const {
    auto it = accepted_.find(f.msg);
    return it != accepted_.end() && f.data.size() >= it->second.min && f.data.size() <= it->second.max;
}

bool NodeChannel::Fail(std::string why) {
    error_ = std::move(why);
    return false;
}

bool NodeChannel::EnsureRuntimeDir() {
    if (runtimeDir_.empty()) {
        RuntimeDirResult r = RuntimeDir();
        if (!r.ok()) return Fail(r.error);
        runtimeDir_ = r.path;
    }
    if (!swept_) {
        RemoveStaleEndpointsOnce(runtimeDir_);
        swept_ = true;
    }
    return true;
}

// ---------------------------------------------------------------- endpoints

bool NodeChannel::HasEndpoint(uint16_t handle) const { return listeners_.count(handle) != 0; }

std::vector<uint16_t> NodeChannel::Endpoints() const {
    std::vector<uint16_t> v;
    for (const auto& [h, l] : listeners_) v.push_back(h);
    return v;
}

// The endpoint lock is held only for the moment of making a socket. A holder
// that is stopped (or hangs) while it holds it must not hold this program
// up for ever: the wait is bounded, and a stop request ends it at once.
bool NodeChannel::TakeEndpointLock(int fd, const std::string& lockPath) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kEndpointLockWaitMs);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Fail("cannot lock " + lockPath + ": " + std::strerror(errno));
        if (StopSignalled()) return Fail("asked to stop while waiting for " + lockPath);
        if (Clock::now() >= deadline) {
            char buf[32] = {};
            ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
            std::string holder(buf, n > 0 ? size_t(n) : 0);
            holder.erase(std::find(holder.begin(), holder.end(), '\n'), holder.end());
            return Fail(lockPath + " is held by " +
                        (holder.empty() ? std::string("another program") : "process " + holder) + " for more than " +
                        std::to_string(kEndpointLockWaitMs / 1000) + " seconds");
        }
        usleep(10000);
    }
    // Who holds it, for the message of a program that gives up waiting.
    std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // the lock holds without the note
    }
    return true;
}

// Creates the socket of `handle` exclusively. Programs that pick handles at
// the same moment take turns through the endpoint lock, so a stale socket is
// removed by one of them only, and never one that was just made.
// `taken` tells a handle in use by a live program from other failures.
bool NodeChannel::CreateEndpointAt(uint16_t handle, bool& taken) {
    taken = false;
    if (!epoll_) return false;
    if (!IsEndpointHandle(handle)) {
        return Fail("window handle " + std::to_string(handle) + " cannot be addressed by other programs");
    }
    if (HasEndpoint(handle)) {
        taken = true;
        return Fail("the endpoint is already open");
    }
    if (!EnsureRuntimeDir()) return false;
    std::string path = EndpointPath(runtimeDir_, handle);
    sockaddr_un addr;
    if (!FillAddress(path, addr)) return Fail("socket path too long: " + path);

    std::string lockPath = runtimeDir_ + "/endpoints.lock";
    UniqueFd lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) return Fail("cannot open " + lockPath + ": " + std::strerror(errno));
    if (!TakeEndpointLock(lock.get(), lockPath)) return false;

    UniqueFd fd = NewSocket();
    if (!fd) return Fail(std::string("cannot create a socket: ") + std::strerror(errno));
    for (int attempt = 0;; ++attempt) {
        if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
        if (errno != EADDRINUSE || attempt > 0) {
            return Fail("cannot create " + path + ": " + std::strerror(errno));
        }
        if (LiveListenerAt(addr)) {
            taken = true;
            return Fail("window handle " + path + " is in use");
        }
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
            // A file or a link under the name: not ours to remove, but no
            // endpoint either, so the handle counts as taken and a search
            // goes on to the next one.
            taken = true;
            return Fail(path + " is in the way and not a socket");
        }
        unlink(path.c_str()); // stale: its owner is gone
    }
    if (listen(fd.get(), kBacklog) != 0) {
        int e = errno;
        unlink(path.c_str());
        return Fail("cannot listen on " + path + ": " + std::strerror(e));
    }
    auto l = std::make_unique<Listener>();
    l->handle = handle;
    l->path = path;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        l->dev = st.st_dev;
        l->ino = st.st_ino;
    }
    epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenerTag | handle;
    // At the descriptor limit, a new endpoint waits with the others.
    if (!acceptPaused_ && epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd.get(), &ev) != 0) {
        int e = errno;
        unlink(path.c_str());
        return Fail("cannot watch " + path + ": " + std::strerror(e));
    }
    l->fd = std::move(fd);
    listeners_[handle] = std::move(l);
    return true;
}

bool NodeChannel::OpenEndpointAt(uint16_t handle) {
    bool taken;
    return CreateEndpointAt(handle, taken);
}

uint16_t NodeChannel::OpenEndpoint() {
    // Programs start their search at different places, so that the nodes a
    // launcher starts together seldom try the same handles.
    constexpr uint32_t span = uint32_t(kLastEndpointHandle) - kFirstEndpointHandle + 1;
    uint32_t start = (uint32_t(getpid()) * 2654435761u + uint32_t(listeners_.size()) * 40503u) % span;
    for (uint32_t i = 0; i < span; ++i) {
        uint16_t h = uint16_t(kFirstEndpointHandle + (start + i) % span);
        if (HasEndpoint(h)) continue;
        bool taken;
        if (CreateEndpointAt(h, taken)) return h;
        if (!taken) return 0;
    }
    Fail("no free window handle");
    return 0;
}

std::vector<uint64_t> NodeChannel::RemoveListener(uint16_t handle) {
    std::vector<uint64_t> ids;
    auto it = listeners_.find(handle);
    if (it == listeners_.end()) return ids;
    Listener& l = *it->second;
    // Remove the socket only while it is still the one this endpoint made.
    struct stat st {};
    if (stat(l.path.c_str(), &st) == 0 && st.st_dev == l.dev && st.st_ino == l.ino) unlink(l.path.c_str());
    listeners_.erase(it);
    for (const auto& [id, c] : conns_)
        if (c->toHandle == handle) ids.push_back(id);
    return ids;
}

void NodeChannel::CloseEndpoint(uint16_t handle) {
    for (uint64_t id : RemoveListener(handle)) CloseConn(id);
}

void NodeChannel::StopEndpoint(uint16_t handle) {
    if (!HasEndpoint(handle)) return;
    // Connections already made wait in the backlog: they are taken first,
    // so that what they carry is handled like the rest.
    if (!acceptPaused_)
        while (AcceptAll(handle) == kAcceptsPerWake) {
        }
    const std::vector<uint64_t> ids = RemoveListener(handle);
    for (uint64_t id : ids) {
        auto ci = conns_.find(id);
        if (ci == conns_.end()) continue;
        Conn& c = *ci->second;
        if (c.dead || c.inDispatch) continue; // answered when its handler returns
        // Everything the peer has written so far; a peer that goes on
        // writing cannot keep this going for ever.
        size_t taken = 0;
        while (!c.eof && taken < 4 * 1024 * 1024) {
            char buf[kReadChunk];
            ssize_t r = recv(c.fd.get(), buf, sizeof buf, MSG_DONTWAIT);
            if (r > 0) {
                c.in.append(buf, size_t(r));
                taken += size_t(r);
            } else if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                c.eof = true;
            } else if (errno != EINTR) {
                break;
            }
        }
        HandleFrames(c);
    }
    // Answers that did not fit into a peer's buffer get a moment to go.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(200);
    for (;;) {
        std::vector<pollfd> waiting;
        for (uint64_t id : ids) {
            auto ci = conns_.find(id);
            if (ci != conns_.end() && !ci->second->dead && !ci->second->out.empty())
                waiting.push_back(pollfd{ci->second->fd.get(), POLLOUT, 0});
        }
        int wait = MsUntil(until);
        if (waiting.empty() || wait == 0) break;
        if (poll(waiting.data(), waiting.size(), wait) <= 0) continue;
        for (uint64_t id : ids) {
            auto ci = conns_.find(id);
            if (ci != conns_.end() && !ci->second->dead && !ci->second->out.empty()) FlushOut(*ci->second);
        }
    }
    for (uint64_t id : ids) CloseConn(id);
}

// ---------------------------------------------------------------- serving

void NodeChannel::Dispatch() { ServeReady(0); }

bool NodeChannel::Poll(int timeoutMs) { return ServeReady(timeoutMs < 0 ? -1 : timeoutMs) > 0; }

// A handler that is running may wait in a nested loop (a send, a dialog);
// its connection leaves the poll set meanwhile, so its next frame is neither
// started out of turn nor reported ready again and again.
void NodeChannel::SuspendBusy() {
    if (busyConns_ == 0) return;
    for (auto& [id, c] : conns_) {
        if (c->inDispatch && !c->suspended) {
            epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, c->fd.get(), nullptr);
            c->suspended = true;
            c->watched = 0;
        }
    }
}

int NodeChannel::ServeReady(int timeoutMs) {
    if (!epoll_) return 0;
    SuspendBusy();
    epoll_event events[64];
    int n = epoll_wait(epoll_.get(), events, 64, timeoutMs);
    if (n < 0) return 0; // EINTR: the caller's loop comes back
    for (int i = 0; i < n; ++i) {
        uint64_t tag = events[i].data.u64;
        if (tag & kListenerTag) {
            if (!acceptPaused_) AcceptAll(uint16_t(tag));
        } else if (tag == kTimerTag) {
            uint64_t expirations;
            while (read(timer_.get(), &expirations, sizeof expirations) > 0) {
            }
            RunTimed();
        } else if (tag & kPostTag) {
            ProgressPost(tag & ~kPostTag, events[i].events);
        } else {
            ServeConn(tag, events[i].events);
        }
    }
    ReapDead();
    // A descriptor of ours was freed: connections can be taken again.
    if (acceptPaused_ && conns_.size() + posts_.size() < descriptorsAtPause_) ResumeAccepting();
    return n;
}

int NodeChannel::AcceptAll(uint16_t handle) {
    int accepted = 0;
    for (; accepted < kAcceptsPerWake; ++accepted) {
        auto it = listeners_.find(handle);
        if (it == listeners_.end()) break;
        UniqueFd fd(accept4(it->second->fd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
            // The connection stays in the backlog; taking it again and again
            // would only spin.
            if (OutOfDescriptors(errno)) PauseAccepting();
            break;
        }
        pid_t peer = 0;
        if (!PeerOfSameUser(fd.get(), &peer) || conns_.size() >= kMaxConns) continue;
        auto c = std::make_unique<Conn>();
        c->id = nextConnId_++;
        c->toHandle = handle;
        c->peerPid = peer;
        c->fd = std::move(fd);
        epoll_event ev {};
        ev.events = EPOLLIN;
        ev.data.u64 = c->id;
        if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, c->fd.get(), &ev) != 0) continue;
        c->watched = EPOLLIN;
        conns_[c->id] = std::move(c);
    }
    return accepted;
}

void NodeChannel::PauseAccepting() {
    const Clock::time_point now = Clock::now();
    if (!acceptPaused_) {
        acceptPaused_ = true;
        descriptorsAtPause_ = conns_.size() + posts_.size();
        for (const auto& [h, l] : listeners_) epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, l->fd.get(), nullptr);
        if (pauseSaid_ == Clock::time_point{} || now - pauseSaid_ >= kPauseSaidEvery) {
            pauseSaid_ = now;
            rlimit lim {};
            std::string limit = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY
                                    ? " (the limit is " + std::to_string(lim.rlim_cur) + ")"
                                    : "";
            ConsoleLine("Out of file descriptors" + limit + " with " + std::to_string(conns_.size()) +
                        " connections open: new connections wait until one closes");
        }
    }
    acceptRetry_ = now + kAcceptRetry;
    ArmTimer();
}

void NodeChannel::ResumeAccepting() {
    if (!acceptPaused_) return;
    acceptPaused_ = false;
    for (const auto& [h, l] : listeners_) {
        epoll_event ev {};
        ev.events = EPOLLIN;
        ev.data.u64 = kListenerTag | h;
        epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, l->fd.get(), &ev);
    }
    ArmTimer();
}

// ---------------------------------------------------------------- the timer

void NodeChannel::ArmTimer() {
    if (!timer_) return;
    Clock::time_point next{};
    auto consider = [&](Clock::time_point t) {
        if (next == Clock::time_point{} || t < next) next = t;
    };
    if (acceptPaused_) consider(acceptRetry_);
    for (const auto& [id, p] : posts_) consider(p->connecting ? std::min(p->retry, p->deadline) : p->deadline);
    itimerspec spec {};
    if (next != Clock::time_point{}) spec.it_value = ToTimespec(next);
    timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &spec, nullptr);
}

void NodeChannel::RunTimed() {
    const Clock::time_point now = Clock::now();
    if (acceptPaused_ && now >= acceptRetry_) ResumeAccepting(); // tried again when a connection comes
    std::vector<uint64_t> ids;
    for (const auto& [id, p] : posts_) ids.push_back(id);
    for (uint64_t id : ids) {
        auto it = posts_.find(id);
        if (it == posts_.end()) continue;
        PostOut& p = *it->second;
        if (now >= p.deadline) {
            posts_.erase(it); // given up on: the receiver took nothing in time
            continue;
        }
        if (p.connecting && now >= p.retry) {
            ConnectPost(p);
            if (!p.fd && !p.connecting) {
                posts_.erase(id);
                continue;
            }
            ProgressPost(id, EPOLLOUT);
        }
    }
    ArmTimer();
}

// ---------------------------------------------------------------- posting

bool NodeChannel::Post(uint16_t dest, const Frame& frame, SendStatus* why) {
    if (why) *why = SendStatus::Failed;
    auto p = std::make_unique<PostOut>();
    if (!EncodeFrame(frame, p->bytes)) {
        return Fail("the message's data is longer than " + std::to_string(kFrameMaxData) + " bytes");
    }
    p->id = nextPostId_++;
    p->dest = dest;
    p->deadline = Clock::now() + answerTimeout_;
    SendStatus status = ConnectPost(*p);
    if (!p->fd && !p->connecting) {
        if (why) *why = status;
        return false;
    }
    if (why) *why = SendStatus::Answered;
    const uint64_t id = p->id;
    posts_[id] = std::move(p);
    ProgressPost(id, EPOLLOUT);
    ArmTimer();
    return true;
}

SendStatus NodeChannel::ConnectPost(PostOut& p) {
    SendStatus why;
    int fd = ConnectTo(p.dest, why, false);
    p.connecting = false;
    if (fd >= 0) {
        p.fd.reset(fd);
    } else if (why == SendStatus::TimedOut) {
        // Its backlog is full: the receiver lives, but is behind.
        p.connecting = true;
        p.retry = Clock::now() + kPostRetry;
    }
    return why;
}

void NodeChannel::WatchPost(PostOut& p, uint32_t want) {
    if (want == p.watched) return;
    epoll_event ev {};
    ev.events = want;
    ev.data.u64 = kPostTag | p.id;
    int op = p.watched == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    if (epoll_ctl(epoll_.get(), op, p.fd.get(), &ev) == 0) p.watched = want;
}

void NodeChannel::ProgressPost(uint64_t id, uint32_t events) {
    auto it = posts_.find(id);
    if (it == posts_.end()) return;
    PostOut& p = *it->second;
    if (p.connecting || !p.fd) return;
    bool done = false;
    if (p.sent < p.bytes.size() && (events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
        for (;;) {
            ssize_t w = send(p.fd.get(), p.bytes.data() + p.sent, p.bytes.size() - p.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w > 0) {
                p.sent += size_t(w);
                if (p.sent == p.bytes.size()) break;
                continue;
            }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            done = true; // the receiver went away
            break;
        }
    } else if (p.sent == p.bytes.size() && (events & (EPOLLIN | EPOLLERR | EPOLLHUP))) {
        uint8_t answer[kAnswerSize];
        ssize_t n = recv(p.fd.get(), answer, kAnswerSize - p.got, MSG_DONTWAIT);
        if (n > 0) p.got += size_t(n);
        // The answer, or the end of the connection (a node that ends on a
        // close request closes this way): either way the exchange is over.
        done = p.got == kAnswerSize || n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    if (done) {
        posts_.erase(it);
        return;
    }
    WatchPost(p, p.sent < p.bytes.size() ? EPOLLOUT : EPOLLIN);
}

void NodeChannel::ServeConn(uint64_t id, uint32_t events) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    Conn& c = *it->second;
    if (c.dead || c.inDispatch) return;
    if (events & EPOLLOUT) FlushOut(c);
    if (!c.dead && !c.eof && (events & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
        char buf[kReadChunk];
        ssize_t r = recv(c.fd.get(), buf, sizeof buf, MSG_DONTWAIT);
        if (r > 0) {
            c.in.append(buf, size_t(r));
        } else if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            c.eof = true;
        }
    }
    HandleFrames(c);
    // Frames that arrived complete before the peer went are still handled;
    // a frame it left half-written is discarded with the connection.
    if (c.eof || c.dead) CloseConn(id);
}

void NodeChannel::HandleFrames(Conn& c) {
    size_t pos = 0;
    auto consume = AtExit{[&] { c.in.erase(0, pos); }};
    while (!c.dead) {
        if (c.skip > 0) {
            size_t k = std::min(c.skip, c.in.size() - pos);
            pos += k;
            c.skip -= k;
            if (c.skip > 0) break;
            continue;
        }
        if (pos == c.in.size()) break;
        Frame f;
        FrameDecode d = DecodeFrame(std::string_view(c.in).substr(pos), f);
        pos += d.used;
        if (d.status == FrameDecode::Incomplete) break;
        if (d.status == FrameDecode::BadMagic) {
            ++dropped_;
            continue;
        }
        if (d.status == FrameDecode::TooLong) {
            ++dropped_;
            c.skip = d.skip;
            Answer(c, EncodeAnswer(0));
            continue;
        }
        auto query = queries_.find(f.msg);
        const bool isQuery = query != queries_.end() && f.data.size() <= query->second.maxData;
        if (!isQuery && (!handler_ || !Accepted(f))) {
            ++dropped_;
            Answer(c, EncodeAnswer(0));
            continue;
        }
        std::string answer;
        {
            c.inDispatch = true;
            ++busyConns_;
            auto done = AtExit{[&] {
                --busyConns_;
                c.inDispatch = false;
                if (c.suspended) {
                    c.suspended = false;
                    WatchConn(c);
                }
                // A handler that threw (the quit request) answers 0.
                Answer(c, answer.empty() ? EncodeAnswer(0) : answer);
            }};
            const pid_t outerPeer = currentPeer_;
            currentPeer_ = c.peerPid;
            auto restorePeer = AtExit{[&] { currentPeer_ = outerPeer; }};
            if (isQuery) {
                // A copy: the handler may take its own query back.
                QueryHandler h = query->second.handler;
                std::string reply = h(c.toHandle, f);
                if (reply.size() > kMaxQueryReply) reply.clear();
                answer = EncodeAnswer(int32_t(reply.size())) + reply;
            } else {
                answer = EncodeAnswer(handler_(c.toHandle, f));
            }
        }
    }
}

void NodeChannel::Answer(Conn& c, const std::string& bytes) {
    // A connection closed while its handler ran (the endpoint went) still
    // takes this last answer; one whose peer is gone does not.
    if (c.eof) return;
    c.out += bytes;
    FlushOut(c);
}

void NodeChannel::FlushOut(Conn& c) {
    while (!c.out.empty()) {
        ssize_t w = send(c.fd.get(), c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            c.out.erase(0, size_t(w));
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        c.dead = true; // the peer is gone
        reapPending_ = true;
        return;
    }
    if (c.out.size() > kMaxPendingOut) {
        c.dead = true;
        reapPending_ = true;
        return;
    }
    WatchConn(c);
}

void NodeChannel::WatchConn(Conn& c) {
    if (c.suspended || c.dead) return;
    uint32_t want = EPOLLIN | (c.out.empty() ? 0u : uint32_t(EPOLLOUT));
    if (want == c.watched) return;
    epoll_event ev {};
    ev.events = want;
    ev.data.u64 = c.id;
    int op = c.watched == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    if (epoll_ctl(epoll_.get(), op, c.fd.get(), &ev) == 0) c.watched = want;
}

void NodeChannel::CloseConn(uint64_t id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    if (it->second->inDispatch) {
        it->second->dead = true;
        reapPending_ = true;
        return;
    }
    conns_.erase(it); // closing the socket takes it out of the poll set
}

void NodeChannel::ReapDead() {
    if (!reapPending_) return;
    reapPending_ = false;
    for (auto it = conns_.begin(); it != conns_.end();) {
        if (it->second->dead && !it->second->inDispatch) {
            it = conns_.erase(it);
        } else {
            if (it->second->dead) reapPending_ = true;
            ++it;
        }
    }
}

// ---------------------------------------------------------------- sending

int NodeChannel::ConnectTo(uint16_t dest, SendStatus& why, bool waitForRoom) {
    why = SendStatus::Failed;
    if (!EnsureRuntimeDir()) return -1;
    std::string path = EndpointPath(runtimeDir_, dest);
    sockaddr_un addr;
    if (!FillAddress(path, addr)) {
        Fail("socket path too long: " + path);
        return -1;
    }
    UniqueFd fd = NewSocket();
    if (!fd) {
        Fail(std::string("cannot create a socket: ") + std::strerror(errno));
        return -1;
    }
    Clock::time_point deadline = Clock::now() + answerTimeout_;
    for (;;) {
        int e = Connect(fd.get(), addr);
        if (e == 0) break;
        if (e == ENOENT || e == ECONNREFUSED || e == ENOTDIR) {
            why = SendStatus::NoEndpoint;
            Fail("no program listens at " + path);
            return -1;
        }
        if (e != EAGAIN) {
            Fail("cannot connect to " + path + ": " + std::strerror(e));
            return -1;
        }
        // The receiver's backlog is full: it is alive but behind.
        if (!waitForRoom) {
            why = SendStatus::TimedOut;
            return -1;
        }
        if (Clock::now() >= deadline) {
            why = SendStatus::TimedOut;
            Fail("no room at " + path + " in time");
            return -1;
        }
        ServeReady(5);
    }
    if (!PeerOfSameUser(fd.get())) {
        Fail(path + " belongs to another user");
        return -1;
    }
    return fd.release();
}

SendResult NodeChannel::Exchange(int fd, const std::string& bytes, bool& nothingWritten, std::string* reply) {
    nothingWritten = true;
    SendResult r;
    Clock::time_point deadline = Clock::now() + answerTimeout_;
    size_t sent = 0;
    uint8_t answer[kAnswerSize];
    size_t got = 0;
    size_t replyLength = 0; // of a query's text, once its length has come
    bool lengthRead = false;
    for (;;) {
        if (lengthRead) {
            char buf[4096];
            ssize_t n = replyLength == reply->size()
                            ? 0
                            : recv(fd, buf, std::min(sizeof buf, replyLength - reply->size()), MSG_DONTWAIT);
            if (n > 0) reply->append(buf, size_t(n));
            if (reply->size() == replyLength) {
                r.status = SendStatus::Answered;
                return r;
            }
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                Fail("the receiver went away in the middle of its answer");
                r.status = SendStatus::Failed;
                return r;
            }
            if (n > 0) continue;
        } else if (sent < bytes.size()) {
            ssize_t w = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w > 0) {
                sent += size_t(w);
                nothingWritten = false;
                continue;
            }
            if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                Fail(std::string("the receiver went away: ") + std::strerror(errno));
                r.status = SendStatus::Failed;
                return r;
            }
        } else {
            ssize_t n = recv(fd, answer + got, kAnswerSize - got, MSG_DONTWAIT);
            if (n > 0) {
                got += size_t(n);
                if (got == kAnswerSize) {
                    r.answer = DecodeAnswer(answer);
                    if (reply) {
                        reply->clear();
                        if (r.answer < 0 || size_t(r.answer) > kMaxQueryReply) {
                            Fail("the answer announces a text of " + std::to_string(r.answer) + " bytes");
                            r.status = SendStatus::Failed;
                            return r;
                        }
                        replyLength = size_t(r.answer);
                        lengthRead = true;
                        continue;
                    }
                    r.status = SendStatus::Answered;
                    return r;
                }
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                r.status = SendStatus::Closed;
                return r;
            }
        }
        int wait = MsUntil(deadline);
        if (wait == 0) {
            Fail("no answer in time");
            r.status = SendStatus::TimedOut;
            return r;
        }
        SuspendBusy();
        pollfd p[2] = {{fd, short(!lengthRead && sent < bytes.size() ? POLLOUT : POLLIN), 0}, {epoll_.get(), POLLIN, 0}};
        int n = poll(p, epoll_ ? 2 : 1, wait);
        if (n > 0 && (p[1].revents & POLLIN)) ServeReady(0);
    }
}

SendResult NodeChannel::Send(uint16_t dest, const Frame& frame) {
    std::string bytes;
    if (!EncodeFrame(frame, bytes)) {
        Fail("the message's data is longer than " + std::to_string(kFrameMaxData) + " bytes");
        return {};
    }
    for (int attempt = 0;; ++attempt) {
        auto it = outgoing_.find(dest);
        if (it != outgoing_.end() && !it->second.busy && !StillOpen(it->second.fd.get())) {
            outgoing_.erase(it);
            it = outgoing_.end();
        }
        bool reused = it != outgoing_.end() && !it->second.busy;
        // A send from a handler that runs while this program already waits on
        // `dest` goes over a connection of its own, so answers never cross.
        UniqueFd temporary;
        int fd;
        if (reused) {
            fd = it->second.fd.get();
        } else {
            SendResult r;
            fd = ConnectTo(dest, r.status, true);
            if (fd < 0) return r;
            if (it == outgoing_.end()) {
                it = outgoing_.emplace(dest, Outgoing{}).first;
                it->second.fd.reset(fd);
            } else {
                temporary.reset(fd);
            }
        }
        bool kept = !temporary;
        if (kept) it->second.busy = true;
        bool nothingWritten = true;
        SendResult r;
        {
            auto release = AtExit{[&] {
                if (!kept) return;
                auto k = outgoing_.find(dest);
                if (k == outgoing_.end()) return;
                k->second.busy = false;
                // Only a connection whose last exchange ended in step is kept.
                if (r.status != SendStatus::Answered || k->second.drop) outgoing_.erase(k);
            }};
            r = Exchange(fd, bytes, nothingWritten);
        }
        // A kept connection the receiver dropped meanwhile: try once afresh.
        if (r.status == SendStatus::Failed && reused && nothingWritten && attempt == 0) continue;
        return r;
    }
}

SendResult NodeChannel::Query(uint16_t dest, const Frame& frame, std::string& reply) {
    reply.clear();
    std::string bytes;
    if (!EncodeFrame(frame, bytes)) {
        Fail("the message's data is longer than " + std::to_string(kFrameMaxData) + " bytes");
        return {};
    }
    SendResult r;
    UniqueFd fd(ConnectTo(dest, r.status, true));
    if (!fd) return r;
    bool nothingWritten;
    r = Exchange(fd.get(), bytes, nothingWritten, &reply);
    if (r.status != SendStatus::Answered) reply.clear();
    return r;
}

bool NodeChannel::Reachable(uint16_t dest) {
    auto it = outgoing_.find(dest);
    if (it != outgoing_.end()) {
        if (it->second.busy || StillOpen(it->second.fd.get())) return true;
        outgoing_.erase(it);
    }
    SendStatus why;
    int fd = ConnectTo(dest, why, false);
    if (fd < 0) return why == SendStatus::TimedOut; // alive, only its backlog is full
    outgoing_[dest].fd.reset(fd);
    return true;
}

void NodeChannel::Forget(uint16_t dest) {
    auto it = outgoing_.find(dest);
    if (it == outgoing_.end()) return;
    if (it->second.busy) {
        it->second.drop = true;
    } else {
        outgoing_.erase(it);
    }
}

} // namespace hv
