/*
 * Computes a whole drag in advance as touch points, working back from where the first die must
 * land to where the finger must let go.
 */
#include "DropGesture.h"

#include <cmath>

#include "BoardModel.h"
#include "DiceShape.h"
#include "GameHallLayer.h"
#include "Station.h"

using namespace stage;

namespace DropGesture {

std::vector<Step> path(GameHallLayer* layer, DiceShape* piece, int key) {
    std::vector<Step> steps;
    Station* station =
        layer && layer->board().hasStation(key) ? layer->stationForKey(key) : nullptr;
    if (!piece || !station) return steps;
    Node* top = piece->getChildByName("nodeTop");
    if (!top) top = piece;
    // The piece follows the touch's deltas in the layer's space, raised on the first real move.
    const float lift = (layer->lifted ? 0 : kLiftStep) + (layer->liftedAgain ? 0 : kLiftStep);
    const Vec2 aim = layer->convertToNodeSpace(BoardModel::dropPoint(station->getWorldPosition()));
    // The raise still to come is subtracted: with neither step done, lift is 140 and the finger
    // stops 140 lower.
    const Vec2 shift = aim - layer->convertToNodeSpace(top->getWorldPosition()) - Vec2(0, lift);
    const Vec2 from = piece->getWorldPosition();
    const Vec2 to = from + shift;
    steps.push_back({TouchPhase::Began, from});
    Vec2 first = from + shift / float(kMoves);
    // A shift of (30, 40) gives a first move of (3, 4), within the threshold on both axes, so 6
    // straight up replaces it.
    if (std::abs(first.x - from.x) <= kDragThreshold &&
        std::abs(first.y - from.y) <= kDragThreshold)
        first = from + Vec2(0, kDragThreshold + 1);
    steps.push_back({TouchPhase::Moved, first});
    // The fraction runs from 1/9 to 9/9, so the last move already reaches the release point.
    for (int i = 1; i < kMoves; ++i)
        steps.push_back({TouchPhase::Moved, first + (to - first) * (float(i) / float(kMoves - 1))});
    steps.push_back({TouchPhase::Ended, to});
    return steps;
}

}  // namespace DropGesture
