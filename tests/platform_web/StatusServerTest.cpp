// The status server in-process, on the real message loop: clients are plain
// non-blocking sockets of the test, served while the test pumps the loop,
// so a server that waited for any of them would never answer the next.
#include "platform/Platform.h"
#include "platform/StatusServer.h"
#include "platform/posix/UniqueFd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kPage = "<!doctype html><title>board</title><p>the page</p>\n";

// Runs the loop until `done` holds, at most `limit`.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        if (!hv::PumpOneMessage())
            std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct Reply {
    std::string head; // status line and headers
    std::string body;
    bool complete = false;
    int Code() const { return head.size() > 12 ? std::stoi(head.substr(9, 3)) : 0; }
    std::string Header(const std::string& name) const {
        std::smatch m;
        return std::regex_search(head, m, std::regex("\r\n" + name + ": ([^\r]*)", std::regex::icase)) ? m[1].str()
                                                                                                         : "";
    }
};

// A client on a non-blocking socket; whatever it waits for, the loop is
// served meanwhile.
class Client {
public:
    explicit Client(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS)
            ADD_FAILURE() << "connect: " << std::strerror(errno);
    }
    int fd() const { return fd_.get(); }

    // Sends everything; false when the server closed the connection first.
    bool Send(const std::string& bytes) {
        size_t sent = 0;
        bool broken = false;
        PumpUntil([&] {
            ssize_t k = ::send(fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (k > 0)
                sent += size_t(k);
            else if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)
                broken = true;
            return broken || sent == bytes.size();
        });
        return !broken && sent == bytes.size();
    }

    // The next answer (its Content-Length tells where it ends; an answer to
    // HEAD has none of its body).
    Reply Receive(bool head = false) {
        Reply r;
        PumpUntil([&] {
            const bool open = Read();
            const size_t end = buf_.find("\r\n\r\n");
            if (end != std::string::npos) {
                r.head = buf_.substr(0, end);
                const std::string len = r.Header("Content-Length");
                const size_t want = head || len.empty() ? 0 : std::stoul(len);
                if (buf_.size() - end - 4 >= want) {
                    r.body = buf_.substr(end + 4, want);
                    buf_.erase(0, end + 4 + want);
                    r.complete = true;
                    return true;
                }
            }
            return !open;
        });
        return r;
    }

    // True when the server closes the connection within `limit` (what it
    // still sends is dropped).
    bool Closed(std::chrono::milliseconds limit = 20s) {
        return PumpUntil([&] { return !Read(); }, limit);
    }

private:
    // Takes what has arrived; false once the connection has ended.
    bool Read() {
        char chunk[65536];
        ssize_t k = ::recv(fd(), chunk, sizeof chunk, 0);
        if (k > 0)
            buf_.append(chunk, size_t(k));
        return k > 0 || (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }

    hv::UniqueFd fd_;
    std::string buf_;
};

std::string Get(const std::string& path, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

class StatusServerTest : public ::testing::Test {
protected:
    void Start(hv::StatusServerLimits limits = {}) {
        server = std::make_unique<hv::StatusServer>(kPage, [this] { return status(); }, limits);
        std::string why;
        ASSERT_TRUE(server->Listen("127.0.0.1", 0, &why)) << why;
        port = server->Port();
        ASSERT_NE(port, 0);
    }
    Reply Ask(const std::string& request, bool head = false) {
        Client c(port);
        EXPECT_TRUE(c.Send(request));
        return c.Receive(head);
    }
    void TearDown() override {
        server.reset();
        PumpUntil([] { return !hv::PumpOneMessage(); }, 2s);
    }

    int calls = 0;
    std::function<std::string()> status = [this] { return "{\"calls\":" + std::to_string(++calls) + "}"; };
    std::unique_ptr<hv::StatusServer> server;
    uint16_t port = 0;
};

TEST_F(StatusServerTest, ServesThePageAndAFreshStatusEachTime) {
    Start();
    EXPECT_EQ(server->Url(), "http://127.0.0.1:" + std::to_string(port) + "/");
    Reply page = Ask(Get("/"));
    ASSERT_TRUE(page.complete);
    EXPECT_EQ(page.Code(), 200);
    EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.body, kPage);
    EXPECT_EQ(page.Header("Cache-Control"), "no-store");
    EXPECT_NE(page.Header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    for (const char* path : {"/status.json", "/status.json?t=17"}) {
        Reply json = Ask(Get(path));
        EXPECT_EQ(json.Code(), 200) << path;
        EXPECT_EQ(json.Header("Content-Type"), "application/json");
    }
    EXPECT_EQ(Ask(Get("/status.json")).body, "{\"calls\":3}");
}

// HEAD: the headers of GET and no body, so the next answer on the same
// connection starts where the client expects it.
TEST_F(StatusServerTest, HeadAnswersWithoutABody) {
    Start();
    Client c(port);
    ASSERT_TRUE(c.Send("HEAD / HTTP/1.1\r\nHost: x\r\n\r\n"));
    Reply head = c.Receive(true);
    EXPECT_EQ(head.Code(), 200);
    EXPECT_EQ(head.Header("Content-Length"), std::to_string(kPage.size()));
    ASSERT_TRUE(c.Send(Get("/status.json")));
    Reply next = c.Receive();
    EXPECT_EQ(next.Code(), 200) << next.head;
    EXPECT_EQ(next.body, "{\"calls\":1}");
}

// Other methods and other paths, pipelined on one connection: each is
// answered in turn and nothing but the two paths is served.
TEST_F(StatusServerTest, OnlyGetAndHeadOfTheTwoPaths) {
    Start();
    struct Case {
        std::string request;
        int code;
    };
    const std::vector<Case> cases = {
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 405},
        {"PUT /status.json HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}", 405},
        {"DELETE /status.json HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {Get("/index.html"), 404},
        {Get("/status.json/"), 404},
        {Get("/../../etc/passwd"), 404},
        {Get("//status.json"), 404},
        {Get("/STATUS.JSON"), 404},
        {Get("/"), 200},
    };
    Client client(port);
    std::string all;
    for (const Case& c : cases)
        all += c.request;
    ASSERT_TRUE(client.Send(all));
    for (const Case& c : cases) {
        Reply r = client.Receive();
        ASSERT_TRUE(r.complete) << c.request;
        EXPECT_EQ(r.Code(), c.code) << c.request;
        if (c.code == 405) {
            EXPECT_EQ(r.Header("Allow"), "GET, HEAD");
        }
    }
    EXPECT_EQ(calls, 0); // no refused request asked for the status
}

// A request beyond the limit, in its head or in a body, is answered 413 and
// closed, however much more the client sends; the server goes on.
TEST_F(StatusServerTest, OversizedRequestsAreRefused) {
    Start();
    const std::string longHead = "GET / HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(20000, 'a') + "\r\n\r\n";
    const std::string manyHeaders = [] {
        std::string r = "GET /status.json HTTP/1.1\r\nHost: x\r\n";
        for (int i = 0; i < 2000; ++i)
            r += "X-" + std::to_string(i) + ": v\r\n";
        return r + "\r\n";
    }();
    const std::string bigBody = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 50000000\r\n\r\n" + std::string(1 << 20, 'b');
    for (const std::string* request : {&longHead, &manyHeaders, &bigBody}) {
        Client c(port);
        c.Send(*request);
        Reply r = c.Receive();
        EXPECT_EQ(r.Code(), 413) << request->substr(0, 40);
        EXPECT_TRUE(c.Closed()) << request->substr(0, 40);
    }
    EXPECT_EQ(Ask(Get("/")).Code(), 200);
    EXPECT_EQ(calls, 0);
}

// A request that trickles in is answered 408 and closed when its time is
// up; a connection left idle after its answer is closed.
TEST_F(StatusServerTest, SlowAndIdleConnectionsAreClosed) {
    Start({.idleSeconds = 1, .requestSeconds = 1});
    Client slow(port);
    ASSERT_TRUE(slow.Send("GET / HTTP/1.1\r\nHo"));
    Client idle(port);
    ASSERT_TRUE(idle.Send(Get("/")));
    EXPECT_EQ(idle.Receive().Code(), 200);
    EXPECT_EQ(slow.Receive().Code(), 408);
    EXPECT_TRUE(slow.Closed());
    EXPECT_TRUE(idle.Closed());
    EXPECT_TRUE(PumpUntil([&] { return server->Connections() == 0; }));
}

// 200 connections that never send a byte: the server keeps at most its
// limit, the quietest going first, and the next visitor is answered.
TEST_F(StatusServerTest, AnIdleCrowdNeverLocksOutTheNextVisitor) {
    Start();
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < 200; ++i) {
        crowd.push_back(std::make_unique<Client>(port));
        // Taken as they come: a crowd that outran the kernel's backlog
        // would only wait there.
        PumpUntil([] { return !hv::PumpOneMessage(); }, 1s);
    }
    int closed = 0;
    EXPECT_TRUE(PumpUntil([&] {
        closed = 0;
        for (auto& c : crowd)
            closed += c->Closed(0ms);
        return closed == 200 - 64;
    })) << closed << " closed, " << server->Connections() << " kept";
    EXPECT_LE(server->Connections(), 64);
    Reply r = Ask(Get("/status.json"));
    EXPECT_EQ(r.Code(), 200);
    EXPECT_LE(server->Connections(), 64);
}

// A client that asks and asks but reads nothing is dropped once its unread
// answers pass the limit; another is served all the while.
TEST_F(StatusServerTest, AClientThatNeverReadsIsDropped) {
    Start({.maxUnsentBytes = 64 * 1024});
    Client stuck(port);
    int small = 4096;
    ::setsockopt(stuck.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string burst;
    for (int i = 0; i < 40; ++i)
        burst += Get("/");
    // The server's reset shows as a failing send.
    int rounds = 0;
    bool dropped = PumpUntil([&] {
        ssize_t k = ::send(stuck.fd(), burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return true;
        if (++rounds % 100 == 0) { // the rest of the world is answered meanwhile
            EXPECT_EQ(Ask(Get("/status.json")).Code(), 200);
        }
        PumpUntil([] { return !hv::PumpOneMessage(); }, 1s);
        return false;
    });
    EXPECT_TRUE(dropped) << rounds << " bursts";
}

// Bytes that are no request, and an upgrade to another protocol, end their
// connection; neither stops the server.
TEST_F(StatusServerTest, GarbageAndUpgradesEndTheirConnection) {
    Start();
    for (const std::string& bytes :
         {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03garbage\r\n\r\n", 23),
          std::string("GET / HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"),
          std::string("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")}) {
        Client c(port);
        ASSERT_TRUE(c.Send(bytes));
        EXPECT_TRUE(c.Closed()) << bytes;
    }
    EXPECT_EQ(Ask(Get("/")).Code(), 200);
}

TEST_F(StatusServerTest, AFailingStatusIsAnswered500) {
    status = []() -> std::string { throw std::runtime_error("the board is gone"); };
    Start();
    testing::internal::CaptureStderr();
    Reply r = Ask(Get("/status.json"));
    std::string console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.Code(), 500);
    EXPECT_NE(console.find("no status to show: the board is gone"), std::string::npos) << console;
    EXPECT_EQ(Ask(Get("/")).Code(), 200);
}

// What cannot be listened at says why; the server object stays usable.
TEST(StatusServerListen, FailuresSayWhy) {
    hv::UniqueFd taken(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(taken.get(), 1), 0);
    socklen_t len = sizeof a;
    ::getsockname(taken.get(), reinterpret_cast<sockaddr*>(&a), &len);
    const uint16_t inUse = ntohs(a.sin_port);

    struct Case {
        std::string address;
        uint16_t port;
        std::string why;
    };
    for (const Case& c : std::vector<Case>{{"127.0.0.1", inUse, "in use"},
                                           {"no.such.host", 8080, "\"no.such.host\" is not an IP address"},
                                           {"", 8080, "\"\" is not an IP address"},
                                           {"192.0.2.1", 8080, "not available"}}) {
        hv::StatusServer server("", [] { return ""; });
        std::string why;
        EXPECT_FALSE(server.Listen(c.address, c.port, &why)) << c.address;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.address << ": " << why;
        EXPECT_EQ(server.Url(), "");
    }
    hv::StatusServer v6("", [] { return ""; });
    std::string why;
    if (v6.Listen("::1", 0, &why)) {
        EXPECT_EQ(v6.Url(), "http://[::1]:" + std::to_string(v6.Port()) + "/");
    }
    hv::StatusServer local("", [] { return ""; });
    ASSERT_TRUE(local.Listen("localhost", 0, &why)) << why;
    EXPECT_EQ(local.Url(), "http://127.0.0.1:" + std::to_string(local.Port()) + "/");
}

} // namespace
