// The root class of the seven-merge blast layout "shaizizhuan.ccbi" (plays by itself): it binds
// nothing, resolves no handler and does nothing when loaded. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class RotiDiceLayer : public stage::Layer, public LayoutOwner {
public:
    static RotiDiceLayer* create();
    bool init() override;
    const char* kindName() const override { return "RotiDiceLayer"; }
};
