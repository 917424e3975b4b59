// Puts the process-wide game record and the sound switchboard back to a fresh launch, for
// tests and benchmarks that run several launches in one process. No test framework here, so
// benchmarks can use it too.
#pragma once

#include "AudioCtrl.h"
#include "GameState.h"

namespace gametest {

inline void resetGameState() {
    GameState* gs = GameState::getInstance();
    gs->pendingTopValue = 0;
    gs->pendingDownValue = 0;
    gs->savedDice.clear();
    gs->playLayer = nullptr;
    gs->scoreLabel = nullptr;
    gs->animationManager = nullptr;
    gs->rotationSlots = {};
    gs->boardOrigin = stage::Vec2();
    gs->score = 0;
    gs->isNewBest = false;
    gs->tutorialStep = -1;
    gs->nextSingleValue = 0;
    gs->rotationEnabled = true;
    gs->firstPieceBuilt = false;
    gs->ratingDue = false;
    gs->ratingShowPending = false;
    gs->duckLeadActive = false;
    gs->duckPercent = 0;
    gs->interCount = 0;
    gs->firstSceneOfLaunch = true;
    gs->playSeconds = 0;
}

inline void resetAudioCtrl() {
    AudioCtrl::isMusicOn = false;
    AudioCtrl::isEffectOn = true;
    AudioCtrl::musicId = -1;
    AudioCtrl::musicName.clear();
}

}  // namespace gametest

inline void resetGameStateForLaunch() {
    gametest::resetGameState();
    gametest::resetAudioCtrl();
}
