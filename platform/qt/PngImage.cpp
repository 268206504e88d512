/*
 * Loads a picture file into a PixelImage and saves a PixelImage as PNG, with a QImage in
 * Format_ARGB32 as the step between. Pixels are copied row by row in both directions. Failures
 * return false with a message in `why`, and a failed read leaves the caller's picture as it was.
 */
#include "platform/PngImage.h"

#include "platform/qt/PngCheck.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <cstring>

namespace hv {

namespace {
QString FromPath(std::string_view path) { return QString::fromLocal8Bit(path.data(), qsizetype(path.size())); }
std::string Text(const QString& s) { return s.toLocal8Bit().toStdString(); }
} // namespace

bool ReadRgbaImage(std::string_view path, PixelImage& out, std::string& why) {
    QFile file(FromPath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        why = Text(file.errorString());
        return false;
    }
    if (!qt::PngChunksFit(file, why, true))
        return false;
    QImageReader reader(&file);
    QImage img = reader.read();
    if (img.isNull()) {
        why = Text(reader.errorString());
        return false;
    }
    // Not premultiplied: in memory blue, green, red, alpha, as PixelImage.
    img = img.convertToFormat(QImage::Format_ARGB32);
    out.width = img.width();
    out.height = img.height();
    out.bytes.resize(size_t(out.width) * size_t(out.height) * PixelImage::kBytesPerPixel);
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.row(y), img.constScanLine(y), out.stride());
    return true;
}

bool WritePngRgba(const PixelImage& image, std::string_view path, std::string& why) {
    // The row copies below rely on width and height, so the buffer must hold that many pixels: a 2
    // x 3 picture needs 2 * 3 * 4 = 24 bytes.
    if (image.empty() || image.bytes.size() < size_t(image.width) * size_t(image.height) * 4) {
        why = "no picture to write";
        return false;
    }
    QImage img(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(img.scanLine(y), image.row(y), image.stride());
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an existing file at the path untouched.
    QSaveFile file(FromPath(path));
    if (!file.open(QIODevice::WriteOnly)) {
        why = Text(file.errorString());
        return false;
    }
    QImageWriter writer(&file, "PNG");
    if (!writer.write(img)) {
        why = Text(writer.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        why = Text(file.errorString());
        return false;
    }
    return true;
}

} // namespace hv
