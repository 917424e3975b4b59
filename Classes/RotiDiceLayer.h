// The layer of the seven-merge blast layout, built from its layout. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class RotiDiceLayer : public stage::Layer, public LayoutOwner {
public:
    static RotiDiceLayer* create();
    bool init() override;
    const char* kindName() const override { return "RotiDiceLayer"; }
};
