// The root class of the rocket fire layout "efxCrush_S_H_OO.ccbi" (timelines "S_S", "S_H"): it
// binds nothing, resolves no handler and does nothing when loaded. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class RocketFire : public stage::Layer, public LayoutOwner {
public:
    static RocketFire* create();
    bool init() override;
    const char* kindName() const override { return "RocketFire"; }
};
