// Helpers shared by the channel's and the nodes' tests: a runtime directory
// of the test's own, raw sockets to play a misbehaving peer, and a channel
// served by a thread of its own.
#pragma once

#include "platform/posix/NodeChannel.h"
#include "platform/posix/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hvtest {

// A fresh directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or, with nullptr, removes) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The runtime directory the channel uses in this test process (it gets its
// own XDG_RUNTIME_DIR before any test runs).
std::string RuntimePath();

// Waits until `done` holds, checking every few milliseconds, at most `limit`.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

void WriteFile(const std::string& path, const std::string& text, int mode = 0644);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// A raw connection to an endpoint, for sending bytes that are not what a
// well-behaved program sends.
hv::UniqueFd RawConnect(uint16_t handle);
bool WriteAll(int fd, const std::string& bytes);
// The next 4-byte answer, or nothing when none comes within `limit` (or the
// connection ends).
std::optional<int32_t> ReadAnswer(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10));
// True when the peer closed the connection within `limit`.
bool ReadsEof(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10));

// A bare listening socket at a handle's socket path, for peers that accept
// but misbehave.
class RawListener {
public:
    explicit RawListener(uint16_t handle);
    ~RawListener();
    hv::UniqueFd Accept(std::chrono::milliseconds limit = std::chrono::seconds(10));
    int fd() const { return fd_.get(); }

private:
    hv::UniqueFd fd_;
    std::string path_;
};

// The bytes of a frame.
std::string FrameBytes(uint16_t msg, uint16_t wParam, uint32_t lParam, const std::string& data);

// A channel served by its own thread: every frame that reaches its handler
// is recorded and answered with `answer`.
class ThreadedReceiver {
public:
    struct Got {
        uint16_t toHandle;
        hv::Frame frame;
    };
    explicit ThreadedReceiver(int32_t answer = 0);
    ~ThreadedReceiver();
    // Set up before Start(): the channel belongs to the thread once started.
    hv::NodeChannel& channel() { return channel_; }
    void SetHandler(std::function<int32_t(uint16_t, const hv::Frame&)> h) { extra_ = std::move(h); }
    void Start();
    void Stop();
    std::vector<Got> Received();
    size_t Count();

private:
    hv::NodeChannel channel_;
    int32_t answer_;
    std::function<int32_t(uint16_t, const hv::Frame&)> extra_;
    std::mutex mutex_;
    std::vector<Got> got_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace hvtest
