// Asset loading costs: a sheet-sized PNG decoded to premultiplied RGBA (the windowed path),
// the same file's size read from its header (the headless path), and a wrapped label layout.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/BitmapFont.h"
#include "assets/FileUtils.h"
#include "assets/TextureCache.h"

namespace {

using namespace stage;

// libpng hands over the encoded file in pieces, so each call appends to the vector that sheetPng
// registered as the io pointer.
void appendBytes(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Memory needs no flushing, but a null callback would make libpng use its default one, which
// treats the io pointer as a FILE*.
void flushNothing(png_structp) {}

// A sheet-like RGBA picture: soft gradients with transparent gaps, as the generator draws.
std::vector<uint8_t> sheetPng(int side) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in the libpng calls below jumps back here, and the caller gets an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, png_uint_32(side), png_uint_32(side), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(side) * 4);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            uint8_t* p = &row[size_t(x) * 4];
            // Tiles of 64 pixels are transparent where column plus row divides by 3: tile (0,0)
            // and tile (2,1) are gaps, tile (1,0) is not.
            const bool gap = (x / 64 + y / 64) % 3 == 0;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            // Outside the gaps alpha runs from 128 to 255, e.g. 160 at x=100, y=60, so
            // premultiplying meets partial as well as zero alpha.
            p[3] = gap ? 0 : uint8_t(128 + (x + y) % 128);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void BM_DecodePngPixels(benchmark::State& state) {
    // Encoded before the loop, so only decoding is timed.
    const std::vector<uint8_t> file = sheetPng(int(state.range(0)));
    for (auto _ : state) {
        auto data = TextureCache::decodePng(file.data(), file.size(), nullptr);
        benchmark::DoNotOptimize(data);
    }
    // Throughput counts decoded RGBA bytes, not the compressed size: 262144 per iteration at side
    // 256.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * state.range(0) * 4);
}
BENCHMARK(BM_DecodePngPixels)->Arg(256)->Arg(1024);

void BM_ReadPngSize(benchmark::State& state) {
    const std::vector<uint8_t> file = sheetPng(1024);
    for (auto _ : state) {
        auto data = TextureCache::readPngSize(file.data(), file.size(), nullptr);
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_ReadPngSize);

void BM_LayoutWrappedLabel(benchmark::State& state) {
    // The process id keeps runs at the same time out of each other's fixture files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("stage-bench-font-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> page = sheetPng(256);
    // The temporary stream closes at the end of the statement, so the page is fully written before
    // the font loads.
    std::ofstream(dir / "f.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
    std::string fnt =
        "common lineHeight=24 base=19 scaleW=256 scaleH=256 pages=1\n"
        "page id=0 file=\"f.png\"\n";
    for (int c = 32; c < 127; ++c) {
        const int i = c - 32;
        // Glyphs sit in cells of 16 by 24, 16 to a row: 'A' (65) has i=33, hence x=16, y=48. The
        // last row ends at y=142, inside the 256-pixel page.
        fnt += "char id=" + std::to_string(c) + " x=" + std::to_string(i % 16 * 16) +
               " y=" + std::to_string(i / 16 * 24) +
               " width=14 height=22 xoffset=1 yoffset=2 xadvance=15\n";
    }
    std::ofstream(dir / "f.fnt") << fnt;
    FileUtils::instance().setResourceRoot(dir.string());
    BitmapFont* font = BitmapFont::load("f.fnt");
    if (!font) {
        state.SkipWithError("font fixture did not load");
        return;
    }
    // 62 characters advancing 15 each make 930, far over the width of 300, so the layout has to
    // wrap.
    const std::string text = "Best score 12345 - tap the duck to choose an item for the tray";
    for (auto _ : state) {
        TextLayout l = font->layout(text, TextAlignment::Center, 300);
        benchmark::DoNotOptimize(l);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LayoutWrappedLabel);

}  // namespace
