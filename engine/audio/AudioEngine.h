// The audio engine: sound effects and music by file name, behind a backend interface.
//
// Backends: the silent one (records what plays into the trace; headless and tests) and the
// SDL_mixer one (desktop). Calls are game thread only; preload completions arrive on the game
// thread through the task queue.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace stage {

// What every backend does; a backend's header adds only what is its own.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // An effect from a resolved path: an id >= 0, or -1 when it cannot be played.
    virtual int play(const std::string& path, bool loop, float volume) = 0;
    // The music track, replacing the one that plays; play2d(..., isMusic = true) comes here.
    // A backend that streams music overrides it.
    virtual int playMusic(const std::string& path, bool loop, float volume) {
        return play(path, loop, volume);
    }
    // An id that has finished or was never handed out is ignored.
    virtual void stop(int id) = 0;
    virtual void stopAll() = 0;
    // Every sound but the music track.
    virtual void stopEffects() = 0;
    virtual void pauseAll() = 0;
    virtual void resumeAll() = 0;
    // Decodes ahead of play(); `done(ok)` runs later on the game thread, false (logged) when the
    // file cannot be loaded.
    virtual void preload(const std::string& path, std::function<void(bool ok)> done) = 0;
    // Drops every decoded sound (and stops what plays).
    virtual void uncacheAll() = 0;
};

class AudioEngine {
public:
    // Plays `file` (a name resolved through the search paths). Records {"kind":"sound"} or
    // {"kind":"music"} in the trace with the name as the game passed it.
    static int play2d(const std::string& file, bool loop = false, float volume = 1.0f,
                      bool isMusic = false);
    static void stop(int id);
    static void stopAll();      // records {"kind":"stopAll"}
    static void stopEffects();  // the music plays on; records {"kind":"stopEffects"}
    static void pauseAll();
    static void resumeAll();
    static void preload(const std::string& file, std::function<void(bool ok)> done);
    static void uncacheAll();

    // The silent backend until one is installed.
    static void setBackend(std::shared_ptr<AudioBackend> backend);
    static AudioBackend& backend();
};

// Plays nothing; ids count up; preloads succeed when the file resolves.
class SilentAudioBackend : public AudioBackend {
public:
    int play(const std::string& path, bool loop, float volume) override;
    void stop(int id) override {}
    void stopAll() override {}
    void stopEffects() override {}
    void pauseAll() override {}
    void resumeAll() override {}
    void preload(const std::string& path, std::function<void(bool ok)> done) override;
    void uncacheAll() override {}

private:
    int nextId_ = 0;
};

}  // namespace stage
