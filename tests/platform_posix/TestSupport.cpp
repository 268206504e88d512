/*
 * Gives the tests a private world on the real file system and real Unix sockets. A global test
 * environment creates a temporary directory and points XDG_RUNTIME_DIR at it before the first
 * test, so the endpoint paths used by the raw connections and the bare listener resolve inside it.
 * The socket helpers bound their waits for input with poll, so a silent peer fails a test instead
 * of hanging it. The threaded receiver polls its channel on its own thread and shares the recorded
 * frames with the test through a mutex.
 */
#include "tests/platform_posix/TestSupport.h"

#include "common/core/Records.h"
#include "platform/posix/NodeChannel.h"
#include "platform/posix/RuntimeDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace hvtest {

namespace {

std::string MakeTempDir() {
    // A writable array, because mkdtemp replaces the X's in place and returns the same buffer.
    char templ[] = "/tmp/hvtest-XXXXXX";
    char* p = mkdtemp(templ);
    if (!p) std::abort();
    return p;
}

// Every test process gets a runtime directory of its own, so tests that run
// at the same time never meet.
class OwnRuntimeDir : public ::testing::Environment {
public:
    void SetUp() override {
        base_ = MakeTempDir();
        setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
        // A channel clears its directory of stale sockets when it first uses
        // it, trying a connect to each socket there; done now, while it is
        // empty, that never reaches a listener a test has made.
        hv::RemoveStaleEndpointsOnce(hv::RuntimeDir().path);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }

private:
    std::string base_;
};

// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// object.
[[maybe_unused]] ::testing::Environment* const kRuntimeEnv =
    ::testing::AddGlobalTestEnvironment(new OwnRuntimeDir);

bool FillAddress(const std::string& path, sockaddr_un& a) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    // Strictly shorter than the array, so the zeroed buffer always leaves a terminating NUL: with
    // the 108 bytes Linux has, 107 characters fit and 108 are refused.
    if (path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.data(), path.size());
    return true;
}

} // namespace

TempDir::TempDir() : path_(MakeTempDir()) {}
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, since setenv may invalidate the pointer. An empty old_ means the
    // variable was unset, which differs from set to an empty string.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

std::string RuntimePath() {
    hv::RuntimeDirResult r = hv::RuntimeDir();
    EXPECT_TRUE(r.ok()) << r.error;
    return r.path;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so even a zero limit checks it once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void WriteFile(const std::string& path, const std::string& text, int mode) {
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << text;
    }
    // After the stream has closed, so a read-only mode can't hinder the write; chmod also ignores
    // the umask.
    chmod(path.c_str(), mode_t(mode));
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // lstat doesn't follow links, so a dangling symlink counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

hv::UniqueFd RawConnect(uint16_t handle) {
    sockaddr_un a;
    if (!FillAddress(hv::EndpointPath(RuntimePath(), handle), a)) return {};
    hv::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
    return fd;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into a failed send; otherwise SIGPIPE would end the
        // test process.
        ssize_t w = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (w <= 0) return false;
        done += size_t(w);
    }
    return true;
}

std::optional<int32_t> ReadAnswer(int fd, std::chrono::milliseconds limit) {
    uint8_t b[4];
    size_t got = 0;
    auto end = std::chrono::steady_clock::now() + limit;
    while (got < 4) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        // Asks only for the missing bytes: after 3 have come it requests 1, leaving a following
        // answer in the socket.
        ssize_t n = recv(fd, b + got, 4 - got, 0);
        if (n <= 0) return std::nullopt;
        got += size_t(n);
    }
    return hv::le::i32(b);
}

bool ReadsEof(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(limit.count())) <= 0) return false;
    char c;
    // Pending data gives false and loses one byte; a reset also gives false, as recv then returns
    // -1.
    return recv(fd, &c, 1, 0) == 0;
}

RawListener::RawListener(uint16_t handle) : path_(hv::EndpointPath(RuntimePath(), handle)) {
    sockaddr_un a;
    FillAddress(path_, a);
    fd_.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
    EXPECT_EQ(listen(fd_.get(), 16), 0);
}

// Closing a Unix socket leaves its file behind, and a later bind to the same path would fail.
RawListener::~RawListener() { unlink(path_.c_str()); }

hv::UniqueFd RawListener::Accept(std::chrono::milliseconds limit) {
    pollfd p{fd_.get(), POLLIN, 0};
    if (poll(&p, 1, int(limit.count())) <= 0) return {};
    return hv::UniqueFd(accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

std::string FrameBytes(uint16_t msg, uint16_t wParam, uint32_t lParam, const std::string& data) {
    std::string out;
    hv::Frame f{msg, wParam, lParam, data};
    EXPECT_TRUE(hv::EncodeFrame(f, out));
    return out;
}

ThreadedReceiver::ThreadedReceiver(int32_t answer) : answer_(answer) {
    channel_.SetHandler([this](uint16_t to, const hv::Frame& f) {
        // Runs before the lock is taken, so the handler may call Count() or Received() without
        // deadlock; the frame is recorded only once it returns.
        int32_t r = extra_ ? extra_(to, f) : answer_;
        std::lock_guard<std::mutex> lock(mutex_);
        got_.push_back({to, f});
        return r;
    });
}

ThreadedReceiver::~ThreadedReceiver() { Stop(); }

void ThreadedReceiver::Start() {
    thread_ = std::thread([this] {
        while (!stop_) channel_.Poll(10);
    });
}

void ThreadedReceiver::Stop() {
    // Never cleared again, so a receiver can't be restarted; the joinable check lets the
    // destructor repeat an explicit Stop().
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::vector<ThreadedReceiver::Got> ThreadedReceiver::Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return got_;
}

size_t ThreadedReceiver::Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return got_.size();
}

} // namespace hvtest
