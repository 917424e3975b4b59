// The tutorial through whole launches of the app: the first launch leads through the four
// scripted placements with their overlays, open stations and hand hints; a later launch never
// shows it; going to the background during it saves nothing; a restart ends it.
#include <set>

#include "AppLaunchFixture.h"
#include "NewPlayerLead.h"

using namespace stage;

class Tutorial : public AppLaunchFixture {
protected:
    // The stage overlay's picture ("" when there is none).
    std::string overlay() const {
        auto* b = play() ? dynamic_cast<Button*>(play()->getChildByName("newone")) : nullptr;
        return b ? b->getBackgroundPictureForState(ControlState::Normal) : "";
    }
    // The free stations.
    std::set<int> open() const {
        std::set<int> keys;
        for (auto& w : play()->stations)
            if (!w->getStationType()) keys.insert(w->getTag());
        return keys;
    }
    bool hand() const { return play()->getChildByName("hand") != nullptr; }
};

TEST_F(Tutorial, FirstLaunchLeadsThroughTheFourScriptedPlacements) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    ASSERT_TRUE(launch());
    GameState* gs = GameState::getInstance();
    GameHallLayer* layer = play();

    // Stage 4: only 22 open, the meter at 85 %, a single 1 in the tray, the drag hint.
    EXPECT_EQ(overlay(), "board_blackBox4.png");
    auto* veil = dynamic_cast<Button*>(layer->getChildByName("newone"));
    ASSERT_NE(veil, nullptr);
    EXPECT_EQ(veil->getLocalZOrder(), 103);
    EXPECT_EQ(veil->getOpacity(), 175);
    EXPECT_FALSE(veil->isEnabled()) << "the overlay takes no touches";
    EXPECT_EQ(layer->nShape->getLocalZOrder(), 104);
    EXPECT_EQ(open(), (std::set<int>{22}));
    EXPECT_FLOAT_EQ(gs->duckPercent, 85);
    EXPECT_FLOAT_EQ(layer->duckBar->getPercentage(), 85);
    EXPECT_TRUE(hand());
    DiceShape* piece = landedTray();
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->getShapeKind(), 1);
    EXPECT_EQ(piece->getTopColorType(), 1);
    EXPECT_EQ(gs->tutorialStep, 3);
    EXPECT_FALSE(dropOn(12)) << "a blocked station takes nothing";
    ASSERT_TRUE(dropOn(22));

    // Stage 3: 11 and 12 open, no rotation, the piece 2-1. The first veil is forgotten and the
    // next one decodes on the workers.
    EXPECT_EQ(overlay(), "board_blackBox3.png");
    EXPECT_EQ(TextureCache::instance().get("board_blackBox4.png"), nullptr);
    EXPECT_TRUE(testsupport::drainUntil(
        [] { return TextureCache::instance().get("board_blackBox2.png") != nullptr; }));
    EXPECT_EQ(open(), (std::set<int>{11, 12}));
    EXPECT_FALSE(gs->rotationEnabled);
    EXPECT_TRUE(hand());
    piece = landedTray();
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->getShapeKind(), 2);
    EXPECT_EQ(piece->getTopColorType(), 2);
    EXPECT_EQ(piece->getDownColrType(), 1);
    tap(piece->getWorldPosition());
    step(10);
    EXPECT_EQ(piece->getNowRotiType(), "Left") << "tapping does not turn the piece at stage 3";
    ASSERT_TRUE(dropOn(11));
    EXPECT_EQ(valueAt(11), 2);
    EXPECT_EQ(valueAt(12), 1);

    // Stage 2: 13 and 23 open, the tap hint; the piece 1-2 turns upright.
    EXPECT_EQ(open(), (std::set<int>{13, 23}));
    EXPECT_TRUE(gs->rotationEnabled);
    EXPECT_NE(layer->getChildByName("tap"), nullptr);
    piece = landedTray();
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->getTopColorType(), 1);
    EXPECT_EQ(piece->getDownColrType(), 2);
    for (int i = 0; i < 4 && piece->getNowRotiType() != "Top"; ++i) {
        tap(piece->getWorldPosition());
        step(10);
    }
    ASSERT_EQ(piece->getNowRotiType(), "Top");
    EXPECT_EQ(layer->getChildByName("tap"), nullptr) << "the turn ends the tap lesson";
    EXPECT_EQ(overlay(), "board_blackBox2.png");
    EXPECT_TRUE(hand());
    ASSERT_TRUE(dropOn(23));
    EXPECT_EQ(valueAt(23), 1);
    EXPECT_EQ(valueAt(13), 2);

    // Stage 1: 12 and 22 open as soon as their 1s have merged into 23 (never while they hold dice).
    EXPECT_EQ(overlay(), "board_blackBox1.png");
    EXPECT_TRUE(occupied(12));
    EXPECT_TRUE(occupied(22));
    step(30);
    EXPECT_EQ(open(), (std::set<int>{12, 22}));
    EXPECT_EQ(valueAt(23), 2);
    piece = landedTray();
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->getNowRotiType(), "Top") << "the last lesson piece stands upright";
    EXPECT_EQ(piece->getTopColorType(), 1);
    ASSERT_TRUE(dropOn(22));

    // The end: every empty station free, no overlay, no hand, no veil kept.
    EXPECT_EQ(gs->tutorialStep, -1);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(TextureCache::instance().get("board_blackBox" + std::to_string(k) + ".png"),
                  nullptr)
            << k;
    EXPECT_EQ(overlay(), "");
    EXPECT_FALSE(hand());
    step(120);
    for (auto& w : layer->stations)
        EXPECT_EQ(w->getStationType(), layer->diceOnKey(w->getTag()) != nullptr) << w->getTag();
    EXPECT_EQ(layer->getChildByName("tap"), nullptr);
}

TEST_F(Tutorial, LaterLaunchNeverShowsIt) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    ASSERT_TRUE(launch());
    ASSERT_EQ(overlay(), "board_blackBox4.png");
    ASSERT_TRUE(launch());
    EXPECT_EQ(GameState::getInstance()->tutorialStep, -1);
    EXPECT_EQ(overlay(), "");
    EXPECT_FALSE(hand());
    EXPECT_EQ(open().size(), 25u);
    EXPECT_FLOAT_EQ(GameState::getInstance()->duckPercent, 0);
}

TEST_F(Tutorial, GoingToTheBackgroundDuringItSavesNothing) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    ASSERT_TRUE(launch());
    ASSERT_TRUE(dropOn(22));
    driver->background();
    EXPECT_EQ(Settings::instance().getString("DiceInfo"), "");
    driver->foreground();
    ASSERT_TRUE(launch());
    EXPECT_EQ(open().size(), 25u) << "the next launch starts a normal, empty game";
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(GameState::getInstance()->score, 0);
}

TEST_F(Tutorial, RestartEndsItAndTheNewGameIsPlain) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    ASSERT_TRUE(launch());
    ASSERT_TRUE(dropOn(22));
    landedTray();
    GameHallLayer* old = play();
    ASSERT_TRUE(press(panel(), "1"));
    GameState* gs = GameState::getInstance();
    EXPECT_EQ(gs->tutorialStep, -1);
    EXPECT_TRUE(gs->rotationEnabled);
    EXPECT_EQ(old->getChildByName("newone"), nullptr);
    EXPECT_EQ(old->getChildByName("hand"), nullptr);
    step(40);
    ASSERT_NE(play(), old);
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(open().size(), 25u);
    DiceShape* piece = landedTray();
    ASSERT_NE(piece, nullptr);
    EXPECT_TRUE(dropOn(0)) << "a plain game: any station takes the piece";
}
