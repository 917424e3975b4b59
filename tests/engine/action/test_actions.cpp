// Actions at exact 1/60 s frames: when delays complete from every phase of a frame, the
// positions of moves, the combinators, frame animations, and call-backs that stop actions or
// remove their own node.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/Texture.h"
#include "engine/core_test_support.h"
#include "scene/Sprite.h"

namespace stage {
namespace {

using coretest::CoreTest;
using coretest::HookNode;
using coretest::HookScene;

// Where in a frame (or between frames) something is started.
using coretest::Phase;

// The text only labels failures through SCOPED_TRACE. A Phase value with no case here falls out of
// the switch and reads "?".
const char* phaseName(Phase p) {
    switch (p) {
        case Phase::BetweenFrames:
            return "between frames";
        case Phase::Task:
            return "game-thread task";
        case Phase::Input:
            return "touch input";
        case Phase::Update:
            return "per-frame update";
        case Phase::Timer:
            return "timer";
        case Phase::ActionCallback:
            return "another action's call-back";
        case Phase::SceneEnter:
            return "entering scene";
    }
    return "?";
}

// The expectations are absolute frame numbers at 60 frames a second. An action started between
// frames before the first step has its first interval counted in frame 1, so a time of t seconds
// ends in frame 60t: 0.1 s in frame 6, 0.5 s in frame 30.
class ActionsTest : public CoreTest {
protected:
    // Runs `start` once, in the given phase of the next frame (or now, between frames).
    void arrange(Phase phase, std::function<void()> start) {
        coretest::runInPhase(phase, scene, std::move(start));
    }

    // The frames share one 64 by 16 texture that has a size but no pixels. Frame i covers x from
    // 16i to 16i + 16, so n may be at most 4 before a rectangle leaves the texture. The returned
    // references keep the frames alive, which lets tests compare them by pointer.
    static std::vector<RefPtr<SpriteFrame>> makeFrames(int n) {
        auto texture = RefPtr<Texture>::adopt(new Texture("sheet", TextureData{64, 16, {}}));
        std::vector<RefPtr<SpriteFrame>> frames;
        for (int i = 0; i < n; ++i)
            frames.push_back(
                RefPtr<SpriteFrame>::adopt(new SpriteFrame(texture, Rect(16.0f * i, 0, 16, 16))));
        return frames;
    }
};

TEST_F(ActionsTest, ADelayAndCallFuncFireWhenTheirTimeHasPassedFromEveryPhase) {
    const Phase phases[] = {Phase::BetweenFrames, Phase::Task,  Phase::Input,
                            Phase::Update,        Phase::Timer, Phase::ActionCallback,
                            Phase::SceneEnter};
    for (Phase phase : phases) {
        SCOPED_TRACE(phaseName(phase));
        // Rebuilds the fixture by hand, so each phase starts from frame 0. Teardown comes first
        // because the framework has already called SetUp once and will call TearDown once more
        // after the loop, which keeps the calls paired.
        TearDown();
        SetUp();
        // Two frames pass first, so a start between frames sees frame 2 while a start inside the
        // next frame sees frame 3.
        step(2);
        uint64_t started = 0, fired = 0;
        arrange(phase, [&] {
            started = frame();
            // Asks the director for the scene running at the moment of the start, instead of
            // relying on the fixture's own pointer. The captured counters are locals of the loop
            // body, and they outlive the 25 steps in which the call-backs run.
            director().getRunningScene()->runAction(Sequence::create(
                DelayTime::create(0.3f), CallFunc::create([&] { fired = frame(); })));
        });
        step(25);
        EXPECT_EQ(started, phase == Phase::BetweenFrames ? 2u : 3u);
        // Between frames 2 and 3, or by a task or a touch of frame 3 (before its time passes):
        // frame 3's interval counts. Started after it passed: counted from frame 4.
        const bool early =
            phase == Phase::BetweenFrames || phase == Phase::Task || phase == Phase::Input;
        // 0.3 s is 18 intervals. Counted from frame 3 they are used up in frame 20, and counted
        // from frame 4 in frame 21.
        EXPECT_EQ(fired, early ? 20u : 21u);
    }
}

TEST_F(ActionsTest, MoveByIsAtItsShareOfTheWayInEachFrame) {
    Node* n = addNode(nullptr, {100, 100});
    // Half a second is 30 frames, so each frame adds (1, -2): frame 15 is at (100 + 15, 100 - 30)
    // = (115, 70). The entry for frame 40 checks that nothing moves after the end.
    n->runAction(MoveBy::create(0.5f, {30, -60}));  // between frames: frame k is k/60 s in
    const std::pair<int, Vec2> expected[] = {
        {1, {101, 98}},  {2, {102, 96}},  {15, {115, 70}},
        {29, {129, 42}}, {30, {130, 40}}, {40, {130, 40}},
    };
    int at = 0;
    for (const auto& [k, pos] : expected) {
        // Steps only the difference from the last checked frame, so the table must be in ascending
        // order of frames.
        step(k - at);
        at = k;
        SCOPED_TRACE(k);
        EXPECT_NEAR(n->getPositionX(), pos.x, 1e-3);
        EXPECT_NEAR(n->getPositionY(), pos.y, 1e-3);
    }
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, ASequenceOfInstantActionsRunsWhollyInOneFrameInOrder) {
    Node* n = addNode();
    std::vector<std::string> seen;
    // None of these parts takes time, so one step has to carry through all of them. The call-backs
    // sample the node between its changes: "hidden" can only be recorded after Hide and before
    // Show, although the node ends up visible.
    n->runAction(Sequence::create(
        CallFunc::create([&] { seen.push_back("first"); }), Place::create({50, 50}),
        CallFunc::create(
            [&] { seen.push_back(n->getPosition() == Vec2(50, 50) ? "placed" : "not placed"); }),
        Hide::create(),
        CallFunc::create([&] { seen.push_back(n->isVisible() ? "shown" : "hidden"); }),
        Show::create()));
    step();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "placed", "hidden"}));
    EXPECT_TRUE(n->isVisible());
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, ASequenceRunsItsCallbacksAtTheEndsOfItsDelays) {
    std::vector<std::pair<std::string, uint64_t>> seen;
    // The frame is read when the call-back runs, not when mark() builds it. Only the pointer to
    // the name is captured, so names must outlive the action, as string literals do.
    auto mark = [&](const char* name) {
        return CallFunc::create([&seen, name, this] { seen.emplace_back(name, frame()); });
    };
    // The second delay is counted from the end of the first: "b" and "c" share frame 6, and "d"
    // follows six frames later in frame 12.
    scene->runAction(Sequence::create(mark("a"), DelayTime::create(0.1f), mark("b"), mark("c"),
                                      DelayTime::create(0.1f), mark("d")));
    step(20);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint64_t>>{
                        {"a", 1}, {"b", 6}, {"c", 6}, {"d", 12}}));
}

TEST_F(ActionsTest, SpawnRunsItsPartsTogetherAndEndsWithTheLongest) {
    Node* n = addNode();
    uint64_t called = 0, after = 0;
    // The Spawn lasts as long as its 0.5 s move, so the call-back behind it must wait for frame
    // 30, even though the rotation ends in frame 15 and the inner sequence in frame 6.
    n->runAction(Sequence::create(
        Spawn::create(
            MoveBy::create(0.5f, {60, 0}), RotateBy::create(0.25f, 90),
            Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] { called = frame(); }))),
        CallFunc::create([&] { after = frame(); })));
    // The rotation makes 90 / 15 = 6 degrees a frame, so it is at 84 after 14 frames. The next
    // step completes it while the move, at 2 units a frame, is only half-way at 30.
    step(14);
    EXPECT_NEAR(n->getRotation(), 84, 1e-3);
    step();
    EXPECT_NEAR(n->getRotation(), 90, 1e-4);
    EXPECT_NEAR(n->getPositionX(), 30, 1e-3);
    // Stops at frame 29, one short of the end, to show that the call-back does not fire early.
    step(14);
    EXPECT_EQ(after, 0u);
    step();
    EXPECT_EQ(called, 6u);
    EXPECT_EQ(after, 30u);
    EXPECT_NEAR(n->getPositionX(), 60, 1e-4);
    EXPECT_NEAR(n->getRotation(), 90, 1e-4);
}

// `fires` lists the absolute frames in which the call-back is expected, one entry per run, so an
// instant action repeated three times gives the same frame three times.
struct RepeatCase {
    unsigned times;
    float period;  // seconds of the repeated delay; 0: an instant call-back
    std::vector<uint64_t> fires;
};

TEST_F(ActionsTest, RepeatRunsItsActionNTimes) {
    const RepeatCase cases[] = {
        {3, 0.1f, {6, 12, 18}},
        {1, 0.25f, {15}},
        {0, 0.1f, {}},
        {3, 0, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.times << " x " << c.period);
        TearDown();
        SetUp();
        std::vector<uint64_t> fires;
        Action* call = CallFunc::create([&] { fires.push_back(frame()); });
        // A period of 0 repeats the bare call-back, without even a zero-length delay around it.
        // All three runs then belong to frame 1, whereas three periods of 0.1 s end in frames 6,
        // 12 and 18.
        Action* inner = c.period > 0 ? Sequence::create(DelayTime::create(c.period), call) : call;
        scene->runAction(Repeat::create(inner, c.times));
        step(40);
        EXPECT_EQ(fires, c.fires);
        // Also holds for zero repeats: the action must end and leave the node's list without ever
        // running its inner action.
        EXPECT_EQ(scene->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(ActionsTest, RepeatOfAMoveRestartsFromWhereItArrived) {
    Node* n = addNode();
    n->runAction(Repeat::create(MoveBy::create(0.1f, {10, 0}), 3));
    // Nine frames are one and a half cycles of 6 frames, so x is 10 + 5 = 15. A cycle that started
    // again from the first position would show 5 here.
    step(9);
    EXPECT_NEAR(n->getPositionX(), 15, 1e-3);
    step(9);
    EXPECT_NEAR(n->getPositionX(), 30, 1e-4);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, RepeatForeverKeepsItsPeriodWithoutDrift) {
    const float periods[] = {1.0f / 60, 0.05f, 0.1f, 0.125f, 0.35f};
    for (float p : periods) {
        SCOPED_TRACE(p);
        TearDown();
        SetUp();
        std::vector<uint64_t> fires;
        // A period need not be a whole number of frames, so the time left over from one cycle has
        // to carry into the next. At 0.125 s, or 7.5 frames, the call-backs fall in frames 8, 15
        // and 23; dropping the remainder would give 8, 16 and 24.
        scene->runAction(RepeatForever::create(Sequence::create(
            DelayTime::create(p), CallFunc::create([&] { fires.push_back(frame()); }))));
        step(1000);
        // Fire k falls in the first frame at or after k periods.
        std::vector<uint64_t> expected;
        for (int k = 1;; ++k) {
            // The small subtraction absorbs float rounding before the ceiling. 0.1f is slightly
            // above 0.1, so times 60 it gives just over 6, which would otherwise round up to frame
            // 7.
            auto f = uint64_t(std::ceil(k * double(p) * 60 - 1e-4));
            if (f > 1000) break;
            expected.push_back(f);
        }
        EXPECT_EQ(fires, expected);
    }
}

TEST_F(ActionsTest, RepeatForeverOfAnInstantActionRunsItOncePerFrame) {
    std::vector<std::string> seen;
    // Started after the frame's time passed: its zero-time step, then one cycle a frame.
    arrange(Phase::Update, [&] {
        // A cycle without duration uses up no time, so repeating until the frame's time is spent
        // would never finish. One cycle per step gives three "a", "b" pairs over three frames, the
        // first of them from the starting step.
        scene->runAction(RepeatForever::create(
            Sequence::create(CallFunc::create([&] { seen.push_back("a"); }),
                             CallFunc::create([&] { seen.push_back("b"); }))));
    });
    step(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "a", "b", "a", "b"}));
}

TEST_F(ActionsTest, RepeatForeverRotationAccumulates) {
    Node* n = addNode();
    n->runAction(RepeatForever::create(RotateBy::create(1, 360)));
    // 1000 frames are 16 2/3 turns, or 6000 degrees. The angle is expected to keep growing and not
    // wrap at 360.
    step(1000);
    EXPECT_NEAR(n->getRotation(), 6000, 0.01);
}

TEST_F(ActionsTest, EaseExponentialOutFollowsItsCurveAndEndsExactly) {
    Node* n = addNode(nullptr, {0.1f, 0.3f});
    const Vec2 end(123.25f, -7.5f);
    Vec2 seenAtEnd;
    n->runAction(Sequence::create(EaseExponentialOut::create(MoveTo::create(0.5f, end)),
                                  CallFunc::create([&] { seenAtEnd = n->getPosition(); })));
    step(15);  // half-way in time: 1 - 2^-5 of the way
    EXPECT_NEAR(n->getPositionX(), 0.1f + (123.25f - 0.1f) * 0.96875f, 1e-3);
    step(15);
    // Compared exactly on purpose: the formula 1 - 2^(-10t) reaches only 1023/1024 at t = 1, which
    // would leave x about 0.12 short of the end. The call-back must see the exact end too, as it
    // runs in the same frame.
    EXPECT_EQ(n->getPosition(), end);
    EXPECT_EQ(seenAtEnd, end);
}

TEST_F(ActionsTest, MoveToAndBezierToLandExactlyOnTheirEndPoints) {
    // With such values, start + (end - start) in float arithmetic need not round back to the end,
    // so the exact comparison below tells a real landing from a near one.
    const Vec2 starts[] = {{0.1f, 0.3f}, {-333.3f, 17.77f}, {1e-3f, 999.9f}};
    const Vec2 end(640.3f, 0.7f);
    for (Vec2 s : starts) {
        addNode(nullptr, s)->runAction(MoveTo::create(0.2f, end));
        addNode(nullptr, s)
            ->runAction(BezierTo::create(0.2f, {end, {10.1f, 20.2f}, {30.3f, 40.4f}}));
    }
    step(12);
    // Checks all children of the scene, so this test must not add a node that has another
    // destination.
    for (const auto& c : scene->getChildren()) EXPECT_EQ(c->getPosition(), end);
}

TEST_F(ActionsTest, ConcurrentMovesOnOneNodeAddUp) {
    Node* n = addNode();
    // Both moves go 2 units a frame on their own axis. After 10 frames the node is at (20, 20),
    // the drag makes it (20, 120), and 5 more frames give (30, 130). A move that wrote positions
    // computed from its own start would wipe out the other move and the drag.
    n->runAction(MoveBy::create(0.5f, {60, 0}));
    n->runAction(MoveBy::create(0.25f, {0, 30}));
    step(10);
    n->setPosition(n->getPosition() + Vec2(0, 100));  // a drag in between carries over too
    step(5);
    EXPECT_NEAR(n->getPositionX(), 30, 1e-3);
    EXPECT_NEAR(n->getPositionY(), 130, 1e-3);
    step(15);
    EXPECT_NEAR(n->getPositionX(), 60, 1e-3);
    EXPECT_NEAR(n->getPositionY(), 130, 1e-3);

    Node* m = addNode();
    // The MoveTo aims at y = 0 but must not pull the node back there: it contributes its own
    // displacement, and the 30 units of the other move remain.
    m->runAction(MoveTo::create(0.5f, {60, 0}));
    m->runAction(MoveBy::create(0.5f, {0, 30}));
    step(30);
    EXPECT_NEAR(m->getPositionX(), 60, 1e-3);
    EXPECT_NEAR(m->getPositionY(), 30, 1e-3);
}

struct AnimateCase {
    const char* label;
    unsigned loops;
    bool restore;
    std::vector<std::pair<int, int>> frameToIndex;  // frame, expected picture (-1: the original)
};

TEST_F(ActionsTest, AnimateSwitchesPicturesAtUnitBoundaries) {
    // Units 1, 2, 1 at 0.1 s each: pictures start at 0, 0.1 and 0.3 s; one loop lasts 0.4 s.
    const AnimateCase cases[] = {
        {"one loop", 1, false, {{1, 0}, {5, 0}, {6, 1}, {17, 1}, {18, 2}, {23, 2}, {24, 2}}},
        {"two loops", 2, false, {{6, 1}, {18, 2}, {23, 2}, {24, 0}, {29, 0}, {30, 1}, {48, 2}}},
        {"restores the original", 1, true, {{23, 2}, {24, -1}}},
    };
    auto frames = makeFrames(3);
    auto original = makeFrames(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Sprite* s = Sprite::create();
        s->setSpriteFrame(original[0].get());
        scene->addChild(s);
        Animation* animation = Animation::create(frames, 0.1f, c.loops);
        // Each case makes its own Animation, so this longer second picture is set anew every time,
        // before the Animate is created from it.
        animation->frames()[1].units = 2;
        animation->restoreOriginalFrame = c.restore;
        s->runAction(Animate::create(animation));
        int at = 0;
        for (const auto& [k, index] : c.frameToIndex) {
            step(k - at);
            at = k;
            SCOPED_TRACE(k);
            EXPECT_EQ(s->getSpriteFrame(),
                      index < 0 ? original[0].get() : frames[size_t(index)].get());
        }
        s->removeFromParent();
    }
}

TEST_F(ActionsTest, StopAllActionsFromACallbackOfTheSameNode) {
    Node* n = addNode();
    std::vector<std::string> seen;
    n->runAction(MoveBy::create(1, {60, 0}));  // before the call-back in the list
    // The call-back comes in frame 6. The move stands earlier in the list and has already taken
    // its sixth step, so x is 6; the rotation stands later and keeps five steps of 1.5 degrees, or
    // 7.5. The action started after the stop must survive it, while the rest of this sequence must
    // not run.
    n->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] {
                                      n->stopAllActions();
                                      n->runAction(
                                          CallFunc::create([&] { seen.push_back("restarted"); }));
                                  }),
                                  CallFunc::create([&] { seen.push_back("never"); })));
    n->runAction(RotateBy::create(1, 90));  // after it: must not step in the frame of the stop
    step(6);
    EXPECT_EQ(seen, std::vector<std::string>{"restarted"});
    EXPECT_NEAR(n->getPositionX(), 6, 1e-3);
    EXPECT_NEAR(n->getRotation(), 7.5f, 1e-3);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    step(10);
    EXPECT_EQ(seen, std::vector<std::string>{"restarted"});
    EXPECT_NEAR(n->getPositionX(), 6, 1e-3);
}

TEST_F(ActionsTest, ACallbackThatRemovesItsNodeEndsItSafely) {
    Node* n = addNode();
    // Without the drain, the pool's reference from creation would keep the node alive and the weak
    // pointer could not expire.
    ReleasePool::current().drain();  // the scene holds the only reference
    WeakPtr<Node> weak(n);
    std::vector<std::string> seen;
    n->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] {
                                      n->removeFromParent();
                                      n->setPosition(1, 1);  // still alive inside the call-back
                                      seen.push_back("removed");
                                  }),
                                  CallFunc::create([&] { seen.push_back("never"); })));
    n->runAction(MoveBy::create(1, {60, 0}));
    step(6);
    EXPECT_TRUE(weak.expired());
    step(5);
    EXPECT_EQ(seen, std::vector<std::string>{"removed"});
    // The unfinished move must leave the manager together with its node.
    EXPECT_EQ(director().getActionManager().size(), 0u);
}

TEST_F(ActionsTest, RemoveSelfEndsTheSequenceOnlyWithCleanup) {
    for (bool cleanup : {true, false}) {
        SCOPED_TRACE(cleanup);
        Node* n = addNode();
        ReleasePool::current().drain();
        WeakPtr<Node> weak(n);
        bool after = false;
        n->runAction(Sequence::create(DelayTime::create(0.05f), RemoveSelf::create(cleanup),
                                      CallFunc::create([&] { after = true; })));
        step(3);
        EXPECT_TRUE(weak.expired());
        // With cleanup the removal stops the node's actions, so the call-back behind it never
        // runs. Without it the sequence carries on in the same step, and the node is still gone by
        // the end of that frame.
        EXPECT_EQ(after, !cleanup);
        EXPECT_EQ(scene->getChildrenCount(), 0u);
    }
}

TEST_F(ActionsTest, ACallbackStartsAndStopsOtherNodesActions) {
    Node* a = addNode();
    Node* b = addNode();
    Node* c = addNode();
    Node* d = addNode();
    ReleasePool::current().drain();
    WeakPtr<Node> weakD(d);
    a->runAction(
        Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] {
                             // `a` was given its action first, so in frame 6 this runs before the
                             // others take their step: `b` stays at its five steps of 1 unit.
                             b->stopAllActions();
                             c->runAction(MoveBy::create(0.1f, {6, 0}));
                             d->removeFromParent();  // destroyed here, its move never steps again
                         })));
    b->runAction(MoveBy::create(1, {60, 0}));
    d->runAction(MoveBy::create(1, {60, 0}));
    step(6);
    EXPECT_TRUE(weakD.expired());
    EXPECT_NEAR(b->getPositionX(), 5, 1e-3);  // not stepped in the frame of the stop
    EXPECT_NEAR(c->getPositionX(), 0, 1e-6);  // started this frame: its zero step only
    step();
    EXPECT_NEAR(c->getPositionX(), 1, 1e-3);
    step(10);
    EXPECT_NEAR(b->getPositionX(), 5, 1e-3);
    EXPECT_NEAR(c->getPositionX(), 6, 1e-4);
}

TEST_F(ActionsTest, ActionsOfANodeOutsideTheSceneWaitForIt) {
    // Held by a RefPtr because no parent owns the node during the first ten frames.
    RefPtr<Node> n(Node::create());
    n->runAction(MoveBy::create(0.5f, {30, 0}));
    step(10);
    EXPECT_EQ(n->getPositionX(), 0);
    scene->addChild(n.get());
    // The full 30 frames are needed after joining the scene, since the ten before it did not
    // count.
    step(30);
    EXPECT_NEAR(n->getPositionX(), 30, 1e-4);
}

TEST_F(ActionsTest, TargetedActionMovesItsOwnTarget) {
    Node* runner = addNode();
    Node* other = addNode();
    runner->runAction(TargetedAction::create(other, MoveBy::create(0.25f, {15, 0})));
    step(15);
    EXPECT_NEAR(other->getPositionX(), 15, 1e-4);
    EXPECT_EQ(runner->getPositionX(), 0);
}

}  // namespace
}  // namespace stage
