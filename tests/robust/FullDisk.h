// A full disk for fault tests: a small tmpfs of the test's own, mounted in a
// mount namespace of a child process, so a test can fill a real file system
// to its last block and watch the suite write to it. The scenario runs in
// that child (the mount goes with it) and reports through its exit code;
// what it finds wrong it writes to standard error.
#pragma once

#include <functional>
#include <string>

namespace hvtest {

// Runs `scenario` in a child process in which `dir` (created when missing)
// is a fresh tmpfs of `bytes` bytes. Returns the scenario's result (0: all
// held), or -1 with `why` set when this machine does not let a test mount
// one (no mount namespaces for this user).
int RunOnSmallDisk(const std::string& dir, size_t bytes, const std::function<int()>& scenario, std::string& why);

// Fills the file system that holds `dir` to its last block with a file
// there; returns the file's path. Removing it makes the room again.
std::string FillDisk(const std::string& dir);

// The checks of a scenario in the child: each failed one is a line on
// standard error, and the count is the scenario's result.
class ChildChecks {
public:
    void Expect(bool ok, const std::string& what);
    void ExpectEq(const std::string& got, const std::string& want, const std::string& what);
    void ExpectHas(const std::string& text, const std::string& part, const std::string& what);
    int Failures() const { return failures_; }

private:
    int failures_ = 0;
};

// Runs `fn` in a grandchild and waits for it: its exit code, or 128 + the
// signal that ended it. For scenarios whose program stops on the failure.
int RunAndWait(const std::function<void()>& fn);

// The whole file, or "" when it cannot be read.
std::string FileBytes(const std::string& path);

} // namespace hvtest
