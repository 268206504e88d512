// links: hvnode hvchannel hvcore
// Bytes any program sends a node, the whole way: a Unix socket to a node's
// endpoint (the node client library on the node channel) and the messages
// hvnode_poll hands the node program. Every message is a NodeTalk message
// whose text is zero-terminated and at most 255 characters long.
#include "SocketPeer.h"

#include "nodes/hvnode.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

hvnode* Node() {
    fuzzpeer::UseRuntimeDirHere();
    char why[256];
    hvnode* n = hvnode_open(0x1A2C, 3, why, sizeof why);
    if (!n)
        std::abort();
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static hvnode* node = Node();
    const int fd = fuzzpeer::Connect(hvnode_handle(node));
    hvnode_message m;
    auto take = [&](int wait) {
        while (hvnode_poll(node, wait, &m) == 1) {
            if (std::memchr(m.text, 0, sizeof m.text) == nullptr)
                std::abort();
            wait = 0;
        }
    };
    for (size_t sent = 0; sent < size;) {
        ssize_t k = ::send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (k > 0)
            sent += size_t(k);
        else if (errno == EAGAIN)
            take(1);
        else
            break;
    }
    ::shutdown(fd, SHUT_WR);
    // Until the node has read everything and closed its side.
    char buf[4096];
    for (int rounds = 0;; ++rounds) {
        if (rounds > 100000)
            std::abort(); // the node never finished with the connection
        take(1);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            continue;
        ssize_t k = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR))
            break;
    }
    ::close(fd);
    take(0);
    return 0;
}
