// A pseudo-terminal for tests of what the batch forms show on a terminal:
// the slave end is what a program's standard error would be, the master end
// what the terminal receives.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace hvtest {

class Pty {
public:
    Pty() {
        struct termios raw {};
        cfmakeraw(&raw); // bytes as written: no LF to CR LF on the way
        if (::openpty(&master_, &slave_, nullptr, &raw, nullptr) != 0)
            master_ = slave_ = -1;
    }
    ~Pty() {
        if (master_ >= 0)
            ::close(master_);
        CloseSlave();
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0; }
    int slave() const { return slave_; }
    void CloseSlave() {
        if (slave_ >= 0)
            ::close(slave_);
        slave_ = -1;
    }
    // Everything the terminal has received so far; waits up to `ms` for the
    // first byte, then reads until nothing more comes for a moment or the
    // other side has closed.
    std::string Read(int ms = 2000) {
        std::string out;
        char buf[4096];
        int wait = ms;
        for (;;) {
            struct pollfd p {master_, POLLIN, 0};
            if (::poll(&p, 1, wait) <= 0)
                return out;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                return out; // EIO once every slave is closed
            out.append(buf, size_t(n));
            wait = 200;
        }
    }

private:
    int master_ = -1, slave_ = -1;
};

} // namespace hvtest
