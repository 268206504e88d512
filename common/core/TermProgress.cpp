/*
 * Keeps a one-line progress display on a terminal. Construction decides once whether to show it,
 * notes the start time and installs a console hook that wipes the line before other output. Update
 * records the count and draws at a limited rate; Finish, which the destructor also runs, gives the
 * hook back and draws the closing state. The width of the last drawing and the on-screen flag tell
 * Draw and Clear how much to cover.
 */
#include "common/core/TermProgress.h"

#include "common/core/Console.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>

namespace hv {

namespace {

constexpr double kRedrawEvery = 0.1; // seconds: ten drawings a second at most

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "0:08", "12:34", "1:02:03".
std::string Duration(double seconds) {
    // Rounding once, before splitting, keeps the parts consistent: 59.6 seconds shows as 1:00,
    // never 0:60.
    const long s = long(std::lround(std::max(0.0, seconds)));
    const long h = s / 3600, m = s / 60 % 60, sec = s % 60;
    auto two = [](long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return h > 0 ? std::to_string(h) + ":" + two(m) + ":" + two(sec) : std::to_string(m) + ":" + two(sec);
}

void WriteAll(int fd, const std::string& s) {
    size_t at = 0;
    while (at < s.size()) {
        const ssize_t n = ::write(fd, s.data() + at, s.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a terminal that went away: the progress is only a nicety
        at += size_t(n);
    }
}

} // namespace

TermProgress::TermProgress(std::string_view unit, int64_t total, bool quiet, int fd, Clock clock)
    : unit_(unit), total_(total), fd_(fd), clock_(clock ? std::move(clock) : Clock(SteadySeconds)) {
    shown_ = !quiet && ::isatty(fd_) == 1;
    start_ = clock_();
    // The hook holds this object's address, so it must be taken out before the object dies; Finish
    // does that.
    if (shown_)
        previousHook_ = SetBeforeConsoleLine([this] { Clear(); });
}

TermProgress::~TermProgress() { Finish(); }

std::string TermProgress::Line(std::string_view unit, int64_t done, int64_t total, double seconds, bool finished) {
    std::string line = std::to_string(done);
    if (total > 0)
        line += "/" + std::to_string(total);
    line += " " + std::string(unit);
    // A rate only once there is something to measure it by.
    const double rate = seconds >= 0.05 && done > 0 ? double(done) / seconds : 0;
    if (rate > 0) {
        const double shown = rate >= 10 ? std::round(rate) : std::round(rate * 10) / 10;
        std::string r = std::to_string(shown);
        // Trailing zeros stop at the decimal point, so 2.500000 becomes "2.5" while 100.000000
        // becomes "100." and then "100".
        r.erase(r.find_last_not_of('0') + 1);
        if (!r.empty() && r.back() == '.')
            r.pop_back();
        line += "   " + r + " " + std::string(unit) + "/s";
    }
    if (finished)
        line += "   done in " + Duration(seconds);
    else if (rate > 0 && total > 0)
        line += "   " + Duration(double(std::max<int64_t>(0, total - done)) / rate) + " left";
    return line;
}

void TermProgress::Update(int64_t done) {
    // Stored even when no drawing follows, so Finish shows the latest count.
    done_ = done;
    if (!shown_ || finished_)
        return;
    const double now = clock_();
    if (lastDraw_ >= 0 && now - lastDraw_ < kRedrawEvery)
        return;
    lastDraw_ = now;
    Draw(false);
}

void TermProgress::Finish() {
    if (finished_)
        return;
    finished_ = true;
    if (!shown_)
        return;
    SetBeforeConsoleLine(std::move(previousHook_));
    Draw(true);
}

void TermProgress::Clear() {
    if (!shown_ || !onScreen_)
        return;
    WriteAll(fd_, "\r" + std::string(lastWidth_, ' ') + "\r");
    onScreen_ = false;
    lastWidth_ = 0;
}

void TermProgress::Draw(bool finished) {
    const std::string line = Line(unit_, done_, total_, clock_() - start_, finished);
    std::string out = "\r" + line;
    // Padded over what the last drawing left, so no character of it stays.
    if (line.size() < lastWidth_)
        out += std::string(lastWidth_ - line.size(), ' ') + "\r" + line;
    lastWidth_ = line.size();
    // A finished line no longer counts as on screen, so a later Clear leaves it standing.
    onScreen_ = !finished;
    if (finished)
        out += "\n";
    WriteAll(fd_, out);
}

} // namespace hv
