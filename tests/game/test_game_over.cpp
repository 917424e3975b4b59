// The game-over screen from its layout on a live play layer: the score and best-score texts, a
// new best stored and celebrated, the "game_over" report, the house-ad icons after 3.05 s, and
// the restart that builds a new play scene with an empty board and score 0.
#include "GameOverLayer.h"
#include "LoadccbInstance.h"
#include "OverlayFixture.h"

using namespace stage;

class GameOverScreen : public OverlayFixture {
protected:
    // The screen as the end of the game shows it (isNewBest as the dead end computed it).
    GameOverLayer* show(int best, int score) {
        Settings::instance().setInt("BestScore", best);
        gs->score = score;
        gs->isNewBest = score > best;
        Node* root = LoadccbInstance::getInstance()->loadFromCCB("overLayer2.ccbi", nullptr);
        auto* screen = dynamic_cast<GameOverLayer*>(root);
        if (!screen) return nullptr;
        layer->addChild(screen, 200, "overLayer");
        runLayoutSequence(screen, gs->isNewBest ? "in1" : "in");
        return screen;
    }
    // The labels are looked up by name among the siblings of lbHighScoreO. A missing screen, an
    // unbound placeholder or a child of another kind gives null.
    static Label* text(GameOverLayer* s, const char* name) {
        Node* holder = s && s->lbHighScoreO ? s->lbHighScoreO->getParent() : nullptr;
        return holder ? dynamic_cast<Label*>(holder->getChildByName(name)) : nullptr;
    }
};

struct ScoreCase {
    const char* what;
    int best, score;
    const char* sound;
    int storedBest;
};

class GameOverScores : public GameOverScreen, public ::testing::WithParamInterface<ScoreCase> {};

// A new best must be stored before the text is made: with 40 stored and a score of 41, the
// best-score label already shows 41. Each label takes the position of its placeholder from the
// layout.
TEST_P(GameOverScores, ShowTheScoreAndTheStoredBest) {
    const ScoreCase& c = GetParam();
    GameOverLayer* screen = show(c.best, c.score);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(sounds(c.sound), 1) << c.what;
    EXPECT_EQ(Settings::instance().getInt("BestScore"), c.storedBest) << c.what;
    Label* best = text(screen, "bestScoreText");
    Label* score = text(screen, "scoreText");
    ASSERT_NE(best, nullptr);
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(best->getString(), std::to_string(c.storedBest)) << c.what;
    EXPECT_EQ(score->getString(), std::to_string(c.score)) << c.what;
    EXPECT_EQ(best->getFontName(), "fonts/Font1.fnt");
    EXPECT_EQ(score->getFontName(), "fonts/Font0.fnt");
    EXPECT_FLOAT_EQ(best->getScale(), 1.6f);
    EXPECT_EQ(best->getPosition(), screen->lbHighScoreO->getPosition());
    EXPECT_EQ(score->getPosition(), screen->lbCurScoreO->getPosition());
    EXPECT_EQ(best->getLocalZOrder(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameOverScores,
    ::testing::Values(ScoreCase{"first game on a device", 0, 25, "pojilu.mp3", 25},
                      ScoreCase{"equal to the best is no new best", 40, 40, "meipijilu.mp3", 40},
                      ScoreCase{"below the best", 40, 10, "meipijilu.mp3", 40},
                      ScoreCase{"one above the best", 40, 41, "pojilu.mp3", 41}));

// Argument 0 of the report is the event name and argument 2 its value as text. back() picks the
// latest report, since the log may hold earlier ones.
TEST_F(GameOverScreen, ReportsTheSecondsSinceTheCounterWasResetAndResetsIt) {
    gs->playSeconds = 77;
    ASSERT_NE(show(10, 5), nullptr);
    auto names = hostArgs("loggerStringEvent", 0);
    auto values = hostArgs("loggerStringEvent", 2);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "game_over");
    EXPECT_EQ(values.back(), "77");
    EXPECT_EQ(gs->playSeconds, 0);
    frames(60);
    EXPECT_EQ(gs->playSeconds, 1) << "counting again from 0";
}

// 3.05 s are 183 frames, checked as 182 without the list and one more with it. Both flags are
// needed, so the rows with one of them off must stay without icons.
TEST_F(GameOverScreen, HouseAdIconsComeAfterThreePointZeroFiveSecondsWhenReady) {
    struct Case {
        bool ready, houseAds, icons;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        InterInstance::getInstance()->ready = c.ready;
        AdUtil::getInstance()->houseAdsOn = c.houseAds;
        GameOverLayer* screen = show(10, 5);
        ASSERT_NE(screen, nullptr);
        frames(182);
        EXPECT_EQ(screen->getChildByName("myScorll"), nullptr);
        frames(1);
        Node* list = screen->getChildByName("myScorll");
        EXPECT_EQ(list != nullptr, c.icons) << c.ready << c.houseAds;
        if (list) {
            EXPECT_EQ(list->getPosition(), screen->getContentSize().center() + Vec2(0, -400));
        }
        // Taking the screen away lets the next case start with its own screen and its own wait.
        screen->removeFromParent();
    }
    InterInstance::getInstance()->ready = false;
}

// The restart has two stages. Half a second after the press the score goes to 0, the rating is
// handed from ratingDue to ratingShowPending and the interstitial is shown. Another half second
// later the new scene replaces the old one.
TEST_F(GameOverScreen, RestartBuildsANewPlaySceneWithAnEmptyBoardAndScoreZero) {
    fillBoard({44});
    gs->ratingDue = true;
    GameOverLayer* screen = show(40, 55);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->playButton, nullptr);
    Settings::instance().setInt("BestScore", 1);  // stored once more at the restart
    forget();
    ASSERT_TRUE(press(screen->playButton.get()));
    press(screen->playButton.get());  // a second press does nothing
    EXPECT_EQ(timelines("out1"), 1);
    EXPECT_EQ(Settings::instance().getInt("BestScore"), 55);
    Node* blocker = layer->getChildByName("swallow");
    ASSERT_NE(blocker, nullptr) << "touches are blocked until the new scene";
    EXPECT_EQ(blocker->getLocalZOrder(), 300);
    EXPECT_EQ(gs->score, 55);
    // The two presses use 2 frames each, so 4 + 25 = 29 frames have passed here and the next one
    // completes the 0.5 s.
    frames(25);
    EXPECT_EQ(gs->score, 55);
    EXPECT_EQ(hostCalls("irBidding/IrInterstitialAd", "showAd"), 0);
    frames(1);  // 0.5 s after the press
    EXPECT_EQ(gs->score, 0);
    EXPECT_FALSE(gs->ratingDue);
    EXPECT_TRUE(gs->ratingShowPending);
    EXPECT_EQ(hostCalls("irBidding/IrInterstitialAd", "showAd"), 1);
    gs->ratingShowPending = false;  // the rating prompt is another screen's
    // The score was already reset once. This value shows that building the new scene resets it
    // again.
    gs->score = 3;                  // points scored in the last half second do not carry over
    Scene* old = Director::instance().getRunningScene();
    // The weak pointer shows that the old layer is really destroyed and not just taken off the
    // screen.
    WeakPtr<Node> oldLayer(layer);
    frames(29);
    EXPECT_EQ(Director::instance().getRunningScene(), old);
    EXPECT_EQ(hostCalls("irBidding/IrInterstitialAd", "loadAd"), 0);
    frames(1);
    EXPECT_EQ(hostCalls("irBidding/IrInterstitialAd", "loadAd"), 1);
    EXPECT_NE(Director::instance().getRunningScene(), old)
        << "a new play scene 1 s after the press";
    EXPECT_EQ(oldLayer.get(), nullptr);
    auto* fresh = dynamic_cast<GameHallLayer*>(gs->playLayer.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->stations.size(), 25u);
    for (auto& w : fresh->stations) EXPECT_FALSE(w->getStationType()) << w->getTag();
    // The range also covers numbers that belong to no station, such as 5 to 9, and these must give
    // null as well.
    for (int k = 0; k <= 44; ++k) EXPECT_EQ(fresh->diceOnKey(k), nullptr) << k;
    EXPECT_EQ(gs->score, 0);
    ASSERT_NE(gs->scoreLabel.get(), nullptr);
    EXPECT_EQ(gs->scoreLabel->getString(), "0");
    EXPECT_FALSE(fresh->rescueOffered);
    EXPECT_FALSE(fresh->ending);
    EXPECT_TRUE(fresh->breakSoundReady);
    // The old layer no longer exists, so the fixture's pointer to it is cleared and cannot be used
    // after the test.
    layer = nullptr;
}

// 12 is below the stored 40, so the plain "out" runs and the best is left alone. The 40 frames
// pass the half-second point at which the interstitial would have been shown.
TEST_F(GameOverScreen, RestartWithoutANewBestRunsOutAndLeavesTheBest) {
    GameOverLayer* screen = show(40, 12);
    ASSERT_NE(screen, nullptr);
    AdUtil::getInstance()->mediationOn = false;
    forget();
    press(screen->playButton.get());
    EXPECT_EQ(timelines("out"), 1);
    EXPECT_EQ(timelines("out1"), 0);
    EXPECT_EQ(Settings::instance().getInt("BestScore"), 40);
    frames(40);
    EXPECT_EQ(hostCalls("irBidding/IrInterstitialAd", "showAd"), 0)
        << "no interstitial without mediation";
    // Only touch down acts.
    screen->Btn1CallFunc(nullptr, ControlEvent::TouchUpInside);
}
