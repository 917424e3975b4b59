// The one process-wide record of the running game: score, tutorial progress, the duck meter,
// flags handed from one screen to the next, shared positions and node references of the play
// layer, and the working list of a save. It owns the play-seconds timer ("saveTime"), the
// restart of the play scene, and the saved game under the settings key "DiceInfo".
//
// Created on first use and kept for the process; scene changes never recreate it, so every
// field keeps its value across play scenes unless a restart path resets it. Game thread only;
// every operation completes before it returns. Node references are weak: they read as null
// once their node is gone.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "layout/AnimationManager.h"
#include "stage.h"

class Station;
namespace stage {
class AnimationManager;
}

// What the game keeps for the running launch: the pending tray values, the restored board, the
// current play layer's nodes, the score and the pacing counters.
struct GameRecord {
    int32_t pendingTopValue = 0;   // saved "Top" waiting for the first tray piece (0 none)
    int32_t pendingDownValue = 0;  // saved "Down" (0 none)
    std::map<std::string, std::string> savedDice;  // "%02d" key -> "%d" value, text order
    stage::WeakPtr<stage::Node> playLayer;         // root of the current play layer
    stage::WeakPtr<stage::Label> scoreLabel;       // the current-score label
    stage::WeakPtr<stage::AnimationManager> animationManager;  // scratch: a layout's sequences
    std::array<stage::Vec2, 4> rotationSlots{};  // tray slots: 0 top, 1 right, 2 down, 3 left
    stage::Vec2 boardOrigin;                     // the board container's position
    int32_t score = 0;
    bool isNewBest = false;
    int32_t tutorialStep = -1;    // tutorial steps left; -1 no tutorial
    int32_t nextSingleValue = 0;  // value the dead-end hint wants for the next piece (0 none)
    bool rotationEnabled = true;
    bool firstPieceBuilt = false;
    bool ratingDue = false;
    bool ratingShowPending = false;
    bool duckLeadActive = false;
    float duckPercent = 0;
    int32_t interCount = 0;
    bool firstSceneOfLaunch = true;
    int32_t playSeconds = 0;
};

class GameState : public stage::Ref, public GameRecord {
public:
    static GameState* getInstance();

    // --- play-seconds timer and restart ------------------------------------------------------
    // Every 1 s on `playLayer` (key "saveTime"): playSeconds += 1. Nothing without a play layer.
    void startSchedule();
    // Cancels "saveTime", sets playSeconds to 0 and starts the timer again.
    void restartSchedule();
    // Persists the two play-time milestone countdowns, then replaces the running scene with a
    // new play scene (the swap happens at the end of the current frame).
    void restartScene();
    // Stream extraction of a signed 64-bit integer: leading blanks skipped, optional sign,
    // digits up to the first non-digit; 0 when the text does not start with a number, the
    // nearest bound when the number does not fit.
    static int64_t stolByme(const std::string& text);

    // --- saved game ----------------------------------------------------------------------------
    // Builds `savedDice` from the occupied stations and writes the saved game; does nothing
    // while a tutorial runs (tutorialStep >= 0). Only stations that carry an ordinary die
    // (tag 1..7, named by the station's key text) are written.
    void saveInfoToFile(std::vector<stage::WeakPtr<Station>> stations);
    // Serialises score, tray piece, duck meter and `savedDice` and stores the text under
    // "DiceInfo" (one diagnostic line goes to the log).
    void saveOneObj();
    // Tag of "nodeTop" / "nodeDown" of the play layer's tray piece ("choiceNodeExit"); 0 if none.
    int32_t SaveTopDice();
    int32_t SaveDownDice();
    // Reads "DiceInfo" back: score, pending tray values, duck meter and the board dice, placed
    // on the listed stations (found by key among them only). Damaged text restores nothing;
    // a damaged dice entry is skipped with a log line and the rest restores.
    void loadFromFile(const std::vector<stage::WeakPtr<Station>>& stations);

    // --- the record, in declaration order -------------------------------------------------------
    // Every field back to its value at launch (tests and benchmarks that run several launches
    // in one process).
    void resetRecord() { static_cast<GameRecord&>(*this) = GameRecord(); }

private:
    GameState() = default;
};
