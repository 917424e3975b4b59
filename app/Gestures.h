// Player gestures made of real touch events, queued with the director as a window queues a
// finger's (delivered at the start of the next frame), and the frames between them. The control
// protocol's tap, drag, rotate, press and drop commands and the autoplay bot share them. Game
// thread only.
#pragma once

#include <functional>
#include <string>

#include "LookAhead.h"
#include "stage.h"

class DiceShape;
class GameHallLayer;

namespace pipfuse {

class HeadlessSession;

// The play layer of the running play scene, or null outside it.
GameHallLayer* runningPlayLayer();
// The tray piece ("choiceNodeExit") of the play layer, or null.
DiceShape* trayPiece(GameHallLayer* layer);
// The tray piece as the look-ahead reads it, and the key offsets of the orientations it may
// take now (its own, and the other three when it may turn).
LookAhead::Piece pieceInHand(DiceShape* piece);
std::vector<int> turnsOf(DiceShape* piece);
// Visits the tree in drawing order (negative z first, then the node, then the rest), so the
// last node seen is the one drawn in front.
void visitInDrawOrder(stage::Node* node, const std::function<void(stage::Node*)>& fn);
// The visible, enabled button bound to `handler`, topmost if several, in the running scene.
stage::Button* findButton(const std::string& handler);

class Gestures {
public:
    explicit Gestures(HeadlessSession& session) : session_(session) {}

    // One touch event, queued for the next frame; no frame runs.
    void touch(stage::TouchPhase phase, const stage::Vec2& world);
    // Began, one frame, ended, one frame. The claims returned are those of the began.
    bool tap(const stage::Vec2& world);
    // Began at `from`, `steps` moves on the line to `to` with one frame after each, ended at
    // `to`, one frame.
    bool drag(const stage::Vec2& from, const stage::Vec2& to, int steps);
    // Touch down and up inside the button's world centre, one frame between (the release is
    // delivered by the next frame).
    void press(stage::Button* button);

    enum class Drop { Placed, NotPlaced, NoPiece, NoStation };
    // The drop gesture's touches onto station `key`, all delivered in the next frame (so nothing
    // moves the piece meanwhile), then that one frame. Placed when the piece left the tray.
    Drop drop(const std::string& key);

private:
    // One frame after a began was queued; whether a listener claimed it.
    bool stepAfterBegan();

    HeadlessSession& session_;
};

}  // namespace pipfuse
