// The first-launch tutorial: four scripted placements with a dark overlay that leaves only the
// stations of the current stage open, and a hand that shows the gesture; also the one-time duck
// lesson and the tapping-hand hint. Holds no state: the tutorial lives in GameState and in the
// stations' occupied flags. Created for each call. Game thread only.
#pragma once

#include <vector>

#include "stage.h"

class Station;

class NewPlayerLead : public stage::Ref {
public:
    static NewPlayerLead* create();
    bool init() { return true; }

    // The stage of GameState::tutorialStep: overlay, open stations, hand; stage 0 ends it.
    void newOneLead(stage::Node* tray, const std::vector<stage::WeakPtr<Station>>& stations,
                    stage::ProgressBar* duckBar, stage::Node* bigDuck);
    // A new hand picture "hand" on the play layer (replacing an old one).
    stage::Sprite* handPre();
    // Frees every station that holds no die.
    void clearNewLead(const std::vector<stage::WeakPtr<Station>>& stations);
    void newOneLeadDuck(stage::Node* bigDuck);
    void clickAction(const stage::Vec2& position, bool sound);
    // Ends a running tutorial or duck lesson at once (a restart): step -1, rotation on, the
    // lesson's overlays and hand removed. The stations are left alone; the scene is replaced.
    void endTutorial();
};
