// links: hvgui hvplatform hvcore
// BMP files of any content through the bitmap manager: the file read by
// the suite's own rules, made into a screen bitmap and painted. A bitmap
// that reads is written again and must read back as the same picture.
#include "common/core/BmpFile.h"
#include "common/gui/W_Draw.h"
#include "common/gui/W_Photo.h"
#include "platform/Testing.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    static HDC canvas = [] {
        harness::Start();
        HDC dc = CreateCompatibleDC(HDC{});
        SelectObject(dc, CreateCompatibleBitmap(dc, 64, 64));
        return dc;
    }();
    DibImage dib;
    if (ParseDib(std::span<const uint8_t>(data, size), dib)) {
        std::string again = DibFileBytes(dib);
        DibImage back;
        if (!ParseDib(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(again.data()), again.size()), back))
            std::abort();
        for (int32_t y = 0; y < dib.Height; ++y)
            if (std::memcmp(dib.TopRow(y), back.TopRow(y), dib.RowBytes()) != 0)
                std::abort();
        if (back.Colors != dib.Colors || back.Width != dib.Width || back.Height != dib.Height)
            std::abort();
    }
    std::ofstream("FUZZ.BMP", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    BMPMan man;
    if (man.LoadBitmapFile("FUZZ.BMP"))
        man.Paint(canvas, -3, 5);
    return 0;
}
