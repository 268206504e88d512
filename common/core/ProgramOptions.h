// The command-line conventions every program of the suite keeps: --help and
// --version answer on standard output and end the program at once, before it
// loads a configuration or opens a window (so they work with no display and
// while another copy runs); an option the program does not take is refused
// with the usage on standard error and exit code 2. Each program keeps its
// own usage text beside its main; this unit adds what all of them share.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

// The suite's version ("1.0.0").
std::string_view SuiteVersion();

struct ProgramUsage {
    // The program's name as its usage shows it ("HV_MAN").
    std::string_view name;
    // The program's own part: its "Usage:" lines, what it does, its arguments;
    // every line ends in a newline.
    std::string_view text;
    // A program with windows also takes --snapshot=FILE.png and reads the
    // desktop settings (HV_SHOW, HV_SCALE, ...); the usage lists them.
    bool windows = true;
    // Further options the program takes, for example "--status". One that
    // ends in '=' takes a value ("--limit=" accepts "--limit=5").
    std::vector<std::string_view> options = {};
    // Their lines, shown first under "Options:"; each ends in a newline.
    std::string_view optionText = {};
    // Lines added after the shared options and the environment (further
    // settings the program reads); each ends in a newline.
    std::string_view more = {};
};

// The whole usage: the program's text, the options, the environment.
std::string UsageText(const ProgramUsage& usage);

// Looks at the arguments (without the program's own path) for the
// conventions above. Returns the exit code when the program ends here (0
// after --help or --version, 2 for an option it does not take), or -1 when
// the program goes on.
int CheckProgramOptions(const std::vector<std::string>& args, const ProgramUsage& usage, std::ostream& out,
                        std::ostream& err);

// The same on main's arguments, with standard output and standard error.
int CheckProgramOptions(int argc, char** argv, const ProgramUsage& usage);

} // namespace hv
