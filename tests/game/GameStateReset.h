// Puts the process-wide game record and the sound switchboard back to a fresh launch, for
// tests and benchmarks that run several launches in one process. No test framework here, so
// benchmarks can use it too.
#pragma once

#include "AudioCtrl.h"
#include "GameState.h"

namespace gametest {

inline void resetGameState() { GameState::getInstance()->resetRecord(); }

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
