// A simple placement loop over the real play scene, shared by the whole-game tests and the
// benchmarks: each tray piece is dragged with real touch events onto the first station (in
// list order) where it fits, until the board is stuck. Header-only so that benchmarks can
// use it without linking the test sources.
#pragma once

#include <cstdint>
#include <string>

#include "BoardModel.h"
#include "DiceShape.h"
#include "DropGesture.h"
#include "GameHallLayer.h"
#include "GameState.h"
#include "Station.h"
#include "platform/HeadlessDriver.h"
#include "stage.h"

namespace simple_player {

inline GameHallLayer* playLayer() {
    return dynamic_cast<GameHallLayer*>(GameState::getInstance()->playLayer.get());
}

// The first station where `piece` fits now, or null.
inline Station* firstFit(GameHallLayer* layer, DiceShape* piece) {
    const BoardModel b = layer->board();
    const int offset = BoardModel::orientationOffset(piece->getNowRotiType());
    for (auto& w : layer->stations) {
        Station* s = w.get();
        if (!s || !b.isFree(s->getTag())) continue;
        if (piece->getShapeKind() != 2 || b.fitsPair(s->getTag(), offset)) return s;
    }
    return nullptr;
}

// Drags the tray piece onto `target` with the drop gesture's touches, queued as a player's
// finger's: touch and the first move, then one frame after each move, release, and the frame
// that delivers it. With `releaseNow` the release goes straight to the touch dispatch after the
// last move's frame instead, and no frame runs: the same timings as a queued release (both come
// before the next frame's time passes), but its effect can be read at once.
inline void drag(stage::HeadlessDriver& driver, DiceShape* piece, Station* target,
                 bool releaseNow = false) {
    auto& director = stage::Director::instance();
    const auto path = DropGesture::path(playLayer(), piece, target->getTag());
    for (size_t i = 0; i < path.size(); ++i) {
        if (releaseNow && i + 1 == path.size()) {
            director.getEventDispatcher().dispatchTouch(path[i].phase, path[i].point);
            break;
        }
        director.queueTouch(path[i].phase, path[i].point);
        if (i > 0) driver.step(1);
    }
}

inline void tap(stage::HeadlessDriver& driver, const stage::Vec2& p) {
    auto& director = stage::Director::instance();
    director.queueTouch(stage::TouchPhase::Began, p);
    driver.step(1);
    director.queueTouch(stage::TouchPhase::Ended, p);
    driver.step(1);
}

struct Result {
    int pieces = 0;
    int score = 0;
    uint64_t frames = 0;
    bool stuck = false;
};

// Plays until the end of the game starts (or `maxPieces`), then lets the end run 2 s.
inline Result play(stage::HeadlessDriver& driver, int maxPieces = 500) {
    Result r;
    GameHallLayer* layer = playLayer();
    for (int guard = 0; layer && guard < 100000 && r.pieces < maxPieces; ++guard) {
        if (layer->rescueOffered || layer->stations.empty() || layer->isScheduled("fail")) {
            r.stuck = true;
            break;
        }
        auto* piece = dynamic_cast<DiceShape*>(layer->getChildByName("choiceNodeExit"));
        // Wait until the piece has come in (item pieces never set `landed`).
        stage::Node* top = piece ? piece->getChildByName("nodeTop") : nullptr;
        bool ready =
            piece && (piece->getShapeKind() <= 2 ? piece->isLanded()
                                                 : top && top->getNumberOfRunningActions() == 0);
        if (!ready) {
            driver.step(1);
            continue;
        }
        Station* target = firstFit(layer, piece);
        // A two-dice piece that fits nowhere as it stands is turned (a tap) and tried again.
        for (int turn = 0; !target && piece->getShapeKind() == 2 && turn < 3; ++turn) {
            tap(driver, piece->getWorldPosition());
            driver.step(8);
            target = firstFit(layer, piece);
        }
        if (!target) {
            driver.step(1);
            continue;
        }
        drag(driver, piece, target);
        ++r.pieces;
    }
    driver.step(120);
    r.score = GameState::getInstance()->score;
    r.frames = stage::Director::instance().getFrameCount();
    return r;
}

}  // namespace simple_player
