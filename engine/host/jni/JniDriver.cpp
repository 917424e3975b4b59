#include "host/jni/JniDriver.h"

#include <memory>
#include <thread>

#include "assets/FileUtils.h"
#include "base/Log.h"
#include "render/DrawList.h"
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
    TaskQueue::instance().setGameThread(std::this_thread::get_id());
    if (!started_) {
        auto& files = FileUtils::instance();
        files.setResourceRoot(resourceRoot);
        files.setWritablePath(writableDir);
        Settings::instance().open(writableDir);
        Director::instance().setRenderer(std::make_shared<NullRenderer>());
        started_ = true;
    }
    if (startHook) startHook();
}

void JniDriver::surfaceChanged(int width, int height) {
    if (width <= 0 || height <= 0) {
        STAGE_LOGW("JNI driver: ignoring a surface of %dx%d pixels", width, height);
        return;
    }
    auto& director = Director::instance();
    if (View* view = director.getView()) view->setFrameSize(Size(float(width), float(height)));
    if (launched_) return;
    Application* app = Application::getInstance();
    if (!app) {
        STAGE_LOGE(
            "JNI driver: the surface is ready but no application was created by the start hook");
        return;
    }
    app->initGLContextAttrs();
    launched_ = app->applicationDidFinishLaunching();
}

void JniDriver::frame() {
    auto& director = Director::instance();
    // Native callbacks posted meanwhile wait in the task queue for the next frame that runs.
    if (launched_ && !paused_ && director.isAnimating()) director.stepFrame();
}

void JniDriver::pause() {
    if (!launched_ || paused_) return;
    paused_ = true;
    if (Application* app = Application::getInstance()) app->applicationDidEnterBackground();
}

void JniDriver::resume() {
    if (!launched_ || !paused_) return;
    paused_ = false;
    if (Application* app = Application::getInstance()) app->applicationWillEnterForeground();
}

void JniDriver::touch(int phase, float x, float y) {
    if (!launched_ || phase < 0 || phase > 3) return;
    auto& director = Director::instance();
    const View* view = director.getView();
    const Vec2 design = view ? view->pixelToDesign(Vec2(x, y)) : Vec2(x, y);
    director.queueTouch(TouchPhase(phase), design);
}

}  // namespace stage::jni
