// links: hvcore
// fuzz-options: -max_len=70000 -len_control=20
// "Pal.dat" of any content.
#include "common/core/Palette.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hv::Palette256 p = hv::ParsePalette(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)hv::NearestPaletteIndex(p, data[0 % (size ? size : 1)], 7, 9);
    return 0;
}
