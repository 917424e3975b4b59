// The play scene: holds one play layer built from "game3Layer.ccbi". A new one is made for
// every game. Game thread only.
#pragma once

#include "stage.h"

class GameScene : public stage::Scene {
public:
    static GameScene* create();
    bool init() override;
    const char* kindName() const override { return "GameScene"; }
};
