// The duck meter and the duck on a live play layer: increments and threshold, the duck's flight,
// hints and lesson, its tap opening the item choice, the "randomChoice" events that replace the
// tray piece, and the score figure. The duck bar layer on a small layout of its own.
#include <cmath>

#include "DropItemsLayer.h"
#include "DuckBarLayer.h"
#include "OverlayFixture.h"
#include "layout/LayoutReader.h"
#include "layout/NodeLoaderLibrary.h"

using namespace stage;

using Duck = OverlayFixture;

// after[i] is the value expected once points[0] to points[i] have been applied to start, so the
// two lists must have the same length.
struct MeterCase {
    const char* what;
    float start;
    std::vector<int> points;
    std::vector<float> after;
};

class DuckMeter : public OverlayFixture, public ::testing::WithParamInterface<MeterCase> {};

// The value before a gain decides how it counts: below 40 it is added whole, from 40 on only half
// of it, and the sum loses its fraction. From 0, three gains of 30 give 30, then 60 because 30 is
// still below 40, then 60 + 15 = 75.
TEST_P(DuckMeter, CountsInFullBelowFortyAndHalfFromThere) {
    const MeterCase& c = GetParam();
    // With this flag already set, a full meter brings the duck without starting the lesson.
    Settings::instance().setBool("newOneDuck", true);
    gs->duckPercent = c.start;
    for (size_t i = 0; i < c.points.size(); ++i) {
        layer->taskScoreChange(c.points[i]);
        EXPECT_FLOAT_EQ(gs->duckPercent, c.after[i]) << c.what << " step " << i;
        EXPECT_FLOAT_EQ(layer->duckBar->getPercentage(), std::min(c.after[i], 100.0f)) << c.what;
        EXPECT_EQ(layer->getChildByName("DuckAlive") != nullptr, c.after[i] >= 100) << c.what;
    }
}

// The rows sit on the borders of the rule. 39 + 100 = 139 shows that a gain is not split at 40.
// From 40, gains of 1, 3 and 7 give 40.5, 41.5 and 44.5, cut to 40, 41 and 44, so a single point
// is lost there. The last row passes 100 in the meter while the bar stays at 100.
INSTANTIATE_TEST_SUITE_P(
    Gains, DuckMeter,
    ::testing::Values(MeterCase{"30, 30, 30 from empty", 0, {30, 30, 30}, {30, 60, 75}},
                      MeterCase{"a big gain below 40 counts whole", 39, {100}, {139}},
                      MeterCase{"halves truncate", 40, {1, 3, 7}, {40, 41, 44}},
                      MeterCase{"a restored meter is truncated by a zero gain", 85.7f, {0}, {85}},
                      MeterCase{"exactly a hundred brings the duck", 98, {4}, {100}},
                      MeterCase{"not capped", 99, {10, 10}, {104, 109}}));

TEST_F(Duck, ArrivesOnceFliesToItsNestAndGetsItsPicture) {
    Settings::instance().setBool("newOneDuck", true);
    gs->duckPercent = 90;
    forget();
    layer->taskScoreChange(20);
    Node* duck = layer->getChildByName("DuckAlive");
    ASSERT_NE(duck, nullptr);
    EXPECT_EQ(duck->getLocalZOrder(), 101);
    EXPECT_EQ(duck->getPosition(), layer->yuan->getPosition());
    EXPECT_EQ(sounds("music/xiaoyazichuxian1.mp3"), 1);
    layer->taskScoreChange(50);
    layer->taskScoreChange(0);
    EXPECT_EQ(childrenNamed(layer, "DuckAlive"), 1) << "no second duck while one waits";
    EXPECT_EQ(sounds("music/xiaoyazichuxian1.mp3"), 1);
    // At 60 frames a second, 14 + 1 = 15 frames are the 0.25 s after which the picture is
    // attached, and 33 more make 48 frames, the whole flight.
    frames(14);
    EXPECT_EQ(duck->getChildByName("full"), nullptr);
    frames(1);
    Node* full = duck->getChildByName("full");
    ASSERT_NE(full, nullptr) << "0.25 s into the flight";
    EXPECT_EQ(full->getPosition(), Vec2(100, 250));
    EXPECT_EQ(full->getLocalZOrder(), 2);
    frames(33);
    EXPECT_LT(duck->getPosition().distance(layer->bigDuck->getPosition()), 0.01f) << "0.8 s flight";
}

TEST_F(Duck, HintHandComesAfterThreeSecondsThenEveryThirtyPointThreePlusTwoPlays) {
    Settings::instance().setBool("newOneDuck", true);
    gs->duckPercent = 100;
    layer->taskScoreChange(0);
    forget();
    frames(179);
    EXPECT_EQ(layer->getChildByName("hand"), nullptr);
    frames(1);
    Node* hand = layer->getChildByName("hand");
    ASSERT_NE(hand, nullptr) << "3 s after the duck came";
    EXPECT_EQ(hand->getPosition(), layer->bigDuck->getPosition() + Vec2(-30, 30));
    EXPECT_EQ(sounds("music/xiaoyazichuxian.mp3"), 1);
    // The length is read from the animation itself, so the expected period follows a change of its
    // duration. A play of 1 s, for example, would give 0.3 + 2 + 30 = 32.3 s, or 1938 frames.
    const double play = SpecialEfficiency::instance()->duckFunc1()->getDuration();
    const int period = int(std::lround((0.3 + 2 * play + 30) * 60));
    // The weak pointer turns null when the old hand is destroyed. A plain pointer could mislead,
    // since the new hand may be allocated at the same address.
    WeakPtr<Node> first(hand);
    frames(period - 1);
    EXPECT_EQ(layer->getChildByName("hand"), first.get());
    frames(1);
    EXPECT_EQ(first.get(), nullptr)
        << "the next hint, " << period << " frames later, replaces the hand";
    EXPECT_NE(layer->getChildByName("hand"), nullptr);
    EXPECT_EQ(sounds("music/xiaoyazichuxian.mp3"), 2);
    // Tapped, the duck hints no more.
    layer->clickDuckCallBack();
    EXPECT_EQ(layer->getChildByName("hand"), nullptr);
}

// The flag newOneDuck is not set beforehand, which lets 95 + 10 / 2 = 100 start the lesson.
// Starting it sets the flag, so the second duck below comes without one.
TEST_F(Duck, LessonShowsWithTheFirstFullMeterOnADeviceAndLocksTheTrayUntilTheTap) {
    traySingle(2);
    gs->duckPercent = 95;
    layer->taskScoreChange(10);
    EXPECT_TRUE(Settings::instance().getBool("newOneDuck"));
    EXPECT_TRUE(gs->duckLeadActive);
    ASSERT_NE(layer->getChildByName("newone1"), nullptr);
    auto* clip = dynamic_cast<ClippingNode*>(layer->getChildByName("holesClipper"));
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->isInverted());
    EXPECT_EQ(layer->getChildByName("newone1")->getLocalZOrder(), 107);
    EXPECT_EQ(clip->getLocalZOrder(), 106);
    EXPECT_FALSE(dropAt(22)) << "the tray refuses touches during the lesson";
    frames(68);  // 1.3 s after the lesson began, with the 10 frames of the drag
    Node* content = clip->getChildByName("content");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getOpacity(), 175);
    ASSERT_NE(layer->getChildByName("hand"), nullptr);
    frames(20);
    // The tap on the duck ends the lesson.
    Node* duck = layer->getChildByName("DuckAlive");
    // The tap ends the lesson at once and also starts the 0.1 s wait for the item choice, which
    // the 10 frames below outlast.
    tap(duck->getWorldPosition());
    EXPECT_FALSE(gs->duckLeadActive);
    EXPECT_EQ(layer->getChildByName("newone1"), nullptr);
    EXPECT_EQ(layer->getChildByName("holesClipper"), nullptr);
    frames(10);
    ASSERT_NE(layer->getChildByName("itemsLayer"), nullptr);
    layer->getChildByName("itemsLayer")->removeFromParent();
    EXPECT_TRUE(dropAt(22));
    // The next full meter brings a duck without a lesson.
    layer->removeDuck();
    gs->duckPercent = 99;
    layer->taskScoreChange(2);
    EXPECT_NE(layer->getChildByName("DuckAlive"), nullptr);
    EXPECT_EQ(layer->getChildByName("newone1"), nullptr);
    EXPECT_FALSE(gs->duckLeadActive);
}

// The tap starts a wait instead of opening the choice directly. Taps during the wait and taps with
// the choice open must both end in a single itemsLayer.
TEST_F(Duck, TapOpensOneItemChoiceATenthLater) {
    Settings::instance().setBool("newOneDuck", true);
    gs->duckPercent = 100;
    layer->taskScoreChange(0);
    frames(60);
    Node* duck = layer->getChildByName("DuckAlive");
    ASSERT_NE(duck, nullptr);
    tap(duck->getWorldPosition());
    tap(duck->getWorldPosition());  // a second tap within 0.1 s
    EXPECT_EQ(layer->getChildByName("itemsLayer"), nullptr);
    frames(2);
    auto* items = dynamic_cast<DropItemsLayer*>(layer->getChildByName("itemsLayer"));
    ASSERT_NE(items, nullptr) << "0.1 s after the tap";
    EXPECT_EQ(items->getLocalZOrder(), 200);
    EXPECT_EQ(items->getPosition(), layer->getContentSize().center());
    EXPECT_EQ(LayoutAnimations::of(items)->getRunningSequenceName(), "in");
    // Taps while it is open (on the duck's place, or by hand) open no second one.
    tap(duck->getWorldPosition());
    // The direct call passes by the touch handling, so it shows that the callback itself refuses.
    // The tap before it could also have been stopped by the layer on top.
    layer->clickDuckCallBack();
    frames(10);
    EXPECT_EQ(childrenNamed(layer, "itemsLayer"), 1);
    EXPECT_NE(layer->getChildByName("DuckAlive"), nullptr)
        << "the duck stays while the player chooses";
}

// The duck is looked for again when the 0.1 s are over. It is removed by name here, without
// removeDuck, so the meter is not reset and the missing child is what holds the choice back.
TEST_F(Duck, ChoiceOpensNoLayerForADuckThatLeftMeanwhile) {
    Settings::instance().setBool("newOneDuck", true);
    gs->duckPercent = 100;
    layer->taskScoreChange(0);
    layer->clickDuckCallBack();
    layer->removeChildByName("DuckAlive");
    frames(10);
    EXPECT_EQ(layer->getChildByName("itemsLayer"), nullptr);
}

// What one item event does: the shape kind it puts in the tray, and whether it uses up the duck.
// Only the first three events send the duck away.
struct ChoiceCase {
    const char* event;
    int kind;
    bool duckLeaves;
};

class RandomChoice : public OverlayFixture, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(RandomChoice, ReplacesTheTrayPieceAtOnce) {
    const ChoiceCase& c = GetParam();
    Settings::instance().setBool("newOneDuck", true);
    gs->duckPercent = 100;
    layer->taskScoreChange(0);
    ASSERT_NE(trayPair(1, 2), nullptr);
    forget();
    Director::instance().getEventDispatcher().dispatchCustomEvent(c.event);
    DiceShape* piece = tray();
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->getShapeKind(), c.kind) << c.event;
    EXPECT_EQ(childrenNamed(layer, "choiceNodeExit"), 1) << c.event;
    // When the duck leaves, the child, the meter, the bar and the DuckComplete event change
    // together. When it stays, the meter keeps its 100 and the event is not sent.
    EXPECT_EQ(layer->getChildByName("DuckAlive") == nullptr, c.duckLeaves) << c.event;
    EXPECT_FLOAT_EQ(gs->duckPercent, c.duckLeaves ? 0 : 100) << c.event;
    EXPECT_FLOAT_EQ(layer->duckBar->getPercentage(), c.duckLeaves ? 0 : 100) << c.event;
    EXPECT_EQ(events("DuckComplete"), c.duckLeaves ? 1 : 0) << c.event;
}

INSTANTIATE_TEST_SUITE_P(Events, RandomChoice,
                         ::testing::Values(ChoiceCase{"randomChoice1", 100, true},
                                           ChoiceCase{"randomChoice2", 101, true},
                                           ChoiceCase{"randomChoice3", 102, true},
                                           ChoiceCase{"randomChoice4", 103, false},
                                           ChoiceCase{"randomChoice5", 104, false},
                                           ChoiceCase{"randomChoice6", 105, false}));

TEST_F(Duck, RemoveDuckWithoutADuckStillResetsTheMeterAndTells) {
    gs->duckPercent = 70;
    forget();
    layer->removeDuck();
    EXPECT_FLOAT_EQ(gs->duckPercent, 0);
    EXPECT_EQ(events("DuckComplete"), 1);
}

// The ending flag holds back the duck but leaves the meter full. Arrival is checked even on a call
// without points, so a gain of 0 is enough once the flag is cleared.
TEST_F(Duck, NoDuckComesWhileTheGameIsEnding) {
    Settings::instance().setBool("newOneDuck", true);
    layer->ending = true;
    gs->duckPercent = 100;
    layer->taskScoreChange(0);
    EXPECT_EQ(layer->getChildByName("DuckAlive"), nullptr);
    layer->ending = false;
    layer->taskScoreChange(0);
    EXPECT_NE(layer->getChildByName("DuckAlive"), nullptr);
}

struct FigureCase {
    int score;
    int figure;  // 0: no figure
    bool leaves;
};

// The rows fit the hundreds of the score modulo 5: 399 gives 3, 640 gives 6 mod 5 = 1, and 520 and
// 1010 give 0, which shows no figure. Exactly 100 is an exception, as the first figure comes at
// 101. The sound belongs to the step that removes a figure, so 520 has it and 560, with none left
// to remove, does not.
TEST_F(Duck, ScoreFigureFollowsEveryHundredPoints) {
    // Applied in order; each row starts from the figure the previous one left.
    const FigureCase cases[] = {{50, 0, false},  {100, 0, false}, {101, 1, false}, {150, 1, false},
                                {199, 1, false}, {200, 2, false}, {399, 3, false}, {499, 4, false},
                                {520, 0, true},  {560, 0, false}, {640, 1, false}, {1010, 0, true}};
    layer->yuan->setContentSize({110, 110});
    for (const auto& c : cases) {
        forget();
        gs->score = c.score;
        layer->manFunc();
        Node* man = layer->yuan->getChildByName("man");
        if (c.figure) {
            ASSERT_NE(man, nullptr) << c.score;
            EXPECT_EQ(man->getTag(), c.figure) << c.score;
            EXPECT_EQ(dynamic_cast<Sprite*>(man)->getPictureName(),
                      "man" + std::to_string(c.figure) + ".png");
            EXPECT_EQ(man->getPosition(), Vec2(55, 65)) << c.score;
        } else {
            EXPECT_EQ(man, nullptr) << c.score;
        }
        EXPECT_EQ(sounds("huang.mp3"), c.leaves ? 1 : 0) << c.score;
        frames(60);  // a leaving figure plays out and goes
        int figures = 0;
        // This is a test for names that begin with "man". It also counts a figure under a longer
        // name, which getChildByName would miss, so a leftover shows up here.
        for (const auto& ch : layer->yuan->getChildren())
            figures += ch->getName().rfind("man", 0) == 0;
        EXPECT_EQ(figures, c.figure ? 1 : 0) << c.score;
    }
    // 1010 - 640: the figure 1 of 640 left at 1010 (f = 0); 1110 shows picture 1 again.
    gs->score = 1110;
    layer->manFunc();
    ASSERT_NE(layer->yuan->getChildByName("man"), nullptr);
    EXPECT_EQ(layer->yuan->getChildByName("man")->getTag(), 1);
}

// --- duck bar layer ----------------------------------------------------------------------------

namespace {
// The member entries name the fields to bind on DuckBarLayer, and the id barDuck ties the
// sequence's track to the duck sprite. The single keyframe is enough because the test checks only
// which sequence runs.
const char* kDuckBarLayout = R"({
  "root": {"class": "Layer", "children": [
    {"class": "DuckBarLayer", "children": [
      {"class": "Node", "member": "pigjindutiaosp"},
      {"class": "Sprite", "member": "loadingbg"},
      {"class": "Sprite", "member": "duck", "id": "barDuck", "z": 1}
    ]}
  ]},
  "sequences": [{"name": "xiaoshi", "duration": 0.4,
                 "tracks": [{"node": "barDuck", "property": "scale", "keyframes": [{"time": 0, "value": 1}]}]}]
})";
}

TEST_F(Duck, DuckBarPlaysItsTimelineWhenADuckIsUsed) {
    NodeLoaderLibrary library;
    library.registerLoader(
        "DuckBarLayer", [] { return static_cast<Node*>(DuckBarLayer::create()); }, "Layer");
    Node* root = LayoutReader::loadFromText(kDuckBarLayout, "duckbar-test", nullptr, library);
    ASSERT_NE(root, nullptr);
    layer->addChild(root);
    DuckBarLayer* bar = nullptr;
    for (const auto& c : root->getChildren())
        if (auto* b = dynamic_cast<DuckBarLayer*>(c.get())) bar = b;
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->duck, nullptr);
    EXPECT_NE(bar->loadingbg, nullptr);
    EXPECT_NE(bar->pigjindutiaosp, nullptr);
    // The layout gives this sprite z 1, so the 5 comes from the layer's own code.
    EXPECT_EQ(bar->duck->getLocalZOrder(), 5);
    AnimationManager* animations = LayoutAnimations::of(root);
    ASSERT_NE(animations, nullptr);
    EXPECT_FALSE(animations->isRunning());
    // No duck is present here; removeDuck sends the event all the same.
    layer->removeDuck();  // dispatches "DuckComplete"
    EXPECT_EQ(animations->getRunningSequenceName(), "xiaoshi");
    // A bar outside any layout has no timeline to run; a wrong member kind is logged, left empty.
    DuckBarLayer* loose = DuckBarLayer::create();
    EXPECT_FALSE(loose->DuckComplete());
    // The result true does not mean that the node was stored: a plain Node is the wrong kind for
    // this field, which stays null.
    EXPECT_TRUE(loose->bindMember("duck", Node::create()));
    EXPECT_EQ(loose->duck, nullptr);
}
