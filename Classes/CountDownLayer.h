// The layer of the rescue countdown, built from its layout. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class CountDownLayer : public stage::Layer, public LayoutOwner {
public:
    static CountDownLayer* create();
    bool init() override;
    const char* kindName() const override { return "CountDownLayer"; }
};
