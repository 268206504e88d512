// The batch forms' progress on a terminal: one line on standard error,
//
//   312/1200 lines   104 lines/s   0:08 left
//
// redrawn in place (a carriage return, then the line padded over the last)
// at most ten times a second, and ended with a line break once the work is
// done, so what follows starts on a line of its own. A console line
// (ConsoleLine) written meanwhile first clears it, and it comes back at its
// next drawing. Nothing at all is
// written when the descriptor is not a terminal (a pipe, a file, a log) or
// when the operator asked for quiet: scripts and logs get only the results.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace hv {

class TermProgress {
public:
    // Seconds on a monotonic clock; the steady clock unless a test gives one.
    using Clock = std::function<double()>;

    // `unit` names what is counted ("lines", "pictures"); `total` how many
    // there are (0: not known, then no time left is shown).
    TermProgress(std::string_view unit, int64_t total, bool quiet, int fd = 2, Clock clock = {});
    ~TermProgress();
    TermProgress(const TermProgress&) = delete;
    TermProgress& operator=(const TermProgress&) = delete;

    // True when the line is being shown (a terminal, not quiet).
    bool Shown() const { return shown_; }
    // The total, when it is worked out only once the line is known to show.
    void SetTotal(int64_t total) { total_ = total; }
    // `done` of the total are done; redraws when a tenth of a second has
    // passed since the last drawing (the first call always draws).
    void Update(int64_t done);
    // Draws the last state and ends the line; later calls do nothing.
    void Finish();
    // Takes the line off the terminal until the next drawing, for output of
    // the program's own on the same terminal.
    void Clear();

    // The line for `done` of `total` after `seconds`: done/total, the rate
    // and the time left (or the time taken, once `finished`).
    static std::string Line(std::string_view unit, int64_t done, int64_t total, double seconds, bool finished);

private:
    void Draw(bool finished);

    std::string unit_;
    int64_t total_;
    int fd_;
    Clock clock_;
    bool shown_ = false;
    bool finished_ = false;
    int64_t done_ = 0;
    double start_ = 0;
    double lastDraw_ = -1;
    size_t lastWidth_ = 0;
    bool onScreen_ = false;
    std::function<void()> previousHook_;
};

} // namespace hv
