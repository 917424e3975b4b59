// The application object: the start-up sequence (first and later launches, search paths with
// the writable directory last, design resolution and policy for real frame sizes), the
// background and foreground sequences on a real settings store, and the native start hook.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AudioCtrl.h"
#include "GameApplication.h"
#include "GameState.h"
#include "LoadingScene.h"
#include "game/GameTestSupport.h"

using namespace stage;
namespace fs = std::filesystem;

namespace {

// Inside this namespace the fixture hides the application class of the same name, so the tests
// write ::GameApplication for the real one. The settings store stays open across the launch()
// calls of one test, which is what turns a second launch() into a later launch.
class GameApplication : public ::testing::Test {
protected:
    void SetUp() override {
        gametest::useResources();
        // The sink captures this fixture, so TearDown has to take it out again before the fixture
        // is destroyed.
        Log::setSink([this](LogLevel level, const std::string& line) {
            if (level >= LogLevel::Warn) warnings.push_back(line);
        });
        Settings::instance().open(data.path());
        FileUtils::instance().setWritablePath(data.path());
        gametest::resetGameState();
        gametest::resetAudioCtrl();
        Trace::setEnabled(true);
        // Entries left from before the test are taken and dropped.
        Trace::take();
    }

    void TearDown() override {
        // The same order as in launch(): director, application, driver.
        Director::instance().reset();
        pipfuse_end_hook();
        driver.reset();
        Trace::take();
        Trace::setEnabled(false);
        gametest::resetGameState();
        gametest::resetAudioCtrl();
        Settings::instance().close();
        FileUtils::instance().setSearchPaths({});
        Log::setSink(nullptr);
    }

    // A new headless driver with this frame size, the start hook and the launch.
    ::GameApplication* launch(Size frame = {640, 1388}) {
        Director::instance().reset();
        // The start hook keeps an application that runs, so the old one must end first or launch()
        // would get it back.
        pipfuse_end_hook();
        // Assigning the new driver alone would build it while the old one still exists; the reset
        // keeps the two apart.
        driver.reset();
        HeadlessDriver::Options options;
        options.frameSize = frame;
        // A fixed start time lets the tests compare stored stamps with exact numbers.
        options.clockEpoch = gametest::kEpoch;
        driver = std::make_unique<HeadlessDriver>(options);
        ::GameApplication* app = pipfuse_start_hook();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(driver->launch(*app));
        return app;
    }

    // Counts lines, not occurrences: each comparison adds 0 or 1. Clear warnings first to count
    // from a certain step on.
    size_t warningsWith(const std::string& part) const {
        size_t n = 0;
        for (const auto& w : warnings) n += w.find(part) != std::string::npos;
        return n;
    }

    testsupport::TempDir data;
    std::unique_ptr<HeadlessDriver> driver;
    std::vector<std::string> warnings;
};

struct FrameCase {
    Size frame;
    ResolutionPolicy policy;
    Size design;
};

TEST_F(GameApplication, DesignResolutionFollowsTheFrameAspect) {
    // The design of 640 x 1388 has an aspect of about 0.4611. A wider frame keeps the width of
    // 640: 1080 x 1920 gives a height of about 1137.8. A frame of the same aspect or a taller one
    // keeps the height of 1388: 1080 x 2400 gives a width of about 624.6.
    const FrameCase cases[] = {
        {{1080, 1920}, ResolutionPolicy::FixedWidth, {640, 1920.0f * 640 / 1080}},  // 0.5625: wider
        {{1080, 2400},
         ResolutionPolicy::FixedHeight,
         {1080.0f * 1388 / 2400, 1388}},                             // 0.45: taller
        {{640, 1388}, ResolutionPolicy::FixedHeight, {640, 1388}},   // the design itself
        {{1280, 2776}, ResolutionPolicy::FixedHeight, {640, 1388}},  // exactly the design aspect
        {{1281, 2776}, ResolutionPolicy::FixedWidth, {640, 2776.0f * 640 / 1281}},  // a pixel wider
        {{2776, 1280}, ResolutionPolicy::FixedWidth, {640, 1280.0f * 640 / 2776}},  // landscape
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height);
        launch(c.frame);
        // Fetched after each launch, since launch() resets the director.
        View* view = Director::instance().getView();
        EXPECT_EQ(view->getResolutionPolicy(), c.policy);
        EXPECT_EQ(::GameApplication::policyForFrame(c.frame), c.policy);
        EXPECT_NEAR(view->getDesignResolutionSize().width, c.design.width, 0.01);
        EXPECT_NEAR(view->getDesignResolutionSize().height, c.design.height, 0.01);
    }
}

TEST_F(GameApplication, AFrameThatIsNotPositiveIsRefusedAndTheGameStillStarts) {
    // Zero width, zero height and a negative width: none gives a usable aspect, so the policy
    // falls back to FixedHeight with a single warning.
    for (Size frame : {Size(0, 1920), Size(1080, 0), Size(-5, 100)}) {
        warnings.clear();
        launch(frame);
        EXPECT_EQ(Director::instance().getView()->getResolutionPolicy(),
                  ResolutionPolicy::FixedHeight);
        EXPECT_EQ(warningsWith("not positive"), 1u);
        EXPECT_NE(LoadingScene::running(), nullptr);
    }
}

TEST_F(GameApplication, FirstLaunchStartsTheTutorialLaterLaunchesRunTheRatingCheck) {
    launch();
    EXPECT_TRUE(Settings::instance().getBool("wanguo"));
    EXPECT_EQ(GameState::getInstance()->tutorialStep, 4);
    EXPECT_FALSE(GameState::getInstance()->ratingDue);

    // The next launch, more than a day after the first start: no tutorial, a rating is due.
    gametest::resetGameState();
    // A day has 86400 seconds, so this first start lies one second beyond it when the clock begins
    // at kEpoch.
    Settings::instance().setString("firstUp", std::to_string(gametest::kEpoch - 86401));
    launch();
    EXPECT_EQ(GameState::getInstance()->tutorialStep, -1);
    EXPECT_TRUE(GameState::getInstance()->ratingDue);

    // Answered once: never asked again.
    gametest::resetGameState();
    // The firstUp stamp is still more than a day old, so this flag alone holds the rating back.
    Settings::instance().setBool("is canDp updated", true);
    launch();
    EXPECT_FALSE(GameState::getInstance()->ratingDue);
}

TEST_F(GameApplication, SearchPathsKeepTheirOrderWithTheWritableDirectoryLast) {
    testsupport::TempDir root;
    // The temporary stream closes at the end of its statement, so the text is on disk before
    // anything reads it.
    auto put = [](const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    };
    // Each name tests one step of the order: same.png must come from ui1 before res, late.png from
    // a resource directory before the writable one, and only.ccbi is still found in the writable
    // one.
    put(fs::path(root.path()) / "ui1" / "same.png", "ui1");
    put(fs::path(root.path()) / "res" / "same.png", "res");
    put(fs::path(root.path()) / "QvRes" / "late.png", "QvRes");
    put(fs::path(data.path()) / "late.png", "writable");
    put(fs::path(data.path()) / "only.ccbi", "writable");
    FileUtils::instance().setResourceRoot(root.path());
    launch();

    FileUtils& files = FileUtils::instance();
    std::vector<std::string> expected = ::GameApplication::resourceDirectories();
    expected.push_back(files.writablePath());
    // Comparing the whole list also catches an extra, missing or repeated path.
    EXPECT_EQ(files.searchPaths(), expected);
    EXPECT_EQ(*files.readText("same.png"), "ui1");
    EXPECT_EQ(*files.readText("late.png"), "QvRes");
    EXPECT_EQ(*files.readText("only.ccbi"), "writable");
    EXPECT_EQ(Director::instance().getAnimationInterval(), 1.0 / 60.0);
}

TEST_F(GameApplication, SurfaceIsRgba8WithDepth24AndStencil8) {
    launch();
    const SurfaceAttributes a = Application::getSurfaceAttributes();
    EXPECT_EQ(a.red + a.green + a.blue + a.alpha, 32);
    EXPECT_EQ(a.depth, 24);
    EXPECT_EQ(a.stencil, 8);
    EXPECT_EQ(a.multisamples, 0);
}

TEST_F(GameApplication, BackgroundSavesAndStampsForegroundRestarts) {
    Settings::instance().setBool("effect", true);  // sound off
    launch();
    // Three seconds separate the launch from the background stamp, so the two cannot be confused.
    driver->stepSeconds(3);
    Trace::take();
    int saves = 0;
    Director::instance().getEventDispatcher().addCustomEventListener(
        "saveToFile", [&](EventCustom*) {
            ++saves;
            // The stamp follows the save.
            EXPECT_EQ(Settings::instance().getString("enterBackTime"), "");
        });

    driver->background();
    EXPECT_FALSE(Director::instance().isAnimating());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(Settings::instance().getString("enterBackTime"),
              std::to_string(gametest::kEpoch + 3));
    EXPECT_FALSE(AudioCtrl::isEffectOn);
    EXPECT_FALSE(AudioCtrl::isMusicOn);
    const auto entries = Trace::take();
    ASSERT_FALSE(entries.empty());
    // As the last entry, the save event has nothing traced after it.
    EXPECT_EQ(entries.back()["kind"].asString(), "event");
    EXPECT_EQ(entries.back()["name"].asString(), "saveToFile");
    ValueMap store = Settings::instance().all();
    EXPECT_TRUE(store.count("play_every_20min"));
    EXPECT_TRUE(store.count("play_every_30min"));

    // No frame runs in the background; the clock goes on.
    driver->stepSeconds(10);
    // Total time stays at 3 while the clock moves on by 10, hence the stamp of kEpoch + 13 on
    // return.
    EXPECT_NEAR(Director::instance().getTotalTime(), 3.0, 1e-9);
    driver->foreground();
    EXPECT_TRUE(Director::instance().isAnimating());
    EXPECT_EQ(Settings::instance().getInt("Qv_OpenTime"), int32_t(gametest::kEpoch + 13));
    // Coming back must not switch on sound that the player has turned off.
    EXPECT_FALSE(AudioCtrl::isEffectOn);
    EXPECT_FALSE(AudioCtrl::isMusicOn);
    EXPECT_EQ(saves, 1);
}

TEST_F(GameApplication, TheStartHookKeepsAnApplicationThatRuns) {
    ::GameApplication* first = pipfuse_start_hook();
    // Not launched yet: a second call replaces it.
    ::GameApplication* second = pipfuse_start_hook();
    EXPECT_EQ(Application::getInstance(), second);
    EXPECT_EQ(pipfuse_application(), second);

    // A driver of its own, because launch() would end the application that the hook should find
    // running.
    HeadlessDriver d;
    ASSERT_TRUE(d.launch(*second));
    warnings.clear();
    EXPECT_EQ(pipfuse_start_hook(), second);
    EXPECT_EQ(Application::getInstance(), second);
    EXPECT_EQ(warningsWith("kept"), 1u);
    (void)first;
}

}  // namespace
