// Keyboard play for the desktop: a cursor over the 25 stations or over the buttons on screen,
// turned into the same touches a finger makes. Arrows move the cursor; Space rotates the tray
// piece (a tap on it); Enter drops the piece at the cursor's station (the drop gesture's
// touches, one a frame, so the piece travels from the tray as under a finger) or
// presses the button under the cursor (touch down, one frame, touch up at its centre); Escape moves
// the cursor between the board and the buttons (the settings panel's sound and restart first on the
// play screen); H shows for two seconds, with the drop prompts' picture, the station(s) where
// the look-ahead would put the tray piece (turned, if it should be). Outside the play scene
// the cursor is always on the buttons. The mouse hides the cursor until the next key.
//
// Touches go to the sink (the window's injectTouch, so they are queued and recorded like the
// mouse's; a test's own queue). The cursor is a node drawn above everything in the running
// scene, made on the first key and kept on whatever scene runs; it is never part of the play
// layer, so the game's state is the same with or without it; so are the hint's pictures. Game
// thread only: command() between frames, tick() once after each batch of frames.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "DropGesture.h"
#include "stage.h"

class DiceShape;
class GameHallLayer;
class Station;

namespace pipfuse {

class KeyboardPlay {
public:
    enum class Command { Left, Right, Up, Down, Rotate, Drop, Escape, Hint };
    enum class Mode { Board, Buttons };
    using TouchSink = std::function<void(stage::TouchPhase, const stage::Vec2& world)>;

    static constexpr int kCursorZ = 100000;
    static constexpr const char* kCursorName = "keyboardCursor";
    static constexpr const char* kCursorPicture = "keyboard_cursor.png";
    static constexpr const char* kHintName = "keyboardHint";
    static constexpr const char* kHintPicture = "tishi.png";
    static constexpr uint64_t kHintFrames = 120;  // two seconds

    explicit KeyboardPlay(TouchSink sink);
    ~KeyboardPlay();
    KeyboardPlay(const KeyboardPlay&) = delete;
    KeyboardPlay& operator=(const KeyboardPlay&) = delete;

    // One key press. A gesture asked for while an earlier one's touches are not all delivered
    // waits for them; one asked for while another touch (the mouse's) is held is dropped.
    void command(Command c);
    // Sends the next touch of a travelling drop, ends a tap begun at least one frame ago, runs
    // a waiting gesture, and keeps the cursor on the running scene at its target.
    void tick();
    // The mouse was used: the cursor hides until the next key.
    void mouseUsed();

    Mode mode() const;
    // The station under the board cursor ("22" at first).
    const std::string& stationKey() const { return station_; }
    // The button under the button cursor, or null when there is none on screen.
    stage::Button* focusedButton();
    // The cursor node, or null before the first key or while the running scene has none.
    stage::Node* cursorNode() const { return cursor_.get(); }
    // The hint's pictures on screen (none after its two seconds).
    std::vector<stage::Node*> hintNodes() const;

    // The buttons of the running scene a touch at their centre would reach (visible, enabled,
    // bound to a handler, not covered by a button drawn in front), in reading order: top row
    // first, left to right.
    static std::vector<stage::Button*> buttonsOnScreen();
    // The running play scene's tray piece would take a touch now: it is there and neither a
    // touch blocker nor the duck's tutorial holds touches back.
    static bool trayTakesTouch();

private:
    bool run(Command c);
    void moveOnBoard(const stage::Vec2& direction);
    void moveOnButtons(int by);
    void tap(const stage::Vec2& world);
    // Touches were queued now: the next gesture waits until they have been delivered, so it
    // starts from what they did.
    void sent();
    bool busy() const;
    void placeCursor();
    void showHint();
    void clearHint();

    TouchSink sink_;
    Mode wanted_ = Mode::Board;
    std::string station_ = "22";
    stage::WeakPtr<stage::Button> button_;
    stage::WeakPtr<stage::Node> cursor_;
    bool shown_ = false;
    // A tap whose release is due: began while the director had run `tapFrame_` frames.
    bool tapOpen_ = false;
    uint64_t tapFrame_ = 0;
    stage::Vec2 tapPoint_;
    bool queued_ = false;
    uint64_t queuedAt_ = 0;
    // The touches of a drop not sent yet: one goes out after each frame.
    std::deque<DropGesture::Step> travel_;
    std::deque<Command> waiting_;
    std::vector<stage::WeakPtr<stage::Node>> hint_;
    uint64_t hintUntil_ = 0;
};

}  // namespace pipfuse
