// links: hvicon_core hvcore
// fuzz-options: -max_len=70000 -len_control=20
// Design files of any content: a file that reads is written again, and what
// is written reads back as the same objects.
#include "designer/DesignFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DesignParse p = ParseDesign(text);
    if (!p.ok)
        return 0;
    std::string written;
    if (!WriteDesign(p.items, written))
        std::abort();
    DesignParse again = ParseDesign(written);
    if (!again.ok || again.items != p.items)
        std::abort();
    return 0;
}
