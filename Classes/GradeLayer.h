// The layer of the rating prompt, built from its layout. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class GradeLayer : public stage::Layer, public LayoutOwner {
public:
    static GradeLayer* create();
    bool init() override;
    const char* kindName() const override { return "GradeLayer"; }
};
