/*
 * Turns the platform's surface, lifecycle, frame and touch calls into calls on the director and
 * the application. started_ guards the one-time setup, launched_ takes the result of
 * finishLaunching() and gates frames, pausing and touches, and paused_ makes frame() skip instead
 * of step. renderer_ is shared with the director and replaced for each new context, while width_
 * and height_ carry the surface size from surfaceChanged() to frame(). Touches go through the task
 * queue, so activePointer_ is used on the game thread.
 */
#include "host/jni/JniDriver.h"

#include <memory>
#include <thread>

#include "assets/FileUtils.h"
#include "assets/TextureCache.h"
#include "base/Log.h"
#include "render/DrawList.h"
#include "render/gl/GlRenderer.h"
#include "runtime/Application.h"
#include "runtime/Director.h"
#include "runtime/TaskQueue.h"
#include "storage/Settings.h"

namespace stage::jni {

JniDriver& JniDriver::instance() {
    static JniDriver driver;
    return driver;
}

void JniDriver::start(const std::string& resourceRoot, const std::string& writableDir,
                      const std::function<void()>& startHook) {
    // Outside the started_ check, because a later start() may come from a different render thread,
    // which then becomes the game thread. The start hook likewise runs on each call.
    TaskQueue::instance().setGameThread(std::this_thread::get_id());
    if (!started_) {
        auto& files = FileUtils::instance();
        files.setResourceRoot(resourceRoot);
        files.setWritablePath(writableDir);
        Settings::instance().open(writableDir);
        // The renderer uploads decoded pixels; until a surface exists nothing is drawn.
        TextureCache::instance().setKeepPixels(true);
        Director::instance().setRenderer(std::make_shared<NullRenderer>());
        started_ = true;
    }
    if (startHook) startHook();
}

void JniDriver::surfaceCreated() {
    auto& director = Director::instance();
    if (renderer_) {
        // The old context and its objects are gone already (Android tells us only now).
        if (director.getRenderer() == renderer_.get())
            director.setRenderer(std::make_shared<NullRenderer>());
        renderer_->abandonContext();
        renderer_.reset();
    }
    auto renderer = std::make_shared<GlRenderer>();
    // On failure renderer_ stays null. The game still launches and steps, since frame() checks
    // renderer_ before using it.
    if (!renderer->ok()) {
        STAGE_LOGE("JNI driver: no usable GL ES 2 context is current; frames are not drawn");
        renderer->abandonContext();
        return;
    }
    STAGE_LOGI("JNI driver: drawing with %s", GlRenderer::describeContext().c_str());
    renderer_ = std::move(renderer);
    director.setRenderer(renderer_);
}

void JniDriver::surfaceChanged(int width, int height) {
    if (width <= 0 || height <= 0) {
        STAGE_LOGW("JNI driver: ignoring a surface of %dx%d pixels", width, height);
        return;
    }
    width_ = width;
    height_ = height;
    auto& director = Director::instance();
    const Size frame{float(width), float(height)};
    // The view exists before launching, so that the game picks its policy for this frame.
    if (View* view = director.getView())
        view->setFrameSize(frame);
    else
        director.setView(std::make_shared<View>(frame));
    Application* app = Application::getInstance();
    // After launch a size change is just reported; the launch steps below must not run again.
    if (launched_) {
        if (app) app->applicationScreenSizeChanged(width, height);
        return;
    }
    if (!app) {
        STAGE_LOGE(
            "JNI driver: the surface is ready but no application was created by the start hook");
        return;
    }
    app->initGLContextAttrs();
    // When finishLaunching() returns false, frame() keeps returning early and the next
    // surfaceChanged() tries the launch again.
    launched_ = app->finishLaunching();
}

void JniDriver::frame() {
    auto& director = Director::instance();
    // Native callbacks posted meanwhile wait in the task queue for the next frame that runs.
    if (!launched_) return;
    if (paused_ || !director.isAnimating()) {
        director.skipFrame();
        return;
    }
    uint64_t drawnBefore = 0;
    if (renderer_) {
        if (const View* view = director.getView())
            renderer_->setViewport(GlViewport::fromView(*view, width_, height_));
        // Sampled before the step: if the count is unchanged afterwards, the director rendered
        // nothing, and an empty list is drawn instead.
        drawnBefore = renderer_->stats().frames;
    }
    director.stepFrame();
    // No running scene: nothing was drawn, but the surface must still be cleared.
    if (renderer_ && renderer_->stats().frames == drawnBefore) renderer_->render(DrawList{});
}

void JniDriver::pause() {
    // Repeated calls are ignored, so the application gets one background notice per foreground
    // notice. A pause before launch leaves paused_ false.
    if (!launched_ || paused_) return;
    paused_ = true;
    if (Application* app = Application::getInstance()) app->applicationDidEnterBackground();
}

void JniDriver::resume() {
    if (!launched_ || !paused_) return;
    paused_ = false;
    if (Application* app = Application::getInstance()) app->applicationWillEnterForeground();
}

void JniDriver::touch(int pointerId, int phase, float x, float y) {
    TaskQueue::instance().runOnGameThread(
        [this, pointerId, phase, x, y] { touchOnGameThread(pointerId, phase, x, y); });
}

void JniDriver::touchOnGameThread(int pointerId, int phase, float x, float y) {
    // The phase is a plain int from outside, so its range is checked before the cast to the enum.
    if (!launched_ || phase < 0 || phase > 3) return;
    const auto p = TouchPhase(phase);
    if (p == TouchPhase::Began) {
        // With pointer 0 down, pointer 1 going down is dropped here. After 0 lifts, moves of 1
        // still fail the match below, until it goes down anew.
        if (activePointer_ >= 0) return;
        activePointer_ = pointerId;
    } else if (pointerId != activePointer_) {
        return;
    } else if (p == TouchPhase::Ended || p == TouchPhase::Cancelled) {
        // Frees the slot for the next pointer; the ending touch itself still goes on to the
        // director below.
        activePointer_ = -1;
    }
    auto& director = Director::instance();
    const View* view = director.getView();
    // Converted when the task runs, so the view's current mapping applies. Without a view, the
    // pixel position is passed on unchanged.
    const Vec2 design = view ? view->pixelToDesign(Vec2(x, y)) : Vec2(x, y);
    director.queueTouch(p, design);
}

}  // namespace stage::jni
