// The layer of the item choice overlay, built from its layout. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class DropItemsLayer : public stage::Layer, public LayoutOwner {
public:
    static DropItemsLayer* create();
    bool init() override;
    const char* kindName() const override { return "DropItemsLayer"; }
};
