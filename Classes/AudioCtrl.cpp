/*
 * Keeps the wanted track apart from the playing one, so music can be switched off and resumed by
 * name.
 */
#include "AudioCtrl.h"

#include "stage.h"

using namespace stage;

bool AudioCtrl::isMusicOn = false;
bool AudioCtrl::isEffectOn = true;
int32_t AudioCtrl::musicId = -1;
std::string AudioCtrl::musicName;

void AudioCtrl::setMusicOn(bool on) {
    // Repeating the current state must not restart a playing track.
    if (isMusicOn == on) return;
    isMusicOn = on;
    if (!on) {
        if (musicId != -1) {
            AudioEngine::stop(musicId);
            musicId = -1;
        }
        return;
    }
    // Switching on always loops the track, whatever loop flag it was last asked with.
    if (!musicName.empty()) musicId = AudioEngine::play2d(musicName, true, 1.0f, true);
}

void AudioCtrl::playMusic(const std::string& file, bool loop) {
    musicName = file;
    // The name is already recorded, so switching music on later starts this track.
    if (!isMusicOn) return;
    if (musicId != -1) AudioEngine::stop(musicId);
    musicId = AudioEngine::play2d(file, loop, 1.0f, true);
}

void AudioCtrl::playEffect(const std::string& file) {
    if (isEffectOn) AudioEngine::play2d(file, false, 1.0f, false);
}

void AudioCtrl::applySoundSwitch() {
    // The stored flag is inverted: true means silence.
    const bool off = Settings::instance().getBool("effect");
    isEffectOn = !off;
    setMusicOn(!off);
}
