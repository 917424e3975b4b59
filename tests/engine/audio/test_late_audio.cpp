// The stand-in audio backend: what was meant to play before the device opened starts when it
// arrives, ids handed out before and after stay apart, and the opener's result arrives on the
// game thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/LateAudio.h"
#include "runtime/TaskQueue.h"

using namespace stage;

namespace {

// The device backend's side of the boundary: every call as a line; ids count from 0.
class RecordingBackend : public AudioBackend {
public:
    std::vector<std::string> calls;
    // The verb tells play and playMusic apart in the log. Volume is left out, so these tests say
    // nothing about it.
    int play(const std::string& path, bool loop, float volume) override {
        calls.push_back("play " + path + (loop ? " loop" : ""));
        return next_++;
    }
    // Draws from the same counter as play, so music started first gets 0 and an effect after it
    // gets 1.
    int playMusic(const std::string& path, bool loop, float volume) override {
        calls.push_back("music " + path + (loop ? " loop" : ""));
        return next_++;
    }
    void stop(int id) override { calls.push_back("stop " + std::to_string(id)); }
    void stopAll() override { calls.push_back("stopAll"); }
    void stopEffects() override { calls.push_back("stopEffects"); }
    void pauseAll() override { calls.push_back("pauseAll"); }
    void resumeAll() override { calls.push_back("resumeAll"); }
    void preload(const std::string& path, std::function<void(bool)> done) override {
        calls.push_back("preload " + path);
        done(true);
    }
    void uncacheAll() override { calls.push_back("uncacheAll"); }

private:
    int next_ = 0;
};

using Calls = std::vector<std::string>;

TEST(LateAudio, WhatWasMeantToPlayStartsWhenTheDeviceArrives) {
    struct Case {
        const char* what;
        std::function<void(LateAudioBackend&)> before;
        Calls onAttach;
    };
    const Case cases[] = {
        {"music that plays",
         [](LateAudioBackend& a) { a.playMusic("beijing.mp3", true, 1); },
         {"music beijing.mp3 loop"}},
        {"music stopped again",
         [](LateAudioBackend& a) { a.stop(a.playMusic("beijing.mp3", true, 1)); },
         {}},
        {"a second track replaces the first",
         [](LateAudioBackend& a) {
             // Only the latest track is remembered; a.mp3 must not start even briefly.
             a.playMusic("a.mp3", true, 1);
             a.playMusic("b.mp3", true, 1);
         },
         {"music b.mp3 loop"}},
        {"one-shot effects are over by then",
         [](LateAudioBackend& a) {
             a.play("dianji.mp3", false, 1);
             // Music that does not loop is dropped in the same way as a one-shot effect.
             a.playMusic("intro.mp3", false, 1);
         },
         {}},
        {"a looping effect, after the music",
         [](LateAudioBackend& a) {
             // The effect is asked for first, yet the music is replayed first: the replay order is
             // fixed and does not follow the calls.
             a.play("spin.mp3", true, 1);
             a.playMusic("beijing.mp3", true, 1);
         },
         {"music beijing.mp3 loop", "play spin.mp3 loop"}},
        {"everything stopped",
         [](LateAudioBackend& a) {
             a.play("spin.mp3", true, 1);
             a.playMusic("beijing.mp3", true, 1);
             a.stopAll();
         },
         {}},
        {"uncached",
         [](LateAudioBackend& a) {
             a.playMusic("beijing.mp3", true, 1);
             // Uncaching forgets the remembered music as well, so nothing is left to replay.
             a.uncacheAll();
         },
         {}},
        {"paused in the background",
         [](LateAudioBackend& a) {
             a.playMusic("beijing.mp3", true, 1);
             // The pause is carried over: the track is started on the device and then paused, so
             // that a later resume has something to continue.
             a.pauseAll();
         },
         {"music beijing.mp3 loop", "pauseAll"}},
        {"paused and back",
         [](LateAudioBackend& a) {
             // The two cancel out, and the device is sent neither call.
             a.pauseAll();
             a.resumeAll();
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LateAudioBackend late;
        c.before(late);
        auto real = std::make_shared<RecordingBackend>();
        late.attach(real);
        EXPECT_TRUE(late.attached());
        EXPECT_EQ(real->calls, c.onAttach);
    }
}

TEST(LateAudio, IdsFromBeforeAndAfterTheDeviceStayApart) {
    LateAudioBackend late;
    const int music = late.playMusic("beijing.mp3", true, 1);  // replayed as real id 0
    const int click = late.play("dianji.mp3", false, 1);       // never reaches the device
    auto real = std::make_shared<RecordingBackend>();
    late.attach(real);
    const int spin = late.play("spin.mp3", true, 1);  // real id 1
    EXPECT_NE(spin, music);
    EXPECT_NE(spin, click);
    // The click was never replayed, so this stop must not reach the device, where it could hit
    // another sound.
    late.stop(click);
    late.stop(spin);
    late.stop(music);
    // The first stop ends the mapping, so the expected list holds a single "stop 0".
    late.stop(music);  // once only
    EXPECT_EQ(real->calls,
              (Calls{"music beijing.mp3 loop", "play spin.mp3 loop", "stop 1", "stop 0"}));
}

TEST(LateAudio, WithoutADeviceItStaysSilentForGood) {
    LateAudioBackend late;
    late.playMusic("beijing.mp3", true, 1);
    // A null backend is a final answer meaning that no device could be opened, not a request to
    // keep waiting.
    late.attach(nullptr);
    EXPECT_FALSE(late.attached());
    auto real = std::make_shared<RecordingBackend>();
    late.attach(real);  // too late: only the first answer counts
    late.playMusic("beijing.mp3", true, 1);
    EXPECT_TRUE(real->calls.empty());
    // Callers still get a valid id rather than the -1 of a failed play.
    EXPECT_GE(late.play("x.mp3", false, 1), 0);
}

TEST(LateAudio, TheOpenersResultArrivesAtALaterDrainOnTheGameThread) {
    TaskQueue& queue = TaskQueue::instance();
    // This thread plays the game thread, and the drain clears tasks left by earlier tests so that
    // the ones below are the opener's.
    queue.setGameThread(std::this_thread::get_id());
    queue.drain();
    auto late = std::make_shared<LateAudioBackend>();
    late->playMusic("beijing.mp3", true, 1);
    auto real = std::make_shared<RecordingBackend>();
    std::thread::id openedOn;
    // Runs on the worker. openedOn is read only after the attach has come through the queue, by
    // which time it has been written.
    late->openOnWorker([&] {
        openedOn = std::this_thread::get_id();
        return real;
    });
    // Gives up after 2000 rounds of at least 1 ms, about two seconds. The check comes before the
    // drain in each round, so it also covers a device that is already open but whose task is still
    // waiting.
    for (int i = 0; i < 2000 && !late->attached(); ++i) {
        EXPECT_TRUE(real->calls.empty());  // nothing reaches it before a drain
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        queue.drain();
    }
    ASSERT_TRUE(late->attached());
    EXPECT_NE(openedOn, std::this_thread::get_id());
    EXPECT_EQ(real->calls, Calls{"music beijing.mp3 loop"});
}

TEST(LateAudio, GoingAwayWhileTheDeviceOpensDropsIt) {
    TaskQueue& queue = TaskQueue::instance();
    queue.setGameThread(std::this_thread::get_id());
    queue.drain();
    std::weak_ptr<RecordingBackend> opened;
    {
        auto late = std::make_shared<LateAudioBackend>();
        late->openOnWorker([&] {
            // The delay makes it likely that the block ends while the opener is still running,
            // which is the case under test.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            auto real = std::make_shared<RecordingBackend>();
            opened = real;
            return real;
        });
    }  // waits for the opener, then drops what it opened, here on this thread
    // Checked before the drain, so a task still in the queue must not be holding the backend
    // either.
    EXPECT_TRUE(opened.expired());
    queue.drain();  // the opener's task finds nothing to attach to
}

}  // namespace
