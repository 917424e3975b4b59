#include "platform/sdl/SdlDriver.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <csignal>

#include "assets/TextureCache.h"
#include "audio/AudioEngine.h"
#include "audio/LateAudio.h"
#include "audio/sdl/SdlMixerAudio.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "base/Random.h"
#include "render/gl/GlRenderer.h"
#include "runtime/Application.h"
#include "runtime/Director.h"
#include "runtime/TaskQueue.h"
#include "runtime/View.h"

namespace stage {

namespace {

volatile std::sig_atomic_t g_signalled = 0;
struct sigaction g_oldInt, g_oldTerm;

void onSignal(int) { g_signalled = 1; }

Key keyOf(SDL_Keycode k) {
    switch (k) {
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        default:
            return Key::Other;
    }
}

void setGlAttributes(const SurfaceAttributes& a) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.multisamples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.multisamples);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

}  // namespace

int FramePacer::advance(double seconds, double interval) {
    if (interval <= 0) return 1;
    // Vsync intervals wobble by a fraction of a millisecond; taken as they come they would run
    // 0 or 2 steps now and then. Near one interval counts as exactly one.
    if (std::fabs(seconds - interval) < interval * 0.05) seconds = interval;
    accumulator_ += std::clamp(seconds, 0.0, 1.0);
    // A step due within a microsecond's worth of rounding is due now.
    int due = int(accumulator_ / interval + 1e-6);
    if (due > kMaxCatchUp) {
        accumulator_ = 0;
        return kMaxCatchUp;
    }
    accumulator_ = std::max(0.0, accumulator_ - due * interval);
    return due;
}

SdlDriver::SdlDriver(Options options) : options_(std::move(options)) {}

SdlDriver::~SdlDriver() { close(); }

Size SdlDriver::fitToDisplay(Size usable, Size design) {
    const float aspect = design.width / design.height;
    float h = std::floor(usable.height * 0.9f);
    float w = std::round(h * aspect);
    if (w > std::floor(usable.width * 0.9f)) {
        w = std::floor(usable.width * 0.9f);
        h = std::round(w / aspect);
    }
    return {std::max(w, 1.0f), std::max(h, 1.0f)};
}

Rect SdlDriver::letterbox(Size drawable, Size design) {
    if (drawable.width <= 0 || drawable.height <= 0 || design.width <= 0 || design.height <= 0)
        return Rect({0, 0}, drawable);
    const float aspect = design.width / design.height;
    if (drawable.width / drawable.height > aspect) {
        const float w = drawable.height * aspect;
        return Rect((drawable.width - w) / 2, 0, w, drawable.height);
    }
    const float h = drawable.width / aspect;
    return Rect(0, (drawable.height - h) / 2, drawable.width, h);
}

bool SdlDriver::open(std::string* error) {
    if (open_) return true;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        STAGE_LOGE("window: %s", why.c_str());
        close();
        return false;
    };
    // Our own handlers: they must run the background sequence, which SDL's do not know about.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Touches arrive as finger events; mouse events SDL makes from them are ignored below.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(std::string("no display: ") + SDL_GetError());
    videoInit_ = true;

    Application* app = Application::getInstance();
    if (app) app->initGLContextAttrs();
    design_ = options_.designSize ? *options_.designSize
              : app               ? app->designSize()
                                  : options_.windowSize.value_or(Size(640, 480));
    const SurfaceAttributes attrs = Application::getSurfaceAttributes();

    Size size;
    if (options_.windowSize) {
        size = *options_.windowSize;
    } else {
        SDL_Rect usable{0, 0, 1024, 768};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
        size = fitToDisplay({float(usable.w), float(usable.h)}, design_);
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options_.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

    // GLX first, EGL when GLX has no GL ES profile: Mesa serves both, drivers differ.
    for (int attempt = 0; attempt < 2 && !context_; ++attempt) {
        if (attempt == 1) {
            if (window_) SDL_DestroyWindow(window_);
            window_ = nullptr;
            SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        }
        setGlAttributes(attrs);
        window_ =
            SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             int(size.width), int(size.height), flags);
        if (!window_) continue;
        context_ = SDL_GL_CreateContext(window_);
    }
    if (!window_) return fail(std::string("cannot open a window: ") + SDL_GetError());
    if (!context_) return fail(std::string("no GL ES 2.0 context: ") + SDL_GetError());
    SDL_GL_MakeCurrent(window_, context_);

    int stencil = 0, depth = 0;
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    if (stencil < 8) STAGE_LOGW("window: %d stencil bits; clipping nodes may not clip", stencil);

    const bool wantVsync = options_.vsync && !options_.freeRun;
    vsyncWorks_ = wantVsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!wantVsync) SDL_GL_SetSwapInterval(0);

    renderer_ = std::make_shared<GlRenderer>();
    if (!renderer_->ok()) return fail("the GL ES renderer cannot start");

    auto& d = Director::instance();
    TaskQueue::instance().setGameThread(std::this_thread::get_id());
    TextureCache::instance().setKeepPixels(true);
    view_ = std::make_shared<View>();
    d.setView(view_);
    updateDrawable();
    view_->setDesignResolutionSize(design_.width, design_.height, ResolutionPolicy::FixedHeight);
    d.setRenderer(renderer_);
    if (options_.clockEpoch) {
        clock_ = std::make_shared<GameTimeClock>(*options_.clockEpoch);
        Clock::install(clock_);
    }
    if (options_.entropy)
        RandomDevice::install(std::make_shared<SeededRandomDevice>(*options_.entropy));
    if (options_.audio) {
        // The device opens after the first picture, on a worker: without a device SDL's audio
        // set-up and shutdown take about 100 ms, which the first picture must not wait for.
        lateAudio_ = std::make_shared<LateAudioBackend>();
        AudioEngine::setBackend(lateAudio_);
    }

    g_signalled = 0;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &g_oldInt);
    sigaction(SIGTERM, &sa, &g_oldTerm);

    open_ = true;
    openedAt_ = SDL_GetPerformanceCounter();
    STAGE_LOGI("window: %dx%d points, %dx%d pixels, %s on %s, depth %d, stencil %d, vsync %s",
               winW_, winH_, drawW_, drawH_, GlRenderer::describeContext().c_str(),
               SDL_GetCurrentVideoDriver(), depth, stencil, vsyncWorks_ ? "on" : "off");
    return true;
}

void SdlDriver::close() {
    if (renderer_ || window_ || videoInit_) {
        auto& d = Director::instance();
        if (renderer_ && d.getRenderer() == renderer_.get())
            d.setRenderer(std::make_shared<NullRenderer>());
        if (context_ && window_) SDL_GL_MakeCurrent(window_, context_);
        renderer_.reset();  // frees its GL objects while the context is still there
    }
    if (open_) {
        if (options_.audio) AudioEngine::setBackend(nullptr);
        lateAudio_.reset();  // waits for the device opener
        if (clock_) Clock::install(nullptr);
        clock_.reset();
        sigaction(SIGINT, &g_oldInt, nullptr);
        sigaction(SIGTERM, &g_oldTerm, nullptr);
    }
    if (context_) SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoInit_ = false;
    open_ = false;
}

void SdlDriver::updateDrawable() {
    if (!window_) return;
    SDL_GetWindowSize(window_, &winW_, &winH_);
    SDL_GL_GetDrawableSize(window_, &drawW_, &drawH_);
    const Size drawable{float(drawW_), float(drawH_)};
    frame_ = options_.letterbox ? letterbox(drawable, design_) : Rect({0, 0}, drawable);
    if (View* v = Director::instance().getView()) {
        if (frame_.size.width > 0 && frame_.size.height > 0) v->setFrameSize(frame_.size);
    }
}

Vec2 SdlDriver::windowToDesign(Vec2 p) const {
    const float kx = winW_ > 0 ? float(drawW_) / float(winW_) : 1;
    const float ky = winH_ > 0 ? float(drawH_) / float(winH_) : 1;
    const Vec2 inFrame{p.x * kx - frame_.origin.x, p.y * ky - frame_.origin.y};
    View* v = Director::instance().getView();
    return v ? v->pixelToDesign(inFrame) : inFrame;
}

void SdlDriver::injectTouch(TouchPhase phase, Vec2 designPoint) {
    auto& d = Director::instance();
    d.queueTouch(phase, designPoint);
    if (touchRecorder_) touchRecorder_(phase, designPoint, d.getFrameCount());
}

void SdlDriver::touch(TouchPhase phase, Vec2 windowPoint) {
    lastTouch_ = windowPoint;
    injectTouch(phase, windowToDesign(windowPoint));
}

void SdlDriver::enterBackground() {
    if (background_) return;
    background_ = true;
    if (touchSource_ != Source::None) {
        // The release will never come: the game must not keep a piece stuck to the pointer.
        touch(TouchPhase::Cancelled, lastTouch_);
        touchSource_ = Source::None;
    }
    if (lifecycleRecorder_)
        lifecycleRecorder_(Lifecycle::Background, Director::instance().getFrameCount());
    if (app_) app_->applicationDidEnterBackground();
    AudioEngine::pauseAll();
}

void SdlDriver::enterForeground() {
    if (!background_) return;
    background_ = false;
    if (lifecycleRecorder_)
        lifecycleRecorder_(Lifecycle::Foreground, Director::instance().getFrameCount());
    if (app_) app_->applicationWillEnterForeground();
    AudioEngine::resumeAll();
    // Time spent away is not game time.
    lastCounter_ = SDL_GetPerformanceCounter();
    pacer_.reset();
}

bool SdlDriver::isFullscreen() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlDriver::toggleFullscreen() {
    if (!window_) return;
    SDL_SetWindowFullscreen(window_, isFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    updateDrawable();
}

void SdlDriver::handleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            quitRequested_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    quitRequested_ = true;
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    enterBackground();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    enterForeground();
                    break;
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    updateDrawable();
                    break;
                default:
                    break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which != SDL_TOUCH_MOUSEID && pointerHook_) pointerHook_();
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (touchSource_ != Source::None) break;
            touchSource_ = Source::Mouse;
            touch(TouchPhase::Began, {float(e.button.x), float(e.button.y)});
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID && pointerHook_) pointerHook_();
            if (e.motion.which == SDL_TOUCH_MOUSEID || touchSource_ != Source::Mouse) break;
            touch(TouchPhase::Moved, {float(e.motion.x), float(e.motion.y)});
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (touchSource_ != Source::Mouse) break;
            touchSource_ = Source::None;
            touch(TouchPhase::Ended, {float(e.button.x), float(e.button.y)});
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (e.type == SDL_FINGERDOWN && pointerHook_) pointerHook_();
            // Finger positions are 0..1 of the window.
            const Vec2 p{e.tfinger.x * float(winW_), e.tfinger.y * float(winH_)};
            if (e.type == SDL_FINGERDOWN) {
                if (touchSource_ != Source::None) break;
                touchSource_ = Source::Finger;
                finger_ = int64_t(e.tfinger.fingerId);
                touch(TouchPhase::Began, p);
            } else if (touchSource_ == Source::Finger && finger_ == int64_t(e.tfinger.fingerId)) {
                if (e.type == SDL_FINGERUP) touchSource_ = Source::None;
                touch(e.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved, p);
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Keycode k = e.key.keysym.sym;
            if (k == SDLK_F11) {
                if (e.type == SDL_KEYDOWN && !e.key.repeat) toggleFullscreen();
                break;
            }
            if (!keyHook_) break;
            KeyEvent ke;
            ke.key = keyOf(k);
            ke.down = e.type == SDL_KEYDOWN;
            ke.repeat = e.key.repeat != 0;
            ke.name = SDL_GetKeyName(k);
            keyHook_(ke);
            break;
        }
        default:
            break;
    }
}

bool SdlDriver::launch(Application& app) {
    app_ = &app;
    if (!open_) return false;
    const bool ok = app.finishLaunching();
    lastCounter_ = SDL_GetPerformanceCounter();
    // Frame 0 is due at once: the first picture never waits for the pace.
    pacer_.reset();
    pacer_.makeDue(Director::instance().getAnimationInterval());
    return ok;
}

void SdlDriver::step(bool draw) {
    auto& d = Director::instance();
    const bool shot = !options_.screenshotPath.empty() && steps_ + 1 == options_.screenshotFrame;
    draw = draw || shot;
    if (draw) {
        if (View* v = d.getView()) {
            const Vec2 offset{frame_.origin.x, float(drawH_) - frame_.maxY()};
            renderer_->setViewport(GlViewport::fromView(*v, drawW_, drawH_, offset));
        }
    }
    renderer_->setDrawing(draw);
    const uint64_t drawnBefore = renderer_->stats().frames;
    ++steps_;
    if (clock_) clock_->setGameSeconds(double(steps_) * d.getAnimationInterval());
    d.stepFrame();
    renderer_->setDrawing(true);
    // No running scene: the director drew nothing, but the frame must still be cleared.
    if (draw && renderer_->stats().frames == drawnBefore) renderer_->render(DrawList{});
    if (shot) {
        if (renderer_->savePng(options_.screenshotPath))
            STAGE_LOGI("window: frame %llu saved as %s", static_cast<unsigned long long>(steps_),
                       options_.screenshotPath.c_str());
        if (options_.quitAfterScreenshot) quitRequested_ = true;
    }
    if (options_.maxFrames && steps_ >= options_.maxFrames) quitRequested_ = true;
}

bool SdlDriver::frame() {
    if (!open_ || finished_) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
    if (g_signalled) quitRequested_ = true;
    if (quitRequested_) {
        finish();
        return false;
    }
    auto& d = Director::instance();
    if (!d.isAnimating()) {
        // Sleep until something happens; the event is handled now (a peek would leave SDL's
        // poll sentinel in front of later events and delay them a frame).
        if (SDL_WaitEventTimeout(&e, 100)) handleEvent(e);
        lastCounter_ = SDL_GetPerformanceCounter();
        pacer_.reset();
        return true;
    }
    const double interval = d.getAnimationInterval() > 0 ? d.getAnimationInterval() : 1.0 / 60;
    int due = 1;
    if (!options_.freeRun) {
        const uint64_t now = SDL_GetPerformanceCounter();
        const double dt = double(now - lastCounter_) / double(SDL_GetPerformanceFrequency());
        lastCounter_ = now;
        due = pacer_.advance(dt, interval);
        if (due == 0) {
            // Nothing is due yet: the frame limiter (and the pace when vsync is missing).
            const double wait = pacer_.untilNext(interval);
            if (wait > 0.001) SDL_Delay(Uint32(wait * 1000));
            return true;
        }
    }
    for (int i = 0; i < due && !quitRequested_; ++i) {
        const bool lastAllowed = options_.maxFrames && steps_ + 1 >= options_.maxFrames;
        step(i == due - 1 || lastAllowed);
    }
    SDL_GL_SwapWindow(window_);
    if (++displayed_ == 1) {
        const double ms = double(SDL_GetPerformanceCounter() - openedAt_) * 1000.0 /
                          double(SDL_GetPerformanceFrequency());
        STAGE_LOGI("window: first frame shown %.0f ms after the window opened", ms);
        if (lateAudio_) lateAudio_->openOnWorker([] { return SdlMixerAudio::create(); });
    }
    return true;
}

void SdlDriver::finish() {
    if (finished_) return;
    finished_ = true;
    // Closing the window ends the app the way the system would: background first, so the game
    // saves. Already in the background (closed while minimised): it has saved.
    enterBackground();
}

int SdlDriver::run(Application& app) {
    if (!open_ && !open()) return 1;
    launch(app);
    while (frame()) {
    }
    close();
    return 0;
}

}  // namespace stage
