// The drop gesture: the touches a finger makes to drag the tray piece onto a station, and the
// figures of a drag that the tray piece's touch listener reacts to. The path is computed from
// the play layer as it stands; the caller paces it (all touches in one frame, or frames
// between them). Game thread only.
#pragma once

#include <vector>

#include "stage.h"

class DiceShape;
class GameHallLayer;

namespace DropGesture {

// A move longer than this on an axis makes a touch a drag.
inline constexpr float kDragThreshold = 5;
// The piece is raised twice by this much on the first real move of a drag.
inline constexpr float kLiftStep = 70;
inline constexpr int kMoves = 10;

struct Step {
    stage::TouchPhase phase;
    stage::Vec2 point;
};

// Began at the piece's world position, kMoves moves, ended: the release brings the piece's
// first die ("nodeTop") to the point where the board model says a die lands on station `key`.
// The first move is longer than the drag threshold, so the piece is lifted (by what is still to
// be lifted when a cancelled drag left it raised) and the gesture is never taken for a tap.
// Empty without a piece or without a station on `key`.
std::vector<Step> path(GameHallLayer* layer, DiceShape* piece, int key);

}  // namespace DropGesture
