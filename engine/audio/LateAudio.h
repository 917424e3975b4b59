// An audio backend that arrives late: it stands in for a device backend that is still being
// opened (on a worker, after the first picture, so the window never waits for the audio
// device), then forwards everything to it.
//
// Until attach(): plays nothing (ids count up), preloads succeed when the file resolves, as the
// silent backend does; it remembers the looping sounds and the music that are meant to be
// playing, and whether everything is paused. attach() starts those on the real backend and
// from then on forwards every call; ids handed out earlier keep working. Game thread only,
// except the opener that openOnWorker() runs on its own thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/AudioEngine.h"

namespace stage {

class LateAudioBackend : public AudioBackend,
                         public std::enable_shared_from_this<LateAudioBackend> {
public:
    LateAudioBackend() = default;
    ~LateAudioBackend() override;  // waits for the opener; what it opened is dropped
    LateAudioBackend(const LateAudioBackend&) = delete;
    LateAudioBackend& operator=(const LateAudioBackend&) = delete;

    // `real` null: no device after all; the stand-in stays silent for good. Only the first
    // call counts.
    void attach(std::shared_ptr<AudioBackend> real);
    bool attached() const { return real_ != nullptr; }

    // Runs `open` on a worker thread and attach()es its result on the game thread at a later
    // drain of the task queue. Once only; the object must be owned by a shared_ptr.
    void openOnWorker(std::function<std::shared_ptr<AudioBackend>()> open);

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

private:
    struct Looping {
        std::string path;
        float volume;
        bool music;
    };
    int early(const Looping* looping);

    std::shared_ptr<AudioBackend> real_;
    bool done_ = false;  // attach() ran
    SilentAudioBackend silent_;
    int earlyIds_ = 0;                // ids handed out before attach(): 0 .. earlyIds_ - 1
    std::map<int, Looping> looping_;  // early ids of loops that should be playing
    std::map<int, int> replayed_;     // early id -> the real backend's id
    bool paused_ = false;
    std::thread opener_;
    std::mutex mutex_;                      // guards opened_, shared with the opener
    std::shared_ptr<AudioBackend> opened_;  // the opener's result until attached
};

}  // namespace stage
