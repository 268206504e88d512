// GIF pictures: giflib walks the file's blocks (screen, colour tables,
// extensions, image descriptors) and hands over the first image's data
// sub-blocks raw; the LZW codes are decoded here. Each code's string is
// kept as a place in the output already written (start and length), so a
// code costs one copy from earlier output and one table entry, instead of
// the stack of single bytes per code that general decoders walk.
#include "platform/qt/Codecs.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace hv::qt {

namespace {

constexpr int kMaxCodes = 4096;
// Output slack: a string is copied in whole 16-byte pieces, which may write
// up to 15 bytes beyond its end (overwritten by what follows).
constexpr size_t kSlack = 16;
constexpr size_t kMaxPixelBytes = size_t(256) << 20;

// The string lies wholly before the destination. Where it lies at least 16
// bytes before, it goes in 16-byte pieces, which never overlap what they
// write; nearer, byte by byte (such strings are short).
inline void CopyString(uint8_t* dst, const uint8_t* src, size_t len) {
    if (size_t(dst - src) >= 16) {
        for (size_t i = 0; i < len; i += 16)
            std::memcpy(dst + i, src + i, 16);
        return;
    }
    for (size_t i = 0; i < len; ++i)
        dst[i] = src[i];
}

} // namespace

bool DecodeGifLzw(std::span<const uint8_t> data, int minCodeSize, uint8_t* out, size_t count, std::string& why) {
    if (minCodeSize < 1 || minCodeSize > 8) {
        why = "damaged GIF: LZW code size " + std::to_string(minCodeSize);
        return false;
    }
    const uint32_t clear = 1u << minCodeSize;
    const uint32_t end = clear + 1;
    // Start and length of each code's string in the output; literal codes
    // are written directly.
    std::unique_ptr<uint32_t[]> start(new uint32_t[kMaxCodes]);
    std::unique_ptr<uint16_t[]> length(new uint16_t[kMaxCodes]);
    uint32_t next = clear + 2;
    int codeSize = minCodeSize + 1;
    uint32_t codeMask = (1u << codeSize) - 1;
    int64_t prev = -1;
    size_t prevStart = 0, prevLen = 0;
    size_t pos = 0;

    uint64_t bits = 0;
    int have = 0;
    size_t in = 0;
    const uint8_t* p = data.data();
    const size_t n = data.size();
    for (;;) {
        if (have < codeSize) {
            // Refill: eight bytes at a time while they last.
            if (in + 8 <= n) {
                uint64_t word;
                std::memcpy(&word, p + in, 8);
                const int take = (63 - have) >> 3; // whole bytes that fit, at most 7
                bits |= (word & ((uint64_t(1) << (take * 8)) - 1)) << have;
                in += size_t(take);
                have += take * 8;
            } else {
                while (have <= 56 && in < n) {
                    bits |= uint64_t(p[in++]) << have;
                    have += 8;
                }
                if (have < codeSize)
                    break; // the data ran out
            }
        }
        const uint32_t code = uint32_t(bits) & codeMask;
        bits >>= codeSize;
        have -= codeSize;

        if (code == clear) {
            next = clear + 2;
            codeSize = minCodeSize + 1;
            codeMask = (1u << codeSize) - 1;
            prev = -1;
            continue;
        }
        if (code == end) {
            break;
        }
        if (pos >= count) {
            // More data than pixels: what follows the last pixel is ignored,
            // as every reader does.
            break;
        }
        size_t len;
        if (code < clear) {
            out[pos] = uint8_t(code);
            len = 1;
        } else if (prev < 0) {
            why = "damaged GIF: the pixel data starts with code " + std::to_string(code);
            return false;
        } else if (code < next) {
            len = length[code];
            if (pos + len > count) {
                std::memmove(out + pos, out + start[code], count - pos);
                pos = count;
                break;
            }
            CopyString(out + pos, out + start[code], len);
        } else if (code == next) {
            // The string of the previous code and its own first byte.
            len = prevLen + 1;
            if (pos + len > count) {
                const size_t fit = count - pos;
                std::memmove(out + pos, out + prevStart, std::min(fit, prevLen));
                if (fit > prevLen)
                    out[pos + prevLen] = out[prevStart];
                pos = count;
                break;
            }
            CopyString(out + pos, out + prevStart, prevLen);
            out[pos + prevLen] = out[prevStart];
        } else {
            why = "damaged GIF: code " + std::to_string(code) + " before its table entry " + std::to_string(next);
            return false;
        }
        if (prev >= 0 && next < uint32_t(kMaxCodes)) {
            // The previous string and the first byte of this one, which
            // follows it in the output.
            start[next] = uint32_t(prevStart);
            length[next] = uint16_t(prevLen + 1);
            ++next;
            if (next > codeMask && codeSize < 12) {
                ++codeSize;
                codeMask = (1u << codeSize) - 1;
            }
        }
        prev = code;
        prevStart = pos;
        prevLen = len;
        pos += len;
    }
    if (pos < count) {
        why = "damaged GIF: its pixel data ends after " + std::to_string(pos) + " of " + std::to_string(count) +
              " pixels";
        return false;
    }
    return true;
}

namespace {

struct Reader {
    std::span<const uint8_t> bytes;
    size_t pos = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* buf, int len) {
    Reader* r = static_cast<Reader*>(gif->UserData);
    const size_t n = std::min(size_t(std::max(len, 0)), r->bytes.size() - r->pos);
    std::memcpy(buf, r->bytes.data() + r->pos, n);
    r->pos += n;
    return int(n);
}

struct CloseGif {
    void operator()(GifFileType* g) const {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};

std::string GifError(int code) {
    const char* text = GifErrorString(code);
    if (code == D_GIF_ERR_READ_FAILED)
        return "damaged GIF: the file ends early";
    return std::string("damaged GIF: ") + (text ? text : "error " + std::to_string(code));
}

// The screen and the blocks up to the first image, of a GIF just opened.
bool GifInfo(GifFileType* opened, int err, int& width, int& height, int& bits, std::string& why) {
    std::unique_ptr<GifFileType, CloseGif> gif(opened);
    if (!gif) {
        why = GifError(err);
        return false;
    }
    width = gif->SWidth;
    height = gif->SHeight;
    if (width <= 0 || height <= 0) {
        why = "damaged GIF: the picture has no size";
        return false;
    }
    bits = gif->SColorMap ? gif->SColorMap->BitsPerPixel : 0;
    // The blocks up to the first image, so that a file that is a GIF in its
    // first bytes only is told apart.
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            why = GifError(gif->Error);
            return false;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
                why = GifError(gif->Error);
                return false;
            }
            if (bits == 0)
                bits = gif->Image.ColorMap ? gif->Image.ColorMap->BitsPerPixel : 8;
            return true;
        }
        if (type != EXTENSION_RECORD_TYPE) {
            why = "damaged GIF: it holds no picture";
            return false;
        }
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) {
            why = GifError(gif->Error);
            return false;
        }
        while (ext)
            if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) {
                why = GifError(gif->Error);
                return false;
            }
    }
}

} // namespace

bool ReadGifInfo(const std::string& path, int& width, int& height, int& bits, std::string& why) {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    return GifInfo(gif, err, width, height, bits, why);
}

bool ReadGifInfo(std::span<const uint8_t> bytes, int& width, int& height, int& bits, std::string& why) {
    Reader reader{bytes, 0};
    int err = 0;
    GifFileType* gif = DGifOpen(&reader, ReadBytes, &err);
    return GifInfo(gif, err, width, height, bits, why);
}

Decoded DecodeGif(std::span<const uint8_t> bytes, PixelImage& out, std::string& why) {
    Reader reader{bytes, 0};
    int err = 0;
    std::unique_ptr<GifFileType, CloseGif> gif(DGifOpen(&reader, ReadBytes, &err));
    if (!gif) {
        why = GifError(err);
        return Decoded::Damaged;
    }
    const int screenW = gif->SWidth, screenH = gif->SHeight;
    if (screenW <= 0 || screenH <= 0) {
        why = "damaged GIF: the picture has no size";
        return Decoded::Damaged;
    }
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            why = GifError(gif->Error);
            return Decoded::Damaged;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            why = "damaged GIF: it holds no picture";
            return Decoded::Damaged;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) {
                why = GifError(gif->Error);
                return Decoded::Damaged;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                transparent = (ext[1] & 1) ? ext[4] : -1;
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) {
                    why = GifError(gif->Error);
                    return Decoded::Damaged;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            why = "damaged GIF: an unknown block";
            return Decoded::Damaged;
        }
        break;
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
        why = GifError(gif->Error);
        return Decoded::Damaged;
    }
    const GifImageDesc& desc = gif->Image;
    const int w = desc.Width, h = desc.Height;
    if (w <= 0 || h <= 0) {
        why = "damaged GIF: its first image has no size";
        return Decoded::Damaged;
    }
    if (size_t(screenW) * size_t(screenH) * 4 > kMaxPixelBytes || size_t(w) * size_t(h) * 4 > kMaxPixelBytes) {
        why = "the picture is larger than 256 MB";
        return Decoded::Damaged;
    }

    // The image's data, its sub-blocks joined.
    int minCodeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif.get(), &minCodeSize, &block) == GIF_ERROR) {
        why = GifError(gif->Error);
        return Decoded::Damaged;
    }
    std::vector<uint8_t> data;
    data.reserve(std::min(bytes.size(), size_t(w) * size_t(h) * 2));
    while (block) {
        data.insert(data.end(), block + 1, block + 1 + block[0]);
        if (DGifGetCodeNext(gif.get(), &block) == GIF_ERROR) {
            why = GifError(gif->Error);
            return Decoded::Damaged;
        }
    }
    const size_t count = size_t(w) * size_t(h);
    std::unique_ptr<uint8_t[]> indices(new uint8_t[count + kSlack]());
    if (!DecodeGifLzw(data, minCodeSize, indices.get(), count, why))
        return Decoded::Damaged;

    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    // The common picture: one image over the whole screen with a colour for
    // every index its codes can hold. Others go to the toolkit's reader,
    // which knows how it fills the rest of the screen.
    if (!map || desc.Left != 0 || desc.Top != 0 || w != screenW || h != screenH)
        return Decoded::Toolkit;
    // Indices beyond a small colour table: also the toolkit's.
    if (map->ColorCount < (1 << minCodeSize)) {
        const uint8_t* ix = indices.get();
        for (size_t i = 0; i < count; ++i)
            if (ix[i] >= map->ColorCount)
                return Decoded::Toolkit;
    }

    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        if (i < map->ColorCount) {
            const GifColorType& c = map->Colors[i];
            palette[i] = 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | uint32_t(c.Blue);
        } else {
            palette[i] = 0xFF000000u;
        }
    }
    if (transparent >= 0 && transparent < 256)
        palette[transparent] = 0xFFFFFFFFu; // laid over white

    PixelImage p;
    p.width = w;
    p.height = h;
    p.bytes.resize(count * 4);
    auto putRow = [&](int dstRow, const uint8_t* src) {
        uint8_t* dst = p.row(dstRow);
        for (int x = 0; x < w; ++x) {
            const uint32_t c = palette[src[x]];
            std::memcpy(dst + size_t(x) * 4, &c, 4);
        }
    };
    if (!desc.Interlace) {
        for (int y = 0; y < h; ++y)
            putRow(y, indices.get() + size_t(y) * size_t(w));
    } else {
        // Rows come in four passes: every 8th from 0, every 8th from 4,
        // every 4th from 2, every 2nd from 1.
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        int src = 0;
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < h; y += kStep[pass])
                putRow(y, indices.get() + size_t(src++) * size_t(w));
    }
    out = std::move(p);
    return Decoded::Done;
}

} // namespace hv::qt
