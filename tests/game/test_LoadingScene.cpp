// The loading scene: the reports of its stages, the dots, the switch to the play scene 2 s
// after loading ends with every picture of the play screen decoded before it, the 5 s "jump" limit
// racing the per-frame check (the first call of updateProgress(100) wins), and the ad switches.
// Loads go through the real texture cache and audio engine on the generated resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "AdUtil.h"
#include "LoadingScene.h"
#include "SimplePlayer.h"
#include "game/GameTestSupport.h"

using namespace stage;

namespace {

class LoadingScene : public ::testing::Test {
protected:
    void SetUp() override {
        gametest::useResources();
        Settings::instance().open(data.path());
        FileUtils::instance().setWritablePath(data.path());
        gametest::resetGameState();
        HeadlessDriver::Options options;
        options.clockEpoch = gametest::kEpoch;
        driver = std::make_unique<HeadlessDriver>(options);
        HostBridge::install(std::make_shared<RecordingHost>(std::make_shared<NullHost>()));
        Trace::setEnabled(true);
        Trace::take();
        scene = ::LoadingScene::createScene();
        layer = dynamic_cast<::LoadingScene*>(scene->getChildByName("bg"));
        Director::instance().runWithScene(scene.get());
    }

    void TearDown() override {
        AdUtil::getInstance()->mediationOn = true;
        AdUtil::getInstance()->houseAdsOn = true;
        layer.reset();
        scene.reset();
        Director::instance().reset();
        driver.reset();
        HostBridge::install(nullptr);
        Trace::take();
        Trace::setEnabled(false);
        gametest::resetGameState();
        Settings::instance().close();
    }

    // Waits (without running the queue) until every load the layer asked for has posted its
    // completion, so the next frame sees them all, as on a fast device.
    void waitForLoads() { ::LoadingScene::waitForOutstandingLoads(30); }

    void frames(int n) {
        for (auto& e : Trace::take()) entries.push_back(e);
        driver->step(n);
        for (auto& e : Trace::take()) entries.push_back(e);
    }

    // Analytics reports (first argument of the Firebase call) and their times.
    std::vector<std::pair<std::string, double>> reports() const {
        std::vector<std::pair<std::string, double>> out;
        for (const auto& e : entries)
            if (e["kind"].asString() == "host" && e["method"].asString() == "loggerStringEvent")
                out.emplace_back(e["args"].asArray()[0].asString(), e["t"].asDouble());
        return out;
    }
    size_t reportCount(const std::string& event) const {
        size_t n = 0;
        for (auto& [name, t] : reports()) n += name == event;
        return n;
    }
    size_t hostCalls(const std::string& cls, const std::string& method) const {
        size_t n = 0;
        for (const auto& e : entries)
            n += e["kind"].asString() == "host" && e["class"].asString() == cls &&
                 e["method"].asString() == method;
        return n;
    }
    std::string running() const { return Director::instance().getRunningScene()->kindName(); }

    testsupport::TempDir data;
    std::unique_ptr<HeadlessDriver> driver;
    RefPtr<Scene> scene;
    RefPtr<::LoadingScene> layer;
    std::vector<Value> entries;
};

TEST_F(LoadingScene, AsksForEveryTextureAndSoundAndReportsTheStartInOrder) {
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->imageNames, ::LoadingScene::effectSheets());
    EXPECT_EQ(layer->imageNames.size(), 8u);  // drop, shaizi, diu and dicedui are not here
    EXPECT_EQ(layer->soundNames.size(), 28u);
    EXPECT_EQ(layer->imageNames.front(), "AirCraft");
    EXPECT_EQ(layer->soundNames.back(), "zhadan");
    frames(0);
    std::vector<std::string> names;
    for (auto& [name, t] : reports()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"start_loading", "start_imageloading",
                                               "start_audioloading"}));
}

TEST_F(LoadingScene, LoadsThatCompleteAtOnceEndLoadingAndThePlaySceneFollowsTwoSecondsLater) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    waitForLoads();
    frames(1);
    EXPECT_EQ(layer->imagesLoaded, int32_t(layer->pictureNames.size()));
    EXPECT_EQ(layer->soundsLoaded, 28);
    EXPECT_TRUE(layer->loadingDone);
    EXPECT_EQ(reportCount("end_imageloading"), 1u);
    EXPECT_EQ(reportCount("end_audioloading"), 1u);
    EXPECT_EQ(reportCount("end_loading"), 1u);
    EXPECT_EQ(hostCalls("irBidding/IrInterstitialAd", "loadAd"), 1u);
    EXPECT_EQ(hostCalls("irBidding/IrVideoAd", "loadAd"), 1u);
    EXPECT_EQ(hostCalls("irBidding/IrBannerAd", "createAndloadBanner"), 1u);

    frames(119);  // 2 s after the end: still loading
    EXPECT_EQ(running(), "Scene");
    frames(1);
    EXPECT_EQ(running(), "GameScene");
    frames(400);  // the "jump" limit has no second say
    EXPECT_EQ(reportCount("end_loading"), 1u);
}

// Answers from the host waiting in the queue are not loads: the wait still lasts until every
// load the screen asked for has posted its completion.
// The frame that switches to the play screen, and the second after it, read no picture from
// disk: the loading screen asked for every one of them (the throw-in of the first tray piece
// too), on a first launch (the tutorial's veil) as on a later one. The effect sheets are not
// decoded while the screen waits; the first touch of the tray piece in a fresh game brings
// those a first move can show, and only those.
TEST_F(LoadingScene, ThePlayScreenDecodesNothingInItsFirstFramesAndTheSheetsFollowTheFirstTouch) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    for (const int tutorialStep : {-1, 4}) {
        SCOPED_TRACE(testing::Message() << "tutorial step " << tutorialStep);
        gametest::resetGameState();
        GameState::getInstance()->tutorialStep = tutorialStep;
        TextureCache::instance().removeAll();
        SpriteFrameCache::instance().removeAll();
        scene = ::LoadingScene::createScene();
        layer = dynamic_cast<::LoadingScene*>(scene->getChildByName("bg"));
        Director::instance().replaceScene(scene.get());
        frames(1);
        ASSERT_EQ(::LoadingScene::running(), layer.get());
        waitForLoads();
        frames(1);
        ASSERT_TRUE(layer->loadingDone);

        frames(119);
        const size_t before = TextureCache::instance().synchronousLoads();
        frames(1);
        ASSERT_EQ(running(), "GameScene");
        frames(60);
        EXPECT_EQ(TextureCache::instance().synchronousLoads(), before);
        auto sheetsDecoded = [&] {
            std::vector<std::string> names;
            for (const std::string& name : layer->imageNames)
                if (TextureCache::instance().get(name + ".png")) names.push_back(name);
            return names;
        };
        EXPECT_TRUE(sheetsDecoded().empty());

        // A finger on the tray piece, held: the sheets decode meanwhile.
        GameHallLayer* play = simple_player::playLayer();
        ASSERT_NE(play, nullptr);
        auto* piece = dynamic_cast<DiceShape*>(play->getChildByName("choiceNodeExit"));
        ASSERT_NE(piece, nullptr);
        ASSERT_LT(std::max(piece->getTopColorType(), piece->getDownColrType()), 6);
        const auto path = DropGesture::path(play, piece, 22);
        ASSERT_FALSE(path.empty());
        Director::instance().queueTouch(TouchPhase::Began, path.front().point);
        frames(1);
        EXPECT_TRUE(
            testsupport::drainUntil([&] { return TextureCache::instance().inFlight() == 0; }));
        const std::vector<std::string> got = sheetsDecoded();
        for (const char* always : {"AirCraft", "huang", "man"})
            EXPECT_NE(std::find(got.begin(), got.end(), always), got.end()) << always;
        // A fresh game's first move shows no item, no blast, no duck and no end; the
        // tutorial's lesson board is fuller.
        if (tutorialStep == -1) {
            EXPECT_EQ(got.size(), 3u);
        }
        Director::instance().queueTouch(TouchPhase::Ended, path.front().point);
        frames(1);
    }
}

// What a move can show decides what decodes when it begins.
TEST(LoadingSceneSheets, AMoveAsksForTheSheetsItsStateCanShow) {
    using Move = ::LoadingScene::MoveOutlook;
    const std::vector<std::string> always = {"AirCraft", "huang", "man"};
    struct Case {
        const char* what;
        Move move;
        std::vector<std::string> more;
    } cases[] = {
        {"a fresh game", {1, 3, 25, 0}, {}},
        {"a five about", {2, 5, 20, 0}, {}},
        {"a six about: sevens may blast", {1, 6, 20, 0}, {"suikuai", "guanghuang"}},
        {"a rocket", {100, 4, 20, 0}, {"suikuai", "guanghuang"}},
        {"the UFO", {101, 4, 20, 0}, {"suikuai", "guanghuang", "ufo"}},
        {"points on the duck meter", {1, 3, 20, 12.5f}, {"duckPlay"}},
        {"six stations free", {1, 3, 6, 0}, {}},
        {"five stations free: the end may come", {1, 3, 5, 0}, {"baozha"}},
    };
    const std::vector<std::string> all = ::LoadingScene::effectSheets();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> want = always;
        want.insert(want.end(), c.more.begin(), c.more.end());
        const std::vector<std::string> got = ::LoadingScene::effectSheetsFor(c.move);
        EXPECT_EQ(got, want);
        for (const std::string& name : got)
            EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
    }
}

TEST_F(LoadingScene, TheWaitForLoadsCountsOnlyLoads) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    int answers = 0;
    for (int i = 0; i < 100; ++i) TaskQueue::instance().post([&answers] { ++answers; });
    EXPECT_EQ(::LoadingScene::waitForOutstandingLoads(30), 0u);
    frames(1);
    EXPECT_EQ(answers, 100);
    EXPECT_EQ(layer->outstandingLoads(), 0);
    EXPECT_TRUE(layer->loadingDone);
}

TEST_F(LoadingScene, JumpEndsLoadingAfterFiveSecondsAndLateCompletionsChangeNothing) {
    waitForLoads();
    // One texture that never reports back.
    layer->imagesLoaded = -1;
    frames(299);
    EXPECT_FALSE(layer->loadingDone);
    EXPECT_EQ(reportCount("end_imageloading"), 0u);
    EXPECT_GE(reportCount("end_audioloading"), 299u);  // made in every frame its condition holds
    frames(1);
    EXPECT_TRUE(layer->loadingDone);
    EXPECT_EQ(reportCount("end_loading"), 1u);

    // The late completion: no second end, no second switch.
    layer->textureImageLoaded();
    layer->updateProgress(100);
    frames(120);
    EXPECT_EQ(running(), "GameScene");
    EXPECT_EQ(reportCount("end_loading"), 1u);
    EXPECT_EQ(reportCount("end_imageloading"), 0u);
    size_t switches = 0;
    for (const auto& e : entries)
        switches += e["kind"].asString() == "scene" && e["name"].asString() == "GameScene";
    EXPECT_EQ(switches, 1u);
}

TEST_F(LoadingScene, OnlyAHundredPercentEndsLoading) {
    layer->updateProgress(99.5f);
    EXPECT_FALSE(layer->loadingDone);
    layer->updateProgress(100);
    EXPECT_TRUE(layer->loadingDone);
}

TEST_F(LoadingScene, WithoutHouseAdsThePlaySceneComesAtOnceAndWithoutMediationNoAdIsAsked) {
    AdUtil::getInstance()->houseAdsOn = false;
    AdUtil::getInstance()->mediationOn = false;
    layer->updateProgress(100);
    frames(1);
    EXPECT_EQ(running(), "GameScene");
    EXPECT_EQ(hostCalls("irBidding/IrInterstitialAd", "loadAd"), 0u);
    EXPECT_EQ(hostCalls("irBidding/IrBannerAd", "createAndloadBanner"), 0u);
}

TEST_F(LoadingScene, DotsLightOneMoreEveryThreeTenthsThenAllForHalfASecond) {
    auto lit = [&] {
        int n = 0;
        for (int tag = 100; tag <= 105; ++tag) {
            Node* dot = layer->getChildByTag(tag);
            EXPECT_NE(dot, nullptr);
            if (!dot) continue;
            if (dot->getOpacity() == 255) {
                ++n;
            } else {
                EXPECT_EQ(dot->getOpacity(), 0);
            }
        }
        return n;
    };
    // Keep the layer loading so the timeline runs on.
    layer->imagesLoaded = -100;
    EXPECT_EQ(lit(), 0);  // fully transparent at the start
    frames(1);
    EXPECT_EQ(lit(), 1);
    frames(18);  // 0.3 s later
    EXPECT_EQ(lit(), 2);
    frames(18 * 4);
    EXPECT_EQ(lit(), 6);
    frames(30);  // held 0.5 s, then one again
    EXPECT_EQ(lit(), 1);
}

}  // namespace
