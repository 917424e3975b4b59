// The desktop driver: an SDL2 window, the frame loop, input and the application's lifecycle.
// It owns the window and the renderer it installs in the director: the software compositor
// drawing into the window's surface (presenting only the damaged rectangles), or GL ES 2.0
// with a context of its own; see RendererChoice.h for which. GL presents only the damaged
// rectangles too where GLX can copy parts of the back buffer to the window
// (GLX_MESA_copy_sub_buffer: the back buffer is then never swapped and keeps the picture), and
// swaps whole frames elsewhere. A frame whose picture did not change is not presented at all.
// Unless told not to, it installs the SDL_mixer audio backend.
//
// The game steps in whole frame intervals (1/60 s) as headless does: real time accumulates and
// Director::stepFrame() runs as often as it is due, at most FramePacer::kMaxCatchUp (5) times per
// displayed frame (a longer stall is dropped, not replayed at speed). Only the last step of a
// displayed frame visits the scene and draws; the earlier ones switch the renderer off, so a
// slow frame costs game logic, never extra drawing. Vsync paces the loop where the driver has it, a
// frame limiter where it does not. When the director has nothing due before the next frame (no
// input, action, per-frame update or timer), the loop sleeps until the next event, posted task
// or timer instead; on waking it runs the quiet steps it slept through (they change nothing),
// so game time still advances in exact intervals, then handles the event.
//
// The window letterboxes: the view's frame is the largest rectangle of the design's aspect
// inside the drawable, so the fixed-height and fixed-width policies the game picks at launch
// keep the design whole on any window shape and the bars stay dark. The view's frame size
// follows resizes and full screen, in drawable (high-DPI) pixels.
//
// Input: the left mouse button and real touches (one finger at a time) become one touch,
// queued with the director in design units and delivered at the next step. Keys go to the key
// hook; F11 toggles full screen here. Minimised or hidden sends the background notification,
// restored or shown the foreground one; closing the window, SIGINT and SIGTERM send the
// background notification (so the game saves) and end the loop.
//
// Recording the mix (Options::mixPath), the mix follows game time: the device opens at the step
// after the first picture, and each step then waits until the device has mixed the buffers its
// 1/60 s completes, while the device waits for the steps; so the file holds exactly the sound of
// the steps run, each sound at its step's place, however the machine schedules the threads.
//
// Game thread only: the thread that calls open() and run() is the game thread; the hooks run
// on it, between steps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Geometry.h"
#include "platform/sdl/RendererChoice.h"
#include "runtime/EventDispatcher.h"

struct SDL_Window;
union SDL_Event;

namespace stage {

class Application;
class FrameRenderer;
class GameTimeClock;
class LateAudioBackend;
class SdlMixerAudio;
class View;

enum class Key { Left, Right, Up, Down, Space, Enter, Escape, Tab, Backspace, Other };

struct KeyEvent {
    Key key = Key::Other;
    bool down = true;
    bool repeat = false;  // held down: the system's auto-repeat
    std::string name;     // the key's name as the system gives it ("A", "Keypad 5", ...)
};

enum class Lifecycle { Background, Foreground };

// How many whole steps real time has made due: the window's pacing, apart from any clock so that
// it can be checked. A stall longer than kMaxCatchUp steps is dropped rather than replayed.
class FramePacer {
public:
    static constexpr int kMaxCatchUp = 5;
    // The steps due after `seconds` more of real time.
    int advance(double seconds, double interval);
    // The same after a sleep in which nothing was due: every step counts (up to `limit`).
    int advanceQuiet(double seconds, double interval, int limit);
    // Real time until the next step is due.
    double untilNext(double interval) const { return interval - accumulator_; }
    double accumulated() const { return accumulator_; }
    void reset() { accumulator_ = 0; }
    // The next advance() runs at least one step.
    void makeDue(double interval) { accumulator_ = std::max(accumulator_, interval); }

private:
    double accumulator_ = 0;
};

class SdlDriver {
public:
    struct Options {
        // The aspect the letterbox keeps; unset, the application's design size (the window
        // size, one unit a pixel, when there is no application either).
        std::optional<Size> designSize;
        std::optional<Size> windowSize;  // window points; default: fits the display
        bool fullscreen = false;
        bool hidden = false;    // no window on screen (tests, screenshots)
        bool letterbox = true;  // false: the view's frame is the whole drawable
        bool vsync = true;
        // One step per displayed frame, as fast as the machine goes (tests and screenshots:
        // game time then has nothing to do with real time, as headless).
        bool freeRun = false;
        uint64_t maxFrames = 0;      // close after this many steps (0: no limit)
        std::string screenshotPath;  // PNG of the frame drawn by step screenshotFrame
        uint64_t screenshotFrame = 0;
        bool quitAfterScreenshot = true;
        std::optional<int64_t> clockEpoch;  // wall clock starts here and follows game time
        std::optional<uint64_t> entropy;    // seeds the system random device
        bool audio = true;                  // install the SDL_mixer backend (silent if no device)
        std::string mixPath;  // record the mix here by game time (raw samples, as mixed)
        std::string title = "Pipfuse";
        RendererKind renderer = RendererKind::Gl;
        // GL only if the context's renderer is hardware; else the window reopens in software
        // and the answer is kept in probeFile under probeKey.
        bool probe = false;
        std::string probeFile, probeKey;
        // Sleep while nothing is due (off: a step every interval, as before).
        bool idleSleep = true;
        // GL: present only the damaged rectangles where the window system can (off: swap).
        bool partialPresent = true;
    };

    using KeyHook = std::function<void(const KeyEvent&)>;
    // The player moved or pressed the mouse, or touched the screen.
    using PointerHook = std::function<void()>;
    // `frame`: the steps run before this touch is delivered (it arrives in step frame + 1).
    using TouchRecorder = std::function<void(TouchPhase, Vec2 designPoint, uint64_t frame)>;
    using LifecycleRecorder = std::function<void(Lifecycle, uint64_t frame)>;

    explicit SdlDriver(Options options);
    SdlDriver() : SdlDriver(Options{}) {}
    ~SdlDriver();  // closes the window; restores the headless services it replaced
    SdlDriver(const SdlDriver&) = delete;
    SdlDriver& operator=(const SdlDriver&) = delete;

    // Opens the window and the context, installs renderer, view and audio, and makes the
    // texture cache keep pixels. The surface attributes come from the application that exists
    // by then (its initGLContextAttrs() runs here), so create it first. False with a reason
    // when there is no display or no GL ES 2 context; nothing is left installed then.
    bool open(std::string* error = nullptr);

    // Launches the application and runs the loop until it ends; returns the exit status (0).
    int run(Application& app);
    // The same in pieces, for callers that interleave their own work: launch(), then frame()
    // until it returns false. frame() handles pending events, runs the due steps and shows
    // the picture.
    bool launch(Application& app);
    bool frame();

    // Ends the loop after the current frame, with the background notification.
    void requestQuit() { quitRequested_ = true; }
    bool isRunning() const { return open_ && !finished_; }

    // A touch from the program (the keyboard cursor): queued and recorded like the mouse's.
    void injectTouch(TouchPhase phase, Vec2 designPoint);

    void setKeyHook(KeyHook hook) { keyHook_ = std::move(hook); }
    void setPointerHook(PointerHook hook) { pointerHook_ = std::move(hook); }
    void setTouchRecorder(TouchRecorder r) { touchRecorder_ = std::move(r); }
    void setLifecycleRecorder(LifecycleRecorder r) { lifecycleRecorder_ = std::move(r); }

    void toggleFullscreen();
    bool isFullscreen() const;
    bool inBackground() const { return background_; }

    FrameRenderer* renderer() const { return renderer_.get(); }
    RendererKind rendererKind() const { return kind_; }
    // Shows what the renderer's last frame changed: the damaged rectangles of the window
    // surface or of the GL back buffer, or the swap of the GL buffers; nothing when nothing
    // changed.
    void present();
    // GL presents by copying damaged rectangles of the back buffer (above).
    bool presentsPartially() const { return subBuffer_.copy != nullptr; }
    uint64_t presentedFrames() const { return presented_; }
    uint64_t idleSleeps() const { return sleeps_; }
    SDL_Window* window() const { return window_; }
    // The mix is recorded, following game time (above).
    bool recordsMix() const { return recordsMix_; }
    // Drawable pixels and the letterboxed frame inside it (top-left offset, size).
    int drawableWidth() const { return drawW_; }
    int drawableHeight() const { return drawH_; }
    Rect frameRect() const { return frame_; }
    // A window position (SDL's points, origin top-left) in design units.
    Vec2 windowToDesign(Vec2 windowPoint) const;
    uint64_t displayedFrames() const { return displayed_; }

    // The window size (points) that fits a display's usable area with the design's aspect:
    // about nine tenths of its height.
    static Size fitToDisplay(Size usable, Size design);
    // The largest rectangle of `design`'s aspect centred in `drawable` (origin top-left).
    static Rect letterbox(Size drawable, Size design);

private:
    void handleEvent(const SDL_Event& e);
    void updateDrawable();
    void touch(TouchPhase phase, Vec2 windowPoint);
    void enterBackground();
    void enterForeground();
    void step(bool draw);
    void followMix();
    bool openWindow(RendererKind kind, Size size, std::string& why);
    void attachSurface();
    // GLX's copy of a back buffer rectangle (x, y from the bottom) to the window, with its
    // display and window; no function where GLX (or the extension) is missing.
    struct SubBufferCopy {
        void (*copy)(void* display, unsigned long window, int x, int y, int w, int h) = nullptr;
        void* display = nullptr;
        unsigned long window = 0;
    };
    static SubBufferCopy findSubBufferCopy(SDL_Window* window);  // in SdlDriverGlx.cpp
    void sleepUntilDue(double interval);
    void finish();
    void close();

    Options options_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::shared_ptr<FrameRenderer> renderer_;
    RendererKind kind_ = RendererKind::Gl;
    bool exposed_ = false;  // the window lost its picture: present the whole surface
    uint64_t presented_ = 0, sleeps_ = 0;
    bool quietArmed_ = false;  // a frame was shown: the next may sleep first
    std::shared_ptr<View> view_;
    std::shared_ptr<GameTimeClock> clock_;
    std::shared_ptr<LateAudioBackend> lateAudio_;
    // Recording the mix: the device opens on this thread at the first step after the first
    // picture and mixes by game time.
    bool recordsMix_ = false;  // decided at open()
    bool mixTried_ = false;
    std::shared_ptr<SdlMixerAudio> mixer_;  // following game time
    uint64_t mixFrom_ = 0;                  // the steps run before it followed
    Application* app_ = nullptr;
    KeyHook keyHook_;
    PointerHook pointerHook_;
    TouchRecorder touchRecorder_;
    LifecycleRecorder lifecycleRecorder_;

    int drawW_ = 0, drawH_ = 0, winW_ = 0, winH_ = 0;
    Size design_;  // the aspect the letterbox keeps, fixed at open()
    Rect frame_;
    bool open_ = false, finished_ = false, quitRequested_ = false, background_ = false;
    bool videoInit_ = false;
    // The one touch in progress: from the mouse or from finger `finger_`.
    enum class Source { None, Mouse, Finger } touchSource_ = Source::None;
    int64_t finger_ = 0;
    Vec2 lastTouch_;
    bool vsyncWorks_ = false;
    SubBufferCopy subBuffer_;
    // After a resize GL swaps whole frames until this step.
    static constexpr uint64_t kResizeSettleSteps = 30;
    uint64_t swapUntil_ = 0;
    uint64_t lastCounter_ = 0, openedAt_ = 0;
    FramePacer pacer_;
    uint64_t steps_ = 0, displayed_ = 0;
};

}  // namespace stage
