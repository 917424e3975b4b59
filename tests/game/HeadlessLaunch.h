// One headless launch of the real game in this process: a temporary data directory with its
// settings store, the generated resources on the search paths, a headless driver with a fixed
// clock and entropy, a fresh game record, and a play scene. Shared by whole-game tests and
// benchmarks (no test framework here).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "GameScene.h"
#include "GameStateReset.h"
#include "platform/HeadlessDriver.h"
#include "stage.h"

class HeadlessLaunch {
public:
    explicit HeadlessLaunch(int64_t clock, uint64_t entropy = 3) {
        char pattern[] = "/tmp/pipfuse-launch-XXXXXX";
        dir_ = mkdtemp(pattern);
        stage::HeadlessDriver::Options o;
        o.clockEpoch = clock;
        o.entropy = entropy;
        driver_ = std::make_unique<stage::HeadlessDriver>(o);
        auto& files = stage::FileUtils::instance();
        files.setResourceRoot(PIPFUSE_BINARY_DIR "/resources");
        files.setSearchPaths({"img_single", "fonts", "music", "particle", "ui1", "ui4", "ui6",
                              "ui8", "ui9", "ui10", "ui11", "ui12", "res", "ccb", "QvRes",
                              dir_.string()});
        files.setWritablePath(dir_.string());
        stage::Settings::instance().open(dir_.string());
        resetGameStateForLaunch();
        stage::GameRandom::instance().seed(1);
        stage::Director::instance().runWithScene(GameScene::create());
        driver_->step(30);
    }
    ~HeadlessLaunch() {
        stage::Director::instance().reset();
        stage::Settings::instance().close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    HeadlessLaunch(const HeadlessLaunch&) = delete;
    HeadlessLaunch& operator=(const HeadlessLaunch&) = delete;

    stage::HeadlessDriver& driver() { return *driver_; }
    const std::filesystem::path& dataDir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<stage::HeadlessDriver> driver_;
};
