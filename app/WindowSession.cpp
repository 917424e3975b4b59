/*
 * Runs the game in a desktop window until the driver reports the end, and can record the session,
 * write a trace and press scripted keys on the way. Each turn of the main loop first queues the
 * scripted keys that are due. Then it runs either one placeholder frame, while a video shows, or
 * one game frame followed by the keyboard, trace and recorder work. The frame count of the
 * director is the shared clock for the script and the recording, and it stands still during a
 * video. Hooks handed to the driver and the host refer to objects local to the session, so the
 * order of setup and teardown matters.
 */
#ifdef PIPFUSE_HAS_DESKTOP
#include "WindowSession.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "AdUtil.h"
#include "DesktopHost.h"
#include "GameApplication.h"
#include "Json.h"
#include "KeyboardPlay.h"
#include "LoadingScene.h"
#include "SessionRecorder.h"
#include "render/FrameRenderer.h"

using namespace stage;

namespace pipfuse {

namespace {

// As the headless session: long enough for any decoder on a loaded machine.
constexpr auto kSettleLimit = std::chrono::seconds(5);

// Arrow keys are matched before the repeat check and the rest after it, so holding Left keeps
// moving the cursor while holding Space rotates once. An empty result means the key has no command
// here.
std::optional<KeyboardPlay::Command> commandFor(const KeyEvent& e) {
    if (!e.down) return std::nullopt;
    switch (e.key) {
        case Key::Left:
            return KeyboardPlay::Command::Left;
        case Key::Right:
            return KeyboardPlay::Command::Right;
        case Key::Up:
            return KeyboardPlay::Command::Up;
        case Key::Down:
            return KeyboardPlay::Command::Down;
        default:
            break;
    }
    // A held key repeats the cursor's moves, never a gesture.
    if (e.repeat) return std::nullopt;
    switch (e.key) {
        case Key::Space:
            return KeyboardPlay::Command::Rotate;
        case Key::Enter:
            return KeyboardPlay::Command::Drop;
        case Key::Escape:
            return KeyboardPlay::Command::Escape;
        default:
            break;
    }
    if (e.name == "H" || e.name == "h") return KeyboardPlay::Command::Hint;
    return std::nullopt;
}

// "FRAME KEY" lines (SDL key names: Left, Return, Space, Escape, F11, ...); '#' starts a comment.
class KeyScript {
public:
    // Returns false only when the file cannot be opened. A bad line is skipped and the remaining
    // ones still count.
    bool load(const std::string& path) {
        std::ifstream in(path);
        if (!in) {
            STAGE_LOGE("keys: cannot read %s; no keys are pressed", path.c_str());
            return false;
        }
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
            std::istringstream words(line);
            long long frame = -1;
            std::string name;
            // Blank lines, comment lines and others without a leading number are passed over
            // without a warning.
            if (!(words >> frame)) continue;
            // Takes the rest of the line rather than one word, because SDL key names can contain
            // spaces, as in "Left Shift". The trailing blanks left by a removed comment are
            // trimmed next, since they would spoil the name lookup.
            std::getline(words >> std::ws, name);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
            const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
            // The sign is checked while the number is still signed; cast to uint64_t, -1 would
            // become a frame that is never reached.
            if (frame < 0 || key == SDLK_UNKNOWN) {
                STAGE_LOGW(
                    "keys: %s line %d: \"%s\" is not FRAME KEY with an SDL key name; skipped",
                    path.c_str(), number, line.c_str());
                continue;
            }
            keys_.push_back({uint64_t(frame), key});
        }
        // pushDue() walks the list once from front to back and so needs it in frame order. The
        // stable sort keeps presses of the same frame in the order of the file.
        std::stable_sort(keys_.begin(), keys_.end(),
                         [](const Press& a, const Press& b) { return a.frame < b.frame; });
        return true;
    }

    // Puts the presses due after `framesRun` frames on SDL's queue, as a keyboard would.
    void pushDue(uint64_t framesRun) {
        // Comparing with <= also sends a press whose frame has already gone by, and next_ makes
        // sure that each press is sent once. The key goes down and up in the same turn.
        while (next_ < keys_.size() && keys_[next_].frame <= framesRun) {
            for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
                SDL_Event e{};
                e.type = type;
                e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
                e.key.keysym.sym = keys_[next_].key;
                e.key.keysym.scancode = SDL_GetScancodeFromKey(keys_[next_].key);
                SDL_PushEvent(&e);
            }
            ++next_;
        }
    }

private:
    struct Press {
        uint64_t frame;
        SDL_Keycode key;
    };
    std::vector<Press> keys_;
    size_t next_ = 0;
};

// Writes the collected trace entries as one JSON value per line. Tracing is switched on only once
// the file is open, and the destructor writes what is left before closing it. Without a file,
// flush() does nothing.
class TraceFile {
public:
    bool open(const std::string& path) {
        file_ = std::fopen(path.c_str(), "w");
        if (!file_)
            STAGE_LOGE("trace: cannot write %s; no trace is kept", path.c_str());
        else
            Trace::setEnabled(true);
        return file_ != nullptr;
    }
    ~TraceFile() {
        flush();
        if (file_) std::fclose(file_);
    }
    void flush() {
        if (!file_) return;
        size_t dropped = 0;
        const std::vector<Value> entries = Trace::take(&dropped);
        if (dropped)
            STAGE_LOGW("trace: %zu entries were dropped before they were written", dropped);
        for (const Value& entry : entries) {
            rapidjson::StringBuffer b;
            JsonWriter w(b);
            writeValue(w, entry);
            std::fwrite(b.GetString(), 1, b.GetSize(), file_);
            std::fputc('\n', file_);
        }
        // Hands the lines to the system after each batch, so they survive if the process ends
        // abruptly.
        std::fflush(file_);
    }

private:
    std::FILE* file_ = nullptr;
};

// The headless session's rule: before a frame of the loading screen, wait (bounded) until every
// load it asked for has been posted, so loading ends in the same frame in the replay (and in
// every run of a screenshot).
void settleLoads(bool& warned) {
    // Blocks the calling thread for at most the limit. The flag belongs to the caller and lasts
    // for the session, so repeated timeouts log a single warning.
    const size_t missing = LoadingScene::waitForOutstandingLoads(double(kSettleLimit.count()));
    if (missing && !warned)
        STAGE_LOGW(
            "window: %zu loads did not come back within %lld s; a recording may not replay "
            "exactly, a screenshot may differ from run to run",
            missing, (long long)kSettleLimit.count());
    if (missing) warned = true;
}

// The placeholder's frames: the frozen scene under it, every input to it.
class VideoLoop {
public:
    VideoLoop(SdlDriver& driver, RewardedVideo& video) : driver_(driver), video_(video) {}

    // Must be called when a video starts. Otherwise the first frame would measure from the end of
    // the previous video, or from zero, and the elapsed time could finish the placeholder at once.
    void begin() { last_ = SDL_GetPerformanceCounter(); }

    void frame() {
        // Polling stops as soon as an event closes the video, so the events behind it stay on
        // SDL's queue for the game's driver.
        SDL_Event e;
        while (video_.active() && SDL_PollEvent(&e)) handle(e);
        const uint64_t now = SDL_GetPerformanceCounter();
        video_.advance(double(now - last_) / double(SDL_GetPerformanceFrequency()));
        last_ = now;
        if (video_.active())
            draw();
        else
            end();
        const double spent = double(SDL_GetPerformanceCounter() - now) * 1000.0 /
                             double(SDL_GetPerformanceFrequency());
        // Fills the frame up to about 16 ms: after 5.5 ms of work the delay is 10 ms, the fraction
        // being cut off. Once the video has ended there is no wait, and the game's next frame
        // follows directly.
        if (video_.active() && spent < 16) SDL_Delay(Uint32(16 - spent));
    }

private:
    void handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_MOUSEBUTTONDOWN:
                // SDL also reports touches as mouse events carrying this id. The finger case below
                // handles those, so a single tap is not taken twice.
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                    video_.press(driver_.windowToDesign({float(e.button.x), float(e.button.y)}));
                break;
            case SDL_FINGERDOWN: {
                // Finger positions arrive as fractions of the window, so they are scaled first:
                // 0.5 in a window 1280 wide becomes 640.
                int w = 0, h = 0;
                SDL_GetWindowSize(driver_.window(), &w, &h);
                video_.press(
                    driver_.windowToDesign({e.tfinger.x * float(w), e.tfinger.y * float(h)}));
                break;
            }
            case SDL_MOUSEBUTTONUP:
            case SDL_FINGERUP:
                // A release may end the touch that started the video; the driver knows which
                // touch it holds and ignores the others.
                deferred_.push_back(e);
                break;
            case SDL_KEYDOWN:
                // Repeats are ignored, so an Escape still held down from before the video does not
                // close it.
                if (e.key.keysym.sym == SDLK_ESCAPE && !e.key.repeat) video_.close();
                break;
            case SDL_QUIT:
            case SDL_WINDOWEVENT:
                if (e.type == SDL_QUIT ||
                    (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
                    video_.close();  // quitting ends the video without a reward; the game saves
                // Applies to the other window events as well: the driver gets them once the video
                // is over. Pushing them back on the queue right away would make the polling loop
                // meet them again.
                deferred_.push_back(e);
                break;
            default:
                break;  // motion, touches and other keys are the placeholder's and do nothing
        }
    }

    void draw() {
        FrameRenderer* r = driver_.renderer();
        View* v = Director::instance().getView();
        if (!r || !v) return;
        list_.clear();
        // The scene is only visited for drawing, without running a director frame, so nothing in
        // it moves on. The placeholder's tree is added to the same list afterwards and so comes
        // out on top.
        if (Scene* s = Director::instance().getRunningScene())
            s->visit(list_, AffineTransform::identity());
        if (Node* root = video_.root()) root->visit(list_, AffineTransform::identity());
        const Rect f = driver_.frameRect();
        // The vertical offset is measured from the opposite edge: in a drawable 800 high, a frame
        // whose maxY is 760 gets an offset of 40.
        r->setViewport(
            Viewport::fromView(*v, driver_.drawableWidth(), driver_.drawableHeight(),
                               {f.origin.x, float(driver_.drawableHeight()) - f.maxY()}));
        r->setDrawing(true);
        r->render(list_);
        driver_.present();
    }

    // Runs however the video ended, by time or by closing. The deferred events join the back of
    // SDL's queue in the order they arrived, and the list is emptied for the next video.
    void end() {
        for (SDL_Event& e : deferred_) SDL_PushEvent(&e);
        deferred_.clear();
    }

    SdlDriver& driver_;
    RewardedVideo& video_;
    DrawList list_;
    std::vector<SDL_Event> deferred_;
    uint64_t last_ = 0;
};

}  // namespace

// Returns 2 when the recording cannot be opened, -1 when the window does not open, and 0 after a
// session that ran.
int runWindowSession(const WindowSessionOptions& options, DesktopHost& host, std::string& error) {
    const bool recording = !options.recordPath.empty();
    std::FILE* recordFile = nullptr;
    if (recording) {
        recordFile = std::fopen(options.recordPath.c_str(), "w");
        if (!recordFile) {
            error = "cannot write the recording " + options.recordPath;
            return 2;
        }
    }
    // The file pointer is null when nothing is recorded. That is harmless only because each use of
    // the recorder below depends on the recording flag, so keep new uses behind it too.
    SessionRecorder recorder([recordFile](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), recordFile);
        std::fputc('\n', recordFile);
    });
    auto framesRun = [] { return Director::instance().getFrameCount(); };

    int status = -1;
    {
        SdlDriver driver(options.driver);
        // The application exists before the window: the surface attributes are its answer.
        GameApplication* app = pipfuse_start_hook();
        if (driver.open(&error)) {
            RewardedVideo video(options.videoSeconds);
            VideoLoop videoLoop(driver, video);
            KeyboardPlay keyboard(
                [&driver](TouchPhase p, const Vec2& at) { driver.injectTouch(p, at); });
            driver.setKeyHook([&keyboard](const KeyEvent& e) {
                if (auto c = commandFor(e)) keyboard.command(*c);
            });
            driver.setPointerHook([&keyboard] { keyboard.mouseUsed(); });
            // The clock starts right after the placeholder appears, so the time it took to build
            // is not counted as watched.
            host.setVideoPresenter([&video, &videoLoop] {
                video.show();
                videoLoop.begin();
            });
            KeyScript script;
            if (!options.keysPath.empty()) script.load(options.keysPath);
            TraceFile trace;
            if (!options.tracePath.empty()) trace.open(options.tracePath);

            if (recording) {
                driver.setTouchRecorder([&recorder](TouchPhase p, Vec2 at, uint64_t frames) {
                    recorder.touch(p, at, frames);
                });
                driver.setLifecycleRecorder([&recorder](Lifecycle l, uint64_t frames) {
                    recorder.lifecycle(l == Lifecycle::Background, frames);
                });
                host.setAnswerObserver(
                    [&recorder, framesRun](const std::string& name, const ValueVector& args) {
                        recorder.nativeInFrame(name, args, framesRun());
                    });
                video.setNativeObserver(
                    [&recorder, framesRun](const std::string& name, const ValueVector& args) {
                        recorder.nativeBetweenFrames(name, args, framesRun());
                    });
                const Size frame = Director::instance().getView()->getFrameSize();
                const std::string replay = SessionRecorder::replayOptions(
                    options.driver.clockEpoch.value_or(0), options.driver.entropy.value_or(0),
                    frame, AdUtil::getInstance()->houseAdsOn);
                const std::string sidecar = options.recordPath + ".options";
                if (std::FILE* f = std::fopen(sidecar.c_str(), "w")) {
                    std::fprintf(f, "%s\n", replay.c_str());
                    std::fclose(f);
                } else {
                    STAGE_LOGE("recorder: cannot write %s; replay with %s", sidecar.c_str(),
                               replay.c_str());
                }
                STAGE_LOGI("recorder: writing %s; replay with pipfuse --headless --control %s",
                           options.recordPath.c_str(), replay.c_str());
            }

            bool settleWarned = false;
            bool playable = false;
            // A screenshot and a recorded mix wait for the loads as a recording does, so that the
            // same options give the same picture and sound on any machine; only the first
            // frame, which shows the loading screen in every run, is drawn before loading can
            // end.
            const bool shooting = !options.driver.screenshotPath.empty();
            driver.launch(*app);
            while (true) {
                // Comes before the choice between video and game, so a scripted Escape can close a
                // placeholder too.
                script.pushDue(framesRun());
                // No game frame runs on this path, so the frame count stays put and script presses
                // for later frames wait until the video is over. Recorder lines queued meanwhile
                // are written after the next game frame.
                if (video.active()) {
                    videoLoop.frame();
                    continue;
                }
                // A recording waits even before its first frame; the other two modes start waiting
                // from the second.
                if (recording || ((shooting || driver.recordsMix()) && framesRun() > 0))
                    settleLoads(settleWarned);
                // Leaving here skips the flushes at the end of the turn; finish() and the last
                // trace flush after the loop catch up.
                if (!driver.frame()) break;
                if (!playable && KeyboardPlay::trayTakesTouch()) {
                    // For the start-up benchmark: the first frame in which a move can begin.
                    playable = true;
                    timespec now{};
                    clock_gettime(CLOCK_MONOTONIC, &now);
                    STAGE_LOGI(
                        "window: the tray piece takes a touch from frame %llu (monotonic "
                        "clock %.6f s)",
                        static_cast<unsigned long long>(framesRun()),
                        double(now.tv_sec) + double(now.tv_nsec) * 1e-9);
                }
                keyboard.tick();
                trace.flush();
                if (recording) {
                    // Written out after each game frame, so an interrupted session still leaves
                    // its lines up to the last completed frame.
                    recorder.flush(framesRun());
                    std::fflush(recordFile);
                }
            }
            if (recording) {
                recorder.finish(framesRun());
                STAGE_LOGI("recorder: %zu lines, %llu frames in %s", recorder.linesWritten(),
                           static_cast<unsigned long long>(recorder.framesWritten()),
                           options.recordPath.c_str());
            }
            trace.flush();
            // The host outlives this block, while its callbacks refer to the video, its loop and
            // the recorder, which do not. The key hook is cleared for the same reason, since the
            // driver outlives the keyboard object.
            host.setVideoPresenter(nullptr);
            host.setAnswerObserver(nullptr);
            driver.setKeyHook(nullptr);
            status = 0;
        }
        // By now the video and the node tree it may hold are gone, while the driver still exists
        // until the end of the enclosing block.
        Director::instance().reset();
        pipfuse_end_hook();
    }
    if (recordFile) {
        std::fclose(recordFile);
        // The status is still -1 if the window never opened, and the file created above would be
        // left behind empty.
        if (status < 0) std::remove(options.recordPath.c_str());  // no session, no recording
    }
    return status;
}

}  // namespace pipfuse
#endif
