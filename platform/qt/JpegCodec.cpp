// JPEG pictures through libjpeg-turbo directly: decoded straight into the
// suite's four-byte pixels and encoded straight from them. Every warning
// libjpeg gives about damaged data ("Premature end of JPEG file", "Corrupt
// JPEG data") refuses the picture; libjpeg itself would fill the rest grey.
#include "platform/qt/Codecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

namespace hv::qt {

namespace {

constexpr size_t kMaxPixelBytes = size_t(256) << 20;

struct ErrorJump {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void OnError(j_common_ptr c) {
    ErrorJump* e = reinterpret_cast<ErrorJump*>(c->err);
    (*c->err->format_message)(c, e->text);
    std::longjmp(e->jump, 1);
}

// Warnings (level -1) about the data are errors here; the trace messages
// (higher levels) and the two warnings about newer format revisions are not.
void OnMessage(j_common_ptr c, int level) {
    if (level >= 0)
        return;
    const int code = c->err->msg_code;
    if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM)
        return;
    OnError(c);
}

} // namespace

Decoded DecodeJpeg(std::span<const uint8_t> bytes, PixelImage& out, std::string& why) {
    jpeg_decompress_struct c;
    ErrorJump err;
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnError;
    err.mgr.emit_message = OnMessage;
    // What changes between the jump's setting and a jump lives on the heap,
    // reached through a pointer that does not change.
    const std::unique_ptr<PixelImage> held = std::make_unique<PixelImage>();
    PixelImage& pixels = *held;
    if (setjmp(err.jump)) {
        why = std::string("damaged JPEG: ") + err.text;
        jpeg_destroy_decompress(&c);
        return Decoded::Damaged;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&c, TRUE);
    if (c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK) {
        // The toolkit turns the four inks into colours; its reader would take
        // a cut file too, so the data is read through here first, for the
        // warnings alone.
        c.out_color_space = JCS_CMYK;
        jpeg_start_decompress(&c);
        held->bytes.resize(size_t(c.output_width) * size_t(c.output_components));
        while (c.output_scanline < c.output_height) {
            JSAMPROW row = held->bytes.data();
            jpeg_read_scanlines(&c, &row, 1);
        }
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
        return Decoded::Toolkit;
    }
    c.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&c);
    if (c.output_width == 0 || c.output_height == 0 ||
        size_t(c.output_width) * size_t(c.output_height) * 4 > kMaxPixelBytes) {
        jpeg_destroy_decompress(&c);
        why = "the picture is larger than 256 MB";
        return Decoded::Damaged;
    }
    pixels.width = int32_t(c.output_width);
    pixels.height = int32_t(c.output_height);
    pixels.bytes.resize(pixels.stride() * size_t(pixels.height));
    while (c.output_scanline < c.output_height) {
        JSAMPROW rows[8];
        int n = 0;
        for (; n < 8 && c.output_scanline + unsigned(n) < c.output_height; ++n)
            rows[n] = pixels.row(int32_t(c.output_scanline) + n);
        jpeg_read_scanlines(&c, rows, JDIMENSION(n));
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    out = std::move(pixels);
    return Decoded::Done;
}

bool EncodeJpegDirect(const PixelImage& in, int quality, std::string& out, std::string& why) {
    if (in.empty()) {
        why = "no picture to write";
        return false;
    }
    jpeg_compress_struct c;
    ErrorJump err;
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnError;
    struct Buffer {
        unsigned char* bytes = nullptr;
        unsigned long size = 0;
        ~Buffer() { std::free(bytes); }
    };
    const std::unique_ptr<Buffer> buffer = std::make_unique<Buffer>();
    if (setjmp(err.jump)) {
        why = std::string("the JPEG could not be written: ") + err.text;
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buffer->bytes, &buffer->size);
    c.image_width = JDIMENSION(in.width);
    c.image_height = JDIMENSION(in.height);
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    c.density_unit = 1; // dots per inch
    c.X_density = kJpegDotsPerInch;
    c.Y_density = kJpegDotsPerInch;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[8];
        int n = 0;
        for (; n < 8 && c.next_scanline + unsigned(n) < c.image_height; ++n)
            rows[n] = const_cast<JSAMPROW>(in.row(int32_t(c.next_scanline) + n));
        jpeg_write_scanlines(&c, rows, JDIMENSION(n));
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    out.assign(reinterpret_cast<const char*>(buffer->bytes), size_t(buffer->size));
    return true;
}

} // namespace hv::qt
