// The game's side of the layout reader's three requests: a layer built from a layout binds
// named members, resolves button handlers by name and acts once the layout has loaded.
// Layers derive from LayoutOwner and override what they answer. Game thread only.
#pragma once

#include <string>

#include "stage.h"

class LayoutOwner {
public:
    virtual ~LayoutOwner() = default;
    // True when the member was taken (a node of the wrong kind is logged and left empty).
    virtual bool bindMember(const std::string& name, stage::Node* node) { return false; }
    // The handler of a button, or none. Menu-item and plain call-back handlers are never
    // resolved by the game's layers.
    virtual stage::Button::Handler resolveButtonHandler(const std::string& name) { return nullptr; }
    virtual void layoutLoaded(stage::Node* root) {}
};
