// The layer of the house-ad interstitial, built from its layout. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class InterLayer : public stage::Layer, public LayoutOwner {
public:
    static InterLayer* create();
    bool init() override;
    const char* kindName() const override { return "InterLayer"; }
};
