// The end of the game on a live play layer with the real countdown and game-over layouts: the
// first dead end offers the rescue; a reward rescues, a refusal, a video without reward and the
// 7 s timeout each end the game once; a second dead end ends it at once; the shake of a new
// best; and the mends (one end at a time, a reward after the end, the rescue's own timer key).
#include <set>

#include "CountDownLayer.h"
#include "GameOverLayer.h"
#include "OverlayFixture.h"

using namespace stage;

class EndOfGame : public OverlayFixture {
protected:
    // The dead end and the 0.8 s to the countdown; returns it.
    CountDownLayer* offer() {
        reachDeadEnd();
        // 48 frames at 60 a second are the 0.8 s. If the countdown is not up by then the result is
        // null, so callers assert on it before use.
        frames(48);
        return dynamic_cast<CountDownLayer*>(countdown());
    }
    // Rows (0..4) whose five stations are all free.
    std::set<int> freeRows() const {
        // Stations are keyed 10 * row + column, so row 3 has the keys 30 to 34 and the numbers 5
        // to 9 of each ten are not used.
        std::set<int> rows;
        for (int r = 0; r < 5; ++r) {
            bool all = true;
            for (int j = 0; j < 5; ++j) all = all && !occupied(10 * r + j);
            if (all) rows.insert(r);
        }
        return rows;
    }
    int freeStations() const {
        int n = 0;
        for (auto& w : layer->stations) n += !w->getStationType();
        return n;
    }
    int screens() const { return childrenNamed(layer, "overLayer"); }
    std::string screenSequence() const {
        Node* s = overScreen();
        AnimationManager* a = s ? LayoutAnimations::of(s) : nullptr;
        return a ? a->getRunningSequenceName() : "";
    }
    int videos() { return hostCalls("irBidding/IrVideoAd", "showAd"); }
};

// The duck is brought in first so that its removal can be seen. Unlike removeDuck, the end of the
// game takes the duck away without emptying the meter.
TEST_F(EndOfGame, FirstDeadEndClearsTheSaveAndOffersTheRescueEightTenthsLater) {
    Settings::instance().setBool("newOneDuck", true);
    gs->duckPercent = 100;
    layer->taskScoreChange(0);
    Settings::instance().setString("DiceInfo", "{\"saved\": true}");
    // The listener count goes from 1 to 0 at the dead end. With no listener left, a later
    // "saveToFile" event cannot write back the save that was just cleared.
    EXPECT_EQ(Director::instance().getEventDispatcher().customListenerCount("saveToFile"), 1u);
    reachDeadEnd();
    EXPECT_TRUE(layer->ending);
    EXPECT_EQ(Settings::instance().getString("DiceInfo"), "")
        << "cleared before the player decides";
    EXPECT_EQ(Director::instance().getEventDispatcher().customListenerCount("saveToFile"), 0u);
    forget();
    frames(47);
    EXPECT_EQ(countdown(), nullptr);
    frames(1);
    auto* c = dynamic_cast<CountDownLayer*>(countdown());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getLocalZOrder(), 200);
    ASSERT_NE(c->jili, nullptr);
    ASSERT_NE(c->xjili, nullptr);
    EXPECT_TRUE(c->waiting);
    // The blocker lies one level below the countdown, 199 against 200, so it covers the play layer
    // but not the countdown's buttons.
    Node* blocker = layer->getChildByName("swallow");
    ASSERT_NE(blocker, nullptr);
    EXPECT_EQ(blocker->getLocalZOrder(), 199);
    EXPECT_EQ(layer->getChildByName("DuckAlive"), nullptr);
    EXPECT_FLOAT_EQ(gs->duckPercent, 100) << "the meter keeps its value";
    EXPECT_EQ(sounds("daojishi.mp3"), 1);
    EXPECT_EQ(LayoutAnimations::of(c)->getRunningSequenceName(), "playin");
    EXPECT_TRUE(layer->rescueOffered);
}

// The ways a countdown can end. Reward and NoReward both start a video and differ in whether the
// reward arrives. TimeoutWithoutMediation presses the same button with mediation off: no video
// starts, the countdown keeps waiting, and the 7 s timer decides as in Timeout.
enum class Answer { Reward, NoReward, Decline, Timeout, TimeoutWithoutMediation };

struct PathCase {
    const char* what;
    Answer answer;
    int screenFrame;  // frames after the countdown appeared; 0: rescued
};

class RescuePath : public EndOfGame, public ::testing::WithParamInterface<PathCase> {};

TEST_P(RescuePath, EachAnswerTakesItsOwnPathOnce) {
    const PathCase& c = GetParam();
    gs->score = 10;
    Settings::instance().setInt("BestScore", 100);
    if (c.answer == Answer::TimeoutWithoutMediation) AdUtil::getInstance()->mediationOn = false;
    CountDownLayer* cd = offer();
    ASSERT_NE(cd, nullptr);
    forget();
    int elapsed = 0;
    // Counts frames from the moment the countdown appeared. A press uses 2 frames of its own,
    // which the cases below add by hand.
    auto step = [&](int n) {
        frames(n);
        elapsed += n;
    };
    switch (c.answer) {
        case Answer::Reward:
            ASSERT_TRUE(press(cd, "jili"));
            elapsed += 2;
            nativeGiveReward();
            EXPECT_FALSE(cd->waiting);
            step(29);
            EXPECT_EQ(events("resue"), 0);
            step(1);
            EXPECT_EQ(events("resue"), 1) << "0.5 s after the reward";
            break;
        case Answer::NoReward:
            ASSERT_TRUE(press(cd, "jili"));
            elapsed += 2;
            break;
        case Answer::Decline:
            ASSERT_TRUE(press(cd, "xjili"));
            elapsed += 2;
            break;
        case Answer::Timeout:
            break;
        case Answer::TimeoutWithoutMediation:
            ASSERT_TRUE(press(cd, "jili"));
            elapsed += 2;
            EXPECT_TRUE(cd->waiting);
            break;
    }
    // The loop stops one frame before the expected one, or earlier if the screen is already there,
    // and an early screen then fails the null check. For a decline, elapsed starts at 2, the loop
    // brings it to 71, and the last step makes 72, which is 1.2 s.
    if (c.screenFrame) {
        while (elapsed < c.screenFrame - 1 && !overScreen()) step(1);
        EXPECT_EQ(overScreen(), nullptr) << c.what;
        step(1);
        EXPECT_NE(overScreen(), nullptr)
            << c.what << ": the game-over screen at frame " << c.screenFrame;
        EXPECT_EQ(elapsed, c.screenFrame);
        EXPECT_EQ(screenSequence(), "in") << c.what;
    }
    // 15 s more outlast the longest path, 420 + 72 = 492 frames, so a timer left running that
    // ended the game a second time would show in the counts below.
    step(900);
    EXPECT_EQ(events("startRota"), c.screenFrame ? 1 : 0) << c.what;
    EXPECT_EQ(screens(), c.screenFrame ? 1 : 0) << c.what;
    EXPECT_EQ(events("resue"), c.screenFrame ? 0 : 1) << c.what;
    EXPECT_EQ(countdown(), nullptr) << c.what;
    // The rescue stops the effects and keeps the music; the end of the game stops everything.
    collect();
    int stopAll = 0, stopEffects = 0;
    for (auto& e : log) {
        stopAll += e["kind"].asString() == "stopAll";
        stopEffects += e["kind"].asString() == "stopEffects";
    }
    EXPECT_EQ(stopAll, c.screenFrame ? 1 : 0) << c.what;
    EXPECT_EQ(stopEffects, c.screenFrame ? 0 : 1) << c.what;
    EXPECT_EQ(videos(), c.answer == Answer::Timeout || c.answer == Answer::Decline ||
                                c.answer == Answer::TimeoutWithoutMediation
                            ? 0
                            : 1)
        << c.what;
    if (c.screenFrame) {
        EXPECT_EQ(sounds("hechengdiaoluo.mp3"), 1) << c.what;
        EXPECT_TRUE(layer->stations.empty()) << c.what << ": the dice scattered";
    } else {
        // The rescue gives play back by removing the blocker and clearing ending. rescueOffered
        // stays true, which is why the next dead end gets no countdown.
        EXPECT_EQ(layer->getChildByName("swallow"), nullptr);
        EXPECT_FALSE(layer->ending);
        EXPECT_TRUE(layer->rescueOffered);
        const std::set<int> rows = freeRows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(*rows.rbegin() - *rows.begin(), 1) << "two adjacent rows";
        // Two rows of five make 10, so no station outside the cleared rows is free.
        EXPECT_EQ(freeStations(), 10);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RescuePath,
    ::testing::Values(PathCase{"reward", Answer::Reward, 0},
                      // "nrwd" 1 s after the video began, the screen 1.2 s after that.
                      PathCase{"no reward", Answer::NoReward, 60 + 72},
                      PathCase{"decline", Answer::Decline, 72},
                      // 7 s + 1.2 s after the countdown.
                      PathCase{"timeout", Answer::Timeout, 420 + 72},
                      PathCase{"video button without mediation", Answer::TimeoutWithoutMediation,
                               420 + 72}));

// The second dead end keeps the 0.8 s delay, but "startRota" comes where the countdown came
// before. The screen follows 48 frames later, so 48 + 48 = 96 frames, or 1.6 s, in total.
TEST_F(EndOfGame, TheRescueIsOfferedOnceAndASecondDeadEndEndsTheGameAtOnce) {
    CountDownLayer* cd = offer();
    ASSERT_NE(cd, nullptr);
    press(cd, "jili");
    nativeGiveReward();
    // 40 frames outlast the 30 between the reward and the rescue.
    frames(40);
    ASSERT_EQ(countdown(), nullptr);
    ASSERT_EQ(freeStations(), 10);
    // Play goes on with the tray piece of the dead end; the board fills again.
    forget();
    reachDeadEnd(firstFree());
    EXPECT_EQ(Settings::instance().getString("DiceInfo"), "");
    frames(47);
    EXPECT_EQ(events("startRota"), 0);
    frames(1);
    EXPECT_EQ(events("startRota"), 1);
    EXPECT_EQ(countdown(), nullptr) << "no second countdown";
    collect();
    int stops = 0;
    for (auto& e : log) stops += e["kind"].asString() == "stopAll";
    EXPECT_EQ(stops, 1);
    frames(47);
    EXPECT_EQ(overScreen(), nullptr);
    frames(1);
    ASSERT_NE(overScreen(), nullptr) << "1.6 s after the dead end";
    EXPECT_EQ(screenSequence(), "in");
    frames(600);
    EXPECT_EQ(screens(), 1);
    EXPECT_EQ(events("shockNodes"), 0);
}

struct BestCase {
    const char* what;
    int best, score;
    bool viaCountdown;
    const char* sequence;
    bool shake;
};

class NewBest : public EndOfGame, public ::testing::WithParamInterface<BestCase> {};

// The score is set before the dead end on both routes, because isNewBest is computed there.
// Without the countdown, a rescue is used up first and the second dead end takes 96 frames to the
// screen. With it, the 2 frames of the press and 70 more make the 72 after a decline.
TEST_P(NewBest, IsCelebratedAndShakesOnlyFromTheCountdown) {
    const BestCase& c = GetParam();
    Settings::instance().setInt("BestScore", c.best);
    if (!c.viaCountdown) {
        CountDownLayer* cd = offer();
        ASSERT_NE(cd, nullptr);
        press(cd, "jili");
        nativeGiveReward();
        frames(40);
        gs->score = c.score;
        reachDeadEnd(firstFree());
        frames(96);
    } else {
        gs->score = c.score;
        CountDownLayer* cd = offer();
        ASSERT_NE(cd, nullptr);
        press(cd, "xjili");
        frames(70);
    }
    ASSERT_NE(overScreen(), nullptr) << c.what;
    EXPECT_EQ(gs->isNewBest, c.best < c.score) << c.what;
    EXPECT_EQ(screenSequence(), c.sequence) << c.what;
    forget();
    // The shake comes 3.5 s after the screen; the play layer moves and comes back to rest.
    float moved = 0;
    // 300 frames are 5 s, enough for the 3.5 s wait and a shake of 0.77 s. The largest distance
    // from the origin is kept, since the layer is back at rest when the loop ends.
    for (int i = 0; i < 300; ++i) {
        frames(1);
        moved = std::max(moved, layer->getPosition().length());
    }
    EXPECT_EQ(events("shockNodes"), c.shake ? 1 : 0) << c.what;
    EXPECT_EQ(moved > 20, c.shake) << c.what;
    EXPECT_EQ(layer->getPosition(), Vec2(0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Scores, NewBest,
    ::testing::Values(BestCase{"higher, countdown", 40, 50, true, "in1", true},
                      BestCase{"equal, countdown", 40, 40, true, "in", false},
                      BestCase{"first game on a device", 0, 5, true, "in1", true},
                      BestCase{"higher, second dead end", 40, 50, false, "in1", false}));

// The press comes at 390 frames and takes 2, and 28 more make 420, the 7 s limit. The video is
// therefore still open when the timer ends the game, and its reward must be counted without
// starting a rescue.
TEST_F(EndOfGame, ARewardAfterTheCountdownEndedTheGameDoesNothing) {
    CountDownLayer* cd = offer();
    ASSERT_NE(cd, nullptr);
    frames(390);                     // 6.5 s
    ASSERT_TRUE(press(cd, "jili"));  // the video starts; its check would come at 7.5 s
    frames(28);
    EXPECT_TRUE(cd->hasEnded()) << "the 7 s timer ended the game";
    forget();
    nativeGiveReward();
    frames(120);
    EXPECT_EQ(events("resue"), 0);
    EXPECT_EQ(events("startRota"), 0);
    EXPECT_EQ(Settings::instance().getInt("Qv_RWDNum"), 1) << "the reward still counts";
    EXPECT_EQ(screens(), 1);
    // A stray "resue" now changes nothing either.
    Director::instance().getEventDispatcher().dispatchCustomEvent("resue");
    EXPECT_EQ(screens(), 1);
}

TEST_F(EndOfGame, VideoButtonActsOnItsFirstPressOnly) {
    CountDownLayer* cd = offer();
    ASSERT_NE(cd, nullptr);
    forget();
    press(cd, "jili");
    press(cd, "jili");
    // Calling the handler directly leaves out the button, so this shows that the handler itself
    // ignores a repeated touch down.
    cd->jiliCallFunc(nullptr, ControlEvent::TouchDown);
    EXPECT_EQ(videos(), 1);
    // Another control event than touch down never acts.
    cd->xjiliCallback(nullptr, ControlEvent::TouchUpInside);
    EXPECT_TRUE(cd->waiting);
}

// The rescue is due after 30 frames, while the reload on the same scene is still pending. Under a
// shared key the rescue would be dropped, as the next test shows, and the countdown would stay.
TEST_F(EndOfGame, RescueTimerHasItsOwnKeyBesideAPendingInterstitialReload) {
    CountDownLayer* cd = offer();
    ASSERT_NE(cd, nullptr);
    press(cd, "jili");
    showIrInter();  // "irLoad" is now pending on the scene for 1 s
    forget();
    nativeGiveReward();
    frames(30);
    EXPECT_EQ(events("resue"), 1);
    EXPECT_EQ(countdown(), nullptr);
}

// The first callback is due at frame 60. The second is asked for at frame 10 with 0.5 s, so it
// would be due at frame 40. At frame 59 nothing has run, at frame 60 the first runs, and a further
// second shows that the second request was dropped and not queued.
TEST_F(EndOfGame, SchedulingAPendingKeyAgainKeepsTheFirstCallback) {
    // Why the rescue has a key of its own: a second "irLoad" while one is pending would be lost.
    Scene* scene = Director::instance().getRunningScene();
    int first = 0, second = 0;
    scene->scheduleOnce([&](float) { ++first; }, 1.0f, "irLoad");
    frames(10);
    scene->scheduleOnce([&](float) { ++second; }, 0.5f, "irLoad");
    frames(49);
    EXPECT_EQ(first, 0);
    frames(1);
    EXPECT_EQ(first, 1) << "the pending timer keeps its callback and its time";
    frames(60);
    EXPECT_EQ(second, 0);
}

// Both items are accepted and change the tray piece, to kind 100 and then 101, while the end is
// under way. Neither may delay the countdown, which still comes at 20 + 28 = 48 frames, or start
// another one.
TEST_F(EndOfGame, ItemsArrivingDuringTheEndStartNoSecondEnd) {
    reachDeadEnd();
    forget();
    frames(20);
    Director::instance().getEventDispatcher().dispatchCustomEvent(
        "randomChoice1");  // in the 0.8 s decision
    EXPECT_EQ(tray()->getShapeKind(), 100);
    frames(28);
    auto* cd = dynamic_cast<CountDownLayer*>(countdown());
    ASSERT_NE(cd, nullptr);
    Director::instance().getEventDispatcher().dispatchCustomEvent(
        "randomChoice2");  // during the countdown
    EXPECT_EQ(tray()->getShapeKind(), 101);
    frames(60);
    EXPECT_EQ(childrenNamed(layer, "countDownLayer"), 1);
    press(cd, "xjili");
    frames(900);
    EXPECT_EQ(events("startRota"), 1);
    EXPECT_EQ(screens(), 1);
}

// The blocker is added by hand to show that the event does not remove it when there is no
// countdown, unlike in a real rescue.
TEST_F(EndOfGame, ResueWithoutACountdownClearsTwoRowsAndNothingElse) {
    fillBoard();
    layer->addSwallow(300, 0);
    Director::instance().getEventDispatcher().dispatchCustomEvent("resue");
    const std::set<int> rows = freeRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*rows.rbegin() - *rows.begin(), 1);
    EXPECT_EQ(freeStations(), 10);
    EXPECT_NE(layer->getChildByName("swallow"), nullptr);
}

TEST_F(EndOfGame, RescueRowsFollowTheGameRandomSource) {
    // r = draw mod 5 clears rows r and r + 1, or 3 and 4 when r is 4.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        // The board is filled before seeding, so that draws made while filling cannot shift the
        // sequence. The reference generator gets the same seed, and its first draw must match the
        // one clearAndRescue uses for the row. A draw of 7 gives r = 2 and rows 2 and 3.
        fillBoard();
        GameRandom::instance().seed(seed);
        GameRandom reference;
        reference.seed(seed);
        const int r = reference.draw() % 5;
        const std::set<int> expected = r == 4 ? std::set<int>{3, 4} : std::set<int>{r, r + 1};
        layer->clearAndRescue();
        EXPECT_EQ(freeRows(), expected) << "seed " << seed;
        frames(60);
    }
}

// 11 moves of 0.07 s last 0.77 s, or 46.2 frames, so the layer is still moving after 46 frames and
// at rest after 47.
TEST_F(EndOfGame, ShakeRunsElevenMovesOfSevenHundredthsAndRestsAtTheOrigin) {
    layer->shockNodes();
    float maxX = 0, maxY = 0;
    for (int i = 0; i < 46; ++i) {
        frames(1);
        maxX = std::max(maxX, layer->getPositionX());
        maxY = std::max(maxY, layer->getPositionY());
    }
    EXPECT_NE(layer->getPosition(), Vec2(0, 0)) << "still moving at 0.766 s";
    frames(1);
    EXPECT_EQ(layer->getPosition(), Vec2(0, 0));
    // Sampled once a frame; a 0.07 s move covers up to 30 / 4.2 per frame.
    for (float m : {maxX, maxY}) {
        // The lower bound is about 22.86, because the frame nearest to a peak of 30 can miss it by
        // up to 7.14.
        EXPECT_GT(m, 30 - 30 / 4.2f);
        EXPECT_LE(m, 30);
    }
}
