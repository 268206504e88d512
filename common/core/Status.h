// The outcome of an operation that can fail, carrying the reason.
//
// Every fallible operation of the suite's file and INI layers returns one of
// these instead of a flag with the reason beside it: a `Status` for an
// operation that gives nothing back, a `Result<T>` for one that gives a
// value. A failure holds the reason in the words an operator reads ("No
// space left on device", "cannot lock /srv/AREA1.LCK: Permission denied")
// and, where a system call failed, its errno. Both test as true on success:
//
//     if (Status s = WriteFileAtomically(path, text); !s)
//         ConsoleLine("Could not write " + path + ": " + s.why());
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <variant>

namespace hv {

class [[nodiscard]] Status {
public:
    // Success.
    Status() = default;

    // A failure with its reason; `err` the errno behind it, 0 when none.
    static Status Failure(std::string why, int err = 0) { return Status(std::move(why), err); }
    // A failed system call: the reason is the system's text for `err`.
    static Status FromErrno(int err) { return Status(std::strerror(err), err); }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // The reason of a failure; empty on success.
    const std::string& why() const { return why_; }
    // The errno of a failed system call; 0 on success or when there was none.
    int errnum() const { return err_; }

private:
    Status(std::string why, int err) : failed_(true), why_(std::move(why)), err_(err) {}

    bool failed_ = false;
    std::string why_;
    int err_ = 0;
};

// A value, or the failure that kept it from being made.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    // A failure; `failure` must not be a success.
    Result(Status failure) : v_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only on success.
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    // The value, or `fallback` on failure.
    T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }

    // The failure; a success when there is a value.
    Status status() const { return ok() ? Status() : std::get<1>(v_); }
    const std::string& why() const {
        static const std::string none;
        return ok() ? none : std::get<1>(v_).why();
    }
    int errnum() const { return ok() ? 0 : std::get<1>(v_).errnum(); }

private:
    std::variant<T, Status> v_;
};

} // namespace hv
