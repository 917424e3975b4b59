/*
 * Takes the application through launch, background and return, and owns the single instance behind
 * the native hooks. Launch has a fixed order: the view must exist before the design resolution is
 * set, and the search paths must be in place before the loading scene is created. Later screen
 * size changes go through the same resolution step as the launch.
 */
#include "GameApplication.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "AdUtil.h"
#include "AudioCtrl.h"
#include "GameState.h"
#include "LoadingScene.h"
#include "SpecialEfficiency.h"
#include "UserBehaviorCollect.h"
#include "UserBehaviorManager.h"
#include "ZipArchive.h"

using namespace stage;

namespace {

// The static lives inside the function, so it is built at first use and does not depend on the
// initialisation order of globals in other files.
std::unique_ptr<GameApplication>& theApplication() {
    static std::unique_ptr<GameApplication> app;
    return app;
}

}  // namespace

GameApplication::GameApplication() = default;
GameApplication::~GameApplication() = default;

const std::vector<std::string>& GameApplication::resourceDirectories() {
    static const std::vector<std::string> dirs = {
        "img_single", "fonts", "music", "particle", "ui1", "ui4", "ui6",  "ui8",
        "ui9",        "ui10",  "ui11",  "ui12",     "res", "ccb", "QvRes"};
    return dirs;
}

ResolutionPolicy GameApplication::policyForFrame(const Size& frame) {
    // Compared as products: a division would round frames of exactly the design aspect
    // either way.
    const double w = frame.width, h = frame.height;
    // A 1080x2400 frame compares 1499040 with 640 x 2400 = 1536000 and gets fixed height;
    // 1536x2048 compares 2131968 with 1310720 and gets fixed width. Equal products give fixed
    // height.
    return w * kDesignHeight > double(kDesignWidth) * h ? ResolutionPolicy::FixedWidth
                                                        : ResolutionPolicy::FixedHeight;
}

void GameApplication::initGLContextAttrs() {
    SurfaceAttributes attrs;
    attrs.red = attrs.green = attrs.blue = attrs.alpha = 8;
    attrs.depth = 24;
    attrs.stencil = 8;
    attrs.multisamples = 0;
    Application::setSurfaceAttributes(attrs);
}

bool GameApplication::applicationDidFinishLaunching() {
    Director& director = Director::instance();
    // A view supplied beforehand is kept. One must exist from here on, because
    // setUpDesignResolution uses it without a check.
    if (!director.getView()) director.setView(std::make_shared<View>());

    updateInterNum();
    UserBehaviorCollect::saveFirstInTime();

    Settings& store = Settings::instance();
    // The flag is missing on the first launch, which sets it and starts the tutorial at step 4;
    // GameHallLayer::initNewLead looks for that step. Later launches run pingfenSystem instead.
    if (store.getBool("wanguo")) {
        RefPtr<UserBehaviorManager> manager(UserBehaviorManager::create());
        if (manager) manager->pingfenSystem();
    } else {
        store.setBool("wanguo", true);
        GameState::getInstance()->tutorialStep = 4;
    }

    FileUtils& files = FileUtils::instance();
    // A copy, so adding the writable directory leaves the shared static list unchanged.
    std::vector<std::string> paths = resourceDirectories();
    if (!files.writablePath().empty()) {
        paths.push_back(files.writablePath());
        ZipArchive::removeScratch(files.writablePath());  // left by a process killed mid-unpack
    } else
        STAGE_LOGW("start-up: no writable directory; downloaded layouts cannot be found");
    files.setSearchPaths(paths);

    director.setAnimationInterval(1.0 / 60.0);
    setUpDesignResolution();

    director.runWithScene(LoadingScene::createScene());
    running_ = true;
    return true;
}

void GameApplication::setUpDesignResolution() {
    View* view = Director::instance().getView();
    // Fixed height is applied before the frame is examined, so a refused frame size still leaves a
    // usable design resolution.
    view->setDesignResolutionSize(kDesignWidth, kDesignHeight, ResolutionPolicy::FixedHeight);
    const Size frame = view->getFrameSize();
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(frame.width > 0) || !(frame.height > 0)) {
        STAGE_LOGE(
            "start-up: the frame size %gx%g is not positive; refused, the design resolution "
            "stays %gx%g with the fixed-height policy",
            double(frame.width), double(frame.height), double(kDesignWidth), double(kDesignHeight));
        return;
    }
    if (policyForFrame(frame) == ResolutionPolicy::FixedWidth)
        view->setDesignResolutionSize(kDesignWidth, kDesignHeight, ResolutionPolicy::FixedWidth);
}

void GameApplication::applicationScreenSizeChanged(int width, int height) {
    // The new size is read from the view again, not from the arguments. Before launch there may be
    // no view, and then nothing is done.
    if (Director::instance().getView()) setUpDesignResolution();
}

void GameApplication::applicationDidEnterBackground() {
    Director::instance().stopAnimation();
    UserBehaviorCollect::saveBackTime();
    Settings& store = Settings::instance();
    store.setInt("play_every_20min", UserBehaviorCollect::countdown20);
    store.setInt("play_every_30min", UserBehaviorCollect::countdown30);
    AudioCtrl::applySoundSwitch();
    // The play layer writes the saved game before the dispatch returns.
    Director::instance().getEventDispatcher().dispatchCustomEvent("saveToFile");
    char text[32];
    // Written as text to keep the full 64-bit time.
    snprintf(text, sizeof text, "%" PRId64, SpecialEfficiency::getNowTime());
    store.setString("enterBackTime", text);
}

void GameApplication::applicationWillEnterForeground() {
    Director::instance().startAnimation();
    Settings::instance().setInt("Qv_OpenTime", int32_t(SpecialEfficiency::getNowTime()));
    AudioCtrl::applySoundSwitch();
    showQvInter();
}

// --- interstitial pacing -----------------------------------------------------------------------

void GameApplication::updateInterNum() { interPacingAtStartUp(); }

void GameApplication::showQvInter() { interPacingOnReturn(); }

// --- native start hook ---------------------------------------------------------------------------

GameApplication* pipfuse_start_hook() {
    auto& app = theApplication();
    if (app && app->isRunning()) {
        STAGE_LOGW("start hook: called again while the engine runs the application; it is kept");
        return app.get();
    }
    app.reset();  // never launched: nothing runs it
    app = std::make_unique<GameApplication>();
    STAGE_LOGD("start hook: the application is created");
    return app.get();
}

// Pointers handed out earlier by the hooks are invalid after this.
void pipfuse_end_hook() { theApplication().reset(); }

GameApplication* pipfuse_application() { return theApplication().get(); }

extern "C" void pipfuse_native_start() { pipfuse_start_hook(); }
