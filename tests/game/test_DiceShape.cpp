// Tray pieces: value draws by score, the scripted, hinted and restored pieces, the entry
// animation, item pieces, and rotation by tap (with the tutorial's rotation lesson).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "DiceShape.h"
#include "Station.h"
#include "game/GameTestSupport.h"

using namespace stage;

namespace {

// A wall clock the test sets by hand, so each piece can reseed with a second of its own.
class HandClock : public WallClock {
public:
    int64_t nowSeconds() const override { return now; }
    // Public so that a test can move time by assignment; it stands still otherwise.
    int64_t now = gametest::kEpoch;
};

// The four slots lie 49 from the centre (100, 131), one on each side. Height grows upwards, so
// kTop has the larger y.
const Vec2 kTop(100, 180), kRight(149, 131), kDown(100, 82), kLeft(51, 131), kCentre(100, 131);

// The fixture has the same name as the class it tests, so the tests must write ::DiceShape when
// they mean the piece.
class DiceShape : public gametest::GameTest {
protected:
    ::GameState* gs() { return ::GameState::getInstance(); }

    // Creates a piece and runs the step that gives it its values and dice. With onLayer it also
    // takes the place of the previous piece on the layer, which the tests that step the animation
    // use; tests that just read values pass false. The caller's RefPtr keeps the piece alive in
    // both cases. EXPECT is used because a fatal ASSERT cannot stand in a function that returns a
    // value.
    RefPtr<::DiceShape> build(int kind, bool onLayer = true) {
        RefPtr<::DiceShape> p = ::DiceShape::create(kind);
        EXPECT_TRUE(p);
        p->initChoiceWithType();
        if (onLayer) {
            // The old piece has to go first, or two children would share the name and a lookup
            // could find the wrong one.
            layer->removeChildByName("choiceNodeExit");
            layer->addChild(p.get(), 104, std::string("choiceNodeExit"));
        }
        return p;
    }

    static Sprite* top(::DiceShape* p) {
        return dynamic_cast<Sprite*>(p->getChildByName("nodeTop"));
    }
    // Gives null when the piece has no second die, which the tests use to tell one die from two.
    static Sprite* down(::DiceShape* p) {
        return dynamic_cast<Sprite*>(p->getChildByName("nodeDown"));
    }

    // Counts the rotation sounds since the trace was last taken. Taking it also empties it, so two
    // calls in a row do not count the same sound twice, and a test must drop earlier sounds before
    // the part it measures.
    size_t rotationSounds() {
        size_t n = 0;
        for (const auto& f : gametest::traced(Trace::take(), "sound"))
            n += f == "music/shaizizhuandong.mp3";
        return n;
    }
};

std::string picture(int v) { return "ui1/dice" + std::to_string(v) + "_1.png"; }

// --- value draws -------------------------------------------------------------------------------

TEST_F(DiceShape, LowScoreDrawIsOneToNByScoreBand) {
    // n is the number of different values the band can draw, from 1 up to n.
    struct Case {
        int score, n;
    };
    // Each pair of scores sits on the two sides of a band edge: 9 and 10, 49 and 50, 149 and 150.
    // Scores below zero fall into the widest band.
    const Case cases[] = {{0, 2},   {9, 2},   {10, 3},  {49, 3}, {50, 4},
                          {149, 4}, {150, 5}, {300, 5}, {-1, 5}, {-500, 5}};
    RefPtr<::DiceShape> p = ::DiceShape::create(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        gs()->score = c.score;
        auto& rnd = GameRandom::instance();
        // Seeding twice with the same number gives the test and the function the same first draw.
        // For n = 3, a draw with remainder 2 must come out as 3.
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            rnd.seed(seed);
            const int expected = rnd.draw() % c.n + 1;
            rnd.seed(seed);
            ASSERT_EQ(p->lowScoreFunc(), expected) << "seed " << seed;
        }
        // With n different values, a smallest of 1 and a largest of n, no value in between can be
        // missing.
        std::set<int> seen;
        for (int i = 0; i < 400; ++i) seen.insert(p->lowScoreFunc());
        EXPECT_EQ(int(seen.size()), c.n);
        EXPECT_EQ(*seen.begin(), 1);
        EXPECT_EQ(*seen.rbegin(), c.n);
    }
}

TEST_F(DiceShape, HighScoreDrawFollowsItsTableAtEveryBoundary) {
    // A seed for every first draw mod 100, so each row edge is hit exactly.
    auto& rnd = GameRandom::instance();
    // Maps each remainder of the first draw to a seed that produces it. emplace keeps the first
    // seed found, and the upper limit ends the search even if some remainder never turns up.
    std::map<int, uint32_t> seedFor;
    for (uint32_t s = 1; seedFor.size() < 100 && s < 1000000; ++s) {
        rnd.seed(s);
        seedFor.emplace(rnd.draw() % 100, s);
    }
    // This has to stop the test when a remainder is missing, because the lookup further down would
    // quietly insert a seed of 0 for it.
    ASSERT_EQ(seedFor.size(), 100u);
    // r is the first draw modulo 100 and value is the die it must give. The tables list the first
    // and last r of each value's range.
    struct Edge {
        int r, value;
    };
    // The table for scores from 300 to 900, both included.
    const std::vector<Edge> mid = {{0, 1},  {19, 1}, {20, 2}, {39, 2}, {40, 3}, {55, 3}, {56, 4},
                                   {71, 4}, {72, 5}, {86, 5}, {87, 6}, {96, 6}, {97, 7}, {99, 7}};
    // The table for scores outside that range, with shifted edges: r = 20 gives a 1 here but a 2
    // in the middle table. A 7 needs r of 98 or 99 here and 97 to 99 there.
    const std::vector<Edge> outer = {{0, 1},  {21, 1}, {22, 2}, {43, 2}, {44, 3}, {60, 3}, {61, 4},
                                     {73, 4}, {74, 5}, {85, 5}, {86, 6}, {97, 6}, {98, 7}, {99, 7}};
    struct Band {
        int score;
        const std::vector<Edge>* edges;
    };
    const Band bands[] = {{300, &mid},   {301, &mid},    {600, &mid}, {900, &mid}, {299, &outer},
                          {901, &outer}, {5000, &outer}, {0, &outer}, {-5, &outer}};
    RefPtr<::DiceShape> p = ::DiceShape::create(1);
    for (const auto& b : bands) {
        gs()->score = b.score;
        for (const auto& e : *b.edges) {
            // Reseeding before each call makes the function's next draw land exactly on the wanted
            // remainder.
            rnd.seed(seedFor[e.r]);
            EXPECT_EQ(p->highScoreFunc(), e.value) << "score " << b.score << ", r " << e.r;
        }
    }
}

TEST_F(DiceShape, PieceValuesFollowTheScore) {
    // The hand clock must be installed before the first piece is built, because a piece seeds its
    // draw from the current second.
    auto clock = std::make_shared<HandClock>();
    Clock::install(clock);
    // allowed limits what may come up, and mustSee lists what has to come up within the 400
    // pieces. At 300 the values still end at 5; from 301 they reach 7, so that is where pieces
    // change to the wider draw.
    struct Case {
        int score;
        std::set<int> allowed;
        std::set<int> mustSee;
    };
    const Case cases[] = {
        {0, {1, 2}, {1, 2}},
        {9, {1, 2}, {1, 2}},
        {10, {1, 2, 3}, {1, 2, 3}},
        {300, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
        {301, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}},
        {901, {1, 2, 3, 4, 5, 6, 7}, {6, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        gs()->score = c.score;
        std::set<int> seen;
        for (int i = 0; i < 400; ++i) {
            // Without a new second per piece, all 400 would repeat the same draw. The factor 1000
            // keeps the cases apart, since each uses 400 seconds: score 9 ends at 9399 and score
            // 10 starts at 10000.
            clock->now = gametest::kEpoch + 1000 * c.score + i;  // a fresh seed per piece
            RefPtr<::DiceShape> p = build(2, false);
            const int a = p->getTopColorType(), b = p->getDownColrType();
            ASSERT_TRUE(c.allowed.count(a)) << a;
            ASSERT_TRUE(c.allowed.count(b)) << b;
            ASSERT_NE(a, b) << "a drawn pair never repeats a value";
            // The sprite's tag carries the die's value and must agree with what the piece reports.
            EXPECT_EQ(top(p.get())->getTag(), a);
            EXPECT_EQ(down(p.get())->getTag(), b);
            seen.insert(a);
            seen.insert(b);
        }
        for (int v : c.mustSee) EXPECT_TRUE(seen.count(v)) << "value " << v << " never drawn";
    }
    // Takes the hand clock out again so that later tests do not run on it.
    Clock::install(nullptr);
}

TEST_F(DiceShape, PiecesOfOneSecondReseedAlike) {
    // The value draw reseeds with the time in seconds, like the kind draw before it.
    auto& rnd = GameRandom::instance();
    // Repeats by hand the seeding that the piece does itself, to predict its first draw. The score
    // is in the lowest band, hence the remainder by 2.
    rnd.seed(uint32_t(gametest::kEpoch));
    const int expected = rnd.draw() % 2 + 1;
    RefPtr<::DiceShape> a = build(1, false);
    // The extra draw moves the generator on between the two pieces. The second still gets the same
    // value, which shows that it reseeds rather than carries on.
    rnd.draw();
    RefPtr<::DiceShape> b = build(1, false);
    EXPECT_EQ(a->getTopColorType(), expected);
    EXPECT_EQ(b->getTopColorType(), expected);
}

// --- scripted, hinted and restored pieces --------------------------------------------------------

TEST_F(DiceShape, TutorialPiecesComeInOrder) {
    // The step counts down: each scripted piece lowers it by one, from 4 to 0.
    gs()->tutorialStep = 4;
    // A down value of 0 means that the piece has one die.
    struct Expect {
        int kind, top, down;
        const char* orientation;
        int stepAfter;
    };
    const Expect script[] = {
        {1, 1, 0, "Left", 3},
        {2, 2, 1, "Left", 2},
        {2, 1, 2, "Left", 1},
        {2, 1, 2, "Top", 0},  // upright; the second value drawn (always 2 below 10 points)
    };
    int i = 0;
    for (const auto& e : script) {
        SCOPED_TRACE(i++);
        // One die is asked for each time, yet three of the four pieces have two, because the
        // script overrides the requested kind.
        RefPtr<::DiceShape> p = build(1);
        gs()->firstPieceBuilt = true;
        EXPECT_EQ(p->getShapeKind(), e.kind);
        EXPECT_EQ(p->getTopColorType(), e.top);
        EXPECT_EQ(p->getNowRotiType(), e.orientation);
        EXPECT_EQ(gs()->tutorialStep, e.stepAfter);
        if (e.kind == 2) {
            ASSERT_NE(down(p.get()), nullptr);
            EXPECT_EQ(p->getDownColrType(), e.down);
            EXPECT_EQ(down(p.get())->getTag(), e.down);
        } else {
            EXPECT_EQ(down(p.get()), nullptr);
        }
        // Long enough for both dice to land, so that the upright piece can be checked on its final
        // slots, with the first die above the second.
        stepSeconds(0.35);
        if (e.kind == 2 && std::string(e.orientation) == "Top") {
            EXPECT_EQ(top(p.get())->getPosition(), kTop);
            EXPECT_EQ(down(p.get())->getPosition(), kDown);
        }
    }
}

// Saved values replace the requested kind: 5 and 3 give two dice although one was asked for. An
// item value becomes the kind itself and drops the second value. A first value of 9 turns into 3
// and a second of 8 into 2, while 60 leads to an ordinary single draw. The saved values are
// cleared in all these cases, even when they were not usable, but stay as they are once the first
// piece has been built.
TEST_F(DiceShape, RestoredPiecesTakeTheSavedValuesOnce) {
    struct Case {
        const char* name;
        int pendingTop, pendingDown;
        bool firstPieceBuilt;
        int kindAsked;
        int kind, topValue, downValue;  // downValue 0: one die; topValue 0: drawn (1 or 2)
        int pendingTopAfter, pendingDownAfter;
    };
    const Case cases[] = {
        {"two dice", 5, 3, false, 1, 2, 5, 3, 0, 0},
        {"one die", 4, 0, false, 2, 1, 4, 0, 0, 0},
        {"same pair", 6, 6, false, 1, 2, 6, 6, 0, 0},
        {"item", 101, 0, false, 1, 101, 101, 0, 0, 0},
        {"item ignores a second value", 105, 3, false, 2, 105, 105, 0, 0, 0},
        {"large value that is no item", 60, 2, false, 1, 1, 0, 0, 0, 0},
        {"top out of range", 9, 0, false, 1, 1, 3, 0, 0, 0},
        {"second out of range", 4, 8, false, 1, 2, 4, 2, 0, 0},
        {"only the first piece", 5, 3, true, 1, 1, 0, 0, 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gs()->pendingTopValue = c.pendingTop;
        gs()->pendingDownValue = c.pendingDown;
        gs()->firstPieceBuilt = c.firstPieceBuilt;
        RefPtr<::DiceShape> p = build(c.kindAsked);
        EXPECT_EQ(p->getShapeKind(), c.kind);
        if (c.topValue) {
            EXPECT_EQ(p->getTopColorType(), c.topValue);
        } else {
            // At this score a free draw gives 1 or 2.
            EXPECT_TRUE(p->getTopColorType() == 1 || p->getTopColorType() == 2);
        }
        EXPECT_EQ(top(p.get())->getTag(), p->getTopColorType());
        EXPECT_EQ(down(p.get()) != nullptr, c.downValue != 0);
        if (c.downValue) {
            EXPECT_EQ(p->getDownColrType(), c.downValue);
        }
        // Two dice may rotate, while one die or an item may not.
        EXPECT_EQ(p->getCanRoti(), c.kind == 2);
        EXPECT_EQ(gs()->pendingTopValue, c.pendingTopAfter);
        EXPECT_EQ(gs()->pendingDownValue, c.pendingDownAfter);
    }
}

// The hint turns any requested piece into a single die of that value, but the tutorial script and
// a restored piece come before it. With hint 4 and step 3 the script's 2 and 1 appear; with saved
// 6 and 2 those do. A hint of 9 is out of range and gives a 3.
TEST_F(DiceShape, DeadEndHintForcesASingleDieUnlessScriptOrRestoreOverride) {
    struct Case {
        const char* name;
        int hint, tutorialStep, pendingTop, pendingDown, kindAsked;
        int kind, topValue, downValue;
    };
    const Case cases[] = {
        {"two dice become one", 4, -1, 0, 0, 2, 1, 4, 0},
        {"one die takes the value", 6, -1, 0, 0, 1, 1, 6, 0},
        {"a seven", 7, -1, 0, 0, 2, 1, 7, 0},
        {"tutorial wins", 4, 3, 0, 0, 1, 2, 2, 1},
        {"restored piece wins", 4, -1, 6, 2, 1, 2, 6, 2},
        {"hint out of range", 9, -1, 0, 0, 2, 1, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gs()->nextSingleValue = c.hint;
        gs()->tutorialStep = c.tutorialStep;
        gs()->pendingTopValue = c.pendingTop;
        gs()->pendingDownValue = c.pendingDown;
        // A restored piece is accepted only while no first piece has been built, so the flag is
        // reset for each case.
        gs()->firstPieceBuilt = false;
        RefPtr<::DiceShape> p = build(c.kindAsked);
        // The hint is used up by the build even when another rule decided the piece; otherwise it
        // would force the next one.
        EXPECT_EQ(gs()->nextSingleValue, 0);
        EXPECT_EQ(p->getShapeKind(), c.kind);
        EXPECT_EQ(p->getTopColorType(), c.topValue);
        EXPECT_EQ(down(p.get()) != nullptr, c.downValue != 0);
        if (c.downValue) {
            EXPECT_EQ(p->getDownColrType(), c.downValue);
        }
    }
}

// --- building and entry -----------------------------------------------------------------------

TEST_F(DiceShape, DiePiecesWriteTheSlotsAndShowAnInvisibleTouchArea) {
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        // Cleared each time, so that slots written by the previous kind cannot satisfy the check.
        gs()->rotationSlots = {};
        RefPtr<::DiceShape> p = build(kind);
        // The slots go clockwise from the top, the same way that the piece turns.
        const std::array<Vec2, 4> slots = {kTop, kRight, kDown, kLeft};
        EXPECT_EQ(gs()->rotationSlots, slots);
        EXPECT_EQ(p->getTopPosition(), kTop);
        EXPECT_EQ(p->getPictureName(), "Rotice.png");
        // The piece itself is fully transparent and serves as the area to touch; the dice are its
        // children.
        EXPECT_EQ(p->getOpacity(), 0);
        EXPECT_EQ(p->getAnchorPoint(), Vec2(0.5f, 0.5f));
        Sprite* t = top(p.get());
        EXPECT_EQ(t->getLocalZOrder(), 1);
        EXPECT_EQ(t->getContentSize(), Size(93, 103));
        EXPECT_EQ(t->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_EQ(t->getPictureName(), picture(p->getTopColorType()));
        if (kind == 2) {
            // The second die is drawn in front of the first.
            EXPECT_EQ(down(p.get())->getLocalZOrder(), 2);
        }
    }
}

TEST_F(DiceShape, OneDieDropsInAndLandsAfterPointTwoSeconds) {
    // The hint fixes the value, so the picture can be checked against a known number.
    gs()->nextSingleValue = 5;
    RefPtr<::DiceShape> p = build(1);
    Sprite* t = top(p.get());
    // The start is the centre moved by (100, -300), to the right and below, so the die flies in
    // upwards.
    EXPECT_EQ(t->getPosition(), Vec2(200, -169));
    stepFrames(10);
    EXPECT_FALSE(p->isLanded());
    // The shadow is added at the landing, so it must be absent while the die is in the air.
    EXPECT_EQ(t->getChildByName("shadow"), nullptr);
    stepFrames(6);  // 0.27 s
    EXPECT_TRUE(p->isLanded());
    EXPECT_EQ(t->getPosition(), kCentre);
    EXPECT_EQ(t->getPictureName(), picture(5));
    EXPECT_EQ(t->getContentSize(), Size(93, 103));
    Node* shadow = t->getChildByName("shadow");
    ASSERT_NE(shadow, nullptr);
    // A negative order draws the shadow behind its die; its position is the middle of the 93 by
    // 103 sprite.
    EXPECT_EQ(shadow->getLocalZOrder(), -1);
    EXPECT_EQ(shadow->getPosition(), Vec2(46.5f, 51.5f));
    EXPECT_EQ(t->getNumberOfRunningActions(), 0u) << "the throw animation ends with the landing";
    // A landed single die still refuses rotation, so landing alone does not switch it on.
    EXPECT_EQ(p->getCanRoti(), false);
}

// The piece counts as landed when its second die is down, not its first. That same moment makes it
// ready to rotate, which keeps a tap from moving a die that is still flying in.
TEST_F(DiceShape, TwoDiceLandOneAfterTheOther) {
    RefPtr<::DiceShape> p = build(2);
    Sprite* t = top(p.get());
    Sprite* d = down(p.get());
    EXPECT_EQ(t->getPosition(), kLeft + Vec2(100, -300));
    EXPECT_EQ(d->getPosition(), kRight + Vec2(100, -300));
    stepFrames(16);  // 0.27 s: the first has landed, the second is still on its way
    EXPECT_EQ(t->getPosition(), kLeft);
    EXPECT_NE(t->getChildByName("shadow"), nullptr);
    EXPECT_NE(d->getPosition(), kRight);
    EXPECT_FALSE(p->isLanded());
    stepFrames(4);  // 0.33 s
    EXPECT_TRUE(p->isLanded());
    EXPECT_EQ(d->getPosition(), kRight);
    EXPECT_NE(d->getChildByName("shadow"), nullptr);
    EXPECT_TRUE(p->getCanRoti());
}

TEST_F(DiceShape, ASevenLandsWithoutAShadow) {
    // The hint also turns the requested pair into one die, so there is just this sprite to look
    // at.
    gs()->nextSingleValue = 7;
    RefPtr<::DiceShape> p = build(2);
    stepSeconds(0.3);
    ASSERT_TRUE(p->isLanded());
    EXPECT_EQ(top(p.get())->getChildByName("shadow"), nullptr);
    EXPECT_EQ(top(p.get())->getPictureName(), picture(7));
}

// Items start 300 above the centre and drop straight down. They do not report a landing, and a tap
// neither turns them nor plays the sound.
TEST_F(DiceShape, ItemPiecesComeDownOntoTheCentreAndNeverRotate) {
    for (int kind = 100; kind <= 105; ++kind) {
        SCOPED_TRACE(kind);
        // Drops the sounds of the previous kind, so the count below belongs to this piece.
        Trace::take();
        RefPtr<::DiceShape> p = build(kind);
        Sprite* t = top(p.get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(down(p.get()), nullptr);
        EXPECT_EQ(t->getTag(), kind);
        EXPECT_EQ(t->getPictureName(), picture(kind));
        EXPECT_EQ(t->getPosition(), Vec2(100, 431));
        EXPECT_EQ(p->getTopColorType(), kind);
        EXPECT_EQ(p->getShapeKind(), kind);
        stepSeconds(0.15);
        EXPECT_EQ(t->getPosition(), kCentre);
        // A further second shows that the missing landing is not merely late.
        stepSeconds(1);
        EXPECT_FALSE(p->isLanded());
        EXPECT_FALSE(p->getCanRoti());
        p->roTaMove();
        EXPECT_EQ(rotationSounds(), 0u);
        EXPECT_EQ(t->getPosition(), kCentre);
        EXPECT_EQ(p->getNowRotiType(), "Left");
    }
}

// --- rotation ------------------------------------------------------------------------------------

TEST_F(DiceShape, FourTapsTurnThePieceClockwiseBackToItsStart) {
    RefPtr<::DiceShape> p = build(2);
    stepSeconds(0.35);
    ASSERT_TRUE(p->isLanded());
    Sprite* t = top(p.get());
    Sprite* d = down(p.get());
    EXPECT_EQ(t->getPosition(), kLeft);
    EXPECT_EQ(d->getPosition(), kRight);
    // Empties the trace so that each turn counts its own sound from zero.
    Trace::take();
    // Where both dice stand after the turn and their drawing order. The first die goes left, top,
    // right, down and left again, with the second opposite it. The order swaps on the turn to
    // "Down", because the first die is then the lower one.
    struct Turn {
        const char* orientation;
        Vec2 top, down;
        int topZ, downZ;
    };
    const Turn turns[] = {
        {"Top", kTop, kDown, 1, 2},
        {"Right", kRight, kLeft, 1, 2},
        {"Down", kDown, kTop, 2, 1},  // upright: the lower die in front
        {"Left", kLeft, kRight, 2, 1},
    };
    Vec2 before = kLeft;
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.orientation);
        p->roTaMove();
        EXPECT_EQ(p->getNowRotiType(), turn.orientation) << "the orientation changes at once";
        // getTopPosition gives the slot the first die is leaving, not the one it is heading for.
        EXPECT_EQ(p->getTopPosition(), before);
        EXPECT_EQ(t->getLocalZOrder(), turn.topZ);
        EXPECT_EQ(d->getLocalZOrder(), turn.downZ);
        // Lets the turn finish; a tap before that would not start the next one.
        stepSeconds(0.15);
        EXPECT_EQ(t->getPosition(), turn.top);
        EXPECT_EQ(d->getPosition(), turn.down);
        EXPECT_EQ(rotationSounds(), 1u);
        before = turn.top;
    }
}

// A tap during a turn is heard but not queued: the piece ends on "Top", one step on, and needs a
// fresh tap to reach "Right".
TEST_F(DiceShape, ATapWhileTurningPlaysTheSoundAndDoesNotTurn) {
    RefPtr<::DiceShape> p = build(2);
    stepSeconds(0.35);
    Trace::take();
    p->roTaMove();
    // Two frames are less than the turn needs, so the next tap falls in the middle of it.
    stepFrames(2);  // the first die is between slots now
    p->roTaMove();
    EXPECT_EQ(p->getNowRotiType(), "Top");
    EXPECT_EQ(rotationSounds(), 2u);
    stepSeconds(0.15);
    EXPECT_EQ(top(p.get())->getPosition(), kTop);
    EXPECT_EQ(down(p.get())->getPosition(), kDown);
    p->roTaMove();
    EXPECT_EQ(p->getNowRotiType(), "Right");
}

// Here a tap stays silent, unlike one during a turn. Sixteen frames are 0.27 s, when the first die
// has landed and the second has not; thirty frames are past the whole entry.
TEST_F(DiceShape, NoTurnAndNoSoundUntilTheSecondDieLandsOrWhileRotationIsOff) {
    struct Case {
        const char* name;
        int kind;
        int frames;
        bool rotationEnabled;
    };
    const Case cases[] = {
        {"second die still falling", 2, 16, true},
        {"rotation switched off", 2, 30, false},
        {"one die", 1, 30, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gs()->rotationEnabled = c.rotationEnabled;
        RefPtr<::DiceShape> p = build(c.kind);
        stepFrames(c.frames);
        Trace::take();
        const Vec2 at = top(p.get())->getPosition();
        p->roTaMove();
        stepSeconds(0.15);
        EXPECT_EQ(rotationSounds(), 0u);
        EXPECT_EQ(p->getNowRotiType(), "Left");
        // The position is compared once the entry is over, so a die still arriving cannot disturb
        // the check.
        if (c.frames >= 30) {
            EXPECT_EQ(top(p.get())->getPosition(), at);
        }
    }
}

TEST_F(DiceShape, StopNowActionHaltsBothDice) {
    RefPtr<::DiceShape> p = build(2);
    // Three frames in, neither die has landed yet.
    stepFrames(3);
    p->stopNowAction();
    const Vec2 t = top(p.get())->getPosition(), d = down(p.get())->getPosition();
    // Half a second would have been enough for both landings, so unchanged positions show that the
    // second die's later arrival was stopped as well.
    stepSeconds(0.5);
    EXPECT_EQ(top(p.get())->getPosition(), t);
    EXPECT_EQ(down(p.get())->getPosition(), d);
    EXPECT_EQ(top(p.get())->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(down(p.get())->getNumberOfRunningActions(), 0u);
}

// The tutorial's rotation lesson: the first turn out of "Left" while one step is left.
class RotationLesson : public DiceShape {
protected:
    // Sets the scene that the lesson changes: the tray, the target station, the dark overlay, the
    // hand and the "tap" sign. The base SetUp has to run first because all of these are added to
    // its layer.
    void SetUp() override {
        DiceShape::SetUp();
        Node* tray = Node::create();
        tray->setPosition(Vec2(320, 220));
        layer->addChild(tray, 104, std::string("nodeShape"));
        // Decoys with tag 13 before the station: the station is found by its key, not its tag.
        Node* decoy = Node::create();
        decoy->setTag(13);
        decoy->setPosition(Vec2(5, 5));
        layer->addChild(decoy, 1);
        // Column 3, row 1, which is key "13" because the row comes first in a key.
        station = ::Station::create(Vec2(3, 1), true, false, Size(93, 103));
        station->setTag(13);
        station->setKey("13");
        layer->addChild(station, 2);
        overlay = Button::create("board_blackBox0.png");
        layer->addChild(overlay, 103, std::string("newone"));
        hand = Sprite::create("zhi.png");
        hand->setAnchorPoint(Vec2(0, 1));
        // The hand keeps fading for ever, so the lesson must end this action before the hand can
        // stay fully visible.
        hand->runAction(RepeatForever::create(FadeOut::create(0.3f)));
        layer->addChild(hand, 105, std::string("hand"));
        layer->addChild(Sprite::create("tap.png"), 105, std::string("tap"));
    }
    ::Station* station = nullptr;
    // Plain pointers, filled in SetUp; the nodes are children of the layer.
    Button* overlay = nullptr;
    Sprite* hand = nullptr;
};

TEST_F(RotationLesson, TheFirstTurnOutOfLeftMovesTheLessonOn) {
    // Building the piece takes the step from 2 to 1, the state in which the lesson reacts. The
    // script also makes this a pair facing "Left", although one die is asked for.
    gs()->tutorialStep = 2;
    RefPtr<::DiceShape> p = build(1);
    ASSERT_EQ(gs()->tutorialStep, 1);
    stepSeconds(0.35);
    p->roTaMove();
    EXPECT_EQ(layer->getChildByName("tap"), nullptr);
    EXPECT_EQ(overlay->getBackgroundPictureForState(ControlState::Normal), "board_blackBox2.png");
    EXPECT_EQ(overlay->getBackgroundPictureForState(ControlState::Pressed), "board_blackBox2.png");
    stepSeconds(2.1);  // the drag gesture has reached its target
    // The hand ends 80 to the left of the station and 80 above it, fully visible despite the
    // fading it started with.
    EXPECT_EQ(hand->getPosition(), station->getPosition() + Vec2(-80, 80));
    EXPECT_EQ(hand->getOpacity(), 255);
}

// At -1 no script runs, and 3 becomes 2 when the piece is built, so in neither case is the step 1
// at the tap. The turn must then leave the sign and the overlay's picture as they were.
TEST_F(RotationLesson, OtherStepsLeaveTheLessonAlone) {
    for (int step : {-1, 3}) {
        SCOPED_TRACE(step);
        gs()->tutorialStep = step;
        // Rotation is switched on explicitly, so that a blocked tap cannot be the reason why the
        // lesson stays unchanged.
        gs()->rotationEnabled = true;
        RefPtr<::DiceShape> p = build(2);
        stepSeconds(0.35);
        p->roTaMove();
        EXPECT_NE(layer->getChildByName("tap"), nullptr);
        EXPECT_EQ(overlay->getBackgroundPictureForState(ControlState::Normal),
                  "board_blackBox0.png");
    }
}

}  // namespace
