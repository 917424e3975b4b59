// The Android frame driver: the host's render thread (a GLSurfaceView's) is the game thread.
// The activity's native calls arrive here in this order: start (once per process, on the
// render thread when its first surface exists), surfaceCreated (each time a new GL context is
// current: the first surface, and again after Android lost the context in the background),
// surfaceChanged (the first one finishes launching), then frame once per vsync, pause/resume
// for the lifecycle and touch for input.
//
// Each frame the director draws with the GL ES 2 renderer into whatever context is current,
// with the view's design-resolution policy for the surface's size. Game thread only, except
// touch(), which any thread may call (it is handed to the game thread).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace stage {
class GlRenderer;
}

namespace stage::jni {

class JniDriver {
public:
    static JniDriver& instance();

    // Binds the calling thread as the game thread, sets the resource root and the writable
    // directory, opens the settings store there, then runs `startHook` (which creates the
    // application object).
    void start(const std::string& resourceRoot, const std::string& writableDir,
               const std::function<void()>& startHook);
    // A new GL ES context is current: a renderer is made for it. The one of a lost context
    // gives up its objects without GL calls, and every texture the scene draws uploads again.
    void surfaceCreated();
    // The surface's size in pixels; the first call also sends the finished-launching
    // notification to the application, later ones a changed size.
    void surfaceChanged(int width, int height);
    // One frame: the director's step, drawn, while the frame loop runs.
    void frame();
    void pause();
    void resume();
    // One pointer of the surface: phase 0 down, 1 move, 2 up, 3 cancel; x, y in surface pixels
    // (origin top-left). The game takes one touch at a time: the pointer that goes down while
    // none is down is followed until it ends, the others are ignored meanwhile.
    void touch(int pointerId, int phase, float x, float y);

    bool launched() const { return launched_; }
    // The renderer of the current surface, or null before the first one.
    GlRenderer* renderer() const { return renderer_.get(); }

private:
    void touchOnGameThread(int pointerId, int phase, float x, float y);

    bool started_ = false;
    bool launched_ = false;
    bool paused_ = false;
    int width_ = 0, height_ = 0;
    int activePointer_ = -1;
    std::shared_ptr<GlRenderer> renderer_;
};

}  // namespace stage::jni
