// The ground every headless launch of the game and app tests and the benchmarks stands on: a
// scratch data directory with the settings store opened in it, the generated resources on the
// game's own search paths, a headless driver with a fixed clock (and a fixed entropy when
// given), and a fresh game record and sound switchboard; all undone on destruction. No test
// framework here, so benchmarks can use it too.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GameApplication.h"
#include "GameStateReset.h"
#include "fixtures/TestSupport.h"
#include "platform/HeadlessDriver.h"
#include "stage.h"

namespace gametest {

// Any fixed second; 1766400000 is 2025-12-22 10:40:00 UTC.
constexpr int64_t kEpoch = 1766400000;

// The generated resources (build/resources) on the game's search paths, then `extra` (a data
// directory, as the start-up adds the writable one).
inline void useResources(const std::string& extra = {}) {
    auto& files = stage::FileUtils::instance();
    files.setResourceRoot(PIPFUSE_BINARY_DIR "/resources");
    std::vector<std::string> paths = GameApplication::resourceDirectories();
    if (!extra.empty()) paths.push_back(extra);
    files.setSearchPaths(paths);
}

class LaunchEnvironment {
public:
    struct Options {
        int64_t clock = kEpoch;
        std::optional<uint64_t> entropy;
        bool searchDataDir = true;  // the data directory is the last search path
        std::string dataDir;        // a directory the caller keeps; empty: a scratch one
    };
    explicit LaunchEnvironment(Options options)
        : options_(options), dataDir_(options_.dataDir.empty() ? own_.path() : options_.dataDir) {
        useResources(options_.searchDataDir ? dataDir_ : std::string());
        stage::FileUtils::instance().setWritablePath(dataDir_);
        stage::Settings::instance().open(dataDir_);
        newDriver();
    }
    LaunchEnvironment() : LaunchEnvironment(Options{}) {}
    ~LaunchEnvironment() {
        stage::Director::instance().reset();
        driver_.reset();
        resetGameStateForLaunch();
        stage::Settings::instance().close();
        stage::FileUtils::instance().setSearchPaths({});
    }
    LaunchEnvironment(const LaunchEnvironment&) = delete;
    LaunchEnvironment& operator=(const LaunchEnvironment&) = delete;

    // A new driver on a fresh game record: a later launch on the same device (the data
    // directory and its store are kept).
    void newDriver() {
        driver_.reset();
        resetGameStateForLaunch();
        stage::HeadlessDriver::Options o;
        o.clockEpoch = options_.clock;
        o.entropy = options_.entropy;
        // Fixtures without an application lay out in the game's design size too.
        o.designSize = stage::Size(GameApplication::kDesignWidth, GameApplication::kDesignHeight);
        driver_ = std::make_unique<stage::HeadlessDriver>(o);
    }

    stage::HeadlessDriver& driver() { return *driver_; }
    const std::string& dataDir() const { return dataDir_; }

private:
    Options options_;
    testsupport::TempDir own_;  // made whether used or not: cheap, and removed with the rest
    std::string dataDir_;
    std::unique_ptr<stage::HeadlessDriver> driver_;
};

}  // namespace gametest
