// links: hvgui hvplatform hvcore
// Pictures of any content (GIF, JPEG, TIFF, BMP, PNG) through the imaging
// library, step by step as the photo compiler and the designer take them:
// file information, loading, scaling to the preview size, compression,
// flipping, dithering and the BMP the bitmap manager then reads.
#include "common/core/PreviewRule.h"
#include "common/gui/Lead.h"
#include "common/gui/W_Photo.h"
#include "platform/Image.h"
#include "platform/Testing.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    static bool ready = (harness::Start(), true);
    (void)ready;
    {
        PixelImage direct;
        std::string why;
        if (DecodeImageBytes(std::span<const uint8_t>(data, size), direct, why) &&
            direct.bytes.size() != direct.stride() * size_t(direct.height))
            std::abort();
    }
    std::ofstream("TEMP.GIF", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    FILEINFO info;
    if (L_FILEINFO("TEMP.GIF", &info) != SUCCESS)
        return 0;
    if (info.Width <= 0 || info.Height <= 0)
        std::abort();
    BITMAPHANDLE bmp;
    L_INITBITMAP(&bmp, info.Width, info.Height, info.BitsPerPixel);
    if (L_LOADBITMAP("TEMP.GIF", &bmp, info.BitsPerPixel, ORDER_BGR) != SUCCESS)
        return 0;
    if (bmp.Pixels.bytes.size() != bmp.Pixels.stride() * size_t(bmp.Height) || bmp.Pixels.width != bmp.Width)
        std::abort();
    // The designer: the picture as it is, at the screen's depth (for small
    // pictures only: dithering a large one takes long, and finds nothing
    // that a small one would not).
    if (bmp.Width <= 512 && bmp.Height <= 512) {
        const int depths[] = {4, 8, 24};
        const int depth = depths[size % 3];
        BITMAPHANDLE shown = bmp;
        if (depth < 24)
            L_DITHERBITMAP(&shown, BURKES_DITHERING, depth);
        if (L_SAVEBMPBITMAP("TEMPDRAW.BMP", &shown, depth) == SUCCESS) {
            BMPMan man;
            if (!man.LoadBitmapFile("TEMPDRAW.BMP"))
                std::abort(); // what the library writes, the bitmap manager reads
        }
        L_FREEBITMAP(&shown);
    }
    // The photo compiler: the preview.
    if (info.BitsPerPixel <= 8)
        L_COLORRESOLUTION(&bmp, 24);
    PreviewSize preview = PreviewSizeFor(info.Width, info.Height);
    if (L_SIZEBITMAP(&bmp, preview.width, preview.height) == SUCCESS) {
        std::string jpeg;
        L_COMPRESSBITMAPMEMORY(&bmp, jpeg, 45);
        L_FLIPBITMAP(&bmp);
        L_DITHERBITMAP(&bmp, BURKES_DITHERING, 4);
        L_SAVEBMPBITMAP("TEMPDRAW.BMP", &bmp, 4);
    }
    L_FREEBITMAP(&bmp);
    return 0;
}
