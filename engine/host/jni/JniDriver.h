// The Android frame driver: the host's render thread (a GLSurfaceView's) is the game thread.
// The activity's native calls arrive here in this order: start (once per process, on the
// render thread when its first surface exists), surfaceChanged (the first one finishes
// launching), then frame once per vsync, pause/resume for the lifecycle and touch for input.
//
// Like the headless and desktop drivers it only feeds the one director step; rendering on the
// device goes through the renderer installed here (the null renderer until a GL ES backend
// without SDL exists). Game thread only: the activity queues its calls onto the render thread.
#pragma once

#include <functional>
#include <string>

namespace stage::jni {

class JniDriver {
public:
    static JniDriver& instance();

    // Binds the calling thread as the game thread, sets the resource root and the writable
    // directory, opens the settings store there, then runs `startHook` (which creates the
    // application object).
    void start(const std::string& resourceRoot, const std::string& writableDir,
               const std::function<void()>& startHook);
    // The surface's size in pixels; the first call also sends the finished-launching
    // notification to the application.
    void surfaceChanged(int width, int height);
    // One frame: the director step, while the frame loop runs.
    void frame();
    void pause();
    void resume();
    // phase: 0 began, 1 moved, 2 ended, 3 cancelled; x, y in surface pixels (origin top-left).
    void touch(int phase, float x, float y);

    bool launched() const { return launched_; }

private:
    bool started_ = false;
    bool launched_ = false;
    bool paused_ = false;
};

}  // namespace stage::jni
