// The director's frame order and scene replacement, and the headless driver: exact frames,
// the game-time wall clock, the stopped frame loop and the seeded random device.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/Random.h"
#include "base/Trace.h"
#include "engine/core_test_support.h"
#include "platform/HeadlessDriver.h"
#include "runtime/Application.h"

namespace stage {
namespace {

using coretest::CoreTest;
using coretest::HookNode;
using coretest::HookScene;
using coretest::listenTouches;
using coretest::LoggingNode;
using Log = std::vector<std::string>;

// Turns the drawing step into a log entry: the draw list is ignored and "render" is appended, so
// the step can be compared with the others in one ordered list.
class RecordingRenderer : public Renderer {
public:
    explicit RecordingRenderer(Log* log) : log_(log) {}
    void render(const DrawList&) override { log_->push_back("render"); }

private:
    // Not owned. The log must outlive the renderer, and the director shares ownership of that
    // renderer, so DirectorTest::TearDown replaces it.
    Log* log_;
};

// Writes its text from the destructor. Once autoreleased, the object lives on the pool's reference
// alone, so the entry marks the moment the pool is drained.
class LoggedRef : public Ref {
public:
    LoggedRef(Log* log, std::string what) : log_(log), what_(std::move(what)) {}
    ~LoggedRef() override { log_->push_back(what_); }

private:
    Log* log_;
    std::string what_;
};

class DirectorTest : public CoreTest {
protected:
    // The base teardown runs first, then the renderer is replaced. A RecordingRenderer left in the
    // director would keep a pointer to this fixture's log after the fixture is gone.
    void TearDown() override {
        CoreTest::TearDown();
        director().setRenderer(std::make_shared<NullRenderer>());
    }
    // Builds a scene that logs when it enters and exits. The hooks copy the name because they run
    // frames later, when the parameter no longer exists. They also use this fixture's log, so the
    // scene must not enter or exit after the fixture has ended.
    HookScene* namedScene(const std::string& name) {
        auto* s = HookScene::create();
        s->onEnterHook = [this, name] { log.push_back("enter " + name); };
        s->onExitHook = [this, name] { log.push_back("exit " + name); };
        return s;
    }
};

TEST_F(DirectorTest, AFrameRunsItsStepsInTheDocumentedOrder) {
    HookScene* old = namedScene("old");
    director().replaceScene(old);
    step();
    // The first step logged "enter old"; clearing here keeps that out of the frame under test.
    log.clear();

    // Everything is set up between frames; all of it happens in the next frame.
    TaskQueue::instance().post([this] { log.push_back("task"); });
    auto* input = EventListenerTouchOneByOne::create();
    // Returning false declines the touch, so the listener is not a claimer and adds just this one
    // entry.
    input->onTouchBegan = [this](Touch*) {
        log.push_back("input");
        return false;
    };
    director().getEventDispatcher().addEventListenerWithFixedPriority(input, -1);
    director().queueTouch(TouchPhase::Began, {10, 10});
    auto* updater = HookNode::create();
    updater->onUpdate = [this](float) { log.push_back("update"); };
    old->addChild(updater);
    updater->scheduleUpdate();
    // A delay of 0 makes the one-shot due in the very next frame, the same one in which the update
    // and the action run.
    updater->scheduleOnce([this](float) { log.push_back("timer"); }, 0, "timer");
    updater->runAction(CallFunc::create([this] { log.push_back("action"); }));
    (new LoggedRef(&log, "pool"))->autorelease();
    HookScene* next = namedScene("new");
    next->addChild(LoggingNode::create(&log, "child"));
    director().replaceScene(next);
    director().setRenderer(std::make_shared<RecordingRenderer>(&log));
    // Empties the pool before the measured frame. The first LoggedRef dies here and its "pool"
    // entry is wiped by the clear below; the second is created after that, so the "pool" in the
    // expected log can come only from the drain inside the frame. The scenes and the updater
    // survive because the director and the tree hold them.
    ReleasePool::current().drain();
    log.clear();
    (new LoggedRef(&log, "pool"))->autorelease();

    step();
    // The swap falls after the actions and before drawing, so the new scene's child is entered and
    // drawn in the same frame. "pool" comes last: objects autoreleased before or during the frame
    // stay valid through its rendering.
    EXPECT_EQ(log, (Log{"task", "input", "update", "timer", "action", "exit old", "enter new",
                        "enter child", "draw child", "render", "pool"}));
    EXPECT_EQ(director().getRunningScene(), next);
}

TEST_F(DirectorTest, ReplaceSceneSwapsAfterTheActionsOfThatFrame) {
    HookScene* old = namedScene("old");
    director().replaceScene(old);
    step();
    Node* n = addNode(old);
    RefPtr<HookScene> next(namedScene("new"));  // outlives the drains before the swap
    // 0.1 s is 6 frames of 1/60 s, so both sequences reach their callbacks in the sixth frame,
    // this one first because it was started first.
    n->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] {
                                      log.push_back("replace");
                                      director().replaceScene(next.get());
                                  })));
    n->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] {
                                      log.push_back("old action, same frame");
                                      // replaceScene only notes the next scene. The old one is
                                      // still running here, which is why its remaining actions of
                                      // this frame are carried out.
                                      EXPECT_EQ(director().getRunningScene(), old);
                                  }),
                                  DelayTime::create(0.1f),
                                  CallFunc::create([&] { log.push_back("never"); })));
    n->schedule([&](float) { log.push_back("old timer"); }, 0.1f, "t");
    step(6);
    EXPECT_EQ(log, (Log{"enter old", "old timer", "replace", "old action, same frame", "exit old",
                        "enter new"}));
    // The second delay would end 6 frames after the swap and the old timer would fire again then
    // too. 20 more frames go well past that point, so a last entry of "enter new" shows that both
    // ended with the old scene.
    step(20);
    EXPECT_EQ(log.back(), "enter new");
    EXPECT_EQ(director().getRunningScene(), next.get());
    EXPECT_EQ(director().getNextScene(), nullptr);
}

TEST_F(DirectorTest, TheLastReplacementOfAFrameWins) {
    // "first" is displaced before a frame has run, so it never enters and logs neither an enter
    // nor an exit.
    director().replaceScene(namedScene("first"));
    director().replaceScene(namedScene("second"));
    step();
    EXPECT_EQ(log, Log{"enter second"});
}

TEST_F(DirectorTest, TheOldSceneIsCleanedUpAndFreed) {
    Node* oldNode = addNode();
    WeakPtr<Scene> oldScene(scene);
    WeakPtr<Node> weakNode(oldNode);
    int fired = 0;
    oldNode->schedule([&](float) { ++fired; }, 0, "t");
    // The fixture's pointer must not go on naming the old scene, which is expected to be destroyed
    // by the swap in the next step. The weak pointers observe it without keeping it alive.
    scene = nullptr;
    director().replaceScene(Scene::create());
    step();
    EXPECT_TRUE(oldScene.expired());
    EXPECT_TRUE(weakNode.expired());
    EXPECT_EQ(director().getScheduler().timerCount(), 0u);
    EXPECT_EQ(fired, 1);  // it ran in the frame of the swap, before the swap
}

TEST_F(DirectorTest, SceneChangesAreTraced) {
    // Throws away entries left from earlier, so that the count below covers this test alone.
    Trace::take();
    Trace::setEnabled(true);
    step(3);
    director().replaceScene(Scene::create());
    step();
    // Tracing is switched off before the assertions because the setting is static: a failing
    // ASSERT returns at once and would leave it on for later tests.
    Trace::setEnabled(false);
    auto entries = Trace::take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["kind"].asString(), "scene");
    // Three plain frames and the frame of the swap make 4/60 s: the time stamp already includes
    // the frame in which the scene changes.
    EXPECT_DOUBLE_EQ(entries[0]["t"].asDouble(), 4.0 / 60);
}

TEST_F(DirectorTest, ResetEndsTheSceneAndClearsEveryService) {
    Node* n = addNode();
    n->runAction(MoveBy::create(1, {1, 1}));
    n->schedule([](float) {}, 0.1f, "t");
    listenTouches(n, &log, "n");
    director().getEventDispatcher().addCustomEventListener("e", [](EventCustom*) {});
    // Gives the frame count and the total time values other than zero, and leaves the 1 s action
    // unfinished and the repeating timer alive, so the zeros checked after the reset mean
    // something.
    step(5);
    director().reset();
    EXPECT_EQ(director().getRunningScene(), nullptr);
    EXPECT_EQ(director().getFrameCount(), 0u);
    EXPECT_EQ(director().getTotalTime(), 0);
    EXPECT_EQ(director().getActionManager().size(), 0u);
    EXPECT_EQ(director().getScheduler().timerCount(), 0u);
    EXPECT_EQ(director().getEventDispatcher().touchListenerCount(), 0u);
    EXPECT_EQ(director().getEventDispatcher().customListenerCount("e"), 0u);
    // The reset has ended the running scene, so the fixture drops its pointer before its own
    // teardown runs.
    scene = nullptr;
}

// --- the headless driver ---------------------------------------------------------------------

class RecordingApp : public Application {
public:
    Size designSize() const override { return {640, 1388}; }
    bool applicationDidFinishLaunching() override {
        log.push_back("launched");
        return true;
    }
    void applicationDidEnterBackground() override { log.push_back("background"); }
    void applicationWillEnterForeground() override { log.push_back("foreground"); }
    Log log;
};

class HeadlessDriverTest : public DirectorTest {
protected:
    void TearDown() override {
        DirectorTest::TearDown();
        // The random device is reached through static calls, so one seeded by a driver could carry
        // over into the next test. It is taken out here, after the base teardown.
        RandomDevice::install(nullptr);
    }
};

TEST_F(HeadlessDriverTest, StepsRunExactFrames) {
    HeadlessDriver driver;
    driver.step(30);
    EXPECT_EQ(director().getFrameCount(), 30u);
    EXPECT_DOUBLE_EQ(director().getTotalTime(), 0.5);
    // 1.5 s is 90 frames, which with the 30 before makes 120 frames, or 2 s.
    driver.stepSeconds(1.5);
    EXPECT_EQ(director().getFrameCount(), 120u);
    EXPECT_DOUBLE_EQ(driver.elapsedSeconds(), 2.0);
}

TEST_F(HeadlessDriverTest, TheClockFollowsGameTimeFromItsEpoch) {
    const int64_t epoch = 1'767'000'000;
    HeadlessDriver::Options options;
    options.clockEpoch = epoch;
    {
        // The inner scope destroys the driver before the last check, which reads the system clock
        // again. That check allows a difference of 1 because its two readings can fall on either
        // side of a second's boundary.
        HeadlessDriver driver(options);
        // Pairs of total frames and whole seconds, with fractions dropped: 59 frames are 0.98 s
        // and read as 0, 150 frames are 2.5 s and read as 2.
        const std::pair<int, int64_t> expected[] = {{0, 0},   {59, 0},  {60, 1},
                                                    {119, 1}, {150, 2}, {3600, 60}};
        int at = 0;
        for (const auto& [frames, seconds] : expected) {
            // The table holds totals, so only the difference is stepped: from 60 to 119 is 59
            // frames. The totals must therefore not decrease; the first entry steps 0 frames and
            // reads the bare epoch.
            driver.step(frames - at);
            at = frames;
            SCOPED_TRACE(frames);
            EXPECT_EQ(Clock::nowSeconds(), epoch + seconds);
        }
    }
    // The driver's end gives the system clock back.
    EXPECT_LE(std::abs(Clock::nowSeconds() - int64_t(std::time(nullptr))), 1);
}

TEST_F(HeadlessDriverTest, AStoppedFrameLoopRunsNoFrameButTheClockMoves) {
    const int64_t epoch = 1'000'000;
    HeadlessDriver::Options options;
    options.clockEpoch = epoch;
    HeadlessDriver driver(options);
    int ticks = 0;
    scene->schedule([&](float) { ++ticks; }, 0, "tick");
    driver.step(10);
    director().stopAnimation();
    driver.step(120);
    EXPECT_EQ(director().getFrameCount(), 10u);
    EXPECT_EQ(ticks, 10);
    // The driver's time counts the stopped steps as well: 10 + 120 = 130 steps, or 2.17 s, which
    // the clock shows as 2. The director's frame count stays at 10.
    EXPECT_EQ(Clock::nowSeconds(), epoch + 2);
    EXPECT_NEAR(driver.elapsedSeconds(), 130.0 / 60, 1e-9);
    director().startAnimation();
    driver.step(5);
    // The 120 steps spent stopped are not made up: the count goes on from 10 to 15, and the timer
    // ticks once per frame run.
    EXPECT_EQ(director().getFrameCount(), 15u);
    EXPECT_EQ(ticks, 15);
}

TEST_F(HeadlessDriverTest, AStoppedFrameLoopStillFreesWhatWasMadeAndDropped) {
    HeadlessDriver driver;
    driver.step(1);
    director().stopAnimation();
    // As a command or host call between frames would: made, autoreleased, never kept.
    WeakPtr<Node> dropped(Node::create());
    RefPtr<Node> kept(Node::create());
    driver.step(1);
    EXPECT_TRUE(dropped.expired());
    // One reference is left, the one held by the RefPtr; the pool's own was released by the step
    // even though no frame ran.
    EXPECT_EQ(kept->referenceCount(), 1);
    EXPECT_EQ(ReleasePool::current().size(), 0u);
    EXPECT_EQ(director().getFrameCount(), 1u);
}

TEST_F(HeadlessDriverTest, EntropySeedsTheRandomDeviceReproducibly) {
    // Each call builds its own driver and destroys it on return, so the three sequences come from
    // separate seedings and not from one device that keeps running.
    auto draws = [](uint64_t entropy) {
        HeadlessDriver::Options options;
        options.entropy = entropy;
        HeadlessDriver driver(options);
        std::vector<uint32_t> out;
        for (int i = 0; i < 8; ++i) out.push_back(RandomDevice::current().read());
        return out;
    };
    const auto a = draws(42), b = draws(42), c = draws(43);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(HeadlessDriverTest, LaunchAndLifecycleReachTheApplication) {
    // Declared before the driver, so it is destroyed after it and outlives the driver it was
    // launched in.
    RecordingApp app;
    HeadlessDriver driver;
    EXPECT_TRUE(driver.launch(app));
    driver.background();
    driver.foreground();
    EXPECT_EQ(app.log, (Log{"launched", "background", "foreground"}));
}

}  // namespace
}  // namespace stage
