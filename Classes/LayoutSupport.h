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

namespace stage {
class AnimationManager;
}

// The named sequences of a loaded layout.
class LayoutAnimations {
public:
    static stage::AnimationManager* of(stage::Node* root);
    // Stores the layout's animation manager in GameState::animationManager, then runs the
    // sequence; false (nothing runs) when the node is not a loaded layout's root.
    static bool run(stage::Node* root, const std::string& sequence);
};
