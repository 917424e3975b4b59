// The SDL_mixer backend on SDL's dummy and disk audio drivers: effects and music from WAV and
// MP3 files made by the test, ids, stop one and stop all, preload completions on the game
// thread, and the silent fallback without a device.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <lame/lame.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/sdl/SdlMixerAudio.h"
#include "base/Log.h"
#include "fixtures/TestSupport.h"
#include "runtime/TaskQueue.h"

using namespace stage;

namespace {

// Mono 16-bit samples of a sine at 44100 Hz; writeWav and writeMp3 turn them into the files the
// tests play. 0.4 s gives 17640 samples, and the default amplitude peaks near 16383. An amplitude
// above 1 would not fit the sample type.
std::vector<int16_t> tone(double seconds, double hz, double amplitude = 0.5) {
    std::vector<int16_t> s(size_t(seconds * 44100));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(amplitude * 32767 * std::sin(2 * M_PI * hz * double(i) / 44100));
    return s;
}

// Writes the 44-byte header and then the samples. Numbers go out as they lie in memory, which
// matches the format on a little-endian machine.
void writeWav(const std::string& path, const std::vector<int16_t>& samples) {
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 0.4 s is 35280 bytes of samples, so
    // 35316 is written.
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    // The length of the format block that follows, up to the bits per sample.
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(44100);
    // Bytes a second, then bytes a frame, then bits a sample; all three follow from mono 16-bit
    // and have to change together.
    u32(44100 * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// Returns nothing because the ASSERT macros can only leave a void function.
void writeMp3(const std::string& path, std::vector<int16_t> samples) {
    lame_global_flags* g = lame_init();
    lame_set_in_samplerate(g, 44100);
    lame_set_num_channels(g, 1);
    lame_set_mode(g, MONO);
    lame_set_brate(g, 64);
    ASSERT_EQ(lame_init_params(g), 0);
    // The worst case LAME documents: 1.25 bytes a sample plus 7200, so 62325 bytes for one second.
    std::vector<unsigned char> out(samples.size() * 5 / 4 + 7200);
    // The call takes a left and a right channel; with one input channel both can point at the same
    // samples.
    int n = lame_encode_buffer(g, samples.data(), samples.data(), int(samples.size()), out.data(),
                               int(out.size()));
    // A negative result is an error code, and would put the flush below in front of the buffer.
    ASSERT_GE(n, 0);
    // The encoder keeps back the last frames until it is flushed. They go behind the n bytes
    // already there, within the room that is left.
    n += lame_encode_flush(g, out.data() + n, int(out.size()) - n);
    lame_close(g);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), n);
}

// Holds the device while it lives: no buffer is mixed, so no sound started meanwhile ends,
// however long the machine keeps this thread from running. Calls into the mixer still work
// (the device's lock is recursive).
struct MixerHeld {
    explicit MixerHeld(const SdlMixerAudio& audio) : device(audio.deviceId()) {
        SDL_LockAudioDevice(device);
    }
    ~MixerHeld() { SDL_UnlockAudioDevice(device); }
    SDL_AudioDeviceID device;
    // A copy would unlock the device a second time.
    MixerHeld(const MixerHeld&) = delete;
    MixerHeld& operator=(const MixerHeld&) = delete;
};

// Gives each test an open backend on the dummy driver, a short effect of 0.4 s and a long one of 3
// s. A MixerHeld local to a test ends with the test's body, before TearDown closes the device it
// has locked.
class SdlMixerAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads the driver's name when audio starts, so this has to come before open().
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Makes the test's own thread the game thread, so completions run where the test drains
        // the queue.
        TaskQueue::instance().setGameThread(std::this_thread::get_id());
        wav_ = dir_ / "blip.wav";
        writeWav(wav_, tone(0.4, 440));
        longWav_ = dir_ / "long.wav";
        writeWav(longWav_, tone(3, 330));
        std::string why;
        audio_ = SdlMixerAudio::open(&why);
        // A fatal failure here skips the test's body but not TearDown, where resetting an empty
        // pointer does nothing.
        ASSERT_TRUE(audio_) << why;
    }
    void TearDown() override {
        // The backend goes first, so that the drain also takes what it had queued up to its end
        // and leaves nothing for a later test in this process.
        audio_.reset();
        TaskQueue::instance().drain();
        // The sink is shared by the process; a test's lambda must not stay in it.
        Log::setSink({});
    }

    testsupport::TempDir dir_;
    std::string wav_, longWav_;
    std::shared_ptr<SdlMixerAudio> audio_;
};

TEST_F(SdlMixerAudioTest, AHeldDeviceMixesNothing) {
    const int id = audio_->play(wav_, false, 1.0f);  // 0.4 s
    {
        MixerHeld held(*audio_);
        // Longer than the 0.4 s sound, which would have ended by now on a running device. The
        // other tests that use MixerHeld rest on this.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_TRUE(audio_->isPlaying(id)) << "the sound went on while the device was held";
    }
}

TEST_F(SdlMixerAudioTest, ARecordingFollowingStepsMixesGameTimeOnly) {
    const std::string path = dir_ / "mix.raw";
    std::string why;
    // From here on the mixer advances through mixUntil alone and its output goes to the file.
    ASSERT_TRUE(audio_->followSteps(path, &why)) << why;
    const int id = audio_->play(wav_, false, 1.0f);  // 0.4 s
    audio_->mixUntil(0.2);
    // Real time well beyond the sound's length, while only 0.2 s of game time has been granted.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(audio_->isPlaying(id)) << "mixed beyond the game time it was let";
    // The argument is a point in game time, not a further span: the recording ends up 0.5 s long,
    // not 0.7 s.
    audio_->mixUntil(0.5);
    EXPECT_FALSE(audio_->isPlaying(id)) << "0.5 s of game time mixed, the sound has ended";
    audio_.reset();  // ends the recording
    // The whole buffers of 1024 frames within 0.5 s, 4 bytes a frame; the sound from the start.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // The integer division drops the unfinished buffer. At a rate of 44100, for example, 22050
    // frames hold 21 whole buffers: 21504 frames, or 86016 bytes.
    EXPECT_EQ(bytes.size(), size_t(0.5 * SdlMixerAudio::kRate) / 1024 * 1024 * 4);
    // Fatal, since the loop below reads one full buffer: 1024 frames of 4 bytes.
    ASSERT_GE(bytes.size(), 4096u);
    int16_t peak = 0;
    for (size_t i = 0; i + 1 < 4096; i += 2) {
        int16_t v;
        // Copied out because the bytes of a char vector may not be read through an int16_t
        // pointer.
        std::memcpy(&v, &bytes[i], 2);
        peak = std::max<int16_t>(peak, int16_t(std::abs(v)));
    }
    // The tone peaks near 16383, so 1000 leaves ample room for volume and conversion and still
    // rules out silence.
    EXPECT_GT(peak, 1000) << "the sound is in the first buffer";
}

TEST_F(SdlMixerAudioTest, ARecordingToAnUnwritablePathIsRefused) {
    std::string why;
    // The parent directory does not exist, so the file cannot be created. The refusal must leave
    // the backend in its normal mode, as the next checks show.
    EXPECT_FALSE(audio_->followSteps(dir_ / "missing/mix.raw", &why));
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
    EXPECT_FALSE(audio_->followingSteps());
    EXPECT_GE(audio_->play(wav_, false, 1.0f), 0) << "the device plays on";
}

TEST_F(SdlMixerAudioTest, PlaysStopsOneAndStopsAll) {
    // Held, so that a sound found not playing was stopped by a call and did not just run out.
    MixerHeld held(*audio_);
    const int once = audio_->play(longWav_, false, 1.0f);
    const int looped = audio_->play(wav_, true, 0.5f);
    ASSERT_GE(once, 0);
    ASSERT_GE(looped, 0);
    EXPECT_NE(once, looped);
    EXPECT_TRUE(audio_->isPlaying(once));
    EXPECT_TRUE(audio_->isPlaying(looped));
    // Counts files, not sounds: two different files were played.
    EXPECT_EQ(audio_->cachedCount(), 2u);
    audio_->stop(once);
    EXPECT_FALSE(audio_->isPlaying(once));
    EXPECT_TRUE(audio_->isPlaying(looped)) << "stop(id) stops that sound only";
    audio_->pauseAll();
    // With -1 SDL_mixer returns how many channels are paused: the looped one alone, as the other
    // was stopped above.
    EXPECT_EQ(audio_->mixer().Mix_Paused(-1), 1);
    audio_->resumeAll();
    EXPECT_EQ(audio_->mixer().Mix_Paused(-1), 0);
    audio_->stopAll();
    EXPECT_FALSE(audio_->isPlaying(looped));
    EXPECT_EQ(audio_->mixer().Mix_Playing(-1), 0);
}

// An id names one start of a sound, not the channel it plays on, so an old id held by a caller
// must do nothing once the channel has a new sound.
TEST_F(SdlMixerAudioTest, AStaleIdDoesNotStopTheSoundThatTookItsChannel) {
    MixerHeld held(*audio_);
    const int first = audio_->play(longWav_, false, 1.0f);
    audio_->stop(first);
    const int second = audio_->play(longWav_, false, 1.0f);  // the freed channel again
    audio_->stop(first);
    EXPECT_TRUE(audio_->isPlaying(second));
}

TEST_F(SdlMixerAudioTest, MoreSoundsThanChannelsReplaceTheOldest) {
    std::vector<std::string> files;
    // Each start needs a file of its own: starts of one file between two mixed buffers would share
    // one copy and never fill the channels.
    for (int i = 0; i < SdlMixerAudio::kChannels + 3; ++i) {
        files.push_back(dir_ / ("long" + std::to_string(i) + ".wav"));
        writeWav(files.back(), tone(1.5, 200 + 10 * i));
    }
    MixerHeld held(*audio_);
    std::vector<int> ids;
    for (const auto& file : files) ids.push_back(audio_->play(file, false, 1.0f));
    // No start is refused when the channels are full; the three beyond kChannels each push out an
    // older sound.
    for (int id : ids) EXPECT_GE(id, 0);
    EXPECT_FALSE(audio_->isPlaying(ids.front()));
    EXPECT_TRUE(audio_->isPlaying(ids.back()));
    // Still the full number of channels: a replacement takes a channel over and adds none.
    EXPECT_EQ(audio_->mixer().Mix_Playing(-1), SdlMixerAudio::kChannels);
}

TEST_F(SdlMixerAudioTest, OneSoundStartedSeveralTimesAtOnceSumsToOneCopy) {
    // Starts between two mixed buffers begin on the same sample; with the device locked no
    // buffer is mixed between them.
    SDL_LockAudioDevice(audio_->deviceId());
    const int first = audio_->play(longWav_, false, 1.0f);
    // Same file, not looped, and no buffer mixed since: both get the id of the first start and
    // take no channel. Summed copies in step would only make the sound louder.
    const int again[] = {audio_->play(longWav_, false, 1.0f), audio_->play(longWav_, false, 1.0f)};
    const int other = audio_->play(wav_, false, 1.0f);
    const int looped = audio_->play(longWav_, true, 1.0f);
    // Released before the end of the test, as the second half needs buffers to be mixed.
    SDL_UnlockAudioDevice(audio_->deviceId());
    for (int id : again) EXPECT_EQ(id, first);
    EXPECT_NE(other, first) << "another sound plays beside it";
    EXPECT_NE(looped, first) << "a looping start is a sound of its own";
    // Five starts, three channels: the shared copy, the other file and the looping one.
    EXPECT_EQ(audio_->mixer().Mix_Playing(-1), 3);
    // Once a buffer has been mixed, a start is a new copy.
    for (int i = 0; i < 500 && audio_->play(longWav_, false, 1.0f) == first; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above retries for up to about 5 s and stops at the first start with a new id. That
    // one adds a fourth channel; the retries that joined the first copy added none.
    EXPECT_EQ(audio_->mixer().Mix_Playing(-1), 4);
}

TEST_F(SdlMixerAudioTest, DecodesMp3AsEffectAndAsMusic) {
    const std::string mp3 = dir_ / "tune.mp3";
    writeMp3(mp3, tone(1.0, 523));
    MixerHeld held(*audio_);
    const int effect = audio_->play(mp3, false, 1.0f);
    EXPECT_GE(effect, 0);
    // Music has a stream of its own beside the effect channels, yet its id works with the same
    // stop() and isPlaying().
    const int music = audio_->playMusic(mp3, true, 0.8f);
    ASSERT_GE(music, 0);
    EXPECT_TRUE(audio_->isPlaying(music));
    // -1 asks for the volume without changing it. SDL_mixer's scale ends at 128, so 0.8 gives
    // 102.4, rounded to 102.
    EXPECT_EQ(audio_->mixer().Mix_VolumeMusic(-1), int(0.8f * MIX_MAX_VOLUME + 0.5f));
    audio_->stop(music);
    EXPECT_FALSE(audio_->isPlaying(music));
    EXPECT_TRUE(audio_->isPlaying(effect));
}

TEST_F(SdlMixerAudioTest, StoppingTheEffectsLeavesTheMusicPlaying) {
    const std::string mp3 = dir_ / "tune.mp3";
    writeMp3(mp3, tone(1.0, 523));
    const int music = audio_->playMusic(mp3, true, 1.0f);
    // One that ends by itself and one that loops, so both kinds are stopped.
    const int effects[] = {audio_->play(longWav_, false, 1.0f), audio_->play(wav_, true, 1.0f)};
    audio_->stopEffects();
    EXPECT_TRUE(audio_->isPlaying(music));
    for (int id : effects) EXPECT_FALSE(audio_->isPlaying(id));
    // Mix_Playing counts effect channels only, so the music still going does not show here.
    EXPECT_EQ(audio_->mixer().Mix_Playing(-1), 0);
    audio_->stopAll();
    EXPECT_FALSE(audio_->isPlaying(music));
}

TEST_F(SdlMixerAudioTest, BadFilesGiveMinusOneAndALogLine) {
    std::vector<std::string> lines;
    Log::setSink([&](LogLevel, const std::string& l) { lines.push_back(l); });
    const std::string damaged = dir_ / "damaged.mp3";
    // 600 bytes with no MP3 frame in them.
    testsupport::writeFile(damaged, std::string(600, 'x'));
    const std::string truncated = dir_ / "truncated.wav";
    // 30 bytes end inside the 44-byte header, in the middle of the format block.
    testsupport::writeFile(truncated, testsupport::readFile(wav_).substr(0, 30));
    for (const std::string& f : {damaged, truncated, dir_ / "missing.wav"}) {
        // Emptied for each file, so that the count below means exactly one line for each failure.
        lines.clear();
        EXPECT_EQ(audio_->play(f, false, 1.0f), -1) << f;
        ASSERT_EQ(lines.size(), 1u) << f;
        EXPECT_NE(lines[0].find(f), std::string::npos) << lines[0];
    }
    EXPECT_EQ(audio_->playMusic(dir_ / "missing.mp3", true, 1), -1);
    EXPECT_GE(audio_->play(wav_, false, 1.0f), 0) << "still plays what it can";
}

TEST_F(SdlMixerAudioTest, PreloadCompletesOnTheGameThreadAndShares) {
    // Needs no lock: the completions that append to it run on this thread, during a drain.
    std::vector<std::pair<int, bool>> calls;
    std::thread::id where;
    audio_->preload(wav_, [&](bool ok) {
        calls.push_back({1, ok});
        where = std::this_thread::get_id();
    });
    audio_->preload(wav_, [&](bool ok) { calls.push_back({2, ok}); });
    const std::string damaged = dir_ / "damaged.wav";
    // Looks like a WAV file at the start but has no usable chunks, so it gets as far as the
    // decoder and fails there.
    testsupport::writeFile(damaged, "RIFF....WAVEjunk");
    audio_->preload(damaged, [&](bool ok) { calls.push_back({3, ok}); });
    EXPECT_TRUE(calls.empty()) << "completions wait for the game thread";
    // Drains the queue again and again, as the decoding ends on another thread at a time the test
    // cannot know.
    ASSERT_TRUE(testsupport::drainUntil([&] { return calls.size() == 3; }));
    EXPECT_EQ(where, std::this_thread::get_id());
    // The two requests for one file share one decode and complete in request order; the one
    // worker takes files in order, so the damaged file's failure comes last.
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, false}}));
    EXPECT_TRUE(audio_->isCached(wav_));
    EXPECT_FALSE(audio_->isCached(damaged));
    // Cached already: done at the next drain, nothing decoded again.
    bool again = false;
    audio_->preload(wav_, [&](bool ok) { again = ok; });
    // Even for a cached file the completion is not called from within preload(), so a caller sees
    // the same order of events in both cases.
    EXPECT_FALSE(again);
    TaskQueue::instance().drain();
    EXPECT_TRUE(again);
    // The failed file left no entry, and the repeated request added none.
    EXPECT_EQ(audio_->cachedCount(), 1u);
}

TEST_F(SdlMixerAudioTest, UncacheAllStopsAndForgets) {
    // Both loop, so neither could have ended by itself before the checks below.
    audio_->play(wav_, true, 1.0f);
    audio_->playMusic(longWav_, true, 1.0f);
    audio_->uncacheAll();
    EXPECT_EQ(audio_->cachedCount(), 0u);
    EXPECT_EQ(audio_->mixer().Mix_Playing(-1), 0);
    EXPECT_EQ(audio_->mixer().Mix_PlayingMusic(), 0);
    // The file is loaded anew after its entry was dropped; the backend stays usable.
    EXPECT_GE(audio_->play(wav_, false, 1.0f), 0);
}

TEST_F(SdlMixerAudioTest, PreloadInFlightWhenTheBackendGoesIsDroppedQuietly) {
    bool called = false;
    audio_->preload(longWav_, [&](bool) { called = true; });
    // The decode may be waiting, running or done at this point; in none of these cases may the
    // completion be called.
    audio_.reset();
    // A completion that was already queued would run here.
    TaskQueue::instance().drain();
    EXPECT_FALSE(called);
}

TEST_F(SdlMixerAudioTest, OneDeviceAtATime) {
    std::string why;
    // The fixture's backend has the device, so a second open returns null and gives a reason.
    EXPECT_FALSE(SdlMixerAudio::open(&why));
    EXPECT_FALSE(why.empty());
}

// Linux lists the libraries mapped into a process in this file, so the check itself loads nothing.
bool mixerMapped() {
    return testsupport::readFile("/proc/self/maps").find("libSDL2_mixer") != std::string::npos;
}

// Without the fixture, which would open a device and load the library first.
TEST(SdlMixerAudio, WithoutADeviceTheGamePlaysSilently) {
    // ctest runs each test in a process of its own; run alone, no device has been opened yet.
    const bool fresh =
        !mixerMapped() || ::testing::UnitTest::GetInstance()->test_to_run_count() == 1;
    struct Case {
        const char* driver;
        const char* diskFile;  // for SDL's disk driver
        std::string library;
        const char* logged;
    };
    const Case cases[] = {
        {"no-such-driver", nullptr, MixerLibrary::kDefault, "no audio device"},
        // The driver starts but its device does not open.
        {"disk", "/nonexistent-dir/out.raw", MixerLibrary::kDefault, "no audio device"},
        {"dummy", nullptr, "libno-such-mixer.so.0", "cannot load libno-such-mixer.so.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " " + c.library);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        if (c.diskFile) setenv("SDL_DISKAUDIOFILE", c.diskFile, 1);
        std::vector<std::string> lines;
        Log::setSink([&](LogLevel l, const std::string& s) {
            // Lines below a warning are left out, so they do not upset the count of one.
            if (l >= LogLevel::Warn) lines.push_back(s);
        });
        // create() hands back a working backend in every case here, where open() would return
        // null.
        std::shared_ptr<AudioBackend> a = SdlMixerAudio::create(c.library);
        Log::setSink({});
        // Taken back before the next driver is tried.
        unsetenv("SDL_DISKAUDIOFILE");
        ASSERT_TRUE(a);
        EXPECT_EQ(dynamic_cast<SdlMixerAudio*>(a.get()), nullptr);
        EXPECT_NE(dynamic_cast<SilentAudioBackend*>(a.get()), nullptr);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        // The silent backend gives an ordinary id even for a file that does not exist, so the game
        // need not treat it differently.
        EXPECT_GE(a->play("/nowhere/blip.wav", false, 1), 0);
        // A library mapped by an earlier test in this process would still be there, so the check
        // is left out then. When this test runs alone it is made regardless, and would also catch
        // a library mapped since the start of the program.
        if (fresh) {
            EXPECT_FALSE(mixerMapped());
        }
    }
    // The device is free again for a later backend, and the library stays once it served one.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The returned backend is a temporary and is gone at the end of the statement; the library is
    // expected to outlast it.
    EXPECT_TRUE(SdlMixerAudio::open());
    EXPECT_TRUE(mixerMapped());
}

TEST(MixerLibrary, LoadsEveryFunctionOrSaysWhatIsMissing) {
    const struct {
        std::string soname;
        const char* why;  // null: it loads
    } cases[] = {
        {"libno-such-mixer.so.0", "cannot load libno-such-mixer.so.0: "},
        {"libSDL2-2.0.so.0", "libSDL2-2.0.so.0 has no Mix_Linked_Version"},
        {MixerLibrary::kDefault, nullptr},
    };
    // The second name is a real library without the mixer's functions, so it opens and fails at
    // the first lookup, and the message names that function.
    for (const auto& c : cases) {
        std::string why;
        std::unique_ptr<MixerLibrary> lib = MixerLibrary::load(c.soname, &why);
        if (!c.why) {
            ASSERT_TRUE(lib) << why;
            EXPECT_EQ(lib->soname(), c.soname);
            EXPECT_EQ(lib->api().Mix_Linked_Version()->major, 2);
            EXPECT_NE(lib->api().Mix_ResumeMusic, nullptr);
            continue;
        }
        EXPECT_FALSE(lib) << c.soname;
        // rfind from position 0 tests for a prefix, as the loader's own text after it differs
        // between systems.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
}

// The disk driver writes what the mixer outputs: the tone must reach it.
TEST(SdlMixerAudio, ASoundReachesTheOutput) {
    // Declared before the backend, so the directory is removed after the output file is closed.
    testsupport::TempDir dir;
    const std::string out = dir / "out.raw", wav = dir / "tone.wav";
    writeWav(wav, tone(1.0, 440, 0.5));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    auto audio = SdlMixerAudio::open();
    ASSERT_TRUE(audio);
    ASSERT_GE(audio->play(wav, false, 1.0f), 0);
    int peak = 0;
    // The result is not used: if time runs out, the peak check at the end fails and shows the
    // value reached.
    testsupport::drainUntil([&] {
        const std::string raw = testsupport::readFile(out);
        // The file grows while it is read and may end in half a sample; i + 1 leaves that byte
        // out.
        for (size_t i = 0; i + 1 < raw.size(); i += 2) {
            // Low byte first. The casts to uint8_t keep a low byte of 0x80 or more from spreading
            // its sign over the high one.
            const int16_t s = int16_t(uint8_t(raw[i]) | (uint8_t(raw[i + 1]) << 8));
            peak = std::max(peak, std::abs(int(s)));
        }
        // About half of the tone's peak of 16383, enough to tell it from silence.
        return peak > 8000;
    });
    audio.reset();
    unsetenv("SDL_DISKAUDIOFILE");
    // The tone's amplitude is half of full scale; mixing keeps it below clipping.
    EXPECT_GT(peak, 8000);
    EXPECT_LT(peak, 32767);
}

}  // namespace
