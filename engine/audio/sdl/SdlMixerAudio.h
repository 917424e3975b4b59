// The SDL_mixer audio backend: sound effects as decoded chunks cached by full path and mixed on
// SDL_mixer's channels, music streamed (one track at a time). MP3, WAV and Ogg decode with
// SDL_mixer's own decoders. An effect takes a free channel of 32; when all play, the oldest sound
// gives way. An effect started again before the mixer has mixed a buffer since its last start
// plays once, and that start's id answers.
//
// Game thread only, except the decoder: preload() decodes on the one worker thread the backend
// owns, and caches the sound and calls `done` on the game thread at a later drain of the task
// queue. play() of a sound that is not cached yet decodes it at once on the game thread.
// create() never fails: without an audio device it returns the silent backend (one log line).
// One instance at a time (SDL_mixer's device and channels are process-wide).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"

struct Mix_Chunk;

namespace stage {

class SdlMixerAudio : public AudioBackend {
public:
    static constexpr int kChannels = 32;
    static constexpr int kRate = 44100;

    // This backend when a device opens (44.1 kHz stereo), otherwise the silent one.
    static std::shared_ptr<AudioBackend> create();
    // Null, with the reason, when no device opens or another instance has it.
    static std::shared_ptr<SdlMixerAudio> open(std::string* error = nullptr);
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

    bool isPlaying(int id) const;
    bool isCached(const std::string& path) const { return chunks_.count(path) != 0; }
    size_t cachedCount() const { return chunks_.size(); }

private:
    SdlMixerAudio() = default;
    int nextId();
    Mix_Chunk* chunkFor(const std::string& path);
    void finish(const std::string& path, Mix_Chunk* chunk, const std::string& error);
    void workerLoop();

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

    // Buffers mixed so far, counted on the audio thread.
    std::atomic<uint64_t> mixes_{0};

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
