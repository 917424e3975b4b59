// The headless driver: runs the real director with the null renderer and the silent audio
// backend, exactly one frame interval (1/60 s) per frame, with injectable wall clock and
// system random device. Tests, benchmarks and the control protocol drive the game with it.
// Game thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/Clock.h"
#include "base/Geometry.h"

namespace stage {

class Application;

class HeadlessDriver {
public:
    struct Options {
        // The view's frame in pixels and design size; unset, both come from the application
        // at launch (drivers of tests without an application set them).
        std::optional<Size> frameSize;
        std::optional<Size> designSize;
        std::optional<int64_t> clockEpoch;  // the wall clock starts here and follows game time
        std::optional<uint64_t> entropy;    // seeds the system random device
        bool keepDrawList = false;          // visit the scene each frame (draw-list checks)
    };
    explicit HeadlessDriver(Options options);
    HeadlessDriver() : HeadlessDriver(Options{}) {}
    ~HeadlessDriver();

    // Installs the headless services and sends the finished-launching notification.
    bool launch(Application& app);
    // Runs n frames; while the frame loop is stopped no frame runs (only the release pool
    // drains) but the clock still moves.
    void step(int frames);
    void stepSeconds(double seconds);
    void background();
    void foreground();
    // Seconds that have passed for the clock (frames run or not).
    double elapsedSeconds() const { return elapsed_; }

private:
    Options options_;
    std::shared_ptr<GameTimeClock> clock_;
    Application* app_ = nullptr;
    double elapsed_ = 0;
    uint64_t ticks_ = 0;
};

}  // namespace stage
