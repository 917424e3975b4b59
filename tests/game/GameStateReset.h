// Puts the process-wide game record back to a fresh launch, for tests that run several
// launches in one process.
#pragma once

#include "GameState.h"

inline void resetGameStateForLaunch(GameState* gs) {
    gs->pendingTopValue = 0;
    gs->pendingDownValue = 0;
    gs->savedDice.clear();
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
