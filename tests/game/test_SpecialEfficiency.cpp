// The effects service: frame animations (sheet, frames and timing), the die with its shadow,
// the fall-off path, the particle link and the two tutorial hand gestures, on the headless
// driver with the generated sheets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "SpecialEfficiency.h"
#include "game/GameTestSupport.h"

using namespace stage;

namespace {

// The tests share one service instance, reached through fx(), and the effects it builds attach to
// the play layer that the base fixture supplies. Animations are returned for the caller to run,
// while links and hand gestures start their own actions and advance only as the test steps frames.
class SpecialEfficiency : public gametest::GameTest {
protected:
    ::SpecialEfficiency* fx() { return ::SpecialEfficiency::instance(); }

    // The tray stand-in the gestures start from.
    Node* addTray(const Vec2& at) {
        // The gestures look the tray up by this name among the layer's children, so it must be
        // added before a gesture starts.
        Node* tray = Node::create();
        tray->setName("nodeShape");
        tray->setPosition(at);
        layer->addChild(tray);
        return tray;
    }
};

// Patterns with a single %d may leave b out: printf-style calls ignore surplus arguments, so the
// default 0 does no harm.
std::string fmt(const char* pattern, int a, int b = 0) {
    char buf[64];
    snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

// --- frame animations --------------------------------------------------------------------------

struct AnimationCase {
    const char* name;
    // A factory rather than a finished animation, so the sheet is loaded inside the test loop,
    // under the trace of its own case.
    std::function<Animate*(::SpecialEfficiency*)> make;
    const char* sheet;
    std::vector<std::string> frames;
    double secondsPerFrame;
};

std::vector<std::string> named(const char* pattern, int v, int first, int last) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) out.push_back(fmt(pattern, v, i));
    return out;
}

// Like named, for sheets whose frames carry just a running number: (21, 30) gives ten names.
std::vector<std::string> numbered(const char* pattern, int first, int last) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) out.push_back(fmt(pattern, i));
    return out;
}

std::vector<AnimationCase> animationCases() {
    using FX = ::SpecialEfficiency;
    // Values outside a sheet's range fall back to 1 instead of failing, so the cases sit on both
    // sides of the limits: for diuFunc, 7 keeps its own frames while 0 and 9 play those of value
    // 1.
    return {
        {"diuFunc(3)", [](FX* f) { return f->diuFunc(3); }, "diu.plist",
         named("diu%d_%d.png", 3, 1, 8), 0.045},
        {"diuFunc(0) takes value 1", [](FX* f) { return f->diuFunc(0); }, "diu.plist",
         named("diu%d_%d.png", 1, 1, 8), 0.045},
        {"diuFunc(9) takes value 1", [](FX* f) { return f->diuFunc(9); }, "diu.plist",
         named("diu%d_%d.png", 1, 1, 8), 0.045},
        {"diuFunc(7)", [](FX* f) { return f->diuFunc(7); }, "diu.plist",
         named("diu%d_%d.png", 7, 1, 8), 0.045},
        {"baozhaFunc(5)", [](FX* f) { return f->baozhaFunc(5); }, "baozha.plist",
         named("bao%d_%d.png", 5, 1, 8), 0.054},
        {"baozhaFunc(999) takes value 1", [](FX* f) { return f->baozhaFunc(999); }, "baozha.plist",
         named("bao%d_%d.png", 1, 1, 8), 0.054},
        {"suikuaiFunc(2)", [](FX* f) { return f->suikuaiFunc(2); }, "suikuai.plist",
         named("suikuai%d_%d.png", 2, 1, 28), 0.054},
        {"shaiziFunc", [](FX* f) { return f->shaiziFunc(); }, "shaizi.plist",
         numbered("zhuand1_%d.png", 1, 66), 0.09},
        {"guangHuangFunc(6)", [](FX* f) { return f->guangHuangFunc(6); }, "guanghuang.plist",
         named("huang%d_%d.png", 6, 1, 12), 0.02},
        {"guangHuangFunc(-1) takes value 1", [](FX* f) { return f->guangHuangFunc(-1); },
         "guanghuang.plist", named("huang%d_%d.png", 1, 1, 12), 0.02},
        {"dropFunc(4)", [](FX* f) { return f->dropFunc(4); }, "drop.plist",
         named("jin%d_%d.png", 4, 1, 8), 0.15},
        {"dropFunc(8) takes value 1", [](FX* f) { return f->dropFunc(8); }, "drop.plist",
         named("jin%d_%d.png", 1, 1, 8), 0.15},
        {"huangFunc(7)", [](FX* f) { return f->huangFunc(7); }, "huang.plist",
         named("h%d_%d.png", 7, 1, 8), 0.03},
        {"huangFunc(0) takes value 1", [](FX* f) { return f->huangFunc(0); }, "huang.plist",
         named("h%d_%d.png", 1, 1, 8), 0.03},
        {"manFunc runs 5 down to 1",
         [](FX* f) { return f->manFunc(); },
         "man.plist",
         {"man5.png", "man4.png", "man3.png", "man2.png", "man1.png"},
         0.16},
        {"duckFunc1", [](FX* f) { return f->duckFunc1(); }, "duckPlay.plist",
         numbered("d_duck_play%d.png", 21, 30), 0.06},
        {"loadingFunc", [](FX* f) { return f->loadingFunc(); }, "loading.plist",
         numbered("dice%d.png", 1, 6), 0.24},
        {"ufoAniFunc", [](FX* f) { return f->ufoAniFunc(); }, "ufo.plist",
         numbered("d_ufo_%d.png", 1, 38), 0.04},
        {"AirCraftFunc", [](FX* f) { return f->AirCraftFunc(); }, "AirCraft.plist",
         numbered("aircraft%d.png", 1, 30), 0.1},
    };
}

TEST_F(SpecialEfficiency, AnimationsPlayTheirSheetsFramesInOrderOnceAtTheirPace) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    auto& cache = SpriteFrameCache::instance();
    for (const auto& c : animationCases()) {
        SCOPED_TRACE(c.name);
        Animate* a = c.make(fx());
        ASSERT_NE(a, nullptr);
        // Checked after the factory has run, because making the animation is what loads its sheet.
        // The frame lookups below rely on that too.
        EXPECT_TRUE(cache.isSheetLoaded(c.sheet));
        Animation* anim = a->getAnimation();
        EXPECT_EQ(anim->getLoops(), 1u);
        const auto& frames = anim->getFrames();
        // Must stop the test on a mismatch, as the loop below indexes the expected names by the
        // position of the actual frames.
        ASSERT_EQ(frames.size(), c.frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            SpriteFrame* expected = cache.getSpriteFrameByName(c.frames[i]);
            ASSERT_NE(expected, nullptr) << c.frames[i] << " is not in " << c.sheet;
            // Compares frame objects, not names: the animation has to hold the very frame the
            // cache hands out for that name, at that place in the order.
            EXPECT_EQ(frames[i].frame.get(), expected)
                << "frame " << i << " should be " << c.frames[i];
            // A frame's time is its units times the delay per unit, so the check holds however the
            // animation splits the two.
            EXPECT_NEAR(frames[i].units * anim->getDelayPerUnit(), c.secondsPerFrame, 1e-6);
        }
        // The length is the frame time multiplied by the count, for instance 5 x 0.16 = 0.8 s for
        // manFunc. The tolerance is wider than for one frame because rounding adds up.
        EXPECT_NEAR(a->getDuration(), c.secondsPerFrame * double(c.frames.size()), 1e-5);
    }
    // Covers the log lines of the whole table. The message is evaluated only on failure, so
    // front() is not called on an empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(SpecialEfficiency, AnAnimationShowsItsFramesOnAPictureAndStopsAtTheLast) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    Sprite* s = Sprite::create("ui1/dice1_1.png");
    layer->addChild(s);
    s->runAction(fx()->manFunc());
    auto& cache = SpriteFrameCache::instance();
    stepFrames(1);
    // The first frame replaces the sprite's own picture on the first step, without waiting out a
    // frame time.
    EXPECT_EQ(s->getSpriteFrame(), cache.getSpriteFrameByName("man5.png"));
    stepSeconds(1.0);  // 5 x 0.16 s
    // A finished animation leaves its last frame on the sprite and does not bring back the picture
    // it had before.
    EXPECT_EQ(s->getSpriteFrame(), cache.getSpriteFrameByName("man1.png"));
    EXPECT_EQ(s->getNumberOfRunningActions(), 0u);
}

TEST_F(SpecialEfficiency, AMissingSheetGivesAnEmptyAnimationAndALogLine) {
    // Its frames are nowhere: the animation has nothing to show but still runs in a sequence.
    FileUtils::instance().setSearchPaths({});
    // With no search paths and the root in the temporary data directory, the sheet cannot be found
    // on disk.
    FileUtils::instance().setResourceRoot(data.path());
    SpriteFrameCache::instance().removeAll();  // forget the sheets earlier tests loaded
    Animate* a = fx()->diuFunc(2);
    // The result is still a usable object, so callers can put it in a sequence without a null
    // check. With no frames it lasts 0 s and the next action follows at once.
    EXPECT_TRUE(a->getAnimation()->getFrames().empty());
    EXPECT_EQ(a->getDuration(), 0);
    EXPECT_GE(warningsWith("diu.plist"), 1u);
}

// --- the die with its shadow ---------------------------------------------------------------------

TEST_F(SpecialEfficiency, DiceBelowSevenGetACentredShadowBehindThem) {
    struct Case {
        int value;
        bool shadow;
    };
    // 6 and 7 are the two sides of the limit. The values from 100 up show that the rule is a plain
    // "below seven" and that their pictures follow the same naming pattern.
    for (const Case c :
         {Case{1, true}, Case{6, true}, Case{7, false}, Case{100, false}, Case{102, false}}) {
        SCOPED_TRACE(c.value);
        Sprite* die = fx()->createDiceWithShadow(c.value);
        ASSERT_NE(die, nullptr);
        EXPECT_EQ(die->getPictureName(), fmt("ui1/dice%d_1.png", c.value));
        auto* shadow = dynamic_cast<Sprite*>(die->getChildByName("shadow"));
        // Asserts presence and absence alike. The loop then skips the values without a shadow, so
        // the pointer is not null in the checks after it.
        ASSERT_EQ(shadow != nullptr, c.shadow);
        EXPECT_EQ(die->getChildrenCount(), c.shadow ? 1u : 0u);
        if (!shadow) continue;
        EXPECT_EQ(shadow->getPictureName(), "ui1/dice_projection.png");
        // A negative order draws a child behind its parent, which keeps the shadow from covering
        // the die's face.
        EXPECT_EQ(shadow->getLocalZOrder(), -1);
        // A child's position is measured in its parent's own space, so half the die's size is its
        // centre wherever the die itself stands.
        EXPECT_EQ(shadow->getPosition(), die->getContentSize().center());
    }
}

TEST_F(SpecialEfficiency, ShadowsAreCentredOnTheGeneratedPicture) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    Sprite* die = fx()->createDiceWithShadow(6);
    // The centring check would pass for a picture of size zero, with both points at (0, 0). A real
    // width gives it meaning.
    EXPECT_GT(die->getContentSize().width, 0);
    EXPECT_EQ(die->getChildByName("shadow")->getPosition(), die->getContentSize().center());
}

// --- the fall-off path ---------------------------------------------------------------------------

TEST_F(SpecialEfficiency, TileBzFollowsItsFourDrawsExactly) {
    for (uint32_t seed : {1u, 2u, 3u, 77u, 1766400000u, 4294967295u}) {
        SCOPED_TRACE(seed);
        auto& rnd = GameRandom::instance();
        rnd.seed(seed);
        // The draws are taken in order first, then the generator is seeded again so that tileBz
        // receives the same four numbers. One draw more or fewer inside it, or another order,
        // would break the match.
        const int r1 = rnd.draw(), r2 = rnd.draw(), r3 = rnd.draw(), r4 = rnd.draw();
        rnd.seed(seed);
        // The start point takes no part in the expected values: the path is relative to where the
        // piece stands.
        const BezierConfig c = fx()->tileBz(Vec2(123, 456));
        Vec2 cp2, end;
        // The first draw picks the shape and the other three its points. With r1 % 3 = 0, r2 =
        // 310, r3 = 742 and r4 = 1000, the control point is (-10, 542) and the end (-100, -1500).
        // A remainder of 0 gives a negative zero, which still compares equal to 0.
        switch (r1 % 3) {
            case 0:
                cp2 = {-float(r2 % 150), float(r3 % 100 + 500)};
                end = {-float(r4 % 150), -1500};
                break;
            case 1:
                cp2 = {-float(r2 % 100), -float(r3 % 100)};
                end = {-float(r4 % 250), -1500};
                break;
            default:
                cp2 = {float(r2 % 150), float(r3 % 100 + 500)};
                end = {float(r4 % 150), -1500};
                break;
        }
        EXPECT_EQ(c.controlPoint1, Vec2(0, 0));
        EXPECT_EQ(c.controlPoint2, cp2);
        EXPECT_EQ(c.endPosition, end);
    }
}

TEST_F(SpecialEfficiency, TileBzCasesComeEquallyOftenAndAllEnd1500Below) {
    // A fixed seed makes the counts the same on each run, so the tolerance below cannot fail by
    // chance from one run to the next.
    GameRandom::instance().seed(20251222);
    int counts[3] = {0, 0, 0};
    const int n = 6000;
    for (int i = 0; i < n; ++i) {
        const BezierConfig c = fx()->tileBz(Vec2());
        ASSERT_EQ(c.endPosition.y, -1500);
        ASSERT_EQ(c.controlPoint1, Vec2(0, 0));
        const Vec2 cp = c.controlPoint2, end = c.endPosition;
        // The cases tell apart by shape: case 1 dips below the start, case 0 rises and falls
        // to the left, case 2 to the right.
        if (cp.y <= 0) {
            // The height tells this case apart without doubt: here it lies from -99 to 0, while
            // the rising paths start at 500.
            ASSERT_GE(cp.y, -99);
            ASSERT_TRUE(cp.x <= 0 && cp.x >= -99 && end.x <= 0 && end.x >= -249);
            ++counts[1];
        } else {
            ASSERT_TRUE(cp.y >= 500 && cp.y <= 599);
            ASSERT_TRUE(std::abs(cp.x) <= 149 && std::abs(end.x) <= 149);
            // Tests the product rather than the two signs, because either x may be 0 and that
            // belongs to both sides.
            ASSERT_FALSE(cp.x * end.x < 0) << "a rising path keeps to one side";
            // The end is looked at too, since a control point with x = 0 does not show which side
            // the path takes.
            ++counts[cp.x < 0 || end.x < 0 ? 0 : 2];  // both 0 (1 in 22500) counts as case 2
        }
    }
    // 2000 expected each; 5 standard deviations is about 180.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(counts[k], n / 3, 180) << "case " << k;
}

// --- the clock
// -------------------------------------------------------------------------------------

TEST_F(SpecialEfficiency, NowTimeIsTheWallClockInWholeSeconds) {
    EXPECT_EQ(::SpecialEfficiency::getNowTime(), gametest::kEpoch);
    stepSeconds(2.5);
    // The half second is dropped, not rounded: 2.5 s on the clock count as 2.
    EXPECT_EQ(::SpecialEfficiency::getNowTime(), gametest::kEpoch + 2);
}

// --- the particle link
// -----------------------------------------------------------------------------

TEST_F(SpecialEfficiency, LinkDrawsAStreakAndTwoTrailsThatStopAfterTheirRun) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    const Vec2 from(100, 200), to(400, 600);
    // Only the first trail is returned. The second one and the streak have to be found among the
    // layer's children.
    ParticleEmitter* a = fx()->linkTwoBoxParticle(from, to);
    ASSERT_NE(a, nullptr);
    ParticleEmitter* b = nullptr;
    MotionStreak* streak = nullptr;
    for (const auto& c : layer->getChildren()) {
        if (auto* e = dynamic_cast<ParticleEmitter*>(c.get()); e && e != a) b = e;
        if (auto* m = dynamic_cast<MotionStreak*>(c.get())) streak = m;
    }
    ASSERT_NE(b, nullptr);
    ASSERT_NE(streak, nullptr);
    EXPECT_EQ(streak->getLocalZOrder(), 60);
    EXPECT_EQ(a->getLocalZOrder(), 61);
    EXPECT_EQ(b->getLocalZOrder(), 62);
    EXPECT_EQ(a->getParent(), layer.get());
    EXPECT_FLOAT_EQ(a->getLife(), 1.5f);
    const Vec2 d = to - from;
    // The arguments are x before y, which measures clockwise from straight up. For the step (300,
    // 400) that is about 36.87 degrees, and the added 180 turns the trail back towards its start,
    // to about 216.87.
    EXPECT_NEAR(a->getRotation(), std::atan2(d.x, d.y) * 180 / kPi + 180, 1e-3);
    EXPECT_EQ(a->getPosition(), from);
    EXPECT_EQ(b->getPosition(), from);
    EXPECT_EQ(streak->getPosition(), from);
    // The trails are placed but idle when the call returns. Emission begins with the actions, once
    // frames run.
    EXPECT_FALSE(a->isActive());

    stepFrames(2);
    EXPECT_TRUE(a->isActive());
    EXPECT_TRUE(b->isActive());
    // With the two frames before it this is about 0.63 s, inside the wait that ends at 0.8 s. The
    // next 0.3 s step reaches about 0.93 s, past it.
    stepSeconds(0.6);  // the 0.5 s move is over, the 0.3 s wait runs
    EXPECT_EQ(a->getPosition(), to);
    EXPECT_EQ(b->getPosition(), to);
    EXPECT_TRUE(a->isActive());
    stepSeconds(0.3);
    EXPECT_FALSE(a->isActive());
    EXPECT_FALSE(b->isActive());
    EXPECT_EQ(streak->getPosition(), to);
}

TEST_F(SpecialEfficiency, ASpentLinkLeavesTheLayer) {
    // Nothing of a link is drawn once its trails' particles and its streak's points are gone;
    // then it goes, or a long game's layer holds hundreds of spent effects updated each frame.
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    auto effects = [&] {
        int n = 0;
        for (const auto& c : layer->getChildren())
            n += dynamic_cast<ParticleEmitter*>(c.get()) || dynamic_cast<MotionStreak*>(c.get());
        return n;
    };
    for (int i = 0; i < 3; ++i) fx()->linkTwoBoxParticle(Vec2(100, 200 + 50 * i), Vec2(400, 600));
    fx()->linkTwoBoxParticle(Vec2(50, 50), Vec2(50, 50));
    // Three full links bring two trails and a streak each, and the link to itself brings its
    // streak alone: 9 + 1 = 10.
    EXPECT_EQ(effects(), 3 * 3 + 1);
    stepSeconds(1.4);
    EXPECT_EQ(effects(), 3 * 3 + 1) << "the streaks still fade";
    // The trails stop emitting at 0.8 s and their particles live about 1.5 s, so the last are gone
    // near 2.3 s. At 4.4 s nothing of a link may remain.
    stepSeconds(3);
    EXPECT_EQ(effects(), 0);
}

TEST_F(SpecialEfficiency, LinkToItselfShowsOnlyTheStreak) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    // Nothing else is seen to own this emitter, as it has no parent, so the test holds a reference
    // while it inspects it.
    RefPtr<ParticleEmitter> a = fx()->linkTwoBoxParticle(Vec2(50, 50), Vec2(50, 50));
    ASSERT_TRUE(a);
    // Callers still get an emitter for a link of no length, but it is not on the layer and must
    // not be taken for a visible effect.
    EXPECT_EQ(a->getParent(), nullptr);
    ASSERT_EQ(layer->getChildrenCount(), 1u);
    EXPECT_NE(dynamic_cast<MotionStreak*>(layer->getChildren()[0].get()), nullptr);
}

TEST_F(SpecialEfficiency, NodeEffectsNeedAPlayLayer) {
    ::GameState::getInstance()->playLayer = nullptr;
    EXPECT_EQ(fx()->linkTwoBoxParticle(Vec2(0, 0), Vec2(10, 10)), nullptr);
    Sprite* hand = Sprite::create("zhi.png");
    fx()->leadMoveFunc(hand, Vec2(1, 1));
    fx()->loadHandClick(hand);
    // Without a play layer both gestures return before touching the hand, so it keeps no
    // half-started loop.
    EXPECT_EQ(hand->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(layer->getChildrenCount(), 0u);
}

// --- tutorial hand gestures
// --------------------------------------------------------------------------

TEST_F(SpecialEfficiency, DragGestureLoopsFromTheTrayToTheTarget) {
    addTray(Vec2(320, 220));
    Sprite* hand = Sprite::create("zhi.png");
    layer->addChild(hand, 105);
    // The pressing point is the tray's position moved by (-50, 50), from (320, 220) to (270, 270).
    // The hand rests 200 to the right of it and slides in from there.
    const Vec2 s(270, 270), rest(470, 270), target(500, 700);
    fx()->leadMoveFunc(hand, target);
    // The hand is put at its resting place by the call itself, before any frame runs.
    EXPECT_EQ(hand->getPosition(), rest);

    struct Check {
        double at;  // seconds since the start of the loop
        Vec2 position;
        const char* picture;
        int opacity;  // -1: not checked
    };
    // One round lasts 3.1 s, so the last check at 3.8 s falls 0.7 s into the second round and must
    // match the first. The drag ends at the target moved by (-80, 80), here (420, 780).
    const Check loop[] = {
        {0.7, s, "zhi.png", 255},                        // moved in (0.6 s), waiting (0.2 s)
        {1.1, s, "zhi1.png", 255},                       // pressed, shrinking
        {2.1, target + Vec2(-80, 80), "zhi1.png", 255},  // dragged to the target (0.8 s)
        {3.0, target + Vec2(-80, 80), "zhi1.png", 0},    // grown back, faded, waiting
        {3.8, s, "zhi.png", 255},                        // back at rest at 3.1 s, moved in again
    };
    double now = 0;
    for (const auto& c : loop) {
        SCOPED_TRACE(c.at);
        // The times count from the start, so each step covers just the difference: 0.7, then 0.4,
        // 1.0, 0.9 and 0.8 s.
        stepSeconds(c.at - now);
        now = c.at;
        EXPECT_EQ(hand->getPosition(), c.position);
        EXPECT_EQ(hand->getPictureName(), c.picture);
        EXPECT_EQ(hand->getOpacity(), c.opacity);
    }
    // The second round has not pressed yet. A scale other than 1 here would mean the shrinking
    // builds up from round to round.
    EXPECT_NEAR(hand->getScale(), 1.0f, 1e-6);
}

TEST_F(SpecialEfficiency, TapGestureShowsTheHintAndDimsTheOverlay) {
    addTray(Vec2(320, 220));
    Button* overlay = Button::create("board_blackBox2.png");
    // Gives the disabled state a picture of its own, so that finding it empty later proves the
    // gesture cleared it.
    overlay->setBackgroundPictureForState("board_blackBox2.png", ControlState::Disabled);
    layer->addChild(overlay, 103, std::string("newone"));
    Sprite* hand = Sprite::create("zhi.png");
    layer->addChild(hand, 105);
    fx()->loadHandClick(hand);
    fx()->loadHandClick(hand);  // a second lesson keeps one hint

    EXPECT_EQ(hand->getPosition(), Vec2(270, 270));
    int taps = 0;
    // Counted by hand, because a lookup by name returns a single child and would hide a second
    // hint.
    for (const auto& c : layer->getChildren()) taps += c->getName() == "tap";
    EXPECT_EQ(taps, 1);
    auto* tap = dynamic_cast<Sprite*>(layer->getChildByName("tap"));
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->getPictureName(), "tap.png");
    EXPECT_EQ(tap->getPosition(), Vec2(320, 220));
    EXPECT_EQ(tap->getLocalZOrder(), 105);
    // The overlay is found by its name, and its normal and pressed pictures change together, so
    // touching it does not bring the darker look back.
    EXPECT_EQ(overlay->getBackgroundPictureForState(ControlState::Normal), "board_blackBox0.png");
    EXPECT_EQ(overlay->getBackgroundPictureForState(ControlState::Pressed), "board_blackBox0.png");
    EXPECT_EQ(overlay->getBackgroundPictureForState(ControlState::Disabled), "");

    // No frame has run since the earlier calls, so after this the single new loop starts at time 0
    // and the sampled times below hold.
    hand->stopAllActions();  // one loop to watch
    fx()->loadHandClick(hand);
    tap = dynamic_cast<Sprite*>(layer->getChildByName("tap"));
    ASSERT_NE(tap, nullptr);
    // Sampled every frame: the extremes of each phase and the plateaus between them.
    float handMin = 1, tapMax = 1;
    int tapMinOpacity = 255;
    for (int f = 0; f < 54; ++f) {  // 0.9 s: the tap's first pulse (0.2 + 0.3 + 0.3 s) is over
        stepFrames(1);
        // A phase can peak between two checks, so the extremes are gathered frame by frame instead
        // of being read at one chosen moment.
        handMin = std::min(handMin, hand->getScale());
        tapMax = std::max(tapMax, tap->getScale());
        // The type is spelled out so that both arguments convert to int and min can compare them.
        tapMinOpacity = std::min<int>(tapMinOpacity, tap->getOpacity());
    }
    // The tolerances for the hint are loose because its turning points may fall between two
    // frames.
    EXPECT_NEAR(tapMax, 1.2f, 0.01f);          // the hint pulsed to 1.2 ...
    EXPECT_NEAR(tapMinOpacity, 150, 3);        // ... and 150 at 0.5 s
    EXPECT_NEAR(tap->getScale(), 1.0f, 1e-4);  // and rests until its next pulse at 1.0 s
    EXPECT_EQ(tap->getOpacity(), 255);
    // The lowest scale found so far is kept, so this adds nine frames to the 54 before: 63 / 60 =
    // 1.05 s.
    for (int f = 0; f < 9; ++f) {  // 1.05 s
        stepFrames(1);
        handMin = std::min(handMin, hand->getScale());
    }
    EXPECT_NEAR(handMin, 0.7f, 1e-3);  // the hand shrank to 0.7 by 1.0 s
    EXPECT_EQ(hand->getOpacity(), 255);
    stepSeconds(1.9);  // 2.95 s: five scales (2.5 s) and the 0.3 s fade are over
    EXPECT_EQ(hand->getOpacity(), 0);
    EXPECT_NEAR(hand->getScale(), 1.0f, 1e-4);
    stepSeconds(0.5);  // 3.45 s: faded in again by 3.4 s, shrinking until 3.9 s
    EXPECT_EQ(hand->getOpacity(), 255);
    // Asks for no exact scale, as the sample falls in the middle of a shrink. Being under 1 is
    // enough to show that the loop has begun again.
    EXPECT_LT(hand->getScale(), 1.0f);
    // This gesture scales and fades the hand but does not move it, so a full round later it is
    // still at its first place.
    EXPECT_EQ(hand->getPosition(), Vec2(270, 270));
}

}  // namespace
