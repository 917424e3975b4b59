// SDL_mixer, loaded when the audio device is first opened instead of at program start: the
// library and its ~20 decoder and synthesizer dependencies are then not mapped before the
// first picture, nor at all on a machine without an audio device. A machine without the
// library still runs the game, silent.
//
// Any thread; one MixerLibrary serves one SdlMixerAudio at a time (SdlMixerAudio.h).
#pragma once

#include <SDL2/SDL_mixer.h>

#include <memory>
#include <string>

namespace stage {

// clang-format off
#define STAGE_MIXER_FUNCTIONS(X)                                                              \
    X(Mix_Linked_Version) X(Mix_Init) X(Mix_Quit) X(Mix_OpenAudio) X(Mix_CloseAudio)          \
    X(Mix_QuerySpec) X(Mix_AllocateChannels) X(Mix_RegisterEffect)                            \
    X(Mix_UnregisterAllEffects) X(Mix_LoadWAV) X(Mix_FreeChunk) X(Mix_PlayChannel)            \
    X(Mix_HaltChannel) X(Mix_Volume) X(Mix_Playing) X(Mix_Paused) X(Mix_Pause) X(Mix_Resume)  \
    X(Mix_LoadMUS) X(Mix_FreeMusic) X(Mix_PlayMusic) X(Mix_HaltMusic) X(Mix_VolumeMusic)      \
    X(Mix_PlayingMusic) X(Mix_PauseMusic) X(Mix_ResumeMusic)
// clang-format on

struct MixerApi {
#define STAGE_MIXER_MEMBER(name) decltype(&::name) name = nullptr;
    STAGE_MIXER_FUNCTIONS(STAGE_MIXER_MEMBER)
#undef STAGE_MIXER_MEMBER
};

class MixerLibrary {
public:
    static constexpr const char* kDefault = STAGE_SDL_MIXER_SONAME;

    // The library `soname` with every function of the table, or null with the reason (the
    // library or one of its functions is missing).
    static std::unique_ptr<MixerLibrary> load(const std::string& soname, std::string* why);
    ~MixerLibrary();  // unloads it
    MixerLibrary(const MixerLibrary&) = delete;
    MixerLibrary& operator=(const MixerLibrary&) = delete;

    const MixerApi& api() const { return api_; }
    const std::string& soname() const { return soname_; }
    // Set once a device opened with it: from then on it stays loaded (SdlMixerAudio.cpp).
    bool served = false;

private:
    MixerLibrary() = default;
    void* handle_ = nullptr;
    std::string soname_;
    MixerApi api_;
};

}  // namespace stage
