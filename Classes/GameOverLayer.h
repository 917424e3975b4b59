// The layer of the game-over screen, built from its layout. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class GameOverLayer : public stage::Layer, public LayoutOwner {
public:
    static GameOverLayer* create();
    bool init() override;
    const char* kindName() const override { return "GameOverLayer"; }
};
