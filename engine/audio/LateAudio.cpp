#include "audio/LateAudio.h"

#include <climits>

#include "runtime/TaskQueue.h"

namespace stage {

LateAudioBackend::~LateAudioBackend() {
    if (opener_.joinable()) opener_.join();
}

void LateAudioBackend::openOnWorker(std::function<std::shared_ptr<AudioBackend>()> open) {
    if (opener_.joinable() || done_) return;
    std::weak_ptr<LateAudioBackend> self = weak_from_this();
    // The result waits in opened_, so that it is destroyed with this object (on the game
    // thread) even when the task below never runs.
    opener_ = std::thread([this, self, open = std::move(open)] {
        std::shared_ptr<AudioBackend> real = open ? open() : nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            opened_ = std::move(real);
        }
        TaskQueue::instance().post([self] {
            auto me = self.lock();
            if (!me) return;
            std::shared_ptr<AudioBackend> got;
            {
                std::lock_guard<std::mutex> lock(me->mutex_);
                got = std::move(me->opened_);
            }
            me->attach(std::move(got));
        });
    });
}

// Ids from the real backend are shifted past the early ones, so the two ranges never meet.
void LateAudioBackend::attach(std::shared_ptr<AudioBackend> real) {
    if (done_) return;
    done_ = true;
    real_ = std::move(real);
    if (!real_) {
        looping_.clear();
        return;
    }
    // Music first: the one track that plays, as it would have started.
    for (bool music : {true, false}) {
        for (const auto& [id, l] : looping_) {
            if (l.music != music) continue;
            const int realId = music ? real_->playMusic(l.path, true, l.volume)
                                     : real_->play(l.path, true, l.volume);
            if (realId >= 0) replayed_[id] = realId;
        }
    }
    looping_.clear();
    if (paused_) real_->pauseAll();
}

int LateAudioBackend::early(const Looping* looping) {
    const int id = earlyIds_;
    earlyIds_ = earlyIds_ == INT_MAX ? 0 : earlyIds_ + 1;
    if (looping) {
        // One music track at a time: a new one replaces the one that was meant to play.
        if (looping->music)
            for (auto it = looping_.begin(); it != looping_.end();)
                it = it->second.music ? looping_.erase(it) : std::next(it);
        looping_[id] = *looping;
    }
    return id;
}

int LateAudioBackend::play(const std::string& path, bool loop, float volume) {
    if (real_) {
        const int id = real_->play(path, loop, volume);
        return id < 0 || id > INT_MAX - earlyIds_ ? id : id + earlyIds_;
    }
    if (done_ || !loop) return early(nullptr);
    const Looping l{path, volume, false};
    return early(&l);
}

int LateAudioBackend::playMusic(const std::string& path, bool loop, float volume) {
    if (real_) {
        const int id = real_->playMusic(path, loop, volume);
        return id < 0 || id > INT_MAX - earlyIds_ ? id : id + earlyIds_;
    }
    if (done_ || !loop) return early(nullptr);
    const Looping l{path, volume, true};
    return early(&l);
}

void LateAudioBackend::stop(int id) {
    if (id < 0) return;
    if (!real_) {
        looping_.erase(id);
        return;
    }
    if (id < earlyIds_) {
        if (auto it = replayed_.find(id); it != replayed_.end()) {
            real_->stop(it->second);
            replayed_.erase(it);
        }
        return;
    }
    real_->stop(id - earlyIds_);
}

void LateAudioBackend::stopAll() {
    looping_.clear();
    replayed_.clear();
    if (real_) real_->stopAll();
}

void LateAudioBackend::stopEffects() {
    for (auto it = looping_.begin(); it != looping_.end();)
        it = it->second.music ? std::next(it) : looping_.erase(it);
    if (real_) real_->stopEffects();
}

void LateAudioBackend::pauseAll() {
    paused_ = true;
    if (real_) real_->pauseAll();
}

void LateAudioBackend::resumeAll() {
    paused_ = false;
    if (real_) real_->resumeAll();
}

void LateAudioBackend::preload(const std::string& path, std::function<void(bool ok)> done) {
    if (real_)
        real_->preload(path, std::move(done));
    else
        silent_.preload(path, std::move(done));
}

void LateAudioBackend::uncacheAll() {
    // Uncaching also stops what plays.
    looping_.clear();
    replayed_.clear();
    if (real_) real_->uncacheAll();
}

}  // namespace stage
