// The layer of sound switch and restart of the play screen, built from its layout. Game thread only.
#pragma once

#include "LayoutSupport.h"
#include "stage.h"

class SettingLayer : public stage::Layer, public LayoutOwner {
public:
    static SettingLayer* create();
    bool init() override;
    const char* kindName() const override { return "SettingLayer"; }
};
