// The sound switchboard on a recording audio backend. Sound files are empty files in a scratch
// search path: the backend never decodes, and the audio engine only needs them to resolve.
#include <gtest/gtest.h>

#include "AudioCtrl.h"
#include "game/GameTestSupport.h"

using namespace stage;

namespace {

// Takes its ids from the silent backend and notes each request, so tests can compare them with
// AudioCtrl::musicId. A stop is only noted and not passed on.
class RecordingBackend : public SilentAudioBackend {
public:
    struct Play {
        std::string file;
        bool loop;
        int id;
    };
    int play(const std::string& path, bool loop, float volume) override {
        const int id = SilentAudioBackend::play(path, loop, volume);
        // Keeps the file name alone, since the scratch directory differs per run: "/x/a.mp3"
        // becomes "a.mp3". Without a slash, npos + 1 wraps to 0 and the whole path stays.
        plays.push_back({path.substr(path.find_last_of('/') + 1), loop, id});
        volumes.push_back(volume);
        return id;
    }
    void stop(int id) override { stops.push_back(id); }
    std::vector<Play> plays;
    std::vector<float> volumes;
    std::vector<int> stops;
};

// Shares its name with the class under test and hides it inside this namespace, which is why the
// tests write ::AudioCtrl.
class AudioCtrl : public gametest::GameTest {
protected:
    void SetUp() override {
        // Has to come first: the launch environment sets the search paths anew and would drop the
        // sounds directory added below.
        GameTest::SetUp();
        for (const char* f : {"a.mp3", "b.mp3", "hit.mp3"}) testsupport::writeFile(sounds / f, "");
        auto paths = FileUtils::instance().searchPaths();
        paths.insert(paths.begin(), sounds.path());
        FileUtils::instance().setSearchPaths(paths);
        backend = std::make_shared<RecordingBackend>();
        AudioEngine::setBackend(backend);
    }
    void TearDown() override {
        AudioEngine::setBackend(nullptr);
        GameTest::TearDown();
    }
    testsupport::TempDir sounds;
    std::shared_ptr<RecordingBackend> backend;
};

// These values come from resetAudioCtrl, which the launch environment runs while it is built in
// SetUp.
TEST_F(AudioCtrl, StartsWithMusicOffEffectsOnAndNoTrack) {
    EXPECT_FALSE(::AudioCtrl::getMusicOn());
    EXPECT_TRUE(::AudioCtrl::isEffectOn);
    EXPECT_EQ(::AudioCtrl::musicId, -1);
    EXPECT_TRUE(::AudioCtrl::musicName.empty());
}

TEST_F(AudioCtrl, MusicAskedForWhileOffStartsLoopingWhenSwitchedOn) {
    ::AudioCtrl::playMusic("a.mp3", false);
    // While music is off, only the name is remembered; neither a play request nor an id results.
    EXPECT_TRUE(backend->plays.empty());
    EXPECT_EQ(::AudioCtrl::musicName, "a.mp3");
    EXPECT_EQ(::AudioCtrl::musicId, -1);

    ::AudioCtrl::setMusicOn(true);
    ASSERT_EQ(backend->plays.size(), 1u);
    EXPECT_EQ(backend->plays[0].file, "a.mp3");
    EXPECT_TRUE(backend->plays[0].loop) << "switching on always loops";
    EXPECT_EQ(backend->volumes[0], 1.0f);
    EXPECT_EQ(::AudioCtrl::musicId, backend->plays[0].id);
    const auto music = gametest::traced(Trace::take(), "music");
    EXPECT_EQ(music, std::vector<std::string>{"a.mp3"});
}

TEST_F(AudioCtrl, SwitchingOnWithoutATrackPlaysNothingButTurnsMusicOn) {
    ::AudioCtrl::setMusicOn(true);
    EXPECT_TRUE(::AudioCtrl::getMusicOn());
    EXPECT_TRUE(backend->plays.empty());
    EXPECT_EQ(::AudioCtrl::musicId, -1);
}

// The play request made while off adds nothing, so the single play comes from the first switch to
// on and the single stop from the first switch to off.
TEST_F(AudioCtrl, SwitchingToTheSameStateDoesNothing) {
    ::AudioCtrl::playMusic("a.mp3", true);
    ::AudioCtrl::setMusicOn(true);
    ::AudioCtrl::setMusicOn(true);
    EXPECT_EQ(backend->plays.size(), 1u);
    ::AudioCtrl::setMusicOn(false);
    ::AudioCtrl::setMusicOn(false);
    EXPECT_EQ(backend->stops.size(), 1u);
}

TEST_F(AudioCtrl, SwitchingOffStopsThePlayingTrackAndKeepsItsName) {
    ::AudioCtrl::playMusic("a.mp3", true);
    ::AudioCtrl::setMusicOn(true);
    // Read before switching off, because that sets musicId back to -1.
    const int id = ::AudioCtrl::musicId;
    ::AudioCtrl::setMusicOn(false);
    EXPECT_EQ(backend->stops, std::vector<int>{id});
    EXPECT_EQ(::AudioCtrl::musicId, -1);
    EXPECT_EQ(::AudioCtrl::musicName, "a.mp3");
}

// With no track the id stays -1, and switching off must not pass that to the backend as a stop.
TEST_F(AudioCtrl, SwitchingOffWithNothingPlayingStopsNothing) {
    ::AudioCtrl::setMusicOn(true);  // no track
    ::AudioCtrl::setMusicOn(false);
    EXPECT_TRUE(backend->stops.empty());
}

// Unlike switching on, which loops whatever was asked, a track requested while music is on keeps
// its own loop argument: false for b.mp3 here.
TEST_F(AudioCtrl, ANewTrackWhileOnReplacesThePlayingOneWithTheLoopAsked) {
    ::AudioCtrl::setMusicOn(true);
    ::AudioCtrl::playMusic("a.mp3", true);
    const int first = ::AudioCtrl::musicId;
    ::AudioCtrl::playMusic("b.mp3", false);
    EXPECT_EQ(backend->stops, std::vector<int>{first});
    ASSERT_EQ(backend->plays.size(), 2u);
    EXPECT_EQ(backend->plays[1].file, "b.mp3");
    EXPECT_FALSE(backend->plays[1].loop);
    EXPECT_EQ(::AudioCtrl::musicId, backend->plays[1].id);
}

TEST_F(AudioCtrl, AMissingTrackLeavesTheEnginesAnswerAsItsId) {
    ::AudioCtrl::setMusicOn(true);
    ::AudioCtrl::playMusic("missing.mp3", true);
    // The file does not resolve, so the backend gets no play and the id is -1, yet the name is
    // stored. Switching off afterwards therefore has nothing to stop.
    EXPECT_EQ(::AudioCtrl::musicId, -1);
    EXPECT_EQ(::AudioCtrl::musicName, "missing.mp3");
    ::AudioCtrl::setMusicOn(false);
    EXPECT_TRUE(backend->stops.empty());
}

TEST_F(AudioCtrl, EffectsPlayOnceOnlyWhileOn) {
    ::AudioCtrl::playEffect("hit.mp3");
    ASSERT_EQ(backend->plays.size(), 1u);
    EXPECT_FALSE(backend->plays[0].loop);
    // Taking the trace also empties it, so the check at the end sees only what the second, muted
    // call adds.
    EXPECT_EQ(gametest::traced(Trace::take(), "sound"), std::vector<std::string>{"hit.mp3"});
    ::AudioCtrl::isEffectOn = false;
    ::AudioCtrl::playEffect("hit.mp3");
    EXPECT_EQ(backend->plays.size(), 1u);
    EXPECT_TRUE(gametest::traced(Trace::take(), "sound").empty());
}

// The stored "effect" value is inverted: true means sound off, and a key never written counts as
// sound on.
TEST_F(AudioCtrl, TheStoredSwitchTurnsEffectsAndMusicTogether) {
    struct Case {
        const char* name;
        int stored;  // -1: never written
        bool effects, music;
    };
    const Case cases[] = {
        {"never written", -1, true, true},
        {"sound on", 0, true, true},
        {"sound off", 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs the launch state again; if music stayed on from the row before, playMusic
        // would start the track itself and the switch would not be what is tested.
        gametest::resetAudioCtrl();
        backend->plays.clear();
        // Settings outlive a row, so the key is removed first; otherwise a row with -1 would see
        // an earlier value.
        Settings::instance().remove("effect");
        if (c.stored >= 0) Settings::instance().setBool("effect", c.stored == 1);
        ::AudioCtrl::playMusic("a.mp3", true);
        ::AudioCtrl::applySoundSwitch();
        EXPECT_EQ(::AudioCtrl::isEffectOn, c.effects);
        EXPECT_EQ(::AudioCtrl::getMusicOn(), c.music);
        // The track was requested while music was off, so a play here can only come from
        // applySoundSwitch.
        EXPECT_EQ(backend->plays.size(), c.music ? 1u : 0u);
        ::AudioCtrl::playEffect("hit.mp3");
        // With sound on this is 1 + 1 = 2, the track and the effect; with sound off it is 0.
        EXPECT_EQ(backend->plays.size(), (c.music ? 1u : 0u) + (c.effects ? 1u : 0u));
    }
}

TEST_F(AudioCtrl, SoundOffStopsTheMusicThatPlays) {
    ::AudioCtrl::playMusic("a.mp3", true);
    ::AudioCtrl::applySoundSwitch();  // on
    // Kept from the first switch, which found no stored value and started the track; the later
    // stop must name this id.
    const int id = ::AudioCtrl::musicId;
    Settings::instance().setBool("effect", true);
    ::AudioCtrl::applySoundSwitch();
    EXPECT_EQ(backend->stops, std::vector<int>{id});
    EXPECT_FALSE(::AudioCtrl::isEffectOn);
}

}  // namespace
