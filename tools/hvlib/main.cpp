// hvlib: lists, adds, exports, deletes and checks the icons of an icon
// library (docs/icon-library.md).
#include "tools/hvlib/HvLib.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return hv::hvlib::Run(args, std::cout, std::cerr);
}
