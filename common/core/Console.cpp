/*
 * Writes prefixed lines to standard error and ends the program on a run-time error. The name and
 * the two hooks sit in function-local statics, so they exist at first use, even during another
 * unit's static initialisation.
 */
#include "common/core/Console.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace hv {

namespace {
std::string& NameStore() {
    static std::string name = "HV";
    return name;
}
std::function<void()>& BeforeLineHook() {
    static std::function<void()> hook;
    return hook;
}
std::function<void(std::string_view)>& FatalHook() {
    static std::function<void(std::string_view)> hook;
    return hook;
}
} // namespace

void SetProgramName(std::string name) { NameStore() = std::move(name); }
const std::string& ProgramName() { return NameStore(); }

std::function<void()> SetBeforeConsoleLine(std::function<void()> hook) {
    return std::exchange(BeforeLineHook(), std::move(hook));
}

void ConsoleLine(std::string_view text) {
    if (BeforeLineHook())
        BeforeLineHook()();
    // Put together first and handed over in a single fwrite, not piece by piece.
    std::string line = NameStore();
    line += ": ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::function<void(std::string_view)> SetFatalErrorHook(std::function<void(std::string_view)> hook) {
    return std::exchange(FatalHook(), std::move(hook));
}

void RunError(int code, std::string_view what) {
    std::string text = "Runtime error " + std::to_string(code) + ": " + std::string(what);
    ConsoleLine(text);
    if (FatalHook()) {
        auto hook = std::move(FatalHook());
        FatalHook() = nullptr; // a failing hook must not recurse
        hook(text);
    }
    // An exit status holds 8 bits: 103 goes out as it is, while 0, 256 and negative codes become
    // 1, so a failure never looks like success.
    std::exit(code > 0 && code < 256 ? code : 1);
}

} // namespace hv
