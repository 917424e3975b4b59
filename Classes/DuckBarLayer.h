// The layer of the duck meter layout, built from its layout. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class DuckBarLayer : public stage::Layer, public LayoutOwner {
public:
    static DuckBarLayer* create();
    bool init() override;
    const char* kindName() const override { return "DuckBarLayer"; }
};
