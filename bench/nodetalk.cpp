// The node channel's own limit: 32 senders, each sending 2,000 NodeTalk
// messages (NT_Log and NT_Caption in turn) and waiting for each answer, to
//   - a bare single-threaded echo server (a poll loop that answers every
//     frame without looking at it): what the sockets allow one thread, and
//   - a NodeChannel receiver whose handler unpacks each NodeTalk record: what
//     the channel leaves of it.
// Both receivers run in one thread each; the senders are threads with a
// channel of their own, as nodes are processes with one.
#include "common/core/NodeTalkRec.h"
#include "platform/posix/NodeChannel.h"
#include "platform/posix/RuntimeDir.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// The bare echo server: one poll loop, one 4-byte answer per frame.
class EchoServer {
public:
    explicit EchoServer(uint16_t handle) {
        std::string path = hv::EndpointPath(hv::RuntimeDir().path, handle);
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        unlink(path.c_str());
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 64) != 0) std::abort();
        path_ = path;
        thread_ = std::thread([this] { Loop(); });
    }
    ~EchoServer() {
        stop_ = true;
        thread_.join();
        for (auto& c : conns_) close(c.fd);
        close(listener_);
        unlink(path_.c_str());
    }

private:
    struct Conn {
        int fd;
        std::string in;
    };
    void Loop() {
        std::vector<pollfd> fds;
        char buf[65536];
        while (!stop_) {
            fds.assign(1, pollfd{listener_, POLLIN, 0});
            for (auto& c : conns_) fds.push_back(pollfd{c.fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                int fd;
                while ((fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) conns_.push_back({fd, {}});
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                Conn& c = conns_[i - 1];
                ssize_t n = recv(c.fd, buf, sizeof buf, 0);
                if (n <= 0) continue; // a closed one stays until the run ends
                c.in.append(buf, size_t(n));
                size_t pos = 0, answers = 0;
                while (c.in.size() - pos >= 14) {
                    size_t len = 14 + (uint8_t(c.in[pos + 12]) | uint8_t(c.in[pos + 13]) << 8);
                    if (c.in.size() - pos < len) break;
                    pos += len;
                    ++answers;
                }
                c.in.erase(0, pos);
                std::string out(4 * answers, '\0');
                if (!out.empty()) send(c.fd, out.data(), out.size(), MSG_NOSIGNAL);
            }
        }
    }
    int listener_ = -1;
    std::string path_;
    std::vector<Conn> conns_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A NodeChannel receiver with a handler that unpacks each record, as the
// launcher's window handler does before it acts on it.
class ChannelServer {
public:
    explicit ChannelServer(uint16_t handle) {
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
    hv::NodeChannel channel_;
    uint64_t received_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

template <class Server>
void BM_NodeTalk(benchmark::State& state) {
    OwnRuntimeDir dir;
    Server server(0x1A2C);
    for (auto _ : state) state.SetIterationTime(RunSenders(0x1A2C));
    state.counters["msgs_per_s"] =
        benchmark::Counter(double(kSenders) * kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_TEMPLATE(BM_NodeTalk, EchoServer)->Name("nodetalk/bare_echo_server")->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_NodeTalk, ChannelServer)->Name("nodetalk/channel_receiver")->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
