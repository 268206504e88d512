/*
 * Screens a program's command line and answers it on the spot when it asks for help or the
 * version, or holds an option the program does not take. The argc/argv form of CheckProgramOptions
 * copies the arguments into strings and passes them to the vector form, which looks for the two
 * answering options first and then puts each argument starting with "--" to Refusal. Refusal
 * consults Takes for the program's own options and returns its reason as text, empty meaning
 * accepted. Options are only checked here, so the caller still has to read their values itself.
 */
#include "common/core/ProgramOptions.h"

#include <algorithm>
#include <iostream>

#ifndef HV_SUITE_VERSION
#error "HV_SUITE_VERSION is set by the build (the project's version)"
#endif

namespace hv {

namespace {

constexpr std::string_view kWindowOptions =
    "  --snapshot=FILE.png  start, let the windows settle, write the main window to\n"
    "                       FILE.png (every other window to FILE-2.png ...) and end\n";

constexpr std::string_view kCommonOptions = "  --help               show this text and end\n"
                                            "  --version            show the suite's version and end\n";

constexpr std::string_view kWindowEnvironment =
    "Environment:\n"
    "  HV_SHOW=hidden       start with the main window hidden\n"
    "  HV_SCALE=N           show every window N times as large, each pixel a block\n"
    "                       of N x N (default: the screen's device pixel ratio,\n"
    "                       rounded down)\n"
    "  HV_SCREEN_SIZE=WxH   the screen size the program lays its windows out for\n"
    "                       (default: the primary screen's)\n"
    "  HV_SCREEN_BPP=4|8|24 draw as on a 16-colour, 256-colour or true-colour screen\n"
    "                       (default 24)\n"
    "  HV_DIALOG_ANSWERS=FILE\n"
    "                       answer every dialog from FILE, one line per dialog in order,\n"
    "                       instead of asking (dialogs past its end are cancelled)\n"
    "  HV_SNAPSHOT_WAIT=MS  --snapshot waits at least MS milliseconds\n"
    "  HV_SNAPSHOT_SCALE=N  --snapshot writes the windows N times as large (default 1)\n"
    "  XDG_RUNTIME_DIR      holds harborvue/: the single-copy locks and the node sockets\n";

// An entry ending in '=' matches by prefix and needs at least one character after it; any other
// entry must match exactly. With "--limit=" and "--status" listed, "--limit=5" passes while
// "--status=1" does not.
bool Takes(const ProgramUsage& usage, std::string_view arg) {
    for (std::string_view o : usage.options) {
        if (o.ends_with('=') ? arg.starts_with(o) && arg.size() > o.size() : arg == o)
            return true;
    }
    return false;
}

// Why the program does not take the option, or empty when it does.
std::string Refusal(const ProgramUsage& usage, std::string_view arg) {
    // The prefix test also lets in longer names such as "--snapshots"; these match neither inner
    // case and go on to the general checks below.
    if (usage.windows && arg.starts_with("--snapshot")) {
        // "--snapshot=" is 11 characters long, so a greater size means a file name follows.
        if (arg.starts_with("--snapshot=") && arg.size() > 11)
            return {};
        if (arg == "--snapshot" || arg == "--snapshot=")
            return "--snapshot needs a file name: --snapshot=FILE.png";
    }
    if (Takes(usage, arg))
        return {};
    // Catches a value option given without its '=': "--limit" against "--limit=" is told that it
    // needs a value instead of being called unknown.
    for (std::string_view o : usage.options)
        if (o.ends_with('=') && arg == o.substr(0, o.size() - 1))
            return std::string(arg) + " needs a value: " + std::string(o) + "...";
    return "unknown option " + std::string(arg);
}

} // namespace

std::string_view SuiteVersion() { return HV_SUITE_VERSION; }

std::string UsageText(const ProgramUsage& usage) {
    // The parts are joined with nothing between them, so each must bring its own final newline.
    std::string t(usage.text);
    t += "Options:\n";
    t += usage.optionText;
    if (usage.windows)
        t += kWindowOptions;
    t += kCommonOptions;
    if (usage.windows)
        t += kWindowEnvironment;
    t += usage.more;
    return t;
}

int CheckProgramOptions(const std::vector<std::string>& args, const ProgramUsage& usage, std::ostream& out,
                        std::ostream& err) {
    // --help and --version win over anything else on the line, so an
    // operator who adds them to a command that is wrong in another way
    // still gets the answer.
    const bool help = std::find(args.begin(), args.end(), "--help") != args.end();
    if (help || std::find(args.begin(), args.end(), "--version") != args.end()) {
        if (help)
            out << UsageText(usage);
        else
            out << usage.name << " (Harborvue utility suite) " << SuiteVersion() << "\n";
        out.flush();
        return 0;
    }
    for (const std::string& a : args) {
        // File names and single-dash arguments pass unchecked; a bare "--" does not.
        if (!a.starts_with("--"))
            continue;
        std::string why = Refusal(usage, a);
        if (!why.empty()) {
            // The first refused option ends the check, so later ones go unreported.
            err << usage.name << ": " << why << "\n" << UsageText(usage);
            err.flush();
            return 2;
        }
    }
    // Zero already means a finished --help or --version, so callers must test for a negative
    // result, not for zero.
    return -1;
}

int CheckProgramOptions(int argc, char** argv, const ProgramUsage& usage) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return CheckProgramOptions(args, usage, std::cout, std::cerr);
}

} // namespace hv
