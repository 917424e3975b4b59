// What every fuzz target shares, set up once per process: the launch environment of the game
// tests (a scratch data directory with the settings store, the generated resources on the
// game's search paths with the data directory last, a headless driver with a fixed clock and
// entropy), removed at exit, and a quiet log: a target runs its input thousands of times a
// second and the log would drown it (FUZZ_LOG=1 keeps it). Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "LaunchEnvironment.h"

namespace fuzz {

class World {
public:
    static World& get() {
        static World* world = new World();
        return *world;
    }

    std::filesystem::path dir() const { return env_.dataDir(); }
    stage::HeadlessDriver& driver() { return env_.driver(); }

    // Writes `bytes` to dir()/name and returns the full path.
    std::string put(const std::filesystem::path& name, std::string_view bytes) const {
        const std::string path = (dir() / name).string();
        stage::FileUtils::instance().writeBytesAtomically(path, bytes.data(), bytes.size());
        return path;
    }

private:
    World() : env_(options()) {
        const char* log = std::getenv("FUZZ_LOG");
        if (!log || std::string(log) != "1") stage::Log::setLevel(stage::LogLevel::Silent);
        // libFuzzer leaves by exit(), never through a destructor of ours: only the directory
        // goes.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(get().dir(), ec);
        });
    }
    static gametest::LaunchEnvironment::Options options() {
        gametest::LaunchEnvironment::Options o;
        o.entropy = 7;
        return o;
    }

    gametest::LaunchEnvironment env_;
};

inline std::string_view bytes(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
