/*
 * Forwards the static audio calls to one process-wide backend, turning file names into full paths
 * and recording play and stop requests in the trace on the way. The silent backend at the end
 * serves until another is installed: it hands out ids without playing and answers a preload by
 * whether the file exists.
 */
#include "audio/AudioEngine.h"

#include <climits>

#include "assets/FileUtils.h"
#include "base/Log.h"
#include "base/Trace.h"
#include "runtime/TaskQueue.h"

namespace stage {

namespace {
std::shared_ptr<AudioBackend>& installed() {
    // Built on first use, so a call made before any setBackend() still finds a backend.
    static std::shared_ptr<AudioBackend> backend = std::make_shared<SilentAudioBackend>();
    return backend;
}
}  // namespace

void AudioEngine::setBackend(std::shared_ptr<AudioBackend> backend) {
    // Null brings the silent backend back, so backend() can dereference without a check. Ids from
    // the previous backend are not carried over.
    installed() = backend ? std::move(backend) : std::make_shared<SilentAudioBackend>();
}

AudioBackend& AudioEngine::backend() { return *installed(); }

int AudioEngine::play2d(const std::string& file, bool loop, float volume, bool isMusic) {
    // Recorded before the lookup, so the trace says what the game asked for on any asset set.
    if (isMusic) {
        Trace::record("music", {{"file", file}, {"loop", loop}});
    } else {
        Trace::record("sound", {{"file", file}});
    }
    const std::string path = FileUtils::instance().fullPathForFilename(file);
    if (path.empty()) {
        STAGE_LOGW("audio: cannot play %s: not found on the search paths", file.c_str());
        return -1;
    }
    return isMusic ? backend().playMusic(path, loop, volume) : backend().play(path, loop, volume);
}

void AudioEngine::stop(int id) {
    // A caller may pass on the -1 of a failed play2d() unchecked; it ends here.
    if (id >= 0) backend().stop(id);
}

void AudioEngine::stopAll() {
    Trace::record("stopAll");
    backend().stopAll();
}

void AudioEngine::stopEffects() {
    Trace::record("stopEffects");
    backend().stopEffects();
}

void AudioEngine::pauseAll() { backend().pauseAll(); }
void AudioEngine::resumeAll() { backend().resumeAll(); }

void AudioEngine::preload(const std::string& file, std::function<void(bool ok)> done) {
    // An empty callback becomes one that does nothing, so a backend receives something it can
    // call.
    if (!done) done = [](bool) {};
    const std::string path = FileUtils::instance().fullPathForFilename(file);
    // An unresolved name goes to the backend as it is, which reports the failure the usual way.
    backend().preload(path.empty() ? file : path, std::move(done));
}

void AudioEngine::uncacheAll() { backend().uncacheAll(); }

int SilentAudioBackend::play(const std::string& path, bool loop, float volume) {
    const int id = nextId_;
    // After INT_MAX the count restarts at 0: overflowing a signed int is undefined, and a negative
    // id would read as a failed play.
    nextId_ = nextId_ == INT_MAX ? 0 : nextId_ + 1;
    return id;
}

void SilentAudioBackend::preload(const std::string& path, std::function<void(bool ok)> done) {
    const bool found = FileUtils::instance().isFileExist(path);
    if (!found) STAGE_LOGW("audio: cannot preload %s: not found", path.c_str());
    // Posted although the answer is already known, so `done` runs from the queue and not inside
    // the preload() call.
    TaskQueue::instance().post(
        [done = std::move(done), found] {
            if (done) done(found);
        },
        TaskKind::Load);
}

}  // namespace stage
