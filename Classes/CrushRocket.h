// The layer of the rocket effect layout, built from its layout. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class CrushRocket : public stage::Layer, public LayoutOwner {
public:
    static CrushRocket* create();
    bool init() override;
    const char* kindName() const override { return "CrushRocket"; }
};
