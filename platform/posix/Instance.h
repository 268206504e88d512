// "Another copy of this program is running": an exclusive lock on the file
// <runtime>/<program>.lock, held for as long as the lock object lives. The
// system drops the lock when its holder ends in any way, so a copy that
// crashed never blocks the next start.
#pragma once

#include "platform/posix/UniqueFd.h"

#include <string>
#include <string_view>

namespace hv {

class InstanceLock {
public:
    enum State {
        Acquired,      // this copy is the only one; the lock is held
        HeldElsewhere, // another running copy holds it
        Failed,        // the lock file could not be used (error() says why)
    };

    // Tries at once, without waiting. `program` is the program's name
    // ("HVLAUNCH"), a bare file name.
    explicit InstanceLock(std::string_view program);
    // Empties the lock file before the lock goes, so that what it said of
    // this copy is not read as the word of a running one.
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // While the lock is held, the file holds the holder's process id on its
    // first line; this adds `line` as its second (for example the
    // launcher's "LINK=1A2C", by which other programs find it). Nothing
    // happens when the lock is not held.
    void Describe(std::string_view line);

    State state() const { return state_; }
    bool acquired() const { return state_ == Acquired; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    State state_ = Failed;
    std::string path_;
    std::string error_;
    UniqueFd fd_;
};

} // namespace hv
