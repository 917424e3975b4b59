// The root class of the rocket effect layout "efxCrush_S_H.ccbi" (timelines "S_S", "S_H"): it
// binds nothing, resolves no handler and does nothing when loaded. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class CrushRocket : public stage::Layer, public LayoutOwner {
public:
    static CrushRocket* create();
    bool init() override;
    const char* kindName() const override { return "CrushRocket"; }
};
