#include "audio/sdl/SdlMixerAudio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <vector>

#include "base/Log.h"
#include "runtime/TaskQueue.h"

namespace stage {

namespace {
std::atomic<bool> g_open{false};

// Libraries that opened a device stay loaded until the process ends (never destroyed, so not
// unloaded under a backend that a static still holds at exit): the decoders and the
// synthesizer behind SDL_mixer are not all made to be unloaded once used. Touched only by the
// one caller holding g_open.
std::vector<std::unique_ptr<MixerLibrary>>& served() {
    static auto* libs = new std::vector<std::unique_ptr<MixerLibrary>>();
    return *libs;
}
std::unique_ptr<MixerLibrary> takeServed(const std::string& soname) {
    auto& libs = served();
    for (auto it = libs.begin(); it != libs.end(); ++it) {
        if ((*it)->soname() != soname) continue;
        std::unique_ptr<MixerLibrary> lib = std::move(*it);
        libs.erase(it);
        return lib;
    }
    return nullptr;
}
void keepServed(std::unique_ptr<MixerLibrary> lib) { served().push_back(std::move(lib)); }

int mixVolume(float v) { return int(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f); }
}  // namespace

std::shared_ptr<AudioBackend> SdlMixerAudio::create(const std::string& library) {
    std::string why;
    if (auto a = open(&why, library)) return a;
    STAGE_LOGW("audio: %s; the game plays without sound", why.c_str());
    return std::make_shared<SilentAudioBackend>();
}

std::shared_ptr<SdlMixerAudio> SdlMixerAudio::open(std::string* error, const std::string& library) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    if (g_open.exchange(true)) return fail("the audio device is open already");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        g_open = false;
        return fail(std::string("no audio device (") + SDL_GetError() + ")");
    }
    // A device must open before SDL_mixer is loaded: glib, which it brings, is never unloaded.
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    if (SDL_AudioDeviceID probe =
            SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, SDL_AUDIO_ALLOW_ANY_CHANGE)) {
        SDL_CloseAudioDevice(probe);
    } else {
        std::string why = std::string("no audio device (") + SDL_GetError() + ")";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_open = false;
        return fail(why);
    }
    std::unique_ptr<MixerLibrary> lib = takeServed(library);
    if (!lib) {
        std::string why;
        lib = MixerLibrary::load(library, &why);
        if (!lib) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            g_open = false;
            return fail(why);
        }
    }
    const MixerApi& m = lib->api();
    // The decoders load on demand; a missing one only fails the files that need it.
    m.Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (m.Mix_OpenAudio(kRate, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        std::string why = std::string("no audio device (") + Mix_GetError() + ")";
        m.Mix_Quit();
        // One that never opened a device is unloaded here, with what of its dependencies can be.
        if (lib->served) keepServed(std::move(lib));
        lib.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_open = false;
        return fail(why);
    }
    m.Mix_AllocateChannels(kChannels);
    // SDL_mixer marks a paused channel with SDL's tick count, and a mark of 0 reads as not
    // paused: a pause within the first millisecond after SDL started would be lost.
    while (SDL_GetTicks() == 0) SDL_Delay(1);
    std::shared_ptr<SdlMixerAudio> a(new SdlMixerAudio());
    a->m_ = &m;
    a->lib_ = std::move(lib);
    int rate = kRate, channels = 2;
    Uint16 format = MIX_DEFAULT_FORMAT;
    if (m.Mix_QuerySpec(&rate, &format, &channels)) {
        a->rate_ = rate;
        a->frameBytes_ = std::max(1, int(SDL_AUDIO_BITSIZE(format)) / 8 * channels);
    }
    // SDL_mixer keeps its device's id to itself; it is the one device of the process that is
    // not stopped.
    for (SDL_AudioDeviceID id = 1; id < 64 && !a->device_; ++id)
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) a->device_ = id;
    // Counts what is mixed (on the audio thread); removed with the device at close.
    m.Mix_RegisterEffect(
        MIX_CHANNEL_POST,
        [](int, void* stream, int len, void* self) {
            auto* p = static_cast<SdlMixerAudio*>(self);
            const uint64_t frames = uint64_t(len / p->frameBytes_);
            p->mixedFrames_ += frames;
            ++p->mixes_;
            if (p->following_) p->recorded(stream, len);
        },
        nullptr, a.get());
    a->worker_ = std::thread([p = a.get()] { p->workerLoop(); });
    const SDL_version* v = m.Mix_Linked_Version();
    STAGE_LOGI("audio: %s, %d Hz stereo, %d channels, SDL_mixer %d.%d.%d",
               SDL_GetCurrentAudioDriver(), kRate, kChannels, v->major, v->minor, v->patch);
    return a;
}

SdlMixerAudio::~SdlMixerAudio() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    alive_.reset();
    uncacheAll();
    stopFollowing();  // the recording ends with the last buffer game time owed
    m_->Mix_UnregisterAllEffects(MIX_CHANNEL_POST);
    m_->Mix_CloseAudio();
    m_->Mix_Quit();
    lib_->served = true;
    keepServed(std::move(lib_));
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_open = false;
}

bool SdlMixerAudio::followSteps(const std::string& path, std::string* error) {
    if (following_) return true;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    // Paused from here (this waits for a buffer being mixed): the next buffer is game time's.
    SDL_PauseAudioDevice(device_, 1);
    std::lock_guard<std::mutex> lock(followMutex_);
    capture_ = f;
    followBase_ = allowed_ = mixedFrames_;
    paused_ = true;
    following_ = true;
    return true;
}

void SdlMixerAudio::recorded(const void* stream, int len) {
    std::lock_guard<std::mutex> lock(followMutex_);
    if (!following_) return;
    std::fwrite(stream, 1, size_t(len), capture_);
    nextFrames_ = uint64_t(len / frameBytes_);
    if (mixedFrames_ + nextFrames_ <= allowed_) return;
    // From the audio thread this takes no lock; the next turn of its loop mixes nothing.
    SDL_PauseAudioDevice(device_, 1);
    paused_ = true;
    followed_.notify_all();
}

void SdlMixerAudio::mixUntil(double seconds) {
    std::unique_lock<std::mutex> lock(followMutex_);
    if (!following_) return;
    allowed_ = followBase_ + uint64_t(std::max(0.0, seconds) * rate_);
    if (mixedFrames_ + nextFrames_ > allowed_) return;  // no buffer ends within it yet
    paused_ = false;
    lock.unlock();
    SDL_PauseAudioDevice(device_, 0);  // takes the device's lock: not under followMutex_
    lock.lock();
    uint64_t seen = mixedFrames_;
    while (!followed_.wait_for(lock, std::chrono::milliseconds(kFollowLimitMs),
                               [this] { return paused_ || !following_; })) {
        if (mixedFrames_ == seen) {
            lock.unlock();
            STAGE_LOGW("audio: the device mixed nothing for %u ms; the recording of the mix ends",
                       unsigned(kFollowLimitMs));
            stopFollowing();
            return;
        }
        seen = mixedFrames_;
    }
}

void SdlMixerAudio::stopFollowing() {
    std::lock_guard<std::mutex> lock(followMutex_);
    following_ = false;
    if (capture_) std::fclose(capture_);
    capture_ = nullptr;
    followed_.notify_all();
}

int SdlMixerAudio::nextId() {
    const int id = next_;
    next_ = next_ == INT_MAX ? 0 : next_ + 1;
    return id;
}

Mix_Chunk* SdlMixerAudio::chunkFor(const std::string& path) {
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* c = m_->Mix_LoadWAV(path.c_str());
    if (!c) {
        STAGE_LOGW("audio: cannot decode %s: %s", path.c_str(), Mix_GetError());
        return nullptr;
    }
    chunks_[path] = c;
    return c;
}

int SdlMixerAudio::play(const std::string& path, bool loop, float volume) {
    Mix_Chunk* c = chunkFor(path);
    if (!c) return -1;
    // The same sound started again before the mixer has mixed anything since (a merge starts
    // one pop per die in one frame) would begin on the same sample and only sum to a louder
    // copy of itself, past full scale: the copy about to play serves.
    const uint64_t mixes = mixes_.load();
    auto last = lastStart_.find(path);
    if (!loop && last != lastStart_.end() && last->second.mixes == mixes &&
        isPlaying(last->second.id))
        return last->second.id;
    const int loops = loop ? -1 : 0;
    int ch = m_->Mix_PlayChannel(-1, c, loops);
    if (ch < 0) {
        // Every channel busy: the oldest sound (the smallest id; ids count up) is the one
        // least missed. SDL_mixer's own choice goes by milliseconds and ties arbitrarily.
        int oldest = -1;
        for (int c = 0; c < kChannels; ++c)
            if (owners_[size_t(c)] >= 0 &&
                (oldest < 0 || owners_[size_t(c)] < owners_[size_t(oldest)]))
                oldest = c;
        if (oldest >= 0) {
            m_->Mix_HaltChannel(oldest);
            ch = m_->Mix_PlayChannel(oldest, c, loops);
        }
    }
    if (ch < 0 || ch >= kChannels) {
        STAGE_LOGW("audio: no channel for %s: %s", path.c_str(), Mix_GetError());
        return -1;
    }
    m_->Mix_Volume(ch, mixVolume(volume));
    const int id = nextId();
    owners_[size_t(ch)] = id;
    if (!loop) lastStart_[path] = {mixes, id};
    return id;
}

int SdlMixerAudio::playMusic(const std::string& path, bool loop, float volume) {
    if (!music_ || musicPath_ != path) {
        Mix_Music* m = m_->Mix_LoadMUS(path.c_str());
        if (!m) {
            STAGE_LOGW("audio: cannot open music %s: %s", path.c_str(), Mix_GetError());
            return -1;
        }
        m_->Mix_HaltMusic();
        if (music_) m_->Mix_FreeMusic(static_cast<Mix_Music*>(music_));
        music_ = m;
        musicPath_ = path;
    }
    m_->Mix_VolumeMusic(mixVolume(volume));
    if (m_->Mix_PlayMusic(static_cast<Mix_Music*>(music_), loop ? -1 : 1) != 0) {
        STAGE_LOGW("audio: cannot play music %s: %s", path.c_str(), Mix_GetError());
        return -1;
    }
    musicId_ = nextId();
    return musicId_;
}

void SdlMixerAudio::stop(int id) {
    if (id < 0) return;
    if (id == musicId_) {
        m_->Mix_HaltMusic();
        musicId_ = -1;
        return;
    }
    for (size_t ch = 0; ch < owners_.size(); ++ch) {
        if (owners_[ch] != id) continue;
        m_->Mix_HaltChannel(int(ch));
        owners_[ch] = -1;
    }
}

bool SdlMixerAudio::isPlaying(int id) const {
    if (id < 0) return false;
    if (id == musicId_) return m_->Mix_PlayingMusic() != 0;
    for (size_t ch = 0; ch < owners_.size(); ++ch)
        if (owners_[ch] == id) return m_->Mix_Playing(int(ch)) != 0;
    return false;
}

void SdlMixerAudio::stopAll() {
    stopEffects();
    m_->Mix_HaltMusic();
    musicId_ = -1;
}

void SdlMixerAudio::stopEffects() {
    m_->Mix_HaltChannel(-1);
    std::fill(owners_.begin(), owners_.end(), -1);
}

void SdlMixerAudio::pauseAll() {
    m_->Mix_Pause(-1);
    m_->Mix_PauseMusic();
}

void SdlMixerAudio::resumeAll() {
    m_->Mix_Resume(-1);
    m_->Mix_ResumeMusic();
}

void SdlMixerAudio::uncacheAll() {
    stopAll();
    for (auto& [path, chunk] : chunks_) m_->Mix_FreeChunk(chunk);
    chunks_.clear();
    if (music_) m_->Mix_FreeMusic(static_cast<Mix_Music*>(music_));
    music_ = nullptr;
    musicPath_.clear();
}

void SdlMixerAudio::preload(const std::string& path, std::function<void(bool ok)> done) {
    if (chunks_.count(path)) {
        TaskQueue::instance().post(
            [done = std::move(done)] {
                if (done) done(true);
            },
            TaskKind::Load);
        return;
    }
    auto& waiting = waiting_[path];
    waiting.push_back(std::move(done));
    if (waiting.size() > 1) return;  // that file is being decoded; its result serves all
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(path);
    }
    wake_.notify_one();
}

void SdlMixerAudio::finish(const std::string& path, Mix_Chunk* chunk, const std::string& error) {
    if (chunk) {
        // A play() meanwhile decoded it too; the first copy stays.
        if (chunks_.count(path))
            m_->Mix_FreeChunk(chunk);
        else
            chunks_[path] = chunk;
    } else {
        STAGE_LOGW("audio: cannot preload %s: %s", path.c_str(), error.c_str());
    }
    auto it = waiting_.find(path);
    if (it == waiting_.end()) return;
    auto callbacks = std::move(it->second);
    waiting_.erase(it);
    for (auto& cb : callbacks)
        if (cb) cb(chunk != nullptr);
}

void SdlMixerAudio::workerLoop() {
    std::weak_ptr<int> alive = alive_;
    for (;;) {
        std::string path;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            path = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Mix_Chunk* chunk = m_->Mix_LoadWAV(path.c_str());
        std::string error = chunk ? "" : Mix_GetError();  // SDL's error text is per thread
        // The library outlives the backend (it stays loaded once it served a device).
        TaskQueue::instance().post(
            [this, alive, path, chunk, error, freeChunk = m_->Mix_FreeChunk] {
                if (alive.expired()) {
                    if (chunk) freeChunk(chunk);
                    return;
                }
                finish(path, chunk, error);
            },
            TaskKind::Load);
    }
}

}  // namespace stage
