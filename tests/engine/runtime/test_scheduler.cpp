// Keyed timers and per-frame updates at exact 1/60 s frames: when one-shots fire from every
// phase of a frame, the order of things due together, repeat counts, rescheduling,
// cancellation from callbacks and pausing with the node's lifecycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core_test_support.h"

namespace stage {
namespace {

using coretest::CoreTest;
using coretest::HookNode;
using coretest::HookScene;

class SchedulerTest : public CoreTest {
protected:
    using Fires = std::vector<uint64_t>;
    // Makes a callback that notes the number of the frame in which it fires. It holds the list by
    // reference, so the list must live at least as long as the timer.
    Node::TimerCallback record(Fires& fires) {
        return [&fires, this](float) { fires.push_back(frame()); };
    }
};

using coretest::Phase;

TEST_F(SchedulerTest, AOneShotFiresWhenItsTimeHasPassedFromEveryPhase) {
    struct Case {
        const char* label;
        Phase phase;
    };
    const Case cases[] = {
        {"between frames", Phase::BetweenFrames},
        {"game-thread task", Phase::Task},
        {"touch input", Phase::Input},
        {"per-frame update", Phase::Update},
        {"timer", Phase::Timer},
        {"action call-back", Phase::ActionCallback},
        {"entering scene", Phase::SceneEnter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts each case with a fresh scene and a frame count of zero, which lets the expected
        // frames be written as plain numbers.
        TearDown();
        SetUp();
        step(2);
        uint64_t started = 0;
        Fires fires;
        coretest::runInPhase(c.phase, scene, [&] {
            started = frame();
            // Asks for the running scene instead of using the fixture's, because in the
            // scene-entering phase the scene that has just come in is the one that must own the
            // timer.
            director().getRunningScene()->scheduleOnce(record(fires), 0.3f, "oneShot");
        });
        step(25);
        EXPECT_EQ(started, c.phase == Phase::BetweenFrames ? 2u : 3u);
        // Between frames 2 and 3, or by a task or a touch of frame 3 (before its time passes):
        // frame 3's interval counts. Made after it passed: counted from frame 4.
        const bool early =
            c.phase == Phase::BetweenFrames || c.phase == Phase::Task || c.phase == Phase::Input;
        // 0.3 s is 18 frames. Counting frame 3 as the first of them ends at frame 20; starting
        // with frame 4 ends at 21.
        EXPECT_EQ(fires, Fires{early ? 20u : 21u});
    }
}

TEST_F(SchedulerTest, CallbacksDueInOneFrameRunInCreationOrder) {
    std::vector<std::string> order;
    Node* a = addNode();
    Node* b = addNode();
    // Both delays end in frame 30: 0.5 s is 30 frames from the start, and 0.3 s is 18 frames from
    // frame 12. The one created first must run first although its delay is the longest, so sorting
    // by delay or by node would fail here.
    b->scheduleOnce([&](float) { order.push_back("b, created first"); }, 0.5f, "late");
    step(12);
    a->scheduleOnce([&](float) { order.push_back("a, created later"); }, 0.3f, "early");
    a->scheduleOnce([&](float) { order.push_back("a2, created last"); }, 0.3f, "early2");
    step(17);
    EXPECT_TRUE(order.empty());
    step();
    EXPECT_EQ(order, (std::vector<std::string>{"b, created first", "a, created later",
                                               "a2, created last"}));
}

TEST_F(SchedulerTest, PerFrameUpdatesRunBeforeTimersInRegistrationOrder) {
    std::vector<std::string> order;
    auto* timerOwner = HookNode::create();
    scene->addChild(timerOwner);
    // An interval of 0 fires in each frame. This timer exists before the updates are registered
    // and still comes after them in the expected order.
    timerOwner->schedule([&](float) { order.push_back("timer"); }, 0, "everyFrame");
    for (const char* name : {"u1", "u2"}) {
        auto* n = HookNode::create();
        n->onUpdate = [&order, name](float dt) {
            EXPECT_FLOAT_EQ(dt, 1.0f / 60);
            order.push_back(name);
        };
        scene->addChild(n);
        n->scheduleUpdate();
        n->scheduleUpdate();  // twice: still once per frame
    }
    step(2);
    EXPECT_EQ(order, (std::vector<std::string>{"u1", "u2", "timer", "u1", "u2", "timer"}));
}

TEST_F(SchedulerTest, TimersRunBeforeActionsDueInTheSameFrame) {
    std::vector<std::pair<std::string, uint64_t>> order;
    // Moves the start away from frame 0: with 18 frames for 0.3 s, both are due in frame 22.
    step(4);
    // The action is started first, and still runs after the timer of the same frame.
    scene->runAction(Sequence::create(
        DelayTime::create(0.3f), CallFunc::create([&] { order.emplace_back("action", frame()); })));
    scene->scheduleOnce([&](float) { order.emplace_back("timer", frame()); }, 0.3f, "t");
    step(20);
    EXPECT_EQ(order,
              (std::vector<std::pair<std::string, uint64_t>>{{"timer", 22}, {"action", 22}}));
}

// One schedule call and the frames in which it fires, counted from the call.
struct RepeatCase {
    const char* label;
    float interval;
    // Firings after the first one: 2 means three in all, 0 a one-shot.
    unsigned repeat;
    // When it is not 0, it replaces the interval before the first firing: 0.5 s and then every 0.1
    // s gives 30, 36, 42. When it is 0, the first firing comes after one interval, or in the next
    // frame if that is 0 too.
    float delay;
    std::vector<uint64_t> fires;  // within the first 50 frames
};

TEST_F(SchedulerTest, RepeatCountsIntervalsAndDelays) {
    const RepeatCase cases[] = {
        {"one-shot", 0, 0, 0.3f, {18}},
        {"3 times every 0.1 s", 0.1f, 2, 0, {6, 12, 18}},
        {"delay then interval", 0.1f, 2, 0.5f, {30, 36, 42}},
        {"every frame, 4 times", 0, 3, 0, {1, 2, 3, 4}},
        {"forever every 0.25 s", 0.25f, kRepeatForever, 0, {15, 30, 45}},
        {"one-shot without delay", 0, 0, 0, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Node* n = addNode();
        Fires fires;
        const uint64_t base = frame();
        n->schedule(record(fires), c.interval, c.repeat, c.delay, "k");
        step(50);
        // The frame count runs on from case to case, so the frames are brought back to the start
        // of this one.
        for (auto& f : fires) f -= base;
        EXPECT_EQ(fires, c.fires);
        // A timer with a limited count gives up its key after its last firing, which lies within
        // the 50 frames in each such case.
        EXPECT_EQ(n->isScheduled("k"), c.repeat == kRepeatForever);
        // Ends the timer that repeats forever. Its callback refers to the list of this pass and
        // would write to a dead object in the next one.
        n->removeFromParent();
    }
}

TEST_F(SchedulerTest, SchedulingAKeyAgainKeepsOneTimerWithTheNewInterval) {
    Node* n = addNode();
    Fires first, second;
    n->schedule(record(first), 0.5f, "k");
    step(10);
    // 10 frames are already counted when the interval becomes 15 frames, so the next firing is 5
    // frames later, at 15, and not at 25. The new callback is dropped, which is why the second
    // list stays empty.
    n->schedule(record(second), 0.25f, "k");
    EXPECT_EQ(director().getScheduler().timerCount(), 1u);
    step(35);
    // The timer stays (its callback and the time it has counted); the interval is the new one.
    EXPECT_EQ(first, (Fires{15, 30, 45}));
    EXPECT_TRUE(second.empty());
}

TEST_F(SchedulerTest, UnscheduleFromItsOwnCallback) {
    Node* n = addNode();
    Fires fires;
    n->schedule(
        [&](float) {
            fires.push_back(frame());
            // Cancels the timer while it is firing. The firing that would follow in frame 18 must
            // not come, and the entry must be gone from the scheduler afterwards.
            if (fires.size() == 2) n->unschedule("k");
        },
        0.1f, "k");
    step(40);
    EXPECT_EQ(fires, (Fires{6, 12}));
    EXPECT_FALSE(n->isScheduled("k"));
    EXPECT_EQ(director().getScheduler().timerCount(), 0u);
}

TEST_F(SchedulerTest, UnscheduleAnotherDueInTheSameFrame) {
    Node* a = addNode();
    Node* b = addNode();
    Fires bFires;
    // Created before b's timer, so it runs first when both are due in frame 12 (0.2 s, and twice
    // 0.1 s).
    a->scheduleOnce([&](float) { b->unschedule("b"); }, 0.2f, "a");
    b->schedule(record(bFires), 0.1f, "b");
    step(30);
    EXPECT_EQ(bFires, Fires{6});  // the one of frame 12 is cancelled before its turn
}

TEST_F(SchedulerTest, ACallbackReschedulingItsOwnKeyStartsAFreshTimer) {
    Node* n = addNode();
    Fires fires;
    // Captures itself by reference in order to schedule itself again, so it must outlive its
    // timers.
    std::function<void(float)> again = [&](float) {
        fires.push_back(frame());
        // The one-shot that is firing must no longer occupy the key. If it did, this call would
        // merely adjust a timer that is about to end, and the chain would stop at frame 6.
        if (fires.size() < 3) n->scheduleOnce(again, 0.1f, "k");
    };
    n->scheduleOnce(again, 0.1f, "k");
    step(30);
    EXPECT_EQ(fires, (Fires{6, 12, 18}));
}

TEST_F(SchedulerTest, ACallbackThatDestroysTimerNodesIsSafe) {
    Node* a = addNode();
    Node* b = addNode();
    // Leaves the tree as the only holder of both nodes, so that the callback's removals give up
    // their last lasting references.
    ReleasePool::current().drain();
    WeakPtr<Node> weakA(a), weakB(b);
    Fires bFires;
    // The three timers are due in frame 6 and this one was created first. It destroys both nodes
    // while the other two are still waiting for their turn in the same frame, and neither of them
    // may run.
    a->scheduleOnce(
        [&](float) {
            b->removeFromParent();
            a->removeFromParent();
            a->setTag(3);  // still alive until its callback returns
        },
        0.1f, "a");
    a->schedule([&](float) { ADD_FAILURE() << "a's other timer ran after its removal"; }, 0.1f,
                "a2");
    b->schedule(record(bFires), 0.1f, "b");
    step(20);
    EXPECT_TRUE(weakA.expired());
    EXPECT_TRUE(weakB.expired());
    EXPECT_TRUE(bFires.empty());
    EXPECT_EQ(director().getScheduler().timerCount(), 0u);
}

TEST_F(SchedulerTest, ANodeOutsideTheSceneDoesNotCountTime) {
    Node* n = addNode();
    // Keeps the node alive while it has no parent.
    RefPtr<Node> keep(n);
    Fires fires, updates;
    auto* u = HookNode::create();
    u->onUpdate = [&](float) { updates.push_back(frame()); };
    n->addChild(u);
    u->scheduleUpdate();
    n->scheduleOnce(record(fires), 0.3f, "k");
    step(10);
    n->removeFromParent(false);  // kept, not cleaned up: paused
    step(20);
    EXPECT_TRUE(fires.empty());
    EXPECT_EQ(updates.size(), 10u);
    EXPECT_TRUE(n->isScheduled("k"));
    scene->addChild(n);  // between frames 30 and 31; 8 frames of the 18 remain
    // 10 of the 18 frames were counted before the removal. The 20 frames outside add nothing, so
    // after 7 more one is still missing and the timer fires in frame 38.
    step(7);
    EXPECT_TRUE(fires.empty());
    step();
    EXPECT_EQ(fires, Fires{38});
    // 10 updates before the removal and 8 after the return.
    EXPECT_EQ(updates.size(), 18u);
}

TEST_F(SchedulerTest, PauseAndResumeStopTheClockOfOneNode) {
    Node* n = addNode();
    Fires fires;
    n->scheduleOnce(record(fires), 0.3f, "k");
    // 18 units in 18 frames, so the position reads as the number of frames the action has counted.
    n->runAction(MoveBy::create(0.3f, {18, 0}));
    step(9);
    // Half of the 18 frames have passed. The 30 paused ones count for neither the timer nor the
    // action, so the timer fires in frame 9 + 30 + 9 = 48.
    n->pause();
    step(30);
    EXPECT_TRUE(fires.empty());
    EXPECT_NEAR(n->getPositionX(), 9, 1e-3);
    n->resume();
    step(9);
    EXPECT_EQ(fires, Fires{48});
    EXPECT_NEAR(n->getPositionX(), 18, 1e-4);
}

TEST_F(SchedulerTest, RemovalWithCleanupCancelsTheSubtreesTimers) {
    Node* n = addNode();
    Node* child = addNode(n);
    // Keeps the node, and through it the child, alive after the removal, so that the child can
    // still be asked about its timer.
    RefPtr<Node> keep(n);
    child->schedule([](float) {}, 0.1f, "c");
    child->scheduleUpdate();
    // Called without an argument, this also cleans up, which cancels timers down the subtree. With
    // false, as in ANodeOutsideTheSceneDoesNotCountTime, they would be kept and paused.
    n->removeFromParent();
    EXPECT_FALSE(child->isScheduled("c"));
    EXPECT_EQ(director().getScheduler().timerCount(), 0u);
}

}  // namespace
}  // namespace stage
