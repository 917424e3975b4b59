// The sound switchboard: one background track that can be switched on and off, and one-shot
// effects that play only while effects are on. Every sound of the game goes through it.
// Process-wide static state, no instances. Game thread only; sounds start when called (the
// audio engine resolves the file through the search paths).
#pragma once

#include <cstdint>
#include <string>

class AudioCtrl {
public:
    static bool isMusicOn;         // background music wanted (initially off)
    static bool isEffectOn;        // effects play (initially on)
    static int32_t musicId;        // audio engine id of the playing track; -1 none
    static std::string musicName;  // current track, kept while music is off

    // Nothing when already in that state. Off stops the track; on starts `musicName` looping.
    static void setMusicOn(bool on);
    static bool getMusicOn() { return isMusicOn; }
    // Makes `file` the current track and starts it (replacing the playing one) if music is on.
    static void playMusic(const std::string& file, bool loop);
    // Plays `file` once at full volume while effects are on.
    static void playEffect(const std::string& file);
    // Applies the stored "effect" flag (true = sound off) to effects and music.
    static void applySoundSwitch();
};
