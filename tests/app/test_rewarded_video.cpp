// The desktop's rewarded video: the desktop host hands the game's request to the placeholder,
// which rewards through nativeGiveReward when watched to the end and gives nothing when closed
// early (then the game's own check, 1 s of game time after the request, takes the no-reward
// path); without a presenter (the headless bot) the host rewards on the next frame.
#include <gtest/gtest.h>

#include <memory>

#include "AdUtil.h"
#include "DesktopHost.h"
#include "HeadlessLaunch.h"
#include "RewardedVideo.h"
#include "game/GameTestSupport.h"

using namespace stage;
using pipfuse::DesktopHost;
using pipfuse::RewardedVideo;

namespace {

class RewardedVideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        AdUtil::clearGlobalData();
        launch = std::make_unique<HeadlessLaunch>(gametest::kEpoch);
        if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
        host = std::make_shared<DesktopHost>(launch->dataDir().string(), false, 5);
        HostBridge::install(std::make_shared<RecordingHost>(host));
        video.setNativeObserver(
            [this](const std::string& name, const ValueVector&) { natives.push_back(name); });
    }
    void TearDown() override {
        launch.reset();
        HostBridge::install(nullptr);
        AdUtil::clearGlobalData();
    }

    // What the rescue does: asks for a video with its two outcomes.
    void request() {
        showIrVideo([this] { ++rewards; }, [this] { ++noRewards; });
    }
    void step(int frames) { launch->driver().step(frames); }
    void usePlaceholder() {
        host->setVideoPresenter([this] { video.show(); });
    }

    std::unique_ptr<HeadlessLaunch> launch;
    std::shared_ptr<DesktopHost> host;
    RewardedVideo video{2.0};
    std::vector<std::string> natives;
    int rewards = 0, noRewards = 0;
};

TEST_F(RewardedVideoTest, WatchedToTheEndTheRewardArrivesOnceAndTheCheckFindsItSettled) {
    usePlaceholder();
    request();
    ASSERT_TRUE(video.active());
    ASSERT_NE(video.root(), nullptr);
    // The window runs no frames meanwhile; real time passes.
    video.advance(1.5);
    EXPECT_TRUE(video.active());
    EXPECT_NEAR(video.remaining(), 0.5, 1e-9);
    EXPECT_EQ(rewards, 0);
    video.advance(0.5);
    EXPECT_FALSE(video.active());
    EXPECT_EQ(video.root(), nullptr);
    EXPECT_EQ(rewards, 1) << "the reward runs at once, on the game thread";
    EXPECT_EQ(natives, std::vector<std::string>{"nativeGiveReward"});
    EXPECT_EQ(Settings::instance().getInt("Qv_RWDNum"), 1);
    step(120);
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(noRewards, 0) << "the check 1 s later finds the video settled";
    EXPECT_EQ(video.watched(), 1);
}

TEST_F(RewardedVideoTest, ClosedEarlyNothingArrivesAndTheCheckTakesTheNoRewardPath) {
    usePlaceholder();
    request();
    video.advance(1.0);
    video.close();
    EXPECT_FALSE(video.active());
    EXPECT_TRUE(natives.empty());
    step(59);
    EXPECT_EQ(noRewards, 0);
    step(1);
    EXPECT_EQ(noRewards, 1) << "one second of game time after the request";
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(Settings::instance().getInt("Qv_RWDNum"), 0);
    EXPECT_EQ(video.closedEarly(), 1);
}

TEST_F(RewardedVideoTest, OnlyThePressOnTheCloseButtonCloses) {
    video.show();
    const Rect close = video.closeButtonRect();
    ASSERT_GT(close.size.width, 0);
    struct Case {
        Vec2 at;
        bool closes;
    } cases[] = {
        {{320, 694}, false},                            // the middle of the "video"
        {{close.minX() - 2, close.minY() + 1}, false},  // just outside
        {{close.minX() + close.size.width / 2, close.minY() + close.size.height / 2}, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(video.active());
        EXPECT_EQ(video.press(c.at), c.closes) << c.at.x << "," << c.at.y;
    }
    EXPECT_FALSE(video.active());
    EXPECT_TRUE(natives.empty());
}

TEST_F(RewardedVideoTest, ASecondRequestWhileOneShowsIsIgnored) {
    usePlaceholder();
    request();
    video.advance(1.0);
    request();
    EXPECT_TRUE(video.active());
    EXPECT_NEAR(video.remaining(), 1.0, 1e-9) << "the running placeholder goes on";
    video.advance(1.0);
    EXPECT_EQ(video.watched(), 1);
    EXPECT_EQ(rewards, 1);
}

TEST_F(RewardedVideoTest, WithoutAPresenterTheHostRewardsOnTheNextFrame) {
    request();
    EXPECT_FALSE(video.active());
    EXPECT_EQ(rewards, 0);
    step(1);
    EXPECT_EQ(rewards, 1);
    step(120);
    EXPECT_EQ(noRewards, 0);
}

}  // namespace
