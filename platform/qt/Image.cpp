#include "platform/Image.h"

#include "common/core/Paths.h"
#include "platform/qt/Internal.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstring>

namespace hv {

namespace qt {

// PNG parts (chunks) that claim more bytes than the file holds. The PNG
// library sets aside memory for a whole chunk before it reads it, so a
// picture of a few hundred bytes whose text chunk claims 1.8 GB would cost
// that much memory before it turned out to be cut short; such a file is
// refused as damaged before it reaches the library. The file information
// comes from the parts before the pixels (up to the first "IDAT"), so only
// those are looked at for it; decoding reads them all.
bool PngChunksFit(QIODevice& dev, std::string& why, bool wholeFile) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (dev.isSequential() || dev.peek(8) != QByteArray::fromRawData(kSignature, 8))
        return true;
    const qint64 size = dev.size();
    const qint64 start = dev.pos();
    bool fits = true;
    for (qint64 pos = 8; pos + 8 <= size;) {
        if (!dev.seek(pos))
            break;
        QByteArray head = dev.read(8);
        if (head.size() < 8)
            break;
        const uint32_t length = uint32_t(uint8_t(head[0])) << 24 | uint32_t(uint8_t(head[1])) << 16 |
                                uint32_t(uint8_t(head[2])) << 8 | uint32_t(uint8_t(head[3]));
        if (!wholeFile && head.mid(4, 4) == "IDAT")
            break;
        const qint64 left = size - pos - 12; // the length, type and checksum around the data
        if (qint64(length) > left) {
            why = "damaged PNG: its part \"" + head.mid(4, 4).toStdString() + "\" at byte " + std::to_string(pos) +
                  " claims " + std::to_string(length) + " bytes, more than the file holds";
            fits = false;
            break;
        }
        if (head.mid(4, 4) == "IEND")
            break;
        pos += 12 + qint64(length);
    }
    dev.seek(start);
    return fits;
}

} // namespace qt

namespace {

QString FromPath(std::string_view path) {
    return QString::fromLocal8Bit(path.data(), qsizetype(path.size()));
}

std::string Text(const QString& s) { return s.toLocal8Bit().toStdString(); }

// A GIF's colour depth is in its logical screen descriptor (the size of the
// global colour table) or, without one, in the first image's local table.
int GifBits(QIODevice& dev) {
    QByteArray head = dev.peek(13);
    if (head.size() < 13 || !head.startsWith("GIF"))
        return 8;
    uint8_t packed = uint8_t(head[10]);
    if (packed & 0x80)
        return (packed & 7) + 1;
    return 8;
}

int BitsOf(QImage::Format f) {
    switch (f) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        return 8;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return 32;
    case QImage::Format_Invalid:
        return 0;
    default:
        return 24;
    }
}

bool Info(QImageReader& reader, ImageFileInfo& info, std::string& why) {
    if (!qt::PngChunksFit(*reader.device(), why, false))
        return false;
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        why = Text(reader.errorString());
        return false;
    }
    QSize size = reader.size();
    info.format = reader.format().toUpper().toStdString();
    if (info.format == "JPG")
        info.format = "JPEG";
    if (info.format == "TIF")
        info.format = "TIFF";
    if (!size.isValid()) {
        // A reader that cannot tell the size without decoding.
        QImage img = reader.read();
        if (img.isNull()) {
            why = Text(reader.errorString());
            return false;
        }
        size = img.size();
        info.bitsPerPixel = BitsOf(img.format());
    } else if (info.format == "GIF") {
        info.bitsPerPixel = GifBits(*reader.device());
    } else {
        info.bitsPerPixel = BitsOf(reader.imageFormat());
        if (info.bitsPerPixel == 0)
            info.bitsPerPixel = 24;
    }
    info.width = size.width();
    info.height = size.height();
    if (info.width <= 0 || info.height <= 0) {
        why = "the picture has no size";
        return false;
    }
    return true;
}

// Into four bytes a pixel (0xFFRRGGBB, which is blue, green, red, 255 in
// memory); transparency is laid over white.
bool ToPixels(QImage img, PixelImage& out, std::string& why) {
    if (img.isNull()) {
        why = "the picture could not be decoded";
        return false;
    }
    if (img.hasAlphaChannel()) {
        img = img.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                QRgb p = line[x];
                int a = qAlpha(p);
                if (a == 255)
                    continue;
                auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
                line[x] = qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p)));
            }
        }
    }
    if (img.format() != QImage::Format_RGB32)
        img = img.convertToFormat(QImage::Format_RGB32);
    PixelImage p;
    p.width = img.width();
    p.height = img.height();
    const size_t stride = p.stride();
    if (size_t(img.bytesPerLine()) == stride) {
        // One copy, without clearing the memory first.
        const uint8_t* bits = img.constBits();
        p.bytes.assign(bits, bits + stride * size_t(p.height));
    } else {
        p.bytes.resize(stride * size_t(p.height));
        for (int y = 0; y < p.height; ++y)
            std::memcpy(p.row(y), img.constScanLine(y), stride);
    }
    out = std::move(p);
    return true;
}

bool Decode(QImageReader& reader, PixelImage& out, std::string& why) {
    if (!qt::PngChunksFit(*reader.device(), why, true))
        return false;
    reader.setDecideFormatFromContent(true);
    QImage img;
    if (!reader.read(&img)) {
        why = Text(reader.errorString());
        return false;
    }
    return ToPixels(std::move(img), out, why);
}

// A toolkit picture over the pixels, without copying them.
QImage Wrap(const PixelImage& in) {
    return QImage(in.bytes.data(), in.width, in.height, qsizetype(in.stride()), QImage::Format_RGB32);
}

} // namespace

bool ReadImageInfo(std::string_view path, ImageFileInfo& info, std::string& why) {
    std::string real = ResolvePath(path);
    QFile file(FromPath(real));
    if (!file.open(QIODevice::ReadOnly)) {
        why = real + ": " + Text(file.errorString());
        return false;
    }
    QImageReader reader(&file);
    if (!Info(reader, info, why)) {
        why = real + ": " + why;
        return false;
    }
    return true;
}

bool DecodeImageFile(std::string_view path, PixelImage& out, std::string& why) {
    std::string real = ResolvePath(path);
    QFile file(FromPath(real));
    if (!file.open(QIODevice::ReadOnly)) {
        why = real + ": " + Text(file.errorString());
        return false;
    }
    QImageReader reader(&file);
    if (!Decode(reader, out, why)) {
        why = real + ": " + why;
        return false;
    }
    return true;
}

bool DecodeImageBytes(std::span<const uint8_t> bytes, PixelImage& out, std::string& why) {
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return Decode(reader, out, why);
}

PixelImage SmoothScale(const PixelImage& in, int32_t width, int32_t height) {
    PixelImage out;
    if (in.empty() || width <= 0 || height <= 0)
        return out;
    QImage scaled = Wrap(in).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::string why;
    ToPixels(std::move(scaled), out, why);
    return out;
}

bool EncodeJpeg(const PixelImage& in, int quality, std::string& out, std::string& why) {
    if (in.empty()) {
        why = "no picture to write";
        return false;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(std::clamp(quality, 1, 100));
    if (!writer.write(Wrap(in))) {
        why = Text(writer.errorString());
        return false;
    }
    out.assign(bytes.constData(), size_t(bytes.size()));
    return true;
}

} // namespace hv
