/*
 * Loads one picture from a bitmap file into a screen bitmap and paints it through the application
 * palette. A load first reads the file into memory, then has the window system build the bitmap,
 * and replaces the stored handle and pixel sizes after that has worked. Painting depends on those
 * three values alone.
 */
#include "common/gui/W_Photo.h"

#include "common/core/Console.h"
#include "common/gui/W_Draw.h"

#include <vector>

namespace hv {

BMPMan::BMPMan() = default;

BMPMan::~BMPMan() {
    if (BitmapHandle)
        DeleteObject(BitmapHandle);
}

bool BMPMan::LoadBitmapFile(std::string_view Name) {
    FileName = std::string(Name);
    DibImage dib;
    DibReadResult r = ReadDibFile(Name, dib);
    if (!r) {
        ConsoleLine(FileName + ": " + r.why + "; the picture is not shown");
        return false;
    }
    return OpenDIB(dib);
}

bool BMPMan::OpenDIB(const DibImage& dib) {
    ImgX = dib.Width;
    ImgY = dib.Height;
    BITMAPINFOHEADER header;
    header.biWidth = dib.Width;
    // A file stored top row first is marked by a negative height: 10 such rows give biHeight -10,
    // while ImgY stays 10.
    header.biHeight = dib.TopDown ? -LONG(dib.Height) : LONG(dib.Height);
    header.biBitCount = dib.BitsPerPixel;
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(dib.RowBytes()) * DWORD(dib.Height);
    std::vector<RGBQUAD> colors;
    for (const PalRGB& c : dib.Colors)
        colors.push_back(RGBQUAD{c.b, c.g, c.r, 0});

    HDC dc = CreateDC("DISPLAY", {}, {}, nullptr);
    // The palette has to be in the device before CreateDIBitmap, which matches the picture's
    // colours against it on a palette screen.
    HPALETTE oldPal = SelectPalette(dc, AppPal, FALSE);
    RealizePalette(dc);
    HBITMAP made = CreateDIBitmap(dc, header, CBM_INIT, dib.Bits.data(), dib.Bits.size(), colors.data(),
                                  colors.size(), DIB_RGB_COLORS);
    SelectPalette(dc, oldPal, FALSE);
    DeleteDC(dc);
    if (!made)
        return false;
    // The old picture goes only now that the new one exists.
    if (BitmapHandle)
        DeleteObject(BitmapHandle);
    BitmapHandle = made;
    PixelWidth = uint16_t(ImgX);
    PixelHeight = uint16_t(ImgY);
    return true;
}

void BMPMan::Paint(HDC DC, int X, int Y) {
    if (!BitmapHandle)
        return;
    HPALETTE oldPal = SelectPalette(DC, AppPal, FALSE);
    RealizePalette(DC);
    HDC mem = CreateCompatibleDC(DC);
    HBITMAP oldBitmap = SelectObject(mem, BitmapHandle);
    BitBlt(DC, X, Y, PixelWidth, PixelHeight, mem, 0, 0, SRCCOPY);
    SelectPalette(DC, oldPal, FALSE);
    // The bitmap must leave the memory device before the next load can delete it.
    SelectObject(mem, oldBitmap);
    DeleteDC(mem);
}

} // namespace hv
