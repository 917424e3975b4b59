// A simple placement loop over the real play scene, shared by the whole-game tests and the
// benchmarks: each tray piece is dragged with real touch events onto the first station (in
// list order) where it fits, until the board is stuck. Header-only so that benchmarks can
// use it without linking the test sources.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "BoardModel.h"
#include "DiceShape.h"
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

// Drags the tray piece so that its first die ends over `target` + (0, -15), as a player's
// finger would: touch at the piece, ten moves (the first one long enough to lift it), one
// frame after each, release, and one more frame unless `frameAfterRelease` is false.
inline void drag(stage::HeadlessDriver& driver, DiceShape* piece, Station* target,
                 bool frameAfterRelease = true) {
    using namespace stage;
    Node* top = piece->getChildByName("nodeTop");
    Vec2 start = piece->getWorldPosition();
    Vec2 offset = (top ? top->getWorldPosition() : start) - start;
    Vec2 finger = target->getWorldPosition() + Vec2(0, -15) - offset - start - Vec2(0, 140);
    auto& events = Director::instance().getEventDispatcher();
    events.dispatchTouch(TouchPhase::Began, start);
    Vec2 first = finger / 10;
    if (std::abs(first.x) <= 5 && std::abs(first.y) <= 5) first = Vec2(0, 6);
    Vec2 at = start + first;
    events.dispatchTouch(TouchPhase::Moved, at);
    driver.step(1);
    Vec2 rest = (start + finger - at) / 9;
    for (int i = 0; i < 9; ++i) {
        at += rest;
        events.dispatchTouch(TouchPhase::Moved, at);
        driver.step(1);
    }
    events.dispatchTouch(TouchPhase::Ended, at);
    if (frameAfterRelease) driver.step(1);
}

inline void tap(stage::HeadlessDriver& driver, const stage::Vec2& p) {
    auto& events = stage::Director::instance().getEventDispatcher();
    events.dispatchTouch(stage::TouchPhase::Began, p);
    driver.step(1);
    events.dispatchTouch(stage::TouchPhase::Ended, p);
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
