// The decorative paper plane: enters at the right above the middle of the play layer, flies a
// Bezier curve past the big duck for 2 s and removes itself after its 3 s animation.
// Game thread only.
#pragma once

#include "stage.h"

class SmallPaperPlane : public stage::Sprite {
public:
    // Builds a plane and starts its flight; null without GameState::playLayer.
    static SmallPaperPlane* create();
    bool init() override;
    const char* kindName() const override { return "SmallPaperPlane"; }
    // Absolute path: end (0, -1300), first control (0, 0), second control at "bigDuck".
    stage::BezierConfig planeBz();
};
