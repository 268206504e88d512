// A small read-only web server on the program's message loop, for the
// launcher's status page: "/" answers a fixed page, "/status.json" what a
// function of the program returns at that moment. Nothing else is served.
//
// - Only GET and HEAD are answered (any other method: 405 with "Allow"), any
//   other path is 404. Requests are read by the toolkit's HTTP server; this
//   layer only bounds what a client may cost:
// - a request (its head and any body) larger than maxRequestBytes is
//   answered 413 and its connection closed; one not complete within
//   requestSeconds of its first byte is answered 408 and closed;
// - at most maxConnections connections are kept: a new one beyond that
//   closes the one that has been quiet longest, so an idle crowd never locks
//   out the next visitor; a connection idle for idleSeconds is closed;
// - a client that does not read its answers is dropped once more than
//   maxUnsentBytes wait for it, or when nothing it was sent has moved for
//   idleSeconds.
// Sockets never block: a slow or stuck client costs the loop nothing. The
// page and the status function run on the message loop (the thread of the
// program's windows), as any other handler does; the function must not pump
// the loop. The server itself is a module beside the program, loaded by the
// first Listen, so a program that never listens loads no network library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace hv {

struct StatusServerLimits {
    size_t maxRequestBytes = 16 * 1024;
    int maxConnections = 64;
    int idleSeconds = 60;
    int requestSeconds = 10;
    size_t maxUnsentBytes = 256 * 1024;
};

class StatusServer {
public:
    // page: the HTML text of "/" (UTF-8); status: the JSON text of
    // "/status.json" (UTF-8), called once for every GET or HEAD of it. An
    // exception from it is answered 500 and written to the console.
    StatusServer(std::string page, std::function<std::string()> status, StatusServerLimits limits = {});
    ~StatusServer();
    StatusServer(const StatusServer&) = delete;
    StatusServer& operator=(const StatusServer&) = delete;

    // Starts listening at an IPv4 or IPv6 address ("localhost" is
    // 127.0.0.1) and a port (0: one the system picks). False, with the
    // reason in *why, when the address is no address or cannot be bound
    // (in use, no permission, not this machine's), or when the server's
    // module cannot be loaded.
    bool Listen(const std::string& address, uint16_t port, std::string* why);
    // The port listened at (0 before a successful Listen).
    uint16_t Port() const;
    // "http://127.0.0.1:8080/" ("http://[::1]:8080/" for IPv6).
    std::string Url() const;
    // Connections open at this moment.
    int Connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace hv
