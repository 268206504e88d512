// The text console: standard error, one line per console line, each prefixed
// with the program's name. The suite's diagnostics go here; a program never
// waits for a key press on it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace hv {

// The name put in front of every console line ("HVLAUNCH", "DISCFEED", ...).
void SetProgramName(std::string name);
const std::string& ProgramName();

// Writes one line to the console.
void ConsoleLine(std::string_view text);

// Called before every console line is written (a progress line on the same
// terminal clears itself, so the console line starts at the margin). Returns
// the hook it replaces.
std::function<void()> SetBeforeConsoleLine(std::function<void()> hook);

// A run-time error that ends the program: the console line
// "Runtime error <code>: <what>", the fatal-error hook (the platform layer
// shows it in a message box when the program has windows), then exit with
// the code (at least 1).
[[noreturn]] void RunError(int code, std::string_view what);

// Installed by the platform layer; called by RunError before the program
// ends. Returns the hook it replaces, so a unit that needs a step of its own
// before the end (stopping its threads) can put it in front and hand on.
std::function<void(std::string_view)> SetFatalErrorHook(std::function<void(std::string_view)> hook);

} // namespace hv
