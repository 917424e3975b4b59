// The three requests the layout reader makes of the objects a layout binds to: bind a named
// member, resolve a named handler, and act once the layout has loaded. A game layer (or any
// owner object) implements the interfaces it answers; the reader finds them with dynamic_cast
// on the binding target, so an object that implements none is simply not asked.
//
// Who is asked (docs/layout-format.md has the whole rule): a node's "member" and its button
// "handler" go to its binding target: "owner" (the object passed to LayoutReader::load),
// "root" (the layout's root node), or by default the nearest enclosing node whose class is a
// registered custom class, else the root. Sequence call-backs go to the owner, else the root.
// layoutLoaded reaches every custom-class node of the layout, innermost first, then the owner.
//
// All requests arrive on the game thread, during LayoutReader::load, after the whole tree has
// been built and checked: a layout with a fault never binds anything.
#pragma once

#include <functional>
#include <string>

#include "base/Ref.h"
#include "scene/Button.h"

namespace stage {

class AnimationManager;
class Node;

class LayoutMemberBinder {
public:
    virtual ~LayoutMemberBinder() = default;
    // `target` is the object asked (this object, seen as the reader's target). Returns true
    // when the member was taken; false makes the reader log the member as unbound.
    virtual bool bindMember(Ref* target, const std::string& name, Node* node) = 0;
};

class LayoutHandlerResolver {
public:
    using MenuItemHandler = std::function<void(Ref* sender)>;
    using CallbackHandler = std::function<void()>;

    virtual ~LayoutHandlerResolver() = default;
    // The handler of a button, attached for the events the layout lists; none leaves the
    // button without a handler (logged).
    virtual Button::Handler resolveButtonHandler(Ref* target, const std::string& name) = 0;
    // Asked when resolveButtonHandler gives none: a menu-item handler then serves the button
    // (called with the button as sender for the listed events).
    virtual MenuItemHandler resolveMenuItemHandler(Ref* target, const std::string& name) {
        return nullptr;
    }
    // A sequence call-back ("callbacks" of a sequence), called when the sequence reaches it.
    virtual CallbackHandler resolveCallbackHandler(Ref* target, const std::string& name) {
        return nullptr;
    }
};

class LayoutLoadListener {
public:
    virtual ~LayoutLoadListener() = default;
    // `root` is the loaded layout's root node and `animations` its sequences (never null).
    // Runs once per load, after all members and handlers are bound and after the layout's
    // "autoPlay" sequence has started, so a listener may start another sequence instead.
    virtual void layoutLoaded(Node* root, AnimationManager* animations) = 0;
};

}  // namespace stage
