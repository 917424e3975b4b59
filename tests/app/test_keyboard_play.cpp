// The desktop's keyboard play on the real play scene, headless: the cursor's moves over the
// board and its edges, the drop travelling one queued touch a frame and the rotation as real
// touches, the cursor hidden by the mouse,
// the button cursor on the settings panel (and past buttons an overlay covers), the cursor
// node following a new scene, and gestures that wait for an open tap or give way to a held
// touch.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AdUtil.h"
#include "DiceShape.h"
#include "GameHallLayer.h"
#include "Gestures.h"
#include "HeadlessLaunch.h"
#include "KeyboardPlay.h"
#include "LookAhead.h"
#include "Station.h"
#include "game/GameTestSupport.h"

using namespace stage;
using pipfuse::KeyboardPlay;
using Command = KeyboardPlay::Command;

namespace {

// Runs the real play scene without a window and drives KeyboardPlay by commands, checking both the
// touches it sends and what the game makes of them. SetUp() launches the game and waits for a
// landed piece before it creates the keyboard, whose touch callback records each touch in sent and
// queues it in the Director. step() then alternates one game frame with one keyboard tick, so a
// touch queued in a tick reaches the game in the following frame. The tests count on this rhythm
// when they compare numbers of touches with numbers of frames.
class KeyboardPlayTest : public ::testing::Test {
protected:
    // framesRun is the Director's frame count at the moment of sending, so two touches sent in
    // neighbouring frames differ by one.
    struct Sent {
        TouchPhase phase;
        Vec2 at;
        uint64_t framesRun;
    };

    // The recording host is installed before the launch, so it is in place while the game starts.
    // A skip or a failed assertion returns before keys is made, which is why other helpers must
    // cope with a null keys.
    void SetUp() override {
        AdUtil::clearGlobalData();
        HostBridge::install(std::make_shared<RecordingHost>(nullptr));
        launch = std::make_unique<HeadlessLaunch>(gametest::kEpoch);
        if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
        ASSERT_NE(layer(), nullptr) << "the play layout did not load";
        ASSERT_NE(landed(), nullptr);
        // The window's injectTouch without the window: queued for the next frame.
        keys = std::make_unique<KeyboardPlay>([this](TouchPhase p, const Vec2& at) {
            sent.push_back({p, at, Director::instance().getFrameCount()});
            Director::instance().queueTouch(p, at);
        });
    }
    // Also runs after a skipped or failed SetUp(), where resetting an empty pointer does nothing.
    // The keyboard goes before the launch because it works on the scene that the launch runs.
    void TearDown() override {
        keys.reset();
        launch.reset();
        HostBridge::install(nullptr);
        AdUtil::clearGlobalData();
    }

    // Looked up afresh on each call, since a restart replaces the play layer and a kept pointer
    // would go stale.
    GameHallLayer* layer() const {
        return dynamic_cast<GameHallLayer*>(GameState::getInstance()->playLayer.get());
    }
    // Null when the layer has no such child, as after a drop has taken the piece away.
    DiceShape* tray() const {
        return layer() ? dynamic_cast<DiceShape*>(layer()->getChildByName("choiceNodeExit"))
                       : nullptr;
    }
    // Tests before each step, so a piece that has already landed costs no frame. Gives up with
    // null after 240 frames, which is 4 s at 60 frames a second.
    DiceShape* landed() {
        for (int i = 0; i < 240; ++i) {
            if (DiceShape* p = tray(); p && p->isLanded()) return p;
            step(1);
        }
        return nullptr;
    }
    // As the window: frames, then the keyboard's tick.
    void step(int frames) {
        for (int i = 0; i < frames; ++i) {
            launch->driver().step(1);
            // SetUp() already steps frames through landed() while keys is still null.
            if (keys) keys->tick();
        }
    }
    // Runs no frame between the commands, so a later one meets the state the earlier one left,
    // such as a tap still open.
    void press(std::initializer_list<Command> commands) {
        for (Command c : commands) keys->command(c);
    }
    // Station keys are text on the keyboard's side and numbers on the layer's: "02" becomes 2. A
    // type of zero counts as empty.
    bool occupied(const std::string& key) const {
        Station* s = layer()->stationForKey(std::stoi(key));
        return s && s->getStationType();
    }

    std::unique_ptr<HeadlessLaunch> launch;
    std::unique_ptr<KeyboardPlay> keys;
    std::vector<Sent> sent;
};

// Each case begins with a new KeyboardPlay, so the cursor starts at "22" again. The first digit
// changes with Up and Down, the second with Left and Right, both from 0 to 4. In the last case
// Down goes 22, 12, 02 and stays there, then Left gives 01 and Right returns to 02.
TEST_F(KeyboardPlayTest, ArrowsWalkTheBoardAndStopAtItsEdges) {
    struct Case {
        std::vector<Command> commands;
        const char* station;
    } cases[] = {
        {{Command::Escape, Command::Escape}, "22"},
        {{Command::Left}, "21"},
        {{Command::Left, Command::Left, Command::Left, Command::Left}, "20"},
        {{Command::Up}, "32"},
        {{Command::Up, Command::Up, Command::Up, Command::Right, Command::Right, Command::Right},
         "44"},
        {{Command::Down, Command::Down, Command::Down, Command::Left, Command::Right}, "02"},
    };
    for (const auto& c : cases) {
        KeyboardPlay fresh([](TouchPhase, const Vec2&) { FAIL() << "a move sends no touch"; });
        for (Command k : c.commands) fresh.command(k);
        EXPECT_EQ(fresh.stationKey(), c.station) << c.commands.size() << " moves";
        EXPECT_EQ(fresh.mode(), KeyboardPlay::Mode::Board);
        Node* cursor = fresh.cursorNode();
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor->getParent(), Director::instance().getRunningScene());
        EXPECT_TRUE(cursor->isVisible());
        const Vec2 at = layer()->stationForKey(std::stoi(c.station))->getWorldPosition();
        EXPECT_NEAR(cursor->getWorldPosition().x, at.x, 0.01);
        EXPECT_NEAR(cursor->getWorldPosition().y, at.y, 0.01);
    }
}

TEST_F(KeyboardPlayTest, EnterDropsThePieceOnTheCursorStationTravellingOneTouchAFrame) {
    press({Command::Right, Command::Up});
    ASSERT_EQ(keys->stationKey(), "33");
    // Placing the piece may destroy it, so it is held weakly and tested for null after the drop.
    WeakPtr<DiceShape> piece(tray());
    const Vec2 from = piece->getWorldPosition();
    const Vec2 target = layer()->stationForKey(33)->getWorldPosition();
    const uint64_t before = Director::instance().getFrameCount();
    press({Command::Drop});
    // The protocol's drop path: began at the piece, ten moves, ended; one touch a frame, each
    // queued once the one before it was delivered, as a finger moving over the screen.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().phase, TouchPhase::Began);
    EXPECT_EQ(sent.front().at, from);
    std::vector<float> distances;
    // The first of these frames delivers the Began and the next ten deliver the moves. The tick
    // after the eleventh only queues the Ended, so the piece must still belong to the layer
    // throughout.
    for (int i = 0; i < 11; ++i) {
        step(1);
        ASSERT_TRUE(piece.get() && piece->getParent() == layer()) << "placed early, frame " << i;
        distances.push_back(piece->getWorldPosition().distance(target));
    }
    ASSERT_EQ(sent.size(), 12u);
    // Touch k was sent after exactly k frames, which rules out two touches in one frame as well as
    // a skipped frame.
    for (size_t k = 0; k < sent.size(); ++k) EXPECT_EQ(sent[k].framesRun, before + k) << k;
    EXPECT_EQ(sent.back().phase, TouchPhase::Ended);
    EXPECT_GT(std::abs(sent[1].at.y - from.y), 5.0f) << "the first move lifts the piece";
    // It travels: closer to the station in every frame of the moves, not in one jump.
    for (size_t k = 2; k < distances.size(); ++k)
        EXPECT_LT(distances[k], distances[k - 1]) << "frame " << k;
    // The twelfth frame delivers the Ended, and only that places the piece.
    step(1);
    EXPECT_TRUE(!piece.get() || piece->getParent() != layer()) << "the piece left the tray";
    EXPECT_TRUE(occupied("33"));
}

TEST_F(KeyboardPlayTest, TheMouseHidesTheCursorUntilTheNextKey) {
    press({Command::Left});
    Node* cursor = keys->cursorNode();
    ASSERT_NE(cursor, nullptr);
    EXPECT_GT(cursor->getContentSize().width, 0) << "the cursor has a picture of its own";
    EXPECT_TRUE(cursor->isVisible());
    keys->mouseUsed();
    EXPECT_FALSE(cursor->isVisible());
    step(3);
    EXPECT_FALSE(cursor->isVisible()) << "frames alone do not bring it back";
    press({Command::Right});
    EXPECT_TRUE(cursor->isVisible());
    // The hidden cursor kept its place at "21", and the key that shows it again also moves it,
    // back to "22".
    EXPECT_EQ(keys->stationKey(), "22");
}

TEST_F(KeyboardPlayTest, SpaceTapsThePieceWithAFrameBetweenDownAndUp) {
    const Vec2 at = tray()->getWorldPosition();
    const uint64_t before = Director::instance().getFrameCount();
    press({Command::Rotate});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].phase, TouchPhase::Began);
    EXPECT_EQ(sent[0].at, at);
    // A tick without a frame: the frame count has not moved, so the release must be held back.
    keys->tick();
    EXPECT_EQ(sent.size(), 1u) << "no release before the press had its frame";
    step(1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].phase, TouchPhase::Ended);
    EXPECT_EQ(sent[1].at, at);
    EXPECT_EQ(sent[1].framesRun, before + 1);
}

TEST_F(KeyboardPlayTest, AGestureDuringAnOpenTapWaitsForItsRelease) {
    press({Command::Rotate, Command::Drop});
    ASSERT_EQ(sent.size(), 1u);
    step(1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].phase, TouchPhase::Ended);
    // Once the release has been delivered, the waiting drop (computed from the piece as it is
    // then) starts; a second drop waits until the first one has landed.
    press({Command::Drop});
    // This frame delivers the tap's release, and the tick after it starts the waiting drop with
    // touch number three.
    step(1);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].phase, TouchPhase::Began);
    step(11);
    // The tap's 2 touches plus the drop's 12: one Began, ten moves and one Ended.
    ASSERT_EQ(sent.size(), 14u);
    EXPECT_EQ(sent.back().phase, TouchPhase::Ended);
    step(1);
    EXPECT_TRUE(occupied("22"));
    EXPECT_EQ(sent.size(), 14u)
        << "the second drop ran once the first had landed, on an empty tray";
}

TEST_F(KeyboardPlayTest, AKeyGestureGivesWayToATouchAlreadyHeld) {
    auto& events = Director::instance().getEventDispatcher();
    // Dispatched directly, past the keyboard's callback, so it stands for a finger or mouse and
    // does not appear in sent.
    ASSERT_TRUE(events.dispatchTouch(TouchPhase::Began, tray()->getWorldPosition()));
    press({Command::Drop, Command::Rotate});
    EXPECT_TRUE(sent.empty());
    // Ends the held touch so that the piece is not left in the middle of a drag.
    events.dispatchTouch(TouchPhase::Cancelled, tray()->getWorldPosition());
}

TEST_F(KeyboardPlayTest, EscapeMovesTheCursorOntoTheSettingsButtonsAndBack) {
    press({Command::Escape});
    EXPECT_EQ(keys->mode(), KeyboardPlay::Mode::Buttons);
    Button* first = keys->focusedButton();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getHandlerName(), "2") << "the sound button comes first";
    std::vector<std::string> order;
    for (Button* b : KeyboardPlay::buttonsOnScreen()) order.push_back(b->getHandlerName());
    EXPECT_EQ(order, (std::vector<std::string>{"2", "1"}));
    press({Command::Right});
    EXPECT_EQ(keys->focusedButton()->getHandlerName(), "1");
    press({Command::Right});
    EXPECT_EQ(keys->focusedButton()->getHandlerName(), "2") << "the cursor wraps around";
    Node* cursor = keys->cursorNode();
    const Vec2 centre = first->convertToWorldSpace(first->getContentSize().center());
    EXPECT_NEAR(cursor->getWorldPosition().x, centre.x, 0.01);
    EXPECT_NEAR(cursor->getWorldPosition().y, centre.y, 0.01);
    // The scale counts here because the cursor is fitted to the button by scaling its picture.
    EXPECT_GT(cursor->getScaleX() * cursor->getContentSize().width, first->getContentSize().width)
        << "the frame goes round the button";

    // Enter presses it: down, a frame, up; the sound switch acts on touch down.
    ASSERT_FALSE(Settings::instance().getBool("effect"));
    press({Command::Drop});
    // One frame delivers the Began, which already flips the switch; the tick then queues the
    // Ended, making two touches.
    step(1);
    EXPECT_TRUE(Settings::instance().getBool("effect"));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].at, centre);
    EXPECT_EQ(sent[1].phase, TouchPhase::Ended);

    // The board cursor was left at "22" while the buttons had the focus, so Left takes it to "21".
    press({Command::Escape, Command::Left});
    EXPECT_EQ(keys->mode(), KeyboardPlay::Mode::Board);
    EXPECT_EQ(keys->stationKey(), "21");
}

TEST_F(KeyboardPlayTest, ButtonsUnderAnOverlayAreSkipped) {
    // An overlay as the rescue countdown builds it: a full-screen blocker without a handler,
    // and its own button in front.
    Layer* overlay = Layer::create();
    // Having no handler name, the blocker must not be listed itself, yet it still has to hide the
    // settings buttons beneath it.
    Button* blocker = Button::create();
    blocker->setPreferredSize(Size(640, 1388));
    blocker->setAnchorPoint({0, 0});
    overlay->addChild(blocker);
    Button* proceed = Button::create();
    proceed->setPreferredSize(Size(200, 80));
    proceed->setHandlerName("jili");
    proceed->setPosition(320, 560);
    overlay->addChild(proceed, 1);
    // The high order puts the overlay in front of the layer's other children; inside it, order 1
    // puts the button in front of the blocker.
    layer()->addChild(overlay, 1000);
    std::vector<std::string> order;
    for (Button* b : KeyboardPlay::buttonsOnScreen()) order.push_back(b->getHandlerName());
    EXPECT_EQ(order, (std::vector<std::string>{"jili"}));
    overlay->removeFromParent();
}

TEST_F(KeyboardPlayTest, TheCursorFollowsTheNewSceneAfterARestart) {
    press({Command::Escape, Command::Right});
    ASSERT_EQ(keys->focusedButton()->getHandlerName(), "1");
    // A weak pointer reads null once the old scene is gone. A raw one could compare equal if the
    // new scene were given the same address.
    WeakPtr<Scene> old(Director::instance().getRunningScene());
    press({Command::Drop});
    // 60 frames cover the press and its release, the half second before the restart (about 30
    // frames) and some ticks for the cursor to move over.
    step(60);
    Scene* now = Director::instance().getRunningScene();
    ASSERT_TRUE(now && old.get() != now) << "restart builds a new play scene 0.5 s later";
    ASSERT_NE(keys->cursorNode(), nullptr);
    EXPECT_EQ(keys->cursorNode()->getScene(), now);
    EXPECT_EQ(now->getChildByName(KeyboardPlay::kCursorName), keys->cursorNode());
    // Escape leads to the board, which shows that the button mode had outlived the change of
    // scene.
    press({Command::Escape});
    EXPECT_EQ(keys->mode(), KeyboardPlay::Mode::Board);
    EXPECT_TRUE(keys->cursorNode()->isVisible());
}

}  // namespace

TEST_F(KeyboardPlayTest, HShowsTheLookAheadsStationsForTwoSecondsAndChangesNothingElse) {
    DiceShape* piece = landed();
    ASSERT_NE(piece, nullptr);
    // Lists the names of the layer's children in order, so that a node added, removed or moved by
    // the hint would show up as a difference.
    auto names = [this] {
        std::vector<std::string> n;
        for (const auto& c : layer()->getChildren()) n.push_back(c->getName());
        return n;
    };
    const std::vector<std::string> before = names();
    const BoardModel board = layer()->board();
    // Asks the look-ahead with the same board, piece, turns, score and budget that the layer holds
    // at this moment, so the expected stations are computed and not fixed in the test.
    const LookAhead::Placement plan =
        LookAhead::best(board, pipfuse::pieceInHand(piece), pipfuse::turnsOf(piece),
                        {GameState::getInstance()->score, layer()->hintBudget});
    ASSERT_TRUE(plan.found());
    std::vector<int> expected{plan.key};
    // A piece of kind 2 covers two stations, the second given relative to the first: key 22 with
    // offset 1 would mark 22 and 23.
    if (piece->getShapeKind() == 2) expected.push_back(plan.key + plan.offset);

    press({Command::Hint});
    std::vector<Node*> marks = keys->hintNodes();
    ASSERT_EQ(marks.size(), expected.size());
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i]->getParent(), Director::instance().getRunningScene())
            << "drawn in the scene, not on the play layer";
        EXPECT_EQ(marks[i]->getName(), KeyboardPlay::kHintName);
        const Vec2 at = layer()->stationForKey(expected[i])->getWorldPosition() + Vec2(0, -3);
        EXPECT_NEAR(marks[i]->getWorldPosition().x, at.x, 0.01) << expected[i];
        EXPECT_NEAR(marks[i]->getWorldPosition().y, at.y, 0.01) << expected[i];
    }
    EXPECT_TRUE(sent.empty()) << "the hint sends no touch";
    EXPECT_EQ(names(), before);
    EXPECT_EQ(layer()->board(), board);
    EXPECT_EQ(tray(), piece);

    // Stops one frame short of the limit, so that this check and the next pin the exact frame in
    // which the marks go.
    step(int(KeyboardPlay::kHintFrames) - 1);
    EXPECT_EQ(keys->hintNodes().size(), expected.size()) << "still shown just before 2 s";
    step(1);
    EXPECT_TRUE(keys->hintNodes().empty()) << "gone after 2 s";
    // Looks in the scene as well, since an empty hintNodes() alone would not show that the marks
    // were taken out of it.
    Scene* scene = Director::instance().getRunningScene();
    EXPECT_EQ(scene->getChildByName(KeyboardPlay::kHintName), nullptr);
}
