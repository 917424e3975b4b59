/*
 * Job results reach the disk here, and each path written is remembered for the manifest. The file
 * itself is written outside the lock, so jobs do not wait for each other's disk work; the lock
 * guards only the list. Two jobs must therefore not write the same path at the same time.
 */
#include "Output.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace assetgen {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Output::Output(std::string root, std::string fontPath)
    : root_(std::move(root)), fontPath_(std::move(fontPath)) {}

void Output::write(const std::string& rel, const std::string& bytes) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(root_) / rel;
    fs::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path.string());
    }
    // Reached only when the check above did not throw, so a write that failed there leaves no
    // entry.
    std::lock_guard<std::mutex> lock(mutex_);
    files_.push_back(rel);
}

void Output::write(const std::string& rel, const std::vector<unsigned char>& bytes) {
    write(rel, std::string(bytes.begin(), bytes.end()));
}

// A missing file is no error here, and every entry equal to rel is dropped.
void Output::remove(const std::string& rel) {
    std::filesystem::remove(std::filesystem::path(root_) / rel);
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(files_, rel);
}

std::vector<std::string> Output::files() {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_;
}

size_t Output::writeManifest() {
    std::vector<std::string> files;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        files = files_;
    }
    std::sort(files.begin(), files.end());
    // unique drops only neighbouring duplicates, so the sort must come first; a path written twice
    // is listed and counted once.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    std::string text;
    for (const auto& f : files) text += f + "\n";
    std::ofstream out(std::filesystem::path(root_) / "MANIFEST.txt",
                      std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write MANIFEST.txt");
    return files.size();
}

}  // namespace assetgen
