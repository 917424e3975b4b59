// The rating prompt across real launches: each launch is a fresh headless driver whose wall
// clock starts where the case says, the real application start-up, and the settings store
// reopened from the same scratch directory (a process restart keeps nothing else). Then the
// prompt itself: "wuxing.ccbi" on the play layer after a game-over restart, its buttons acting
// on touch down, and the answer that stops it for good.
#include <gtest/gtest.h>

#include <optional>

#include "AdSettings.h"
#include "GameApplication.h"
#include "GameHallLayer.h"
#include "GameState.h"
#include "GradeLayer.h"
#include "UserBehaviorManager.h"
#include "game/GameTestSupport.h"

using namespace stage;

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kFirstUp = gametest::kEpoch;
constexpr const char* kStorePage = "https://store.example.org/apps/pipfuse";

class Rating : public ::testing::Test {
protected:
    void SetUp() override {
        gametest::useResources();
        Log::setSink([this](LogLevel level, const std::string& line) {
            if (level >= LogLevel::Warn) warnings.push_back(line);
        });
        Trace::setEnabled(true);
    }

    void TearDown() override {
        Director::instance().reset();
        pipfuse_end_hook();
        driver.reset();
        HostBridge::install(std::make_shared<NullHost>());
        Trace::take();
        Trace::setEnabled(false);
        gametest::resetGameState();
        gametest::resetAudioCtrl();
        Settings::instance().close();
        FileUtils::instance().setSearchPaths({});
        Log::setSink(nullptr);
    }

    // A process start at wall-clock second `at`: nothing survives but the settings store.
    GameState* launch(int64_t at) {
        Director::instance().reset();
        pipfuse_end_hook();
        driver.reset();
        gametest::resetGameState();
        Settings::instance().close();
        Settings::instance().open(data.path());
        FileUtils::instance().setWritablePath(data.path());
        HeadlessDriver::Options options;
        options.clockEpoch = at;
        driver = std::make_unique<HeadlessDriver>(options);
        host = std::make_shared<RecordingHost>(std::make_shared<NullHost>());
        HostBridge::install(host);
        EXPECT_TRUE(driver->launch(*pipfuse_start_hook()));
        Trace::take();
        return GameState::getInstance();
    }

    // What the game-over restart does with a due prompt, then the new play scene.
    GameHallLayer* gameOverRestart() {
        GameState* gs = GameState::getInstance();
        if (gs->ratingDue) {
            gs->ratingDue = false;
            gs->ratingShowPending = true;
        }
        gs->restartScene();
        driver->step(2);
        return dynamic_cast<GameHallLayer*>(gs->playLayer.get());
    }

    GradeLayer* prompt() {
        Node* play = GameState::getInstance()->playLayer.get();
        return play ? dynamic_cast<GradeLayer*>(play->getChildByName("wuxing")) : nullptr;
    }

    static Node* button(Node* root, const std::string& handler) {
        if (auto* b = dynamic_cast<Button*>(root); b && b->getHandlerName() == handler) return b;
        for (const auto& c : root->getChildren())
            if (Node* n = button(c.get(), handler)) return n;
        return nullptr;
    }

    // A touch down inside the button (the prompt acts on it), then its release.
    void press(Node* b) {
        const Size s = b->getContentSize();
        const Vec2 p = b->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
        auto& events = Director::instance().getEventDispatcher();
        events.dispatchTouch(TouchPhase::Began, p);
        driver->step(1);
        events.dispatchTouch(TouchPhase::Ended, p);
        driver->step(1);
    }

    std::vector<std::string> opened(const std::vector<Value>& trace) {
        std::vector<std::string> out;
        for (const auto& e : trace)
            if (e["kind"].asString() == "host" && e["method"].asString() == "openUrl")
                out.push_back(e["args"].asArray().at(0).asString());
        return out;
    }

    testsupport::TempDir data;
    std::unique_ptr<HeadlessDriver> driver;
    std::shared_ptr<RecordingHost> host;
    std::vector<std::string> warnings;
};

struct DueCase {
    const char* what;
    bool returning;                      // "wanguo" set by an earlier launch
    std::optional<std::string> firstUp;  // stored text, or absent
    bool answered;
    int64_t at;  // the launch's wall clock
    bool due;
};

TEST_F(Rating, TheStartUpDecidesWhetherThePromptIsDue) {
    const std::string first = std::to_string(kFirstUp);
    const DueCase cases[] = {
        {"first start ever", false, first, false, kFirstUp + 30 * kDay, false},
        {"23 hours later", true, first, false, kFirstUp + 23 * 3600, false},
        {"25 hours later", true, first, false, kFirstUp + 25 * 3600, true},
        {"exactly one day", true, first, false, kFirstUp + kDay, false},
        {"one day and a second", true, first, false, kFirstUp + kDay + 1, true},
        {"already answered", true, first, true, kFirstUp + 30 * kDay, false},
        {"clock set back", true, first, false, kFirstUp - 3600, false},
        {"first start not stamped", true, std::nullopt, false, kFirstUp, true},
        {"stamp not a number", true, "soon", false, kFirstUp, true},
        {"stamp still \"0\"", true, "0", false, kFirstUp, false},  // stamped at this start-up
    };
    for (const DueCase& c : cases) {
        SCOPED_TRACE(c.what);
        Settings::instance().open(data.path());
        for (const auto& [key, value] : Settings::instance().all())
            Settings::instance().remove(key);
        Settings::instance().setBool("wanguo", c.returning);
        if (c.firstUp) Settings::instance().setString("firstUp", *c.firstUp);
        Settings::instance().setBool(GradeLayer::kAnsweredKey, c.answered);
        GameState* gs = launch(c.at);
        EXPECT_EQ(gs->ratingDue, c.due);
        EXPECT_FALSE(gs->ratingShowPending);
        EXPECT_EQ(gs->tutorialStep, c.returning ? -1 : 4);
    }
}

TEST_F(Rating, ShownAfterTheNextGameOverAndAskedOnlyOnce) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    Settings::instance().open(data.path());
    Settings::instance().setBool("wanguo", true);
    Settings::instance().setString("firstUp", std::to_string(kFirstUp));
    ASSERT_TRUE(AdSettings::setStorePage(kStorePage));
    GameState* gs = launch(kFirstUp + 25 * 3600);
    ASSERT_TRUE(gs->ratingDue);
    // The first play scene of the launch does not show it; the one after the game over does.
    driver->stepSeconds(8);
    ASSERT_NE(gs->playLayer.get(), nullptr) << "no play scene after loading";
    EXPECT_EQ(prompt(), nullptr);
    Trace::take();
    ASSERT_NE(gameOverRestart(), nullptr);
    GradeLayer* grade = prompt();
    ASSERT_NE(grade, nullptr);
    EXPECT_EQ(grade->getLocalZOrder(), 200);
    EXPECT_FALSE(gs->ratingDue);
    EXPECT_FALSE(gs->ratingShowPending);
    std::vector<std::string> timelines;
    for (const auto& e : Trace::take())
        if (e["kind"].asString() == "timeline") timelines.push_back(e["name"].asString());
    EXPECT_NE(std::find(timelines.begin(), timelines.end(), "in"), timelines.end());
    driver->stepSeconds(1.5);  // the stars have lit

    // "jumpToGG": the store page opens, the prompt stays, the answer is stored.
    Node* rate = button(grade, "jumpToGG");
    ASSERT_NE(rate, nullptr);
    press(rate);
    EXPECT_EQ(opened(Trace::take()), std::vector<std::string>{kStorePage});
    EXPECT_EQ(prompt(), grade);
    EXPECT_TRUE(Settings::instance().getBool(GradeLayer::kAnsweredKey));

    // Answered: no later start-up, however late, asks again.
    for (int64_t at : {kFirstUp + 3 * kDay, kFirstUp + 300 * kDay}) {
        gs = launch(at);
        EXPECT_FALSE(gs->ratingDue);
        ASSERT_NE(gameOverRestart(), nullptr);
        EXPECT_EQ(prompt(), nullptr);
    }
}

TEST_F(Rating, ClosingAnswersAndAPromptLeftOpenIsDecidedAgain) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    Settings::instance().open(data.path());
    Settings::instance().setBool("wanguo", true);
    Settings::instance().setString("firstUp", std::to_string(kFirstUp));
    GameState* gs = launch(kFirstUp + 2 * kDay);
    ASSERT_TRUE(gs->ratingDue);
    ASSERT_NE(gameOverRestart(), nullptr);
    ASSERT_NE(prompt(), nullptr);
    // Left open, unanswered: the next launch decides again.
    gs = launch(kFirstUp + 3 * kDay);
    EXPECT_TRUE(gs->ratingDue);
    ASSERT_NE(gameOverRestart(), nullptr);
    GradeLayer* grade = prompt();
    ASSERT_NE(grade, nullptr);
    Node* close = button(grade, "closeitemchoose");
    ASSERT_NE(close, nullptr);
    // It acts on the touch down: gone before the finger lifts.
    const Size s = close->getContentSize();
    Director::instance().getEventDispatcher().dispatchTouch(
        TouchPhase::Began, close->convertToWorldSpace(Vec2(s.width / 2, s.height / 2)));
    EXPECT_EQ(prompt(), nullptr);
    Director::instance().getEventDispatcher().dispatchTouch(TouchPhase::Ended, Vec2());
    EXPECT_TRUE(Settings::instance().getBool(GradeLayer::kAnsweredKey));
    EXPECT_TRUE(opened(Trace::take()).empty());
    gs = launch(kFirstUp + 4 * kDay);
    EXPECT_FALSE(gs->ratingDue);
}

TEST_F(Rating, ButtonsIgnoreEveryEventButTouchDown) {
    Settings::instance().open(data.path());
    launch(kFirstUp);
    ASSERT_TRUE(AdSettings::setStorePage(kStorePage));
    RefPtr<Layer> parent(Layer::create());
    GradeLayer* grade = GradeLayer::create();
    parent->addChild(grade);
    auto close = grade->resolveButtonHandler("closeitemchoose");
    auto rate = grade->resolveButtonHandler("jumpToGG");
    ASSERT_TRUE(close && rate);
    EXPECT_EQ(grade->resolveButtonHandler("onCloseClick"), nullptr);
    for (ControlEvent e :
         {ControlEvent::TouchUpInside, ControlEvent::TouchUpOutside, ControlEvent::TouchCancel}) {
        close(grade, e);
        rate(grade, e);
    }
    EXPECT_EQ(grade->getParent(), parent.get());
    EXPECT_FALSE(Settings::instance().getBool(GradeLayer::kAnsweredKey));
    EXPECT_TRUE(opened(Trace::take()).empty());
    rate(grade, ControlEvent::TouchDown);
    EXPECT_EQ(opened(Trace::take()), std::vector<std::string>{kStorePage});
    close(grade, ControlEvent::TouchDown);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_TRUE(Settings::instance().getBool(GradeLayer::kAnsweredKey));
}

TEST_F(Rating, TheStorePageIsASettingAndOnlyAWebOrStoreLink) {
    Settings::instance().open(data.path());
    launch(kFirstUp);
    for (const char* bad : {"", "javascript:alert(1)", "file:///etc/passwd", "https://a b"})
        EXPECT_FALSE(AdSettings::setStorePage(bad)) << bad;
    EXPECT_EQ(AdSettings::storePage(), AdSettings::builtInStorePage());
    EXPECT_TRUE(AdSettings::setStorePage("market://details?id=org.pipfuse"));
    EXPECT_EQ(AdSettings::storePage(), "market://details?id=org.pipfuse");
    // A store prepared by hand with something else opens nothing.
    Settings::instance().setString(AdSettings::kStorePageKey, "intent://x");
    EXPECT_EQ(AdSettings::storePage(), "");
}

}  // namespace
