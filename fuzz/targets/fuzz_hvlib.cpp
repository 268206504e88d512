// links: hvlib_lib hvplatform hvcore
// What the operator hands hvlib, of any content: the first six bytes give
// the lengths of a picture, a palette file and a library's index part (the
// rest is its data part); then check, add, list, export and delete run over
// them as on the command line. Every failure is a message and an exit code.
#include "common/core/IconLib.h"
#include "tools/hvlib/HvLib.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

size_t Take(const uint8_t*& p, size_t& left, size_t want, const char* file) {
    const size_t n = std::min(want, left);
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(p), std::streamsize(n));
    p += n;
    left -= n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    if (size < 6)
        return 0;
    const size_t png = size_t(data[0] | data[1] << 8), pal = size_t(data[2] | data[3] << 8),
                 ndx = size_t(data[4] | data[5] << 8);
    const uint8_t* p = data + 6;
    size_t left = size - 6;
    Take(p, left, png, "ICON.PNG");
    Take(p, left, pal, "PAL.DAT");
    Take(p, left, ndx, "LIB.NDX");
    Take(p, left, left, "LIB.DAT");
    std::ostringstream out, err;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"check", "LIB"},
                                               {"add", "LIB", "ICON.PNG", "--palette", "PAL.DAT", "--form16", "ICON.PNG"},
                                               {"list", "LIB"},
                                               {"export", "LIB", "1", "OUT.png", "--palette", "PAL.DAT"},
                                               {"delete", "LIB", "0"}}) {
        const int code = hvlib::Run(args, out, err);
        if (code != hvlib::kOk && code != hvlib::kFailed)
            std::abort(); // the command lines are right: only the files can fail
    }
    return 0;
}
