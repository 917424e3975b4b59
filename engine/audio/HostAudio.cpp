/*
 * Turns each backend call into a static method call on the host's Java class, naming files as the
 * host knows them. The host stops music and effects through different methods, so the id of the
 * current track is kept in musicId_ and stop() chooses by it.
 */
#include "audio/HostAudio.h"

#include "assets/FileUtils.h"
#include "base/Log.h"
#include "host/HostBridge.h"
#include "runtime/TaskQueue.h"

namespace stage {

namespace {

// `signature` is a JNI descriptor, parameter types in parentheses and then the return type:
// "(Ljava/lang/String;ZF)I" takes a String, a boolean and a float and returns an int.
Value call(const char* method, const char* signature, const ValueVector& args = {}) {
    return HostBridge::current().callStatic(HostAudioBackend::kClass, method, signature, args);
}

// The host's ids start at 1: 0, the answer of a host without the class, plays nothing.
int asId(const Value& v) {
    const int id = v.asInt();
    return id > 0 ? id : -1;
}

}  // namespace

std::string HostAudioBackend::hostName(const std::string& path) {
    std::string root = FileUtils::instance().resourceRoot();
    while (!root.empty() && root.back() == '/') root.pop_back();
    // With root "/data/res", "/data/res/sfx/pop.ogg" becomes "sfx/pop.ogg". "/data/res2/pop.ogg"
    // shares the prefix but has no slash after it, so it stays whole.
    if (!root.empty() && path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/')
        return path.substr(root.size() + 1);
    return path;
}

int HostAudioBackend::play(const std::string& path, bool loop, float volume) {
    return asId(call("playEffect", "(Ljava/lang/String;ZF)I",
                     {Value(hostName(path)), Value(loop), Value(double(volume))}));
}

int HostAudioBackend::playMusic(const std::string& path, bool loop, float volume) {
    musicId_ = asId(call("playMusic", "(Ljava/lang/String;ZF)I",
                         {Value(hostName(path)), Value(loop), Value(double(volume))}));
    return musicId_;
}

void HostAudioBackend::stop(int id) {
    // musicId_ is -1 while no track is known, so without this check stop(-1) would match it and
    // call stopMusic.
    if (id < 0) return;
    if (id == musicId_) {
        musicId_ = -1;
        call("stopMusic", "()V");
    } else {
        call("stopEffect", "(I)V", {Value(id)});
    }
}

void HostAudioBackend::stopAll() {
    call("stopAllEffects", "()V");
    if (musicId_ >= 0) call("stopMusic", "()V");
    musicId_ = -1;
}

void HostAudioBackend::stopEffects() { call("stopAllEffects", "()V"); }

void HostAudioBackend::pauseAll() { call("pauseAll", "()V"); }
void HostAudioBackend::resumeAll() { call("resumeAll", "()V"); }

void HostAudioBackend::preload(const std::string& path, std::function<void(bool ok)> done) {
    // True means the host has the name and is loading it, not that decoding has finished.
    const bool ok =
        call("preloadEffect", "(Ljava/lang/String;)Z", {Value(hostName(path))}).asBool();
    if (!ok) STAGE_LOGW("audio: the host cannot preload %s", path.c_str());
    TaskQueue::instance().post([done = std::move(done), ok] {
        if (done) done(ok);
    });
}

void HostAudioBackend::uncacheAll() {
    // As every backend's uncache: what plays stops, the music track included.
    stopAll();
    call("releaseEffects", "()V");
}

}  // namespace stage
