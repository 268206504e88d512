// links: hvcore
// Icon libraries of any content: the first two bytes give the length of the
// index part, the rest is the data file. Finds, handles and packing.
#include "common/core/IconLib.h"

#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    if (size < 2)
        return 0;
    size_t ndxLen = std::min<size_t>(size - 2, size_t(data[0] | (data[1] << 8)));
    std::ofstream("FUZZLIB.NDX", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 2), std::streamsize(ndxLen));
    std::ofstream("FUZZLIB.DAT", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 2 + ndxLen), std::streamsize(size - 2 - ndxLen));
    IconLibrary lib;
    if (!lib.Open("", "FUZZLIB"))
        return 0;
    const int32_t n = lib.TotalIcons();
    for (int32_t i = 0; i < n && i < 64; ++i) {
        int32_t id = lib.IDXHandle(i);
        (void)lib.Find(id);
    }
    (void)lib.Find(0x2DFD73E0);
    (void)lib.FreeIdFrom(lib.IDXHandle(0));
    (void)lib.Pack(n > 0 ? int32_t(data[0]) % n : -1);
    return 0;
}
