/*
 * Runs the game without a window. The constructor puts a null renderer, a view, silent audio and,
 * where the options ask for them, a game-time clock and a seeded random device into process-wide
 * slots; launch() then fits the view to the application, and step() moves the clock and the
 * director on together. The destructor empties the clock and random slots only.
 */
#include "platform/HeadlessDriver.h"

#include <cmath>

#include "audio/AudioEngine.h"
#include "base/Random.h"
#include "render/DrawList.h"
#include "runtime/Application.h"
#include "runtime/Director.h"
#include "runtime/TaskQueue.h"

namespace stage {

HeadlessDriver::HeadlessDriver(Options options) : options_(options) {
    TaskQueue::instance().setGameThread(std::this_thread::get_id());
    auto& d = Director::instance();
    d.setRenderer(std::make_shared<NullRenderer>(options_.keepDrawList));
    auto view =
        std::make_shared<View>(options_.frameSize.value_or(options_.designSize.value_or(Size())));
    if (options_.designSize)
        view->setDesignResolutionSize(options_.designSize->width, options_.designSize->height,
                                      ResolutionPolicy::FixedHeight);
    d.setView(view);
    AudioEngine::setBackend(std::make_shared<SilentAudioBackend>());
    if (options_.clockEpoch) {
        clock_ = std::make_shared<GameTimeClock>(*options_.clockEpoch);
        Clock::install(clock_);
    }
    if (options_.entropy)
        RandomDevice::install(std::make_shared<SeededRandomDevice>(*options_.entropy));
}

HeadlessDriver::~HeadlessDriver() {
    // Only a slot this driver filled is emptied, so one built without clockEpoch leaves the
    // installed clock alone.
    if (clock_) Clock::install(nullptr);
    if (options_.entropy) RandomDevice::install(nullptr);
}

bool HeadlessDriver::launch(Application& app) {
    app_ = &app;
    // A design size from the options wins over the application's; a frame size given alone is
    // kept.
    if (auto view = Director::instance().getView(); view && !options_.designSize) {
        const Size design = app.designSize();
        if (!options_.frameSize) view->setFrameSize(design);
        view->setDesignResolutionSize(design.width, design.height, ResolutionPolicy::FixedHeight);
    }
    app.initGLContextAttrs();
    return app.finishLaunching();
}

void HeadlessDriver::step(int frames) {
    auto& d = Director::instance();
    for (int i = 0; i < frames; ++i) {
        ++ticks_;
        // Multiplied from the tick count, not summed, so rounding errors do not pile up: 90 ticks
        // of 1/60 s give 1.5 s. The clock is set before the frame, whose code thus reads the new
        // time.
        elapsed_ = double(ticks_) * d.getAnimationInterval();
        if (clock_) clock_->setGameSeconds(elapsed_);
        if (d.isAnimating())
            d.stepFrame();
        else
            d.skipFrame();
    }
}

void HeadlessDriver::stepSeconds(double seconds) {
    // Rounds to the nearest frame: at 1/60 s, 0.99 s is 59.4 intervals and runs 59 frames.
    step(int(std::lround(seconds / Director::instance().getAnimationInterval())));
}

void HeadlessDriver::background() {
    if (app_) app_->applicationDidEnterBackground();
}

void HeadlessDriver::foreground() {
    if (app_) app_->applicationWillEnterForeground();
}

}  // namespace stage
