// hvlib: lists, adds, exports, deletes and checks the icons of an icon
// library (docs/icon-library.md).
#include "common/core/ProgramOptions.h"
#include "tools/hvlib/HvLib.h"

#include <algorithm>
#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // As in every program of the suite, --help and --version answer whatever
    // else the line holds; the usage is hvlib's own.
    auto has = [&](const char* o) { return std::find(args.begin(), args.end(), o) != args.end(); };
    if (has("--help"))
        return hv::hvlib::Run({"--help"}, std::cout, std::cerr);
    if (has("--version")) {
        std::cout << "hvlib (Harborvue utility suite) " << hv::SuiteVersion() << "\n";
        return 0;
    }
    return hv::hvlib::Run(args, std::cout, std::cerr);
}
