// The host's audio backend: what the engine's sound calls become as calls of the host's audio
// class (the JVM tests prove the same calls arrive in Java): asset names below the resource
// root, the music track's own stop, ids from the host, preloads completed on the game thread.
#include <gtest/gtest.h>

#include <filesystem>

#include "assets/FileUtils.h"
#include "audio/AudioEngine.h"
#include "audio/HostAudio.h"
#include "fixtures/TestSupport.h"
#include "host/HostBridge.h"
#include "runtime/TaskQueue.h"

using stage::FileUtils;
using stage::Value;
using stage::ValueVector;

namespace {

// The host's audio class: records each call as "method arg arg", answers ids counting from 7
// and knows only vorpel.mp3 for preloads. `absent`: a host without the class, whose every call
// gives the Java default (0 for an id).
class AudioHost : public stage::HostBridge {
public:
    Value callStatic(const std::string& classPath, const std::string& method,
                     const std::string& signature, const ValueVector& args) override {
        if (absent || classPath != "HostAudio") return defaultFor(signature);
        std::string line = method;
        for (const Value& a : args) line += " " + a.asString();
        calls.push_back(line);
        if (method == "preloadEffect") return Value(args[0].asString() == "music/vorpel.mp3");
        if (method == "playEffect" || method == "playMusic") return Value(nextId++);
        return defaultFor(signature);
    }
    std::vector<std::string> calls;
    int nextId = 7;
    bool absent = false;
};

class HostAudio : public ::testing::Test {
protected:
    void SetUp() override {
        savedRoot_ = FileUtils::instance().resourceRoot();
        savedPaths_ = FileUtils::instance().searchPaths();
        std::filesystem::create_directories(dir_ / "res/music");
        testsupport::writeFile(dir_ / "res/music/vorpel.mp3", "mp3");
        testsupport::writeFile(dir_ / "res/music/beijing.mp3", "mp3");
        testsupport::writeFile(dir_ / "own.mp3", "mp3");
        FileUtils::instance().setResourceRoot(dir_ / "res/");
        FileUtils::instance().setSearchPaths({"music", dir_.path()});
        stage::HostBridge::install(host_);
        stage::AudioEngine::setBackend(std::make_shared<stage::HostAudioBackend>());
        stage::TaskQueue::instance().drain();
    }
    void TearDown() override {
        stage::AudioEngine::setBackend(nullptr);
        stage::HostBridge::install(nullptr);
        FileUtils::instance().setResourceRoot(savedRoot_);
        FileUtils::instance().setSearchPaths(savedPaths_);
    }

    std::shared_ptr<AudioHost> host_ = std::make_shared<AudioHost>();
    testsupport::TempDir dir_;
    std::string savedRoot_;
    std::vector<std::string> savedPaths_;
};

using Engine = stage::AudioEngine;

TEST_F(HostAudio, SoundsReachTheHostByTheirAssetNames) {
    EXPECT_EQ(Engine::play2d("vorpel.mp3"), 7);
    EXPECT_EQ(Engine::play2d("beijing.mp3", true, 0.5f, true), 8);
    Engine::play2d("own.mp3", true);  // outside the resource root: its absolute path
    const std::string own = dir_ / "own.mp3";
    const std::vector<std::string> expected = {"playEffect music/vorpel.mp3 false 1",
                                               "playMusic music/beijing.mp3 true 0.5",
                                               "playEffect " + own + " true 1"};
    EXPECT_EQ(host_->calls, expected);
}

TEST_F(HostAudio, StoppingTheMusicTrackIsNotStoppingAnEffect) {
    const int effect = Engine::play2d("vorpel.mp3");
    const int music = Engine::play2d("beijing.mp3", true, 1.0f, true);
    host_->calls.clear();
    struct Case {
        int id;
        const char* call;
    };
    for (const Case& c : {Case{effect, "stopEffect 7"}, Case{music, "stopMusic"},
                          Case{music, "stopEffect 8"}}) {  // the track stopped is an id no more
        host_->calls.clear();
        Engine::stop(c.id);
        EXPECT_EQ(host_->calls, std::vector<std::string>{c.call}) << c.id;
    }
}

TEST_F(HostAudio, OnlyStopAllAndUncacheStopTheMusic) {
    Engine::play2d("beijing.mp3", true, 1.0f, true);
    host_->calls.clear();
    Engine::stopEffects();  // the music plays on
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"stopAllEffects"}));
    host_->calls.clear();
    Engine::stopAll();
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"stopAllEffects", "stopMusic"}));
    host_->calls.clear();
    Engine::uncacheAll();  // nothing plays now: only the effects are released
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"stopAllEffects", "releaseEffects"}));
    host_->calls.clear();
    Engine::pauseAll();
    Engine::resumeAll();
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"pauseAll", "resumeAll"}));
}

TEST_F(HostAudio, PreloadsCompleteOnTheGameThreadWithTheHostsAnswer) {
    std::vector<std::string> done;
    Engine::preload("vorpel.mp3", [&](bool ok) { done.push_back(ok ? "vorpel ok" : "vorpel no"); });
    Engine::preload("missing.mp3",
                    [&](bool ok) { done.push_back(ok ? "missing ok" : "missing no"); });
    EXPECT_TRUE(done.empty()) << "completions wait for the next drain";
    stage::TaskQueue::instance().drain();
    EXPECT_EQ(done, (std::vector<std::string>{"vorpel ok", "missing no"}));
}

TEST_F(HostAudio, AHostWithoutTheClassPlaysNothing) {
    host_->absent = true;
    EXPECT_EQ(Engine::play2d("vorpel.mp3"), -1);
    EXPECT_EQ(Engine::play2d("beijing.mp3", true, 1.0f, true), -1);
    bool result = true;
    Engine::preload("vorpel.mp3", [&](bool ok) { result = ok; });
    stage::TaskQueue::instance().drain();
    EXPECT_FALSE(result);
}

}  // namespace
