// The layer of a house-ad icon, built from its layout. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class QvIcon : public stage::Layer, public LayoutOwner {
public:
    static QvIcon* create();
    bool init() override;
    const char* kindName() const override { return "QvIcon"; }
};
