/*
 * Reads pictures from files or memory into four-byte pixels, reports their format and size, scales
 * them and writes JPEG. The leading bytes choose the way: GIF and JPEG go first to direct
 * decoders, which may pass a picture on, and the rest go to the toolkit. Claimed sizes are
 * compared with the real data first, for PNG just before the toolkit's reader starts and for BMP
 * before decoding. Failures return false with a reason in `why`, to which the calls that take a
 * path add the file's name; scaling returns an empty picture instead. No state is kept between
 * calls.
 */
#include "platform/Image.h"

#include "common/core/Paths.h"
#include "platform/qt/Codecs.h"
#include "platform/qt/PngCheck.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    // Other formats pass, and so do devices that cannot seek, since their size is unknown.
    if (dev.isSequential() || dev.peek(8) != QByteArray::fromRawData(kSignature, 8))
        return true;
    const qint64 size = dev.size();
    // Put back at the end, because the reader that comes next must start at the signature.
    const qint64 start = dev.pos();
    bool fits = true;
    for (qint64 pos = 8; pos + 8 <= size;) {
        if (!dev.seek(pos))
            break;
        QByteArray head = dev.read(8);
        if (head.size() < 8)
            break;
        // Lengths are stored with the high byte first. The casts to uint8_t keep bytes from 0x80
        // up from being extended with their sign.
        const uint32_t length = uint32_t(uint8_t(head[0])) << 24 | uint32_t(uint8_t(head[1])) << 16 |
                                uint32_t(uint8_t(head[2])) << 8 | uint32_t(uint8_t(head[3]));
        if (!wholeFile && head.mid(4, 4) == "IDAT")
            break;
        const qint64 left = size - pos - 12; // the length, type and checksum around the data
        // In a file of 100 bytes a part at byte 33 has 100 - 33 - 12 = 55 left, so a claim of 56
        // is refused. With fewer than 12 bytes left the limit is negative and even an empty part
        // fails.
        if (qint64(length) > left) {
            why = "damaged PNG: its part \"" + head.mid(4, 4).toStdString() + "\" at byte " + std::to_string(pos) +
                  " claims " + std::to_string(length) + " bytes, more than the file holds";
            fits = false;
            break;
        }
        // The last part; whatever follows it is not looked at.
        if (head.mid(4, 4) == "IEND")
            break;
        // The first part starts at 8 and holds 13 bytes, which puts the next at 8 + 12 + 13 = 33.
        pos += 12 + qint64(length);
    }
    dev.seek(start);
    return fits;
}

// Tells whether the file holds the pixels its headers promise. True also means "not judged here":
// other formats and unusual headers are left to the reader.
bool BmpPixelsFit(std::span<const uint8_t> b, std::string& why) {
    // These read low byte first and do not check bounds. The size tests of 26 and 34 bytes below
    // cover each header field read through them.
    auto u16 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M')
        return true;
    const uint32_t offBits = u32(10);
    const uint32_t header = u32(14);
    int64_t width, height;
    uint32_t bits, compression = 0;
    // The old 12-byte header has unsigned 16-bit sizes; the later ones have signed 32-bit sizes
    // and a compression field.
    if (header == 12) {
        width = u16(18);
        height = u16(20);
        bits = u16(24);
    } else if (header >= 40 && b.size() >= 34) {
        width = int32_t(u32(18));
        height = int32_t(u32(22));
        bits = u16(28);
        compression = u32(30);
    } else {
        return true; // the toolkit's reader judges it
    }
    if (width <= 0 || height == 0)
        return true;
    // A negative height marks rows stored from the top down. In 64 bits the sign can be turned
    // even for -2^31.
    const int64_t rows = height < 0 ? -height : height;
    if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4)) {
        // Run-length rows: the runs are walked to the end of the picture (or
        // past its last row); data that stops before is cut short.
        size_t at = offBits;
        int64_t row = 0;
        // Rows are counted in stored order. A step may carry `at` past the end of the data; the
        // check at the top of the next round catches it before anything is read.
        while (row < rows) {
            if (at + 2 > b.size()) {
                why = "damaged BMP: its run-length pixels end early, in row " + std::to_string(row + 1) + " of " +
                      std::to_string(rows);
                return false;
            }
            const uint8_t count = b[at], value = b[at + 1];
            at += 2;
            // A run of one value takes two bytes whatever its length. Rows advance only through
            // the escapes below, which start with a zero count.
            if (count != 0)
                continue;
            if (value == 0) {
                ++row;
            } else if (value == 1) {
                // End of picture: rows not yet written are allowed.
                return true;
            } else if (value == 2) {
                if (at + 2 > b.size())
                    continue; // reported as cut short above
                // A jump: the first byte moves sideways, which does not matter here, and the
                // second moves down that many rows.
                row += b[at + 1];
                at += 2;
            } else {
                // Literal pixels, one byte each or two to a byte, padded to an even count. Five
                // pixels take 5 bytes, so 6, with 8 bits, and 3 bytes, so 4, with 4 bits.
                const size_t data = compression == 1 ? value : (size_t(value) + 1) / 2;
                at += (data + 1) & ~size_t(1);
            }
        }
        return true;
    }
    // Only uncompressed rows have a size known from the headers.
    if ((compression != 0 && compression != 3) ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return true;
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
    // 16 bytes.
    const int64_t rowBytes = (width * int64_t(bits) + 31) / 32 * 4;
    // Sizes a header may claim (2^31 rows of 2^31 pixels) overflow 64 bits:
    // any such picture is larger than every file.
    const int64_t need = rows > (INT64_MAX - int64_t(offBits)) / rowBytes ? INT64_MAX
                                                                          : int64_t(offBits) + rowBytes * rows;
    // Extra bytes after the pixels are fine; only a shortage is refused.
    if (int64_t(b.size()) < need) {
        why = "damaged BMP: its pixels end at byte " + std::to_string(need) + ", the file holds " +
              std::to_string(b.size());
        return false;
    }
    return true;
}

} // namespace qt

namespace {

QString FromPath(std::string_view path) {
    return QString::fromLocal8Bit(path.data(), qsizetype(path.size()));
}

std::string Text(const QString& s) { return s.toLocal8Bit().toStdString(); }

// Bits a pixel as reported to callers, not as stored: RGB32 counts as 24 because its fourth byte
// carries no picture data, and 64-bit formats count as 32. Zero means unknown.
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

// Fills `info` from the headers where the format allows. Fields may already be set when a later
// check fails, so use them only after true.
bool Info(QImageReader& reader, ImageFileInfo& info, std::string& why) {
    // Checked before the reader is asked anything, since its first question already makes the PNG
    // library read parts.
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
    } else {
        info.bitsPerPixel = BitsOf(reader.imageFormat());
        // The reader could not name its pixel format in advance; 24 is assumed.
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
        // Colours that are not premultiplied, as the blend below multiplies by alpha itself.
        img = img.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y) {
            // scanLine gives this picture its own pixels if they are shared, so the caller's copy
            // does not change.
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                QRgb p = line[x];
                int a = qAlpha(p);
                if (a == 255)
                    continue;
                // Blends with white; the 127 rounds to the nearest value. Black at alpha 128 gives
                // (0 + 255 * 127 + 127) / 255 = 127, and qRgb then makes the pixel opaque.
                auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
                line[x] = qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p)));
            }
        }
    }
    if (img.format() != QImage::Format_RGB32)
        img = img.convertToFormat(QImage::Format_RGB32);
    // Built aside and moved at the end, so `out` is untouched on failure.
    PixelImage p;
    p.width = img.width();
    p.height = img.height();
    const size_t stride = p.stride();
    // The toolkit may pad its rows; when its row length differs from ours, rows are copied one by
    // one.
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
    // Decoding goes on past the pixels, so here the parts are checked to the end.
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
    // The result points into `in`, which must stay alive and unchanged while the picture is in
    // use.
    return QImage(in.bytes.data(), in.width, in.height, qsizetype(in.stride()), QImage::Format_RGB32);
}

} // namespace

namespace {

// The whole file. False, with `why` naming the file, when it cannot be read.
bool ReadWholeFile(const std::string& real, std::vector<uint8_t>& bytes, std::string& why) {
    const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = real + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    // Directories and devices are turned away: their size does not say how much there is to read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = real + ": not a plain file";
        ::close(fd);
        return false;
    }
    bytes.resize(size_t(st.st_size));
    size_t have = 0;
    for (;;) {
        // Also reached once for a file that did not change, because only a read of 0 bytes proves
        // the end. A file of 1000 bytes is read, the buffer grows to 66536, the next read gives 0
        // and the buffer is cut back to 1000.
        if (have == bytes.size())
            bytes.resize(bytes.size() + 65536); // the file grew meanwhile
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        // A signal interrupted the read before any data came; try again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The message is made before the close, which may change errno.
            why = real + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        have += size_t(n);
    }
    ::close(fd);
    bytes.resize(have);
    return true;
}

// Accepts GIF87a and GIF89a. The size test comes first, so short or empty data is simply not a
// GIF.
bool IsGif(std::span<const uint8_t> b) {
    return b.size() >= 6 && std::memcmp(b.data(), "GIF8", 4) == 0 && (b[4] == '7' || b[4] == '9') && b[5] == 'a';
}

// The start marker, then the 0xFF that opens the next one.
bool IsJpeg(std::span<const uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

// GIF and JPEG through the direct decoders, everything else (and the GIFs
// and JPEGs those leave to it) through the toolkit's readers.
bool DecodeAny(std::span<const uint8_t> bytes, PixelImage& out, std::string& why) {
    // The starting value sends whatever is neither GIF nor JPEG to the toolkit, the same answer a
    // direct decoder gives to pass a picture on.
    qt::Decoded d = qt::Decoded::Toolkit;
    if (IsGif(bytes))
        d = qt::DecodeGif(bytes, out, why);
    else if (IsJpeg(bytes))
        d = qt::DecodeJpeg(bytes, out, why);
    else if (!qt::BmpPixelsFit(bytes, why))
        return false;
    if (d == qt::Decoded::Toolkit)
        return qt::ToolkitDecode(bytes, out, why);
    // Any other answer is a failure and does not get a second try with the toolkit.
    return d == qt::Decoded::Done;
}

} // namespace

namespace qt {

bool ToolkitDecode(std::span<const uint8_t> bytes, PixelImage& out, std::string& why) {
    // A view without a copy; the caller's bytes outlive it, as the buffer and the reader end with
    // this call.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return Decode(reader, out, why);
}

bool ToolkitEncodeJpeg(const PixelImage& in, int quality, std::string& out, std::string& why) {
    if (in.empty()) {
        why = "no picture to write";
        return false;
    }
    QImage img = Wrap(in);
    // An inch is 0.0254 metres, and the toolkit wants whole dots per metre: 96 dots per inch would
    // be 3780.
    const int dotsPerMeter = qRound(kJpegDotsPerInch / 0.0254);
    img.setDotsPerMeterX(dotsPerMeter);
    img.setDotsPerMeterY(dotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Out-of-range qualities are brought to the nearest end of 1 to 100 instead of being refused.
    writer.setQuality(std::clamp(quality, 1, 100));
    if (!writer.write(img)) {
        why = Text(writer.errorString());
        return false;
    }
    out.assign(bytes.constData(), size_t(bytes.size()));
    return true;
}

} // namespace qt

bool ReadImageInfo(std::string_view path, ImageFileInfo& info, std::string& why) {
    std::string real = ResolvePath(path);
    QFile file(FromPath(real));
    if (!file.open(QIODevice::ReadOnly)) {
        why = real + ": " + Text(file.errorString());
        return false;
    }
    // Peeking leaves the position at the start, where the toolkit's reader needs it.
    const QByteArray head = file.peek(6);
    if (IsGif({reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size())})) {
        // The GIF reader is given the path instead of this open file.
        file.close();
        info.format = "GIF";
        if (!qt::ReadGifInfo(real, info.width, info.height, info.bitsPerPixel, why)) {
            why = real + ": " + why;
            return false;
        }
        return true;
    }
    QImageReader reader(&file);
    if (!Info(reader, info, why)) {
        why = real + ": " + why;
        return false;
    }
    return true;
}

// As ReadImageInfo, but for data in memory, so a reason has no file name in front. The bytes are
// viewed, not copied.
bool ReadImageInfoBytes(std::span<const uint8_t> bytes, ImageFileInfo& info, std::string& why) {
    if (IsGif(bytes)) {
        info.format = "GIF";
        return qt::ReadGifInfo(bytes, info.width, info.height, info.bitsPerPixel, why);
    }
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return Info(reader, info, why);
}

bool DecodeImageFile(std::string_view path, PixelImage& out, std::string& why) {
    std::string real = ResolvePath(path);
    std::vector<uint8_t> bytes;
    // The reason already names the file here, unlike the one from DecodeAny below.
    if (!ReadWholeFile(real, bytes, why))
        return false;
    if (!DecodeAny(bytes, out, why)) {
        why = real + ": " + why;
        return false;
    }
    return true;
}

bool DecodeImageBytes(std::span<const uint8_t> bytes, PixelImage& out, std::string& why) {
    return DecodeAny(bytes, out, why);
}

// Stretches to exactly the size asked for, without keeping the proportions. An empty source or a
// size of zero or less gives an empty picture.
PixelImage SmoothScale(const PixelImage& in, int32_t width, int32_t height) {
    PixelImage out;
    if (in.empty() || width <= 0 || height <= 0)
        return out;
    QImage scaled = Wrap(in).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The reason is dropped; if scaling fails, `out` stays empty, and that is what callers can
    // test. ToPixels copies, so the result does not point into `in`.
    std::string why;
    ToPixels(std::move(scaled), out, why);
    return out;
}

// Goes straight to the direct encoder; the toolkit's encoder above is not tried from here.
bool EncodeJpeg(const PixelImage& in, int quality, std::string& out, std::string& why) {
    return qt::EncodeJpegDirect(in, quality, out, why);
}

} // namespace hv
