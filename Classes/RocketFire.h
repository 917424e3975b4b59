// The layer of the rocket fire effect layout, built from its layout. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class RocketFire : public stage::Layer, public LayoutOwner {
public:
    static RocketFire* create();
    bool init() override;
    const char* kindName() const override { return "RocketFire"; }
};
