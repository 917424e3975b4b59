// The SDL_mixer audio backend: sound effects as decoded chunks cached by full path and mixed on
// SDL_mixer's channels, music streamed (one track at a time). MP3, WAV and Ogg decode with
// SDL_mixer's own decoders. An effect takes a free channel of 32; when all play, the oldest sound
// gives way. An effect started again before the mixer has mixed a buffer since its last start
// plays once, and that start's id answers.
//
// Game thread only, except the decoder: preload() decodes on the one worker thread the backend
// owns, and caches the sound and calls `done` on the game thread at a later drain of the task
// queue. play() of a sound that is not cached yet decodes it at once on the game thread.
// SDL_mixer itself is loaded by the first open() (MixerLibrary.h). create() never fails: without
// an audio device or the library it returns the silent backend (one log line). One instance at a
// time (SDL_mixer's device and channels are process-wide).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/sdl/MixerLibrary.h"

namespace stage {

class SdlMixerAudio : public AudioBackend {
public:
    static constexpr int kChannels = 32;
    static constexpr int kRate = 44100;

    // This backend when a device opens (44.1 kHz stereo), otherwise the silent one (one log
    // line says why).
    static std::shared_ptr<AudioBackend> create(
        const std::string& library = MixerLibrary::kDefault);
    // Null, with the reason, when no device opens, another instance has it, or `library`
    // (SDL_mixer's soname) does not load.
    static std::shared_ptr<SdlMixerAudio> open(std::string* error = nullptr,
                                               const std::string& library = MixerLibrary::kDefault);
    ~SdlMixerAudio() override;
    SdlMixerAudio(const SdlMixerAudio&) = delete;
    SdlMixerAudio& operator=(const SdlMixerAudio&) = delete;

    // AudioBackend; its contract is stated in AudioEngine.h.
    int play(const std::string& path, bool loop, float volume) override;
    int playMusic(const std::string& path, bool loop, float volume) override;
    void stop(int id) override;
    void stopAll() override;
    void stopEffects() override;
    void pauseAll() override;
    void resumeAll() override;
    void preload(const std::string& path, std::function<void(bool ok)> done) override;
    void uncacheAll() override;

    // Recording the mix by game time: from followSteps() on, every buffer mixed is appended to
    // `path` (raw samples of the device's format, 16-bit stereo at 44.1 kHz here) and the
    // device mixes only the buffers that mixUntil() has let game time reach the end of: the
    // audio thread pauses the device itself after the last one owed (a paused device mixes
    // nothing), so each step's sounds land at their own place in the file however the threads
    // are scheduled. False (with the reason) when the file cannot be written.
    bool followSteps(const std::string& path, std::string* error = nullptr);
    // Lets the device mix the buffers that end within `seconds` of game time since
    // followSteps(), and waits until it has; after kFollowLimitMs without progress the
    // recording ends (logged).
    void mixUntil(double seconds);
    bool followingSteps() const { return following_; }
    static constexpr uint32_t kFollowLimitMs = 10000;
    // SDL's id of the device, for SDL_LockAudioDevice (SDL_mixer does not open the legacy
    // device 1, which SDL_LockAudio() would lock).
    uint32_t deviceId() const { return device_; }
    // The library's functions, loaded while this backend lives.
    const MixerApi& mixer() const { return *m_; }

    bool isPlaying(int id) const;
    bool isCached(const std::string& path) const { return chunks_.count(path) != 0; }
    size_t cachedCount() const { return chunks_.size(); }

private:
    SdlMixerAudio() = default;
    int nextId();
    Mix_Chunk* chunkFor(const std::string& path);
    void finish(const std::string& path, Mix_Chunk* chunk, const std::string& error);
    void workerLoop();

    std::unique_ptr<MixerLibrary> lib_;
    const MixerApi* m_ = nullptr;  // lib_'s, for every thread the backend uses

    // Game thread.
    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<std::string, std::vector<std::function<void(bool)>>> waiting_;
    std::vector<int> owners_ = std::vector<int>(kChannels, -1);  // id playing on each channel
    void* music_ = nullptr;                                      // Mix_Music
    std::string musicPath_;
    struct Start {
        uint64_t mixes;  // buffers mixed before it
        int id;
    };
    std::map<std::string, Start> lastStart_;  // the latest one-shot start of each sound
    int musicId_ = -1;
    int next_ = 0;

    // Counted on the audio thread: buffers and sample frames mixed so far.
    std::atomic<uint64_t> mixes_{0};
    std::atomic<uint64_t> mixedFrames_{0};
    int frameBytes_ = 4;  // of the device's format
    int rate_ = kRate;
    uint32_t device_ = 0;
    void recorded(const void* stream, int len);  // audio thread, after each buffer
    void stopFollowing();
    // Shared with the audio thread, under followMutex_.
    std::mutex followMutex_;
    std::condition_variable followed_;
    std::atomic<bool> following_{false};
    std::FILE* capture_ = nullptr;
    uint64_t followBase_ = 0;     // frames mixed when following began
    uint64_t allowed_ = 0;        // frames the game time run so far lets the device mix
    uint64_t nextFrames_ = 1024;  // of the buffer the device mixes next
    bool paused_ = false;         // the audio thread paused the device: all owed is mixed

    // Shared with the worker.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> jobs_;
    bool stopping_ = false;
    std::thread worker_;
    // Completions posted by the worker check it, so none runs on a destroyed backend.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace stage
