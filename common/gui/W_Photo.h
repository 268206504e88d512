// The bitmap manager: one Windows bitmap file (".BMP", 40-byte header,
// uncompressed) loaded into a screen bitmap and painted. The imaging library
// converts other pictures into "TEMPDRAW.BMP" for it.
#pragma once

#include "common/core/BmpFile.h"
#include "platform/Windows.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

class BMPMan {
public:
    BMPMan();          // Init
    virtual ~BMPMan(); // Done
    BMPMan(const BMPMan&) = delete;
    BMPMan& operator=(const BMPMan&) = delete;

    int16_t ImgX = 0;          // width from the file's header
    int16_t ImgY = 0;          // height from the file's header
    uint16_t LoadCount = 0;
    uint16_t GlobHand = 0;     // not used
    std::string FileName;      // the last file asked for (kept whole)
    HBITMAP BitmapHandle;      // the picture; empty when none
    uint16_t PixelHeight = 0;
    uint16_t PixelWidth = 0;

    // True when the picture was loaded. The rows are taken from the file
    // header's pixel offset and the colour table holds the header's count
    // of colours. A file that cannot be opened, a header other than the
    // 40-byte one, compressed rows or a file cut short give false, with the
    // reason on the console, and leave the previous picture in place.
    bool LoadBitmapFile(std::string_view Name);
    // The screen bitmap from a bitmap read from a file; false (the previous
    // picture kept) when the window system could not make it.
    bool OpenDIB(const DibImage& dib);
    // Draws the picture with its top-left corner at (X, Y); nothing before
    // a picture was loaded.
    void Paint(HDC DC, int X, int Y);
};

} // namespace hv
