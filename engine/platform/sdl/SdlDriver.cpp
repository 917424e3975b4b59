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
#include "render/soft/SoftRenderer.h"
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

int FramePacer::advanceQuiet(double seconds, double interval, int limit) {
    if (interval <= 0) return 0;
    accumulator_ += std::max(seconds, 0.0);
    int due = std::min(int(accumulator_ / interval + 1e-6), std::max(limit, 0));
    accumulator_ = std::max(0.0, accumulator_ - due * interval);
    // Beyond the limit the rest was a stall: dropped, as advance() drops it.
    if (accumulator_ > interval) accumulator_ = 0;
    return due;
}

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
    // The compositor's window surface is plain shared memory. Left alone, SDL would back it
    // with a GL texture, loading Mesa (LLVM and a thread per core) for a window that needs none.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(std::string("no display: ") + SDL_GetError());
    videoInit_ = true;

    Application* app = Application::getInstance();
    if (app) app->initGLContextAttrs();
    design_ = options_.designSize ? *options_.designSize
              : app               ? app->designSize()
                                  : options_.windowSize.value_or(Size(640, 480));

    Size size;
    if (options_.windowSize) {
        size = *options_.windowSize;
    } else {
        SDL_Rect usable{0, 0, 1024, 768};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
        size = fitToDisplay({float(usable.w), float(usable.h)}, design_);
    }
    std::string why;
    kind_ = options_.renderer;
    if (!openWindow(kind_, size, why)) {
        if (kind_ == RendererKind::Software) return fail(why);
        // No GL ES context here: the compositor needs none.
        STAGE_LOGW("window: %s; drawing in software instead", why.c_str());
        kind_ = RendererKind::Software;
        if (!openWindow(kind_, size, why)) return fail(why);
    } else if (kind_ == RendererKind::Gl && options_.probe) {
        const std::string context = GlRenderer::describeContext();
        const size_t comma = context.find(", ");
        const std::string name = comma == std::string::npos ? context : context.substr(comma + 2);
        storeProbe(options_.probeFile, options_.probeKey, name);
        if (isSoftwareRasteriser(name)) {
            STAGE_LOGI("window: GL here is %s, a software rasteriser: drawing in software",
                       name.c_str());
            renderer_.reset();
            SDL_GL_DeleteContext(context_);
            context_ = nullptr;
            SDL_DestroyWindow(window_);
            window_ = nullptr;
            kind_ = RendererKind::Software;
            if (!openWindow(kind_, size, why)) return fail(why);
        }
    }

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
        recordsMix_ = !options_.mixPath.empty();
    }

    g_signalled = 0;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &g_oldInt);
    sigaction(SIGTERM, &sa, &g_oldTerm);

    open_ = true;
    openedAt_ = SDL_GetPerformanceCounter();
    TaskQueue::instance().setWakeHook([] {
        // Wakes a loop sleeping in SDL_WaitEventTimeout; SDL_PushEvent is thread-safe.
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
    });
    if (kind_ == RendererKind::Gl)
        STAGE_LOGI("window: %dx%d points, %dx%d pixels, %s on %s, vsync %s, presenting %s", winW_,
                   winH_, drawW_, drawH_, GlRenderer::describeContext().c_str(),
                   SDL_GetCurrentVideoDriver(), vsyncWorks_ ? "on" : "off",
                   subBuffer_.copy ? "damaged rectangles" : "whole frames");
    else
        STAGE_LOGI("window: %dx%d points, %dx%d pixels, software compositor on %s", winW_, winH_,
                   drawW_, drawH_, SDL_GetCurrentVideoDriver());
    return true;
}

bool SdlDriver::openWindow(RendererKind kind, Size size, std::string& why) {
    const SurfaceAttributes attrs = Application::getSurfaceAttributes();
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (kind == RendererKind::Gl) flags |= SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options_.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (kind == RendererKind::Software) {
        window_ =
            SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             int(size.width), int(size.height), flags);
        if (!window_) {
            why = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        auto soft = std::make_shared<SoftRenderer>();
        renderer_ = soft;
        attachSurface();
        if (!soft->targetPixels()) {
            why = std::string("the window has no surface: ") + SDL_GetError();
            renderer_.reset();
            SDL_DestroyWindow(window_);
            window_ = nullptr;
            return false;
        }
        return true;
    }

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
    if (!window_) {
        why = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    if (!context_) {
        why = std::string("no GL ES 2.0 context: ") + SDL_GetError();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);

    int stencil = 0;
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    if (stencil < 8) STAGE_LOGW("window: %d stencil bits; clipping nodes may not clip", stencil);

    const bool wantVsync = options_.vsync && !options_.freeRun;
    vsyncWorks_ = wantVsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!wantVsync) SDL_GL_SetSwapInterval(0);

    auto gl = std::make_shared<GlRenderer>();
    if (!gl->ok()) {
        why = "the GL ES renderer cannot start";
        gl.reset();
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    // The driver swaps only changed frames, so an unchanged one need not be drawn.
    gl->setSkipUnchanged(true);
    renderer_ = gl;
    // Under EGL the GLX functions are not SDL's to hand out.
    subBuffer_ = {};
    if (options_.partialPresent && !SDL_GetHintBoolean(SDL_HINT_VIDEO_X11_FORCE_EGL, SDL_FALSE))
        subBuffer_ = findSubBufferCopy(window_);
    // Never swapped, the back buffer keeps the picture: the damage is repainted right there.
    if (subBuffer_.copy) gl->setBoundKeepsPicture(true);
    return true;
}

void SdlDriver::attachSurface() {
    auto* soft = dynamic_cast<SoftRenderer*>(renderer_.get());
    if (!soft || !window_) return;
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    // The compositor writes 32-bit pixels with red in bits 16-23; X11 and Wayland surfaces
    // are that. Any other layout gets a buffer of its own, converted when presented.
    if (s && s->format->BytesPerPixel == 4 && s->format->Rmask == 0x00ff0000 &&
        s->format->Gmask == 0x0000ff00 && s->format->Bmask == 0x000000ff && !SDL_MUSTLOCK(s))
        soft->setTarget(static_cast<uint32_t*>(s->pixels), s->w, s->h, s->pitch);
    else if (s)
        soft->useOwnTarget(s->w, s->h);
    else
        soft->setTarget(nullptr, 0, 0, 0);
}

void SdlDriver::close() {
    TaskQueue::instance().setWakeHook(nullptr);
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
        mixer_.reset();      // the last owner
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
    if (kind_ == RendererKind::Gl) {
        const int w = drawW_, h = drawH_;
        SDL_GL_GetDrawableSize(window_, &drawW_, &drawH_);
        // GL learns a new window size only at a swap: until resizing has stopped for a while,
        // frames are swapped whole (a part copied from a back buffer of the old size would be
        // refused by the X server, which ends the program).
        if (subBuffer_.copy && w > 0 && h > 0 && (w != drawW_ || h != drawH_)) {
            static_cast<GlRenderer*>(renderer_.get())->setBoundKeepsPicture(false);
            swapUntil_ = steps_ + kResizeSettleSteps;
        }
    } else {
        // A resize replaces the window's surface.
        attachSurface();
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        drawW_ = surface ? surface->w : winW_;
        drawH_ = surface ? surface->h : winH_;
    }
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
                    if (renderer_) renderer_->invalidate();
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    // The system lost the window's picture: the surface still has it, and so
                    // does a GL back buffer that is never swapped; a swapped one does not.
                    exposed_ = true;
                    if (kind_ == RendererKind::Gl && renderer_ &&
                        !static_cast<GlRenderer*>(renderer_.get())->boundKeepsPicture())
                        renderer_->invalidate();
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
    // A frame that is saved must be drawn whole, changed or not.
    if (shot) renderer_->invalidate();
    if (draw) {
        if (View* v = d.getView()) {
            const Vec2 offset{frame_.origin.x, float(drawH_) - frame_.maxY()};
            renderer_->setViewport(Viewport::fromView(*v, drawW_, drawH_, offset));
        }
    }
    renderer_->setDrawing(draw);
    const uint64_t drawnBefore = renderer_->stats().frames;
    if (recordsMix_ && !mixTried_ && displayed_ > 0) followMix();
    ++steps_;
    if (clock_) clock_->setGameSeconds(double(steps_) * d.getAnimationInterval());
    d.stepFrame();
    if (mixer_) mixer_->mixUntil(double(steps_ - mixFrom_) * d.getAnimationInterval());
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

// Opens the recording device and makes it follow game time before anything plays, so that the
// mix begins at the same step in every run.
void SdlDriver::followMix() {
    mixTried_ = true;
    std::string why;
    std::shared_ptr<SdlMixerAudio> m = SdlMixerAudio::open(&why);
    const bool following = m && m->followSteps(options_.mixPath, &why);
    lateAudio_->attach(m);  // without a device, silent for good
    if (!following) {
        STAGE_LOGE("window: the mix is not recorded: %s", why.c_str());
        return;
    }
    mixer_ = std::move(m);
    mixFrom_ = steps_;
    STAGE_LOGI("window: recording the mix in %s from step %llu", options_.mixPath.c_str(),
               static_cast<unsigned long long>(steps_));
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
        d.skipFrame();
        lastCounter_ = SDL_GetPerformanceCounter();
        pacer_.reset();
        return true;
    }
    const double interval = d.getAnimationInterval() > 0 ? d.getAnimationInterval() : 1.0 / 60;
    // After a shown frame: nothing due soon means sleep until something is.
    if (quietArmed_ && !options_.freeRun && options_.idleSleep) {
        quietArmed_ = false;
        sleepUntilDue(interval);
        if (quitRequested_ || g_signalled) return true;
    }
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
    present();
    if (++displayed_ == 1) {
        const double ms = double(SDL_GetPerformanceCounter() - openedAt_) * 1000.0 /
                          double(SDL_GetPerformanceFrequency());
        STAGE_LOGI("window: first frame shown %.0f ms after the window opened", ms);
        if (lateAudio_ && !recordsMix_)
            lateAudio_->openOnWorker([] { return SdlMixerAudio::create(); });
    }
    quietArmed_ = true;
    return true;
}

void SdlDriver::present() {
    if (!renderer_ || !window_) return;
    if (kind_ == RendererKind::Gl) {
        if (!renderer_->lastFrameChanged() && !exposed_) return;
        const bool whole = exposed_;
        exposed_ = false;
        auto* gl = static_cast<GlRenderer*>(renderer_.get());
        if (!gl->boundKeepsPicture()) {
            SDL_GL_SwapWindow(window_);
            ++presented_;
            // Resizing has stopped, and GL has the size since this swap: parts from here on,
            // drawn anew whole first.
            if (subBuffer_.copy && steps_ >= swapUntil_) gl->setBoundKeepsPicture(true);
            return;
        }
        std::vector<PixelRect> rects;
        if (whole)
            rects.push_back({0, 0, drawW_, drawH_});
        else
            rects = renderer_->lastDamage();
        for (const PixelRect& r : rects)
            subBuffer_.copy(subBuffer_.display, subBuffer_.window, r.x0, drawH_ - r.y1, r.x1 - r.x0,
                            r.y1 - r.y0);
        if (!rects.empty()) ++presented_;
        return;
    }
    auto* soft = static_cast<SoftRenderer*>(renderer_.get());
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return;
    const bool own = soft->targetPixels() != s->pixels;
    std::vector<SDL_Rect> rects;
    if (exposed_) {
        rects.push_back({0, 0, s->w, s->h});
    } else if (renderer_->lastFrameChanged()) {
        for (const PixelRect& r : renderer_->lastDamage())
            rects.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
    }
    exposed_ = false;
    if (rects.empty()) return;
    if (own) {
        // A surface of another layout: SDL converts the renderer's pixels into it.
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(soft->targetPixels()), s->w, s->h, 32, soft->targetStride(),
            SDL_PIXELFORMAT_RGB888);
        if (from) {
            for (SDL_Rect r : rects) SDL_BlitSurface(from, &r, s, &r);
            SDL_FreeSurface(from);
        }
    }
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), int(rects.size()));
    ++presented_;
}

void SdlDriver::sleepUntilDue(double interval) {
    auto& d = Director::instance();
    double until = d.secondsUntilDue();
    // A frame limit still ends the session on time.
    if (options_.maxFrames)
        until = std::min(
            until, double(options_.maxFrames - std::min(steps_, options_.maxFrames)) * interval);
    // Something happens at the next step: the pacer's short wait is all.
    if (until <= interval * 1.5) return;
    // Wake for the step before the due one, so that the due one runs on time.
    const double seconds = std::min(until - interval - pacer_.accumulated(), 3600.0);
    if (seconds < 0.002) return;
    ++sleeps_;
    SDL_Event e;
    const bool got = SDL_WaitEventTimeout(&e, int(seconds * 1000)) != 0;
    // The quiet steps slept through first (nothing was due in them), then the event, so the
    // event arrives in the step of its real time.
    const uint64_t now = SDL_GetPerformanceCounter();
    const double dt = double(now - lastCounter_) / double(SDL_GetPerformanceFrequency());
    lastCounter_ = now;
    const int quiet = pacer_.advanceQuiet(dt, interval, int(std::ceil(until / interval)));
    for (int i = 0; i < quiet && !quitRequested_; ++i) step(i == quiet - 1);
    if (quiet > 0) present();
    if (got) handleEvent(e);
}

void SdlDriver::finish() {
    if (finished_) return;
    finished_ = true;
    STAGE_LOGI("window: %llu steps, %llu loop turns, %llu pictures presented, %llu idle sleeps",
               static_cast<unsigned long long>(steps_), static_cast<unsigned long long>(displayed_),
               static_cast<unsigned long long>(presented_),
               static_cast<unsigned long long>(sleeps_));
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
