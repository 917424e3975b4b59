// One headless launch of the real game in this process, on a launch environment (a scratch
// data directory, the generated resources, a fixed clock and entropy, a fresh game record)
// with a play scene running. Shared by whole-game tests and benchmarks (no test framework here).
#pragma once

#include <filesystem>

#include "GameScene.h"
#include "LaunchEnvironment.h"

class HeadlessLaunch {
public:
    explicit HeadlessLaunch(int64_t clock, uint64_t entropy = 3)
        : env_(gametest::LaunchEnvironment::Options{clock, entropy, true, {}}) {
        stage::GameRandom::instance().seed(1);
        stage::Director::instance().runWithScene(GameScene::create());
        env_.driver().step(30);
    }

    stage::HeadlessDriver& driver() { return env_.driver(); }
    std::filesystem::path dataDir() const { return env_.dataDir(); }

private:
    gametest::LaunchEnvironment env_;
};
