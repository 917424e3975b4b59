// The game tests' common ground. `GameTest` is a fixture that gives every test
//  - the generated resources (build/resources) on the game's search paths;
//  - a scratch data directory with the settings store opened in it (removed afterwards);
//  - a headless driver whose wall clock starts at `kEpoch` and follows game time, so draws
//    that reseed from the clock repeat exactly;
//  - a running scene holding a plain layer that is GameState::playLayer;
//  - GameState and AudioCtrl back at their initial values, before and after;
//  - the log captured (every line in `logLines`, warnings and errors also in `warnings`) and
//    the trace enabled.
// Teardown resets the Director (ends the scene, clears timers, actions and listeners).
//
// Use it as a base: `class DiceShapeTest : public gametest::GameTest {};`, or call the free
// helpers from your own fixture. Tests that need pictures or sheets can skip without them:
// `if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";`
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AudioCtrl.h"
#include "GameState.h"
#include "GameStateReset.h"
#include "LaunchEnvironment.h"
#include "fixtures/TestSupport.h"
#include "platform/HeadlessDriver.h"
#include "stage.h"

namespace gametest {

// True when the generated resources are there (the play atlas and a sheet stand for all).
inline bool resourcesPresent() {
    auto& files = stage::FileUtils::instance();
    return files.isFileExist("atlas/play.png") && files.isFileExist("diu.plist");
}

// Trace entries of one kind ("sound", "music", ...) since the last take, as their "file".
inline std::vector<std::string> traced(const std::vector<stage::Value>& entries,
                                       const std::string& kind) {
    std::vector<std::string> files;
    for (const auto& e : entries)
        if (e["kind"].asString() == kind) files.push_back(e["file"].asString());
    return files;
}

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        stage::Log::setSink([this](stage::LogLevel level, const std::string& line) {
            logLines.push_back(line);
            if (level >= stage::LogLevel::Warn) warnings.push_back(line);
        });
        env = std::make_unique<LaunchEnvironment>(
            LaunchEnvironment::Options{kEpoch, std::nullopt, false, data.path()});
        driver = &env->driver();
        scene = stage::Scene::create();
        stage::Director::instance().runWithScene(scene.get());
        layer = stage::Layer::create();
        scene->addChild(layer.get());
        GameState::getInstance()->playLayer = layer.get();
        stage::Trace::setEnabled(true);
        stage::Trace::take();
    }

    void TearDown() override {
        stage::Trace::take();
        stage::Trace::setEnabled(false);
        layer.reset();
        scene.reset();
        driver = nullptr;
        env.reset();
        stage::Log::setSink(nullptr);
    }

    void stepFrames(int n) { driver->step(n); }
    void stepSeconds(double s) { driver->stepSeconds(s); }

    // Warnings and errors that mention `part`.
    size_t warningsWith(const std::string& part) const {
        size_t n = 0;
        for (const auto& w : warnings)
            if (w.find(part) != std::string::npos) ++n;
        return n;
    }

    testsupport::TempDir data;
    std::unique_ptr<LaunchEnvironment> env;
    stage::HeadlessDriver* driver = nullptr;
    stage::RefPtr<stage::Scene> scene;
    stage::RefPtr<stage::Layer> layer;
    std::vector<std::string> logLines;
    std::vector<std::string> warnings;
};

}  // namespace gametest
