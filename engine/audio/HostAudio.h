// The audio backend of a Java host (Android): every sound is asked of the host's audio class
// through the host bridge, by the file's name in the app's assets (its path below the resource
// root; a file elsewhere, such as the writable directory, by its absolute path). The host
// plays effects and the music track off its own game thread and answers with its own ids.
//
// Host class "HostAudio" (below the package root), static methods:
//   preloadEffect(String name) -> boolean   the name exists and is being loaded
//   playEffect(String name, boolean loop, float volume) -> int   an id > 0, or 0 for none
//   stopEffect(int id), stopAllEffects(), releaseEffects() (drops the loaded effects)
//   playMusic(String name, boolean loop, float volume) -> int    the track's id > 0, or 0
//   stopMusic(), pauseAll(), resumeAll()
// A host without the class plays nothing: plays give -1 and preloads fail. Game thread only.
#pragma once

#include <string>

#include "audio/AudioEngine.h"

namespace stage {

class HostAudioBackend : public AudioBackend {
public:
    static constexpr const char* kClass = "HostAudio";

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

    // The host's name of a resolved path: below the resource root, relative to it.
    static std::string hostName(const std::string& path);

private:
    int musicId_ = -1;
};

}  // namespace stage
