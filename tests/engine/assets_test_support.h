// Fixtures shared by the asset-cache tests: a temporary resource root, PNG files written with
// libpng, property-list text, and a log capture.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csetjmp>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "assets/FileUtils.h"
#include "base/Log.h"
#include "runtime/TaskQueue.h"

namespace stage::testing {

// A fresh directory made the resource root for the test; the previous root and search paths
// come back afterwards, since every test program shares the FileUtils singleton.
class TempResources {
public:
    TempResources() {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("stage-assets-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        auto& files = FileUtils::instance();
        oldRoot_ = files.resourceRoot();
        oldPaths_ = files.searchPaths();
        files.setResourceRoot(dir_.string());
        files.setSearchPaths({});
    }
    ~TempResources() {
        FileUtils::instance().setResourceRoot(oldRoot_);
        FileUtils::instance().setSearchPaths(oldPaths_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const {
        return (dir_ / name).lexically_normal().string();
    }
    std::string write(const std::string& name, const std::string& bytes) const {
        const auto p = dir_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p.string();
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        return write(name, std::string(bytes.begin(), bytes.end()));
    }

private:
    std::filesystem::path dir_;
    std::string oldRoot_;
    std::vector<std::string> oldPaths_;
};

// What a PNG holds, in libpng's packed row layout.
struct PngSpec {
    int width = 1, height = 1;
    int colorType = PNG_COLOR_TYPE_RGBA;
    int depth = 8;
    std::vector<uint8_t> rows;  // height rows of packed samples (16-bit samples big-endian)
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha;  // tRNS for palette images
    bool hasTrnsColor = false;          // tRNS colour key for grey and RGB images
    png_color_16 trnsColor{};
    bool interlaced = false;
};

inline void pngWriteToVector(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
inline void pngFlushNothing(png_structp) {}

inline std::vector<uint8_t> encodePng(const PngSpec& desc) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the fixture";
        return {};
    }
    png_set_write_fn(png, &out, pngWriteToVector, pngFlushNothing);
    png_set_IHDR(png, info, png_uint_32(desc.width), png_uint_32(desc.height), desc.depth,
                 desc.colorType, desc.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!desc.palette.empty())
        png_set_PLTE(png, info, desc.palette.data(), int(desc.palette.size()));
    if (!desc.paletteAlpha.empty())
        png_set_tRNS(png, info, desc.paletteAlpha.data(), int(desc.paletteAlpha.size()), nullptr);
    if (desc.hasTrnsColor) {
        png_color_16 key = desc.trnsColor;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(size_t(desc.height));
    std::vector<uint8_t> pixels = desc.rows;
    pixels.resize(rowBytes * size_t(desc.height));
    for (int y = 0; y < desc.height; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * rowBytes;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An RGBA8 picture of one colour.
inline std::vector<uint8_t> solidPng(int w, int h, uint8_t r = 255, uint8_t g = 255,
                                     uint8_t b = 255, uint8_t a = 255) {
    PngSpec desc;
    desc.width = w;
    desc.height = h;
    for (int i = 0; i < w * h; ++i) desc.rows.insert(desc.rows.end(), {r, g, b, a});
    return encodePng(desc);
}

inline std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// Every log line while it lives (worker threads log too).
class LogCapture {
public:
    LogCapture() {
        Log::setSink([this](LogLevel, const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { Log::setSink({}); }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Lines holding every one of the fragments.
    size_t count(std::initializer_list<std::string> fragments) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return size_t(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
            return std::all_of(fragments.begin(), fragments.end(), [&](const std::string& f) {
                return line.find(f) != std::string::npos;
            });
        }));
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Waits until the worker has posted `n` tasks; not a timing assertion, only a guard against
// hanging for ever when a completion never comes.
inline bool waitForPosted(size_t n) {
    for (int i = 0; i < 60000; ++i) {
        if (TaskQueue::instance().pending() >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Drains the queue, as the director does each frame, until `done` holds (false if the
// completion never comes).
template <class Pred>
bool drainUntil(Pred done) {
    while (!done()) {
        if (!waitForPosted(1)) return false;
        TaskQueue::instance().drain();
    }
    return true;
}

}  // namespace stage::testing
