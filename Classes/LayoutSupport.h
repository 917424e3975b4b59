// The game's side of the layout reader's three requests: a layer built from a layout binds
// named members, resolves button handlers by name and acts once the layout has loaded.
// Layers derive from LayoutOwner and override what they answer. Game thread only.
#pragma once

#include <string>

#include "layout/AnimationManager.h"
#include "layout/LayoutDelegates.h"
#include "stage.h"

class LayoutOwner : public stage::LayoutMemberBinder,
                    public stage::LayoutHandlerResolver,
                    public stage::LayoutLoadListener {
public:
    // True when the member was taken (a node of the wrong kind is logged and left empty).
    virtual bool bindMember(const std::string& name, stage::Node* node) { return false; }
    // The handler of a button, or none. Menu-item and plain call-back handlers are never
    // resolved by the game's layers.
    virtual stage::Button::Handler resolveButtonHandler(const std::string& name) { return nullptr; }
    virtual void layoutLoaded(stage::Node* root) {}

    // The reader's requests, answered by the three above.
    bool bindMember(stage::Ref*, const std::string& name, stage::Node* node) final {
        return bindMember(name, node);
    }
    stage::Button::Handler resolveButtonHandler(stage::Ref*, const std::string& name) final {
        return resolveButtonHandler(name);
    }
    void layoutLoaded(stage::Node* root, stage::AnimationManager*) final { layoutLoaded(root); }
};

// Stores the layout's animation manager in GameState::animationManager, then runs the named
// sequence; false (nothing runs) when the node is not inside a loaded layout.
bool runLayoutSequence(stage::Node* root, const std::string& sequence);
