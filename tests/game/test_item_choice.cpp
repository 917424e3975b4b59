// The item choice overlay from its layout on a live play layer: board selection, the confirm
// with its free first use and the interstitial after it, closing once, and the "play" timeline.
#include "DropItemsLayer.h"
#include "OverlayFixture.h"

using namespace stage;

// Each test goes through open(), which can be called again in the same test: after a confirm it
// raises a new duck, after a close it taps the one still waiting.
class ItemChoice : public OverlayFixture {
protected:
    void SetUp() override {
        OverlayFixture::SetUp();
        Settings::instance().setBool("newOneDuck", true);
    }
    // A waiting duck, tapped: the overlay as the player gets it.
    DropItemsLayer* open() {
        // With the meter at 100, a score change of 0 is enough to bring the duck out, so no points
        // are added. A duck kept by an earlier close skips this step.
        if (!layer->getChildByName("DuckAlive")) {
            gs->duckPercent = 100;
            layer->taskScoreChange(0);
        }
        layer->clickDuckCallBack();
        // The timeline test counts its 120 frames from the end of this wait, so a different number
        // here shifts that count.
        frames(6);
        return dynamic_cast<DropItemsLayer*>(layer->getChildByName("itemsLayer"));
    }
    // A null sprite gives a readable mismatch in the failure message instead of a crash.
    static std::string picture(Sprite* s) { return s ? s->getPictureName() : "(none)"; }
    int interstitials() { return hostCalls("irBidding/IrInterstitialAd", "showAd"); }
};

TEST_F(ItemChoice, OpensWithTheUfoSelected) {
    DropItemsLayer* items = open();
    ASSERT_NE(items, nullptr);
    const char* icons[] = {"d_shangxia_icon.png", "d_ufo_icon.png", "d_zuoyou_icon.png"};
    const char* boards[] = {"d_ban1_1.png", "d_ban2_2.png", "d_ban3_1.png"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(picture(items->icons[i].get()), icons[i]);
        EXPECT_EQ(picture(items->boards[i].get()), boards[i]);
        EXPECT_FLOAT_EQ(items->icons[i]->getScale(), i == 1 ? 1.1f : 1.0f);
    }
    // choice counts from 1 while icons and boards count from 0, so choice 2 is index 1, the one at
    // scale 1.1 above.
    EXPECT_EQ(items->choice, 2);
    // Confirmed at once, it yields the UFO.
    ASSERT_TRUE(press(items, "itemchoose"));
    frames(3);
    ASSERT_NE(tray(), nullptr);
    EXPECT_EQ(tray()->getShapeKind(), 101);
    EXPECT_EQ(layer->getChildByName("DuckAlive"), nullptr);
    EXPECT_FLOAT_EQ(gs->duckPercent, 0);
}

TEST_F(ItemChoice, SelectingABoardSwapsPicturesAndScales) {
    DropItemsLayer* items = open();
    ASSERT_NE(items, nullptr);
    struct Case {
        const char* handler;
        // The second xuan3 presses a board that is already selected, which must keep it selected
        // rather than toggle it off. For choice 3 only index 2 passes i + 1 == 3, giving
        // d_ban3_2.png at scale 1.1 and the _1 pictures at 1.0 elsewhere.
        int choice;
    } cases[] = {{"xuan1", 1}, {"xuan3", 3}, {"xuan3", 3}, {"xuan2", 2}, {"xuan1", 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(press(items, c.handler)) << c.handler;
        EXPECT_EQ(items->choice, c.choice) << c.handler;
        for (int i = 0; i < 3; ++i) {
            const bool selected = i + 1 == c.choice;
            EXPECT_EQ(picture(items->boards[i].get()),
                      "d_ban" + std::to_string(i + 1) + (selected ? "_2.png" : "_1.png"))
                << c.handler;
            EXPECT_FLOAT_EQ(items->icons[i]->getScale(), selected ? 1.1f : 1.0f) << c.handler;
        }
    }
    // Only the touch-down event selects.
    items->chooseItem3(nullptr, ControlEvent::TouchUpInside);
    EXPECT_EQ(items->choice, 1);
}

TEST_F(ItemChoice, EachBoardConfirmsItsItem) {
    struct Case {
        const char* board;
        int kind;
        const char* event;
    } cases[] = {{"xuan1", 100, "randomChoice1"},
                 {"xuan2", 101, "randomChoice2"},
                 {"xuan3", 102, "randomChoice3"}};
    for (const auto& c : cases) {
        DropItemsLayer* items = open();
        ASSERT_NE(items, nullptr) << c.board;
        forget();
        press(items, c.board);
        press(items, "itemchoose");
        press(items, "itemchoose");  // a second press gives no second item
        frames(2);
        EXPECT_EQ(events(c.event), 1) << c.board;
        EXPECT_EQ(tray()->getShapeKind(), c.kind) << c.board;
        // open() finds the overlay by name, so the old one has to be gone before the next round
        // asks for it.
        frames(40);
        EXPECT_EQ(layer->getChildByName("itemsLayer"), nullptr) << c.board;
    }
}

TEST_F(ItemChoice, FirstConfirmOnADeviceIsFreeEveryLaterOneShowsAnInterstitial) {
    for (int round = 0; round < 3; ++round) {
        DropItemsLayer* items = open();
        ASSERT_NE(items, nullptr);
        forget();
        press(items, "itemchoose");
        // forget() at the start of the round keeps earlier ads out of the count, so rounds 1 and 2
        // each expect exactly one.
        EXPECT_EQ(interstitials(), round == 0 ? 0 : 1) << "round " << round;
        EXPECT_TRUE(Settings::instance().getBool("freeDuck"));
        frames(40);
    }
    // Without mediation no interstitial, and the choice goes on.
    AdUtil::getInstance()->mediationOn = false;
    DropItemsLayer* items = open();
    forget();
    press(items, "itemchoose");
    frames(3);
    EXPECT_EQ(interstitials(), 0);
    EXPECT_EQ(tray()->getShapeKind(), 101);
}

TEST_F(ItemChoice, CloseKeepsTheDuckAndTheMeterAndAFreshOverlayComesNextTime) {
    DropItemsLayer* items = open();
    ASSERT_NE(items, nullptr);
    // Leaving the default makes two later checks meaningful: a confirm that slipped through would
    // log randomChoice3, and the fresh overlay must be back at 2.
    press(items, "xuan3");
    forget();
    ASSERT_TRUE(press(items, "closeitemchoose"));
    EXPECT_TRUE(items->closing);
    EXPECT_EQ(LayoutAnimations::of(items)->getRunningSequenceName(), "out");
    // Closing once: a confirm or a second close now changes nothing.
    press(items, "itemchoose");
    press(items, "closeitemchoose");
    frames(5);
    EXPECT_EQ(events("randomChoice3"), 0);
    EXPECT_EQ(timelines("out"), 1);
    WeakPtr<DropItemsLayer> w(items);
    // Removal is due 30 frames after the close. The two extra presses took three frames each and
    // the wait above five, so these 18 lead to frame 29, the last with the overlay still attached.
    frames(30 - 2 * 3 - 5 - 1);
    EXPECT_NE(w.get(), nullptr);
    EXPECT_EQ(w->getParent(), layer);
    frames(1);
    // Passes whether the overlay has been freed or only detached from the layer.
    EXPECT_EQ(w.get() ? w->getParent() : nullptr, nullptr) << "removed 0.5 s after the close";
    EXPECT_EQ(layer->getChildByName("itemsLayer"), nullptr);
    EXPECT_NE(layer->getChildByName("DuckAlive"), nullptr);
    EXPECT_FLOAT_EQ(gs->duckPercent, 100);
    DropItemsLayer* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->closing);
    EXPECT_EQ(again->choice, 2);
}

TEST_F(ItemChoice, PlayTimelineRunsEveryTwoSecondsWhileOpen) {
    DropItemsLayer* items = open();
    ASSERT_NE(items, nullptr);
    forget();
    // Loaded in the frame open() ended with: "play" 120 frames later, then every 120.
    frames(119);
    EXPECT_EQ(timelines("play"), 0);
    frames(1);
    EXPECT_EQ(timelines("play"), 1);
    frames(120);
    EXPECT_EQ(timelines("play"), 2);
    press(items, "closeitemchoose");
    // Long enough for two more runs, had the timer survived the close.
    frames(240);
    EXPECT_EQ(timelines("play"), 2) << "closing stops it";
}
