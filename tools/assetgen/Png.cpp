/*
 * Turns a cairo image surface into PNG bytes held in a string. The pixels are first copied into a
 * separate buffer as straight RGBA, so the surface's own pixels stay unchanged. libpng then reads
 * that buffer through row pointers and hands its output to a callback that appends to the result.
 */
#include "Png.h"

#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace assetgen {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the result string that png_set_write_fn was given below.
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void noFlush(png_structp) {}

}  // namespace

std::string encodePng(cairo_surface_t* surface) {
    // Finishes pending drawing before the pixels are read directly.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* src = cairo_image_surface_get_data(surface);

    // Cairo keeps premultiplied native-endian ARGB words; PNG wants straight RGBA bytes.
    std::vector<png_byte> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(src + size_t(y) * size_t(stride));
        png_byte* dst = rgba.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const unsigned a = p >> 24;
            unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (a == 0) {
                r = g = b = 0;
            } else if (a < 255) {
                // Divides the alpha back out, rounding to nearest: 64 at alpha 128 gives (16320 +
                // 64) / 128 = 128. The cap keeps a channel larger than its alpha within a byte.
                r = std::min(255u, (r * 255 + a / 2) / a);
                g = std::min(255u, (g * 255 + a / 2) / a);
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
            dst[x * 4 + 0] = png_byte(r);
            dst[x * 4 + 1] = png_byte(g);
            dst[x * 4 + 2] = png_byte(b);
            dst[x * 4 + 3] = png_byte(a);
        }
    }

    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) throw std::runtime_error("libpng: out of memory");
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    // These point into rgba, which must not be resized or freed before the image is written.
    for (int y = 0; y < h; ++y) rows[size_t(y)] = rgba.data() + size_t(y) * size_t(w) * 4;
    // libpng reports an error by jumping back to this point, so it has to be set before the first
    // writing call.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng: encoding failed");
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace assetgen
