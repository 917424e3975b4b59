// The desktop driver: pacing and window geometry as plain functions, then the real window
// under Xvfb with real SDL events pushed into its queue (mouse, fingers, keys, window changes),
// signals, the frame limit and the screenshot.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "desktop_test_support.h"
#include "fixtures/TestSupport.h"
#include "platform/sdl/SdlDriver.h"
#include "render/FrameRenderer.h"
#include "render/gl/GlRenderer.h"
#include "runtime/Application.h"
#include "runtime/Director.h"
#include "runtime/TaskQueue.h"
#include "runtime/View.h"
#include "scene/Scene.h"

using namespace stage;

namespace {

// ---- pacing and geometry --------------------------------------------------------------------

struct PacingCase {
    // Doubles as the test name suffix, so it must be unique in the suite and hold nothing but
    // letters, digits and underscores.
    const char* name;
    std::vector<double> seconds;  // real time between displayed frames
    std::vector<int> due;         // steps each frame runs
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// PacingCase. A failing case then prints its name instead of the struct's raw bytes.
void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.name; }

class SdlDriverPacing : public ::testing::TestWithParam<PacingCase> {};

// One pacer serves the whole list of frames, so time left over from a frame counts towards the
// next. The expected numbers therefore depend on the order of the entries, not just on their
// values.
TEST_P(SdlDriverPacing, RunsWholeStepsAsRealTimeMakesThemDue) {
    FramePacer pacer;
    std::vector<int> due;
    for (double s : GetParam().seconds) due.push_back(pacer.advance(s, 1.0 / 60));
    EXPECT_EQ(due, GetParam().due);
}

constexpr double k60 = 1.0 / 60;

// The makeDue call credits one interval up front. The first 1 ms frame spends that credit, the
// second has only about 2 ms saved up and runs nothing, and the third adds a full interval and
// runs one step again.
TEST(SdlDriverPacingStart, TheFirstStepAfterLaunchIsDueAtOnce) {
    // Made due at launch: the first frame runs a step at once, then the pace goes on.
    FramePacer pacer;
    pacer.makeDue(k60);
    std::vector<int> due;
    for (double s : {0.001, 0.001, k60}) due.push_back(pacer.advance(s, k60));
    EXPECT_EQ(due, (std::vector<int>{1, 0, 1}));
}

// The 0.0163 s frame is shorter than 1/60 s (0.01667) and must still yield a step, so the pacer
// needs some tolerance. At 144 Hz a frame is worth 0.4167 steps: the sum passes 1 at the third
// frame (1.25), 2 at the fifth (2.08), and reaches 5 exactly at the twelfth, where rounding must
// not lose the step. The stall spans 30 intervals, runs 5, and the next frame runs 1, so no
// backlog survives. A negative time counts as nothing and leaves no debt for the following frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, SdlDriverPacing,
    ::testing::Values(
        // Vsync wobble never turns into a skipped or doubled step.
        PacingCase{"vsync60_with_jitter",
                   {0.0163, 0.0171, 0.0166, 0.0169, 0.0164, 0.0170},
                   {1, 1, 1, 1, 1, 1}},
        PacingCase{"display30", {2 * k60, 2 * k60, 2 * k60}, {2, 2, 2}},
        // 144 Hz: mostly empty frames, one step every 2.4 of them on average.
        PacingCase{
            "display144", std::vector<double>(12, 1.0 / 144), {0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1}},
        // A half-second stall runs the bounded catch-up and drops the rest.
        PacingCase{"stall", {k60, 0.5, k60}, {1, 5, 1}},
        // Fractions carry over: 2.5 intervals a frame alternate 2 and 3 steps.
        PacingCase{"slow_frames", {2.5 * k60, 2.5 * k60, 2.5 * k60, 2.5 * k60}, {2, 3, 2, 3}},
        PacingCase{"clock_backwards", {-1.0, k60}, {0, 1}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(SdlDriverGeometry, WindowFitsTheDisplayWithTheDesignAspect) {
    struct Case {
        // In the first case nine tenths of 1050 is 945, and 945 * 640 / 1388 = 435.7 rounds to
        // 436. In the narrow case nine tenths of 300 gives a width of 270, and 270 * 1388 / 640 =
        // 585.6 rounds to 586.
        Size usable, want;
    } cases[] = {
        {{1920, 1050}, {436, 945}},  // nine tenths of the usable height
        {{1920, 1080}, {448, 972}},
        {{2560, 1400}, {581, 1260}},
        {{300, 1080}, {270, 586}},  // a narrow display: the width limits
    };
    for (const auto& c : cases) {
        const Size got = SdlDriver::fitToDisplay(c.usable, {640, 1388});
        EXPECT_EQ(got, c.want) << c.usable.width << "x" << c.usable.height << " gave " << got.width
                               << "x" << got.height;
    }
}

TEST(SdlDriverGeometry, LetterboxKeepsTheAspectCentred) {
    // The height limits here: 694 / 1388 is a scale of 0.5, so the picture is 320 wide and (800 -
    // 320) / 2 = 240 is left on each side.
    const Rect wide = SdlDriver::letterbox({800, 694}, {640, 1388});
    EXPECT_NEAR(wide.size.width, 320, 0.01);
    EXPECT_NEAR(wide.origin.x, 240, 0.01);
    EXPECT_EQ(wide.size.height, 694);
    // The same scale of 0.5, now set by the width, with (1000 - 694) / 2 = 153 above and below.
    const Rect tall = SdlDriver::letterbox({320, 1000}, {640, 1388});
    EXPECT_EQ(tall.size.width, 320);
    EXPECT_NEAR(tall.size.height, 694, 0.01);
    EXPECT_NEAR(tall.origin.y, 153, 0.01);
    // An area that already has the design's aspect gets no bars, and the origin is compared
    // exactly.
    EXPECT_EQ(SdlDriver::letterbox({320, 694}, {640, 1388}).origin, Vec2(0, 0));
}

// ---- the window -----------------------------------------------------------------------------

constexpr Size kDesign{640, 1388};

// Counts the lifecycle calls the driver makes, and stops and restarts the Director's animation
// with them. The minimise test relies on that stop: it is what lets it expect a frame count that
// stands still.
class TestApp : public Application {
public:
    Size designSize() const override { return kDesign; }
    bool applicationDidFinishLaunching() override {
        ++launched;
        // Tests that install their scene after launch leave onLaunch empty, and calling an empty
        // std::function would throw.
        if (onLaunch) onLaunch();
        return true;
    }
    void applicationDidEnterBackground() override {
        ++background;
        Director::instance().stopAnimation();
    }
    void applicationWillEnterForeground() override {
        ++foreground;
        Director::instance().startAnimation();
    }
    int launched = 0, background = 0, foreground = 0;
    std::function<void()> onLaunch;
};

// One touch event as seen either by the scene's listener or by the driver's touch recorder. Both
// fill it the same way, position in design units and the Director's frame count, so the two lists
// can be compared entry by entry.
struct SeenTouch {
    TouchPhase phase;
    Vec2 at;
    uint64_t frame;
};

class SdlDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip ends SetUp here and the test body does not run, but GoogleTest still calls
        // TearDown. That is harmless because resetting an empty driver_ does nothing.
        if (!desktoptest::Xvfb::ensure()) GTEST_SKIP() << "Xvfb is not installed";
        Director::instance().reset();
    }
    void TearDown() override {
        // The driver goes before the Director is reset, so its teardown still meets the Director
        // it was opened against.
        driver_.reset();
        Director::instance().reset();
    }

    enum class Pacing { FreeRun, Real };

    // A hidden 400 x 300 window without audio: wider than the design, so it letterboxes. Free
    // running, one step a frame; real pacing where the test is about the loop's timing.
    ::testing::AssertionResult open(SdlDriver::Options o = {}, Pacing pacing = Pacing::FreeRun) {
        // The next three settings overwrite whatever the caller passed: pacing is chosen through
        // the second argument, not through o.freeRun. The window and design sizes are defaults and
        // give way to values already set.
        o.hidden = true;
        o.audio = false;
        o.freeRun = pacing == Pacing::FreeRun;
        if (!o.windowSize) o.windowSize = Size(400, 300);
        if (!o.designSize) o.designSize = kDesign;
        driver_ = std::make_unique<SdlDriver>(o);
        std::string error;
        // The driver's message travels in the assertion result, so ASSERT_TRUE(open()) prints the
        // reason. Callers need the ASSERT form, since going on with a window that failed to open
        // would make the rest of the test meaningless.
        if (!driver_->open(&error)) return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }

    // A scene whose listener claims every touch and notes what it sees.
    void runListeningScene(const Color4B& fill = {0, 0, 0, 0}) {
        Scene* s = Scene::create();
        // The default fill has zero alpha and adds no layer, which leaves the scene empty apart
        // from the listener.
        if (fill.a) s->addChild(LayerColor::create(fill, 640, 1388));
        auto* l = EventListenerTouchOneByOne::create();
        // Builds a handler for one phase. The inner lambda copies p because it outlives this call,
        // and it reads the frame count when the touch arrives, not when the handler is made.
        auto note = [this](TouchPhase p) {
            return [this, p](Touch* t) {
                delivered_.push_back({p, t->getLocation(), Director::instance().getFrameCount()});
            };
        };
        // Written out apart from the others because this handler must return a bool. Returning
        // true claims the touch, and the later phases of a touch go to the listener that claimed
        // it.
        l->onTouchBegan = [this](Touch* t) {
            delivered_.push_back(
                {TouchPhase::Began, t->getLocation(), Director::instance().getFrameCount()});
            return true;
        };
        l->onTouchMoved = note(TouchPhase::Moved);
        l->onTouchEnded = note(TouchPhase::Ended);
        l->onTouchCancelled = note(TouchPhase::Cancelled);
        Director::instance().getEventDispatcher().addEventListenerWithFixedPriority(l, 1);
        Director::instance().runWithScene(s);
    }

    // SDL copies the event into its queue and returns 1 when it was added, 0 when a filter dropped
    // it and a negative value on error. ASSERT returns from this helper alone; the calling test
    // carries on, marked as failed.
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // Positions are window pixels with y growing downwards, while the design's y grows upwards.
    // Motion and button events use different members of the SDL_Event union, hence the two
    // branches. The button's state field stays zero, so a press and a release differ by type
    // alone.
    void mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.which = which;
            // Set on every motion, even one after the release. A test that expects such a motion
            // to be ignored therefore depends on the driver remembering the press itself instead
            // of trusting this mask.
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = button;
            e.button.which = which;
        }
        push(e);
    }
    // SDL gives finger positions as fractions of the window, from 0 to 1 with y downwards, not as
    // pixels.
    void finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        push(e);
    }
    void windowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        // The event carries the real window's id, so the driver must be open before this is
        // called.
        e.window.windowID = SDL_GetWindowID(driver_->window());
        push(e);
    }
    void key(SDL_Keycode k, bool down = true) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = k;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        push(e);
    }

    std::unique_ptr<SdlDriver> driver_;
    std::vector<SeenTouch> delivered_;
};

TEST_F(SdlDriverTest, OpensAContextWithTheSurfaceAttributes) {
    ASSERT_TRUE(open());
    // samples starts at -1 because 0 is the expected answer; a variable that was never written
    // could not pass for it. The others start at 0, which their checks reject.
    int r = 0, g = 0, b = 0, a = 0, depth = 0, stencil = 0, samples = -1, profile = 0;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &a);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_ES);
    // The sum pins 32 bits of colour in total without fixing how the channels divide them.
    EXPECT_EQ(r + g + b + a, 32);
    EXPECT_GE(depth, 24);
    EXPECT_EQ(stencil, 8);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(Director::instance().getRenderer(), driver_->renderer());
    // The view's frame is the letterboxed rectangle, so the design keeps its aspect.
    const Size frame = Director::instance().getView()->getFrameSize();
    // The 300 px height is the limit, so the width is 300 * 640 / 1388 = 138.3 px of the window's
    // 400.
    EXPECT_NEAR(frame.width, 300.0 * 640 / 1388, 0.01);
    EXPECT_EQ(frame.height, 300);
}

TEST_F(SdlDriverTest, RunsTheFrameLimitThenClosesWithTheBackgroundNotification) {
    SdlDriver::Options o;
    // Free running makes one step a frame, so a limit of 30 frames must leave the Director's count
    // at exactly 30.
    o.maxFrames = 30;
    ASSERT_TRUE(open(o));
    std::vector<std::pair<Lifecycle, uint64_t>> changes;
    driver_->setLifecycleRecorder([&](Lifecycle l, uint64_t f) { changes.push_back({l, f}); });
    TestApp app;
    app.onLaunch = [] { Director::instance().runWithScene(Scene::create()); };
    EXPECT_EQ(driver_->run(app), 0);
    EXPECT_EQ(app.launched, 1);
    EXPECT_EQ(Director::instance().getFrameCount(), 30u);
    EXPECT_EQ(app.background, 1) << "closing saves";
    EXPECT_EQ(app.foreground, 0);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, Lifecycle::Background);
    // The notification comes after the last step, with the count already at the limit.
    EXPECT_EQ(changes[0].second, 30u);
    // After the close the Director must still hold a renderer rather than null, but one that asks
    // for no draw list.
    EXPECT_NE(Director::instance().getRenderer(), nullptr);
    EXPECT_FALSE(Director::instance().getRenderer()->wantsDrawList())
        << "the GL renderer left with its window";
}

TEST_F(SdlDriverTest, MouseDragIsOneTouchInDesignUnitsAndIsRecorded) {
    ASSERT_TRUE(open());
    TestApp app;
    ASSERT_TRUE(driver_->launch(app));
    runListeningScene();
    std::vector<SeenTouch> recorded;
    driver_->setTouchRecorder([&](TouchPhase p, Vec2 at, uint64_t f) {
        recorded.push_back({p, at, f});
    });
    driver_->frame();
    // Window 400 x 300, design 640 x 1388 letterboxed: 138.3 px wide from x = 130.8.
    const float scale = 300.0f / 1388;
    const float left = (400 - 640 * scale) / 2;
    // The centre of the window is the centre of the design, (320, 694), because the bars are
    // equal.
    mouse(SDL_MOUSEBUTTONDOWN, 200, 150);
    mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT);  // not a touch
    driver_->frame();
    // Pixel 131 is the first whole column inside the design area, about 0.8 design units from its
    // left edge. Row 299 is one pixel above the bottom, 1 / 0.216 = 4.6 units up.
    mouse(SDL_MOUSEMOTION, int(left) + 1, 299);
    mouse(SDL_MOUSEMOTION, 50, 50, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);  // made from a finger
    driver_->frame();
    // Row 0 is the top of the window, which is y = 1388 in the design.
    mouse(SDL_MOUSEBUTTONUP, 210, 0);
    driver_->frame();
    mouse(SDL_MOUSEMOTION, 220, 20);  // no button held: nothing
    driver_->frame();

    ASSERT_EQ(delivered_.size(), 3u);
    EXPECT_EQ(delivered_[0].phase, TouchPhase::Began);
    EXPECT_NEAR(delivered_[0].at.x, 320, 0.5);
    EXPECT_NEAR(delivered_[0].at.y, 694, 0.5);
    EXPECT_EQ(delivered_[1].phase, TouchPhase::Moved);
    EXPECT_NEAR(delivered_[1].at.x, (int(left) + 1 - left) / scale, 0.5);
    EXPECT_NEAR(delivered_[1].at.y, 1 / scale, 0.5);
    EXPECT_EQ(delivered_[2].phase, TouchPhase::Ended);
    EXPECT_NEAR(delivered_[2].at.y, 1388, 0.5);
    // The recorder sees each touch with the frame after which it is delivered.
    ASSERT_EQ(recorded.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recorded[i].phase, delivered_[i].phase);
        EXPECT_EQ(recorded[i].at, delivered_[i].at);
        // The recorder is called when the event is taken from the queue and the listener during
        // the following step. A press noted at count 1 must thus be heard at count 2.
        EXPECT_EQ(recorded[i].frame + 1, delivered_[i].frame);
    }
}

// The first finger down owns the touch until that same finger lifts. Motion and release of finger
// 8 must neither move nor end the touch of finger 7, so three events remain out of eight pushed.
TEST_F(SdlDriverTest, FingersPassThroughOneAtATime) {
    ASSERT_TRUE(open());
    TestApp app;
    driver_->launch(app);
    runListeningScene();
    finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
    finger(SDL_FINGERDOWN, 8, 0.1f, 0.1f);  // a second finger is ignored
    mouse(SDL_MOUSEBUTTONDOWN, 10, 10);     // and so is the mouse meanwhile
    driver_->frame();
    finger(SDL_FINGERMOTION, 8, 0.2f, 0.2f);
    finger(SDL_FINGERMOTION, 7, 0.5f, 0.25f);
    finger(SDL_FINGERUP, 8, 0.2f, 0.2f);
    driver_->frame();
    finger(SDL_FINGERUP, 7, 0.5f, 0.25f);
    driver_->frame();
    ASSERT_EQ(delivered_.size(), 3u);
    EXPECT_EQ(delivered_[0].phase, TouchPhase::Began);
    EXPECT_NEAR(delivered_[0].at.x, 320, 0.5);
    EXPECT_NEAR(delivered_[0].at.y, 694, 0.5);
    EXPECT_EQ(delivered_[1].phase, TouchPhase::Moved);
    // A fraction of 0.25 from the top is 75 px of 300. The design fills the full height here, so
    // the touch lies at three quarters of 1388, or 1041, counted from the bottom.
    EXPECT_NEAR(delivered_[1].at.y, 1388 * 0.75, 0.5);
    EXPECT_EQ(delivered_[2].phase, TouchPhase::Ended);
}

TEST_F(SdlDriverTest, MinimiseIsBackgroundAndRestoreIsForeground) {
    ASSERT_TRUE(open());
    TestApp app;
    driver_->launch(app);
    runListeningScene();
    std::vector<Lifecycle> changes;
    driver_->setLifecycleRecorder([&](Lifecycle l, uint64_t) { changes.push_back(l); });
    // Starts a drag and leaves it open, so that going to the background has a touch to cancel.
    mouse(SDL_MOUSEBUTTONDOWN, 200, 150);
    driver_->frame();
    // Both events are queued before the next frame, yet the app and the recorder must each hear of
    // one change.
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    windowEvent(SDL_WINDOWEVENT_HIDDEN);  // the same change, reported twice
    driver_->frame();
    EXPECT_EQ(app.background, 1);
    EXPECT_TRUE(driver_->inBackground());
    // Read after the frame that handled the minimise, so the following comparison covers a frame
    // that lies wholly in the background.
    const uint64_t frames = Director::instance().getFrameCount();
    driver_->frame();
    EXPECT_EQ(Director::instance().getFrameCount(), frames) << "no steps while the loop is stopped";
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    driver_->frame();
    EXPECT_EQ(app.foreground, 1);
    driver_->frame();
    // Asks just that the count moves on again; which of the two frames after the restore runs the
    // first step is left open.
    EXPECT_GT(Director::instance().getFrameCount(), frames);
    EXPECT_EQ(changes, (std::vector<Lifecycle>{Lifecycle::Background, Lifecycle::Foreground}));
    // The drag in progress was cancelled, not left hanging on the piece.
    ASSERT_EQ(delivered_.size(), 2u);
    EXPECT_EQ(delivered_[1].phase, TouchPhase::Cancelled);
}

// The parameter is an index into the switch in the test body and into the names in endName. A new
// way of ending needs a case, a name and an entry in the Values list, all at the same position.
class SdlDriverEnd : public SdlDriverTest, public ::testing::WithParamInterface<int> {};

TEST_P(SdlDriverEnd, EndsTheLoopAfterTheBackgroundNotification) {
    ASSERT_TRUE(open());
    TestApp app;
    driver_->launch(app);
    driver_->frame();
    switch (GetParam()) {
        case 0: {
            SDL_Event e{};
            e.type = SDL_QUIT;
            push(e);
            break;
        }
        case 1:
            windowEvent(SDL_WINDOWEVENT_CLOSE);
            break;
        case 2:
            // raise runs the handler in this thread before it returns, so the next frame already
            // finds the request. Without a handler installed by the driver, the signal would end
            // the whole test process.
            raise(SIGTERM);
            break;
        case 3:
            raise(SIGINT);
            break;
        case 4:  // closed while minimised: it saved when it went away
            windowEvent(SDL_WINDOWEVENT_MINIMIZED);
            driver_->frame();
            windowEvent(SDL_WINDOWEVENT_CLOSE);
            break;
    }
    // The frame that meets the request reports the end, and asking again must repeat the answer
    // without a second notification. For the window closed while minimised, the single background
    // call is the one made by the minimise.
    EXPECT_FALSE(driver_->frame());
    EXPECT_FALSE(driver_->frame());
    EXPECT_EQ(app.background, 1);
    EXPECT_FALSE(driver_->isRunning());
}

std::string endName(const ::testing::TestParamInfo<int>& i) {
    const char* names[] = {"quit_event", "window_close", "sigterm", "sigint",
                           "close_while_minimised"};
    return names[i.param];
}

INSTANTIATE_TEST_SUITE_P(Ways, SdlDriverEnd, ::testing::Values(0, 1, 2, 3, 4), endName);

TEST_F(SdlDriverTest, KeysGoToTheHookAndF11TogglesFullScreen) {
    ASSERT_TRUE(open());
    TestApp app;
    driver_->launch(app);
    std::vector<KeyEvent> keys;
    driver_->setKeyHook([&](const KeyEvent& k) { keys.push_back(k); });
    // Nine presses, a release and an F11 press are queued and handled in a single frame. The list
    // of wanted keys has ten entries, so it also proves that F11 is kept from the hook and that
    // order is preserved.
    for (SDL_Keycode k : {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_SPACE, SDLK_RETURN,
                          SDLK_KP_ENTER, SDLK_ESCAPE, SDLK_a})
        key(k);
    key(SDLK_SPACE, false);
    key(SDLK_F11);
    driver_->frame();
    const std::vector<Key> want = {Key::Left,  Key::Right, Key::Up,     Key::Down,  Key::Space,
                                   Key::Enter, Key::Enter, Key::Escape, Key::Other, Key::Space};
    // Has to be an ASSERT, because the checks below index up to keys[9].
    ASSERT_EQ(keys.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(keys[i].key, want[i]) << i;
    // A key without a value of its own arrives as Key::Other and is told apart by its name, here
    // in upper case.
    EXPECT_EQ(keys[8].name, "A");
    EXPECT_FALSE(keys[9].down);
    EXPECT_TRUE(driver_->isFullscreen());
    key(SDLK_F11);
    driver_->frame();
    EXPECT_FALSE(driver_->isFullscreen());
}

TEST_F(SdlDriverTest, ResizeRefitsTheViewFrame) {
    ASSERT_TRUE(open());
    TestApp app;
    driver_->launch(app);
    // X11 may apply the new size some time after this call returns. The loop below keeps pumping
    // frames, at least 10 ms apart and at most 50 times, until the driver reports the new width.
    SDL_SetWindowSize(driver_->window(), 300, 800);
    for (int i = 0; i < 50 && driver_->drawableWidth() != 300; ++i) {
        driver_->frame();
        SDL_Delay(10);
    }
    ASSERT_EQ(driver_->drawableWidth(), 300);
    // Taller than the design now: bars above and below.
    const Size frame = Director::instance().getView()->getFrameSize();
    EXPECT_EQ(frame.width, 300);
    // 300 * 1388 / 640 = 650.6 px, which leaves a bar of (800 - 650.6) / 2 = 74.7 px at either
    // end.
    EXPECT_NEAR(frame.height, 300.0 * 1388 / 640, 0.01);
    EXPECT_NEAR(driver_->frameRect().origin.y, (800 - 300.0 * 1388 / 640) / 2, 0.01);
    // A touch at the top of the design area lands at the top of the design.
    EXPECT_NEAR(driver_->windowToDesign({150, driver_->frameRect().origin.y}).y, 1388, 0.5);
}

// Reads a PNG through libpng's simplified API. Returns false if the file can't be opened or
// decoded; after a failed decode, out already has its size set but its pixels can't be relied on.
bool readPng(const std::string& path, desktoptest::Picture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Must come between the two read calls: it asks libpng to convert to 8-bit RGBA whatever the
    // file holds, and PNG_IMAGE_SIZE below computes the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.px.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which matches the buffer size. This call also
    // releases libpng's state for the image.
    return png_image_finish_read(&image, nullptr, out.px.data(), 0, nullptr) != 0;
}

TEST_F(SdlDriverTest, ScreenshotSavesTheFrameOfTheGivenStepAndEnds) {
    testsupport::TempDir dir;
    SdlDriver::Options o;
    o.screenshotPath = dir / "shot.png";
    // No frame limit is set, so it is the screenshot that has to end run(). The count of 3 checked
    // afterwards shows that no step ran past it.
    o.screenshotFrame = 3;
    ASSERT_TRUE(open(o));
    TestApp app;
    uint64_t framesAtShot = 0;
    app.onLaunch = [&] {
        Scene* s = Scene::create();
        s->addChild(LayerColor::create({40, 160, 90, 255}, 640, 1388));
        Director::instance().runWithScene(s);
    };
    driver_->run(app);
    framesAtShot = Director::instance().getFrameCount();
    EXPECT_EQ(framesAtShot, 3u);
    desktoptest::Picture p;
    ASSERT_TRUE(readPng(o.screenshotPath, p));
    ASSERT_EQ(p.width, 400);
    ASSERT_EQ(p.height, 300);
    EXPECT_TRUE(desktoptest::near(p.at(200, 150), {40, 160, 90, 255}))
        << desktoptest::str(p.at(200, 150));
    // Bars of (400 - 138.3) / 2 = 130.8 px each side stay dark.
    for (int x : {5, 128, 273, 395})
        EXPECT_TRUE(desktoptest::near(p.at(x, 150), {18, 18, 23, 255}))
            << x << ": " << desktoptest::str(p.at(x, 150));
    // The design area spans about 130.8 to 269.2. Columns 133 and 267 lie just inside it while 128
    // and 273 lie just outside, so a picture shifted or scaled by a few pixels fails one of the
    // two loops.
    for (int x : {133, 267})
        EXPECT_TRUE(desktoptest::near(p.at(x, 150), {40, 160, 90, 255}))
            << x << ": " << desktoptest::str(p.at(x, 150));
}

TEST_F(SdlDriverTest, CatchUpStepsDoNotDrawOnlyTheShownOneDoes) {
    // Real pacing here (not free-running): a stall makes several steps due at once.
    SdlDriver::Options o;
    o.vsync = false;
    ASSERT_TRUE(open(o, Pacing::Real));
    TestApp app;
    app.onLaunch = [] { Director::instance().runWithScene(Scene::create()); };
    driver_->launch(app);
    // 200 ms is twelve intervals of 1/60 s, well above the cap, so the count afterwards is the cap
    // itself and not the elapsed time.
    SDL_Delay(200);  // far more than five intervals
    // Taken just before the frame, so that the check measures the difference and not any drawing
    // done during launch.
    const uint64_t drawn = driver_->renderer()->stats().frames;
    driver_->frame();
    EXPECT_EQ(Director::instance().getFrameCount(), uint64_t(FramePacer::kMaxCatchUp));
    EXPECT_EQ(driver_->renderer()->stats().frames, drawn + 1);
}

// Runs the same test on both renderers, since skipping an unchanged picture is required of each.
class SdlDriverPresenting : public SdlDriverTest,
                            public ::testing::WithParamInterface<RendererKind> {};

INSTANTIATE_TEST_SUITE_P(Backends, SdlDriverPresenting,
                         ::testing::Values(RendererKind::Gl, RendererKind::Software),
                         [](const ::testing::TestParamInfo<RendererKind>& i) {
                             return std::string(i.param == RendererKind::Gl ? "gl" : "software");
                         });

TEST_P(SdlDriverPresenting, AFrameThatChangedNothingIsNotPresented) {
    SdlDriver::Options o;
    o.renderer = GetParam();
    ASSERT_TRUE(open(o));
    ASSERT_EQ(driver_->rendererKind(), GetParam());
    TestApp app;
    // Filled in by onLaunch, which runs inside launch(), so it can be used once that returns. The
    // scene holds the layer; this is a plain pointer to it.
    LayerColor* mover = nullptr;
    app.onLaunch = [&mover] {
        Scene* s = Scene::create();
        s->addChild(LayerColor::create({30, 30, 60, 255}, 640, 1388));
        mover = LayerColor::create({200, 60, 60, 255}, 100, 100);
        s->addChild(mover);
        Director::instance().runWithScene(s);
    };
    driver_->launch(app);
    for (int i = 0; i < 10; ++i) driver_->frame();
    // Displayed counts turns of the loop and presented counts pictures handed to the window: ten
    // turns, one picture and nine reported as unchanged.
    EXPECT_EQ(driver_->displayedFrames(), 10u);
    EXPECT_EQ(driver_->presentedFrames(), 1u) << "only the first picture differs";
    EXPECT_EQ(driver_->renderer()->stats().unchanged, 9u);
    mover->setPosition(200, 300);
    driver_->frame();
    EXPECT_EQ(driver_->presentedFrames(), 2u);
    if (GetParam() == RendererKind::Software) {
        // Only the rectangles of the moved layer's old and new places.
        int64_t area = 0;
        // At a scale of 0.216 the 100 x 100 layer covers about 22 x 22 px, so its two places come
        // to roughly 1000 px. The bound is a quarter of 400 x 300, or 30000, which a full repaint
        // would exceed.
        for (const PixelRect& r : driver_->renderer()->lastDamage()) area += r.area();
        EXPECT_LT(area, int64_t(driver_->drawableWidth()) * driver_->drawableHeight() / 4);
    }
}

TEST_F(SdlDriverTest, SleepsUntilTheNextTimerAndKeepsExactSteps) {
    // Real pacing: a quiet scene whose only business is a one-shot 0.5 s after launch.
    SdlDriver::Options o;
    o.renderer = RendererKind::Software;
    ASSERT_TRUE(open(o, Pacing::Real));
    TestApp app;
    // Doubles as the loop's flag: zero means the timer has not fired yet, and the step it fires in
    // has a count above zero.
    uint64_t firedIn = 0;
    app.onLaunch = [&firedIn] {
        Scene* s = Scene::create();
        Director::instance().runWithScene(s);
        s->scheduleOnce([&firedIn](float) { firedIn = Director::instance().getFrameCount(); }, 0.5f,
                        "quiet");
    };
    driver_->launch(app);
    // Bounded by wall time, not by loop turns: events may wake the loop any number of times.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!firedIn && std::chrono::steady_clock::now() < deadline) driver_->frame();
    // 0.5 s at 60 steps a second is 30 steps. Sleeping must not shift the timer to another step,
    // however late the loop really wakes.
    EXPECT_EQ(firedIn, 30u) << "the timer fires in the step of its game time";
    EXPECT_GE(driver_->idleSleeps(), 1u);
    // Thirty steps, but the loop woke only a few times to run them.
    EXPECT_LT(driver_->displayedFrames(), 15u);
}

TEST_F(SdlDriverTest, APostedTaskWakesTheSleepingLoop) {
    SdlDriver::Options o;
    o.renderer = RendererKind::Software;
    ASSERT_TRUE(open(o, Pacing::Real));
    TestApp app;
    app.onLaunch = [] { Director::instance().runWithScene(Scene::create()); };
    driver_->launch(app);
    driver_->frame();  // shown; nothing is due from now on
    std::atomic<bool> ran{false};
    // The 50 ms delay gives the loop time to fall asleep first, so the post has to wake it from
    // another thread. No ASSERT may stand between here and the joins: an early return would
    // destroy a joinable std::thread, which terminates the process.
    std::thread worker([&ran] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        TaskQueue::instance().post([&ran] { ran = true; });
    });
    // Should the wake-up be lost, a quit after a few seconds ends the wait instead of an hour.
    std::atomic<bool> done{false};
    // Waits up to 500 * 10 ms, about five seconds, in short naps so that it notices done quickly.
    // SDL_PushEvent may be called from any thread, which lets it end the main thread's wait.
    std::thread watchdog([&done] {
        for (int i = 0; i < 500 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        SDL_Event q{};
        q.type = SDL_QUIT;
        SDL_PushEvent(&q);
    });
    // Several turns are allowed because other events may wake the loop before the task arrives.
    for (int i = 0; i < 20 && !ran; ++i) driver_->frame();
    // Set before the joins; otherwise joining the watchdog would take its full five seconds and
    // leave a quit event in the queue.
    done = true;
    worker.join();
    watchdog.join();
    EXPECT_TRUE(ran) << "the task ran";
    EXPECT_GE(driver_->idleSleeps(), 1u);
}

}  // namespace
