// The audio facade: what it traces, how it resolves names and hands them to the backend, and
// the silent backend that headless runs use.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "assets/FileUtils.h"
#include "audio/AudioEngine.h"
#include "base/Trace.h"
#include "fixtures/TestSupport.h"

using stage::AudioBackend;
using stage::FileUtils;
using stage::Trace;
using stage::Value;
using stage::ValueMap;

namespace {

// Remembers what the facade asked of it, to show the facade forwards resolved paths.
class LoggingBackend : public AudioBackend {
public:
    // Volume is logged as a whole percentage cut down by int(), so 0.5f reads 50 and 1.0f reads
    // 100. There is no playMusic override here, so a music request also shows up as a play line.
    int play(const std::string& path, bool loop, float volume) override {
        calls.push_back("play " + path + (loop ? " loop " : " once ") +
                        std::to_string(int(volume * 100)));
        // A fixed id that no counter would reach this early, so a test that gets 41 back knows
        // play2d returned the backend's own id.
        return 41;
    }
    void stop(int id) override { calls.push_back("stop " + std::to_string(id)); }
    void stopAll() override { calls.push_back("stopAll"); }
    void stopEffects() override { calls.push_back("stopEffects"); }
    void pauseAll() override { calls.push_back("pauseAll"); }
    void resumeAll() override { calls.push_back("resumeAll"); }
    // Completes inside the call and without checking done, so whoever calls it must pass something
    // callable.
    void preload(const std::string& path, std::function<void(bool ok)> done) override {
        calls.push_back("preload " + path);
        done(true);
    }
    void uncacheAll() override { calls.push_back("uncacheAll"); }
    std::vector<std::string> calls;
};

// The fixture has the same name as the class under test and hides it inside the tests, which is
// why they spell out stage::AudioEngine.
class AudioEngine : public ::testing::Test {
protected:
    // With "music" as a search path, the bare name vorpel.mp3 and the root-relative
    // music/jindong.mp3 both resolve. The old root and paths are saved first because FileUtils is
    // shared by the whole process.
    void SetUp() override {
        savedRoot_ = FileUtils::instance().resourceRoot();
        savedPaths_ = FileUtils::instance().searchPaths();
        std::filesystem::create_directories(dir_ / "music");
        testsupport::writeFile(dir_ / "music/jindong.mp3", "mp3");
        testsupport::writeFile(dir_ / "music/vorpel.mp3", "mp3");
        FileUtils::instance().setResourceRoot(dir_.path());
        FileUtils::instance().setSearchPaths({"music"});
        stage::AudioEngine::setBackend(nullptr);
        Trace::setEnabled(true);
        // The result is dropped on purpose: entries left from earlier would upset the exact count
        // in the trace test.
        Trace::take();
    }
    void TearDown() override {
        Trace::take();
        Trace::setEnabled(false);
        stage::AudioEngine::setBackend(nullptr);
        FileUtils::instance().setResourceRoot(savedRoot_);
        FileUtils::instance().setSearchPaths(savedPaths_);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the directory exists
    // for as long as it is the resource root.
    testsupport::TempDir dir_;
    std::string savedRoot_;
    std::vector<std::string> savedPaths_;
};

// Works on a copy, so the entry keeps its "t" for the separate time check. Comparing whole maps
// also catches a key that should not be there.
ValueMap withoutTime(const Value& entry) {
    ValueMap m = entry.asDict();
    m.erase("t");
    return m;
}

// Nine calls leave six entries: stop, pauseAll and uncacheAll are not traced. Names stay as
// passed, even for files that do not resolve, and only music entries carry "loop".
TEST_F(AudioEngine, TracesWhatTheGameAsksForByTheNameItPassed) {
    Trace::setTime(2.5);
    stage::AudioEngine::play2d("vorpel.mp3");
    stage::AudioEngine::play2d("music/jindong.mp3", true, 1.0f, true);
    stage::AudioEngine::play2d("beijing.mp3", false, 0.5f, true);  // not installed: still asked for
    stage::AudioEngine::play2d("dianji.mp3", true);                // a looping effect is a sound
    stage::AudioEngine::stopEffects();
    stage::AudioEngine::stopAll();
    stage::AudioEngine::stop(3);
    stage::AudioEngine::pauseAll();
    stage::AudioEngine::uncacheAll();
    const std::vector<Value> entries = Trace::take();
    const std::vector<ValueMap> expected = {
        {{"kind", "sound"}, {"file", "vorpel.mp3"}},
        {{"kind", "music"}, {"file", "music/jindong.mp3"}, {"loop", true}},
        {{"kind", "music"}, {"file", "beijing.mp3"}, {"loop", false}},
        {{"kind", "sound"}, {"file", "dianji.mp3"}},
        {{"kind", "stopEffects"}},
        {{"kind", "stopAll"}},
    };
    // Must stop the test on a mismatch, since the loop below indexes expected by the position in
    // entries.
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(withoutTime(entries[i]), expected[i]) << "entry " << i;
        EXPECT_EQ(entries[i]["t"].asDouble(), 2.5);
    }
}

TEST_F(AudioEngine, SilentBackendGivesDistinctIdsForFilesThatResolve) {
    std::set<int> ids;
    for (int i = 0; i < 5; ++i) {
        // Odd rounds go through the search path and even ones through the root. Five plays of two
        // files must give five ids, so an id belongs to a play and not to a file.
        const int id = stage::AudioEngine::play2d(i % 2 ? "vorpel.mp3" : "music/jindong.mp3");
        EXPECT_GE(id, 0);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(stage::AudioEngine::play2d("missing.mp3"), -1);
}

TEST_F(AudioEngine, PreloadReportsOnTheGameThreadWhetherTheFileExists) {
    // The last case is a directory that exists below the root: existing is not enough, it has to
    // be a file.
    struct Case {
        const char* file;
        bool found;
    } cases[] = {{"vorpel.mp3", true},
                 {"music/jindong.mp3", true},
                 {"nothere.mp3", false},
                 {"music", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        int calls = 0;
        // Starts as the opposite of the expected answer, so a callback that never stored its
        // result would fail the check.
        bool result = !c.found;
        stage::AudioEngine::preload(c.file, [&](bool ok) {
            ++calls;
            result = ok;
        });
        EXPECT_EQ(calls, 0) << "completion ran before the queue was drained";
        ASSERT_TRUE(testsupport::drainUntil([&] { return calls > 0; }));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(result, c.found);
    }
    // The drain matters as much as the call, because a completion queued for an empty callback
    // would only be invoked there.
    stage::AudioEngine::preload("vorpel.mp3", nullptr);  // no callback: nothing to call
    stage::TaskQueue::instance().drain();
}

TEST_F(AudioEngine, ForwardsResolvedPathsToTheInstalledBackend) {
    auto backend = std::make_shared<LoggingBackend>();
    stage::AudioEngine::setBackend(backend);
    EXPECT_EQ(&stage::AudioEngine::backend(), backend.get());
    const std::string music = (std::filesystem::path(dir_.path()) / "music").string();

    EXPECT_EQ(stage::AudioEngine::play2d("vorpel.mp3", false, 0.5f), 41);
    EXPECT_EQ(stage::AudioEngine::play2d("music/jindong.mp3", true, 1.0f, true), 41);
    // A name that does not resolve gives -1 and never reaches the backend: the expected list has
    // no line for it.
    EXPECT_EQ(stage::AudioEngine::play2d("missing.mp3"), -1);
    stage::AudioEngine::stop(41);
    // Also stopped at the facade, so no "stop -1" appears below.
    stage::AudioEngine::stop(-1);  // the "no music" id
    stage::AudioEngine::preload("vorpel.mp3", [](bool) {});
    stage::AudioEngine::pauseAll();
    stage::AudioEngine::resumeAll();
    stage::AudioEngine::stopEffects();
    stage::AudioEngine::stopAll();
    stage::AudioEngine::uncacheAll();
    const std::vector<std::string> expected = {
        "play " + music + "/vorpel.mp3 once 50",
        "play " + music + "/jindong.mp3 loop 100",
        "stop 41",
        "preload " + music + "/vorpel.mp3",
        "pauseAll",
        "resumeAll",
        "stopEffects",
        "stopAll",
        "uncacheAll",
    };
    // Comparing the whole list checks the order and proves that nothing extra was forwarded.
    EXPECT_EQ(backend->calls, expected);

    stage::AudioEngine::setBackend(nullptr);  // back to the silent one
    EXPECT_NE(dynamic_cast<stage::SilentAudioBackend*>(&stage::AudioEngine::backend()), nullptr);
}

}  // namespace
