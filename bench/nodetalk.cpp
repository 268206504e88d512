// The node channel's own limit: 32 senders, each sending 2,000 NodeTalk
// messages (NT_Log and NT_Caption in turn) and waiting for each answer, to
//   - the ceiling: a bare single-threaded epoll echo server in a process of
//     its own, which answers every frame without looking at it: what the
//     sockets allow one thread on one core;
//   - a NodeChannel receiver whose handler unpacks each NodeTalk record, in a
//     thread of the senders' process: what the channel leaves of it;
//   - the launcher itself, HVLAUNCH started as a program (headless, with no
//     nodes of its own) in a home of its own: its message loop takes every
//     frame into a NodeTalk message for its main window, which logs it or
//     changes the board line of the sender's node.
// The echo server and the launcher each run on one core of their own (the
// last core this program may use); the senders are threads on the other
// cores, with a channel each, as nodes are processes with one. The rounds of
// the receivers are interleaved at random. Goal: the launcher at least 0.8
// of the echo server's rate (medians); the program exits with 1 when it is
// missed. The launcher's memory is read after every round: apart from the
// node logs' own growth it should stay flat.
#include "common/core/NodeTalkRec.h"
#include "platform/posix/NodeChannel.h"
#include "platform/posix/RuntimeDir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <map>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

constexpr int kSenders = 32;
constexpr int kMessages = 2000;

struct OwnRuntimeDir {
    std::string base;
    OwnRuntimeDir() {
        char templ[] = "/tmp/hvbench-XXXXXX";
        base = mkdtemp(templ);
        setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    }
    ~OwnRuntimeDir() {
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }
};

hv::Frame NodeTalk(uint16_t id, uint16_t node, const std::string& text) {
    hv::Frame f;
    f.msg = hv::WM_NODETALK;
    f.wParam = id;
    f.lParam = hv::NodeTalkLParam(node);
    hv::ToBytes(hv::NodeTalkRec{id, text}, f.data);
    return f;
}

// Runs the senders against `dest`; returns the seconds from the common start
// to the last answer.
double RunSenders(uint16_t dest) {
    std::vector<std::unique_ptr<hv::NodeChannel>> channels;
    for (int i = 0; i < kSenders; ++i) channels.push_back(std::make_unique<hv::NodeChannel>());
    std::barrier start(kSenders + 1);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kSenders; ++i) {
        threads.emplace_back([&, i] {
            hv::NodeChannel& c = *channels[size_t(i)];
            uint16_t node = uint16_t(i + 1);
            hv::Frame log = NodeTalk(hv::NT_Log, node, "Downloading a file from the CD-ROM area");
            hv::Frame caption = NodeTalk(hv::NT_Caption, node, "Alice Moreau: Reading mail");
            start.arrive_and_wait();
            for (int m = 0; m < kMessages; ++m) {
                if (!c.Send(dest, m % 2 ? caption : log).ok()) ++failures;
            }
        });
    }
    start.arrive_and_wait();
    auto t0 = std::chrono::steady_clock::now();
    for (auto& t : threads) t.join();
    auto t1 = std::chrono::steady_clock::now();
    if (failures) std::fprintf(stderr, "nodetalk: %d sends failed\n", failures.load());
    return std::chrono::duration<double>(t1 - t0).count();
}

// The core the receivers run on, and the others, for the senders.
int ServerCore() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    int last = 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) last = c;
    return last;
}

void PinThisThread(int core, bool except) {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    if (except) {
        if (CPU_COUNT(&set) > 1) CPU_CLR(core, &set);
    } else {
        CPU_ZERO(&set);
        CPU_SET(core, &set);
    }
    sched_setaffinity(0, sizeof set, &set);
}

// Starts a program with this thread pinned to the server core for the
// moment, so the program and every thread it starts run there.
pid_t SpawnOnServerCore(const std::string& program, char** argv, posix_spawn_file_actions_t* fa) {
    cpu_set_t before;
    sched_getaffinity(0, sizeof before, &before);
    PinThisThread(ServerCore(), false);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), fa, nullptr, argv, environ) != 0) pid = -1;
    sched_setaffinity(0, sizeof before, &before);
    return pid;
}

// The echo server's loop, in its own process (started as this program with
// --hv-echo-server=PATH): one epoll loop, one 4-byte answer per frame.
int RunEchoServer(const std::string& path) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    unlink(path.c_str());
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 128) != 0) return 1;
    int ep = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.fd = listener;
    epoll_ctl(ep, EPOLL_CTL_ADD, listener, &ev);
    std::map<int, std::string> pending; // bytes of a frame not yet whole, by connection
    static char buf[65536];
    static const char answers[4 * 4096] = {};
    epoll_event events[64];
    for (;;) {
        int n = epoll_wait(ep, events, 64, -1);
        for (int e = 0; e < n; ++e) {
            int fd = events[e].data.fd;
            if (fd == listener) {
                int c;
                while ((c = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                    epoll_event ce {};
                    ce.events = EPOLLIN;
                    ce.data.fd = c;
                    epoll_ctl(ep, EPOLL_CTL_ADD, c, &ce);
                }
                continue;
            }
            ssize_t got = recv(fd, buf, sizeof buf, 0);
            if (got <= 0) {
                if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
                    close(fd);
                    pending.erase(fd);
                }
                continue;
            }
            std::string& in = pending[fd];
            in.append(buf, size_t(got));
            size_t pos = 0, frames = 0;
            while (in.size() - pos >= 14) {
                size_t len = 14 + (uint8_t(in[pos + 12]) | uint8_t(in[pos + 13]) << 8);
                if (in.size() - pos < len) break;
                pos += len;
                ++frames;
            }
            in.erase(0, pos);
            for (size_t left = frames * 4; left > 0;) {
                ssize_t w = send(fd, answers, std::min(left, sizeof answers), MSG_NOSIGNAL);
                if (w <= 0) break;
                left -= size_t(w);
            }
        }
    }
}

// The ceiling as a receiver: the echo server's process, started once for all
// rounds on the server core.
class EchoServer {
public:
    uint16_t handle() const { return handle_; }
    explicit EchoServer(uint16_t handle) : handle_(handle) {
        path_ = hv::EndpointPath(hv::RuntimeDir().path, handle);
        std::string self = std::filesystem::read_symlink("/proc/self/exe");
        std::string arg = "--hv-echo-server=" + path_;
        char* argv[] = {self.data(), arg.data(), nullptr};
        pid_ = SpawnOnServerCore(self, argv, nullptr);
        for (int i = 0; i < 500 && pid_ > 0 && access(path_.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (pid_ <= 0 || access(path_.c_str(), F_OK) != 0) std::abort();
    }
    ~EchoServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        unlink(path_.c_str());
    }

private:
    uint16_t handle_;
    std::string path_;
    pid_t pid_ = -1;
};

// A NodeChannel receiver with a handler that unpacks each record, as the
// launcher's window handler does before it acts on it.
class ChannelServer {
public:
    uint16_t handle() const { return handle_; }
    explicit ChannelServer(uint16_t handle) : handle_(handle) {
        channel_.AcceptMessage(hv::WM_NODETALK, hv::NodeTalkRec::Size, hv::NodeTalkRec::Size);
        channel_.SetHandler([this](uint16_t, const hv::Frame& f) {
            hv::NodeTalkRec rec;
            if (hv::FromBytes(f.data, rec)) received_ += rec.ComMsg.size() > 0;
            return 0;
        });
        if (!channel_.OpenEndpointAt(handle)) std::abort();
        thread_ = std::thread([this] {
            while (!stop_) channel_.Poll(50);
        });
    }
    ~ChannelServer() {
        stop_ = true;
        thread_.join();
    }

private:
    uint16_t handle_;
    hv::NodeChannel channel_;
    uint64_t received_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The launcher program, started once for all rounds, in a home with no nodes.
class LauncherServer {
public:
    static LauncherServer& Get() {
        static LauncherServer l;
        return l;
    }
    bool ok() const { return handle_ != 0; }
    uint16_t handle() const { return handle_; }

    // Resident memory of the launcher in kB.
    long RssKb() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return 0;
    }
    void RoundDone() {
        long kb = RssKb();
        if (rounds_++ == 0) firstRss_ = kb;
        lastRss_ = kb;
    }

    ~LauncherServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (!home_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(home_, ec);
        }
        if (rounds_ > 1) {
            // Every round adds one log line of 53 bytes per NT_Log.
            long logKb = long(rounds_ - 1) * kSenders * (kMessages / 2) * 53 / 1024;
            std::fprintf(stderr,
                         "nodetalk: launcher memory after round 1: %ld kB, after round %d: %ld kB "
                         "(+%ld kB; the node logs took %ld kB meanwhile)\n",
                         firstRss_, rounds_, lastRss_, lastRss_ - firstRss_, logKb);
        }
    }

private:
    LauncherServer() {
        std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        std::string program = self + "/HVLAUNCH";
        if (access(program.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "nodetalk: %s not built; the launcher is left out\n", program.c_str());
            return;
        }
        char templ[] = "/tmp/hvbench-home-XXXXXX";
        home_ = mkdtemp(templ);
        std::ofstream(home_ + "/HV_DIRS.INI") << "HVLAUNCHDIR=" << home_ << "/\r\n";
        std::ofstream(home_ + "/HV_CFG.INI") << "[LOAD]\r\n";
        std::string run = std::string(getenv("XDG_RUNTIME_DIR")) + "/harborvue";
        std::string cfg = "CFG=" + home_ + "/";
        char* argv[] = {program.data(), cfg.data(), nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addchdir_np(&fa, home_.c_str());
        posix_spawn_file_actions_addopen(&fa, 2, (home_ + "/console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_ = SpawnOnServerCore(program, argv, &fa);
        posix_spawn_file_actions_destroy(&fa);
        // Its endpoint is the one socket of the runtime directory.
        for (int i = 0; i < 1000 && pid_ > 0 && !handle_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(run, ec)) {
                std::string n = e.path().filename();
                if (n.size() == 13 && n.rfind("win-", 0) == 0) handle_ = uint16_t(std::stoul(n.substr(4, 4), nullptr, 16));
            }
        }
        if (!handle_) std::fprintf(stderr, "nodetalk: the launcher did not open its endpoint\n");
    }

    std::string home_;
    pid_t pid_ = -1;
    uint16_t handle_ = 0;
    int rounds_ = 0;
    long firstRss_ = 0, lastRss_ = 0;
};

OwnRuntimeDir& BenchRuntimeDir() {
    static OwnRuntimeDir dir;
    return dir;
}

// Seconds of every round, by receiver.
std::map<std::string, std::vector<double>>& Rounds() {
    static std::map<std::string, std::vector<double>> r;
    return r;
}

template <class Server>
void BM_NodeTalk(benchmark::State& state) {
    BenchRuntimeDir();
    static Server server(0x1A2C + (std::is_same_v<Server, EchoServer> ? 0 : 1));
    for (auto _ : state) {
        double t = RunSenders(server.handle());
        Rounds()[std::is_same_v<Server, EchoServer> ? "echo" : "channel"].push_back(t);
        state.SetIterationTime(t);
    }
    state.counters["msgs_per_s"] =
        benchmark::Counter(double(kSenders) * kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Launcher(benchmark::State& state) {
    BenchRuntimeDir();
    LauncherServer& l = LauncherServer::Get();
    if (!l.ok()) {
        state.SkipWithError("HVLAUNCH could not be started");
        return;
    }
    for (auto _ : state) {
        double t = RunSenders(l.handle());
        Rounds()["launcher"].push_back(t);
        state.SetIterationTime(t);
    }
    l.RoundDone();
    state.counters["msgs_per_s"] =
        benchmark::Counter(double(kSenders) * kMessages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rss_kb"] = double(l.RssKb());
}

BENCHMARK_TEMPLATE(BM_NodeTalk, EchoServer)->Name("nodetalk/epoll_echo_ceiling")->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_NodeTalk, ChannelServer)->Name("nodetalk/channel_receiver")->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Launcher)->Name("nodetalk/launcher")->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

// The rounds of the three receivers are interleaved at random, so that a
// busy machine slows them alike and their rates stay comparable.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--hv-echo-server=", 17) == 0) return RunEchoServer(argv[i] + 17);
    // The senders run on every core but the receivers' one.
    PinThisThread(ServerCore(), true);
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (char* a : args)
        given = given || std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    if (!given)
        args.push_back(interleave.data());
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double messages = double(kSenders) * kMessages;
    const double echo = Median(Rounds()["echo"]), launcher = Median(Rounds()["launcher"]);
    if (echo <= 0 || launcher <= 0) {
        std::fprintf(stderr, "nodetalk: the echo server or the launcher did not run; no goal can be judged\n");
        return 1;
    }
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    const double ratio = echo / launcher;
    std::printf("nodetalk: epoll echo ceiling %.0f msgs/s, launcher %.0f msgs/s (medians; receivers on core %d, "
                "load average %.2f): %.2f of the ceiling, goal 0.8: %s\n",
                messages / echo, messages / launcher, ServerCore(), load, ratio, ratio >= 0.8 ? "met" : "NOT MET");
    return ratio >= 0.8 ? 0 : 1;
}
