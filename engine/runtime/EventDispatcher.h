// Touch and custom events.
//
// Touches: one touch at a time. One-by-one listeners are bound to a node (scene-graph
// priority: the node drawn in front is asked first) or carry a fixed priority (negative ones
// before all scene-graph listeners, positive ones after, lower first). A listener that claims
// a touch in began receives its moved, ended and cancelled; a swallowing claimer hides the
// touch from the listeners after it. Listeners of nodes that are not running or not visible
// (with their ancestors) are skipped. A node's listeners are removed when it is cleaned up or
// destroyed.
//
// Custom events: dispatched by name, synchronously, with optional data. The listeners called
// are those registered when the dispatch starts; one removed during the dispatch is not called
// any more, one added during it is first called by the next dispatch. A listener may carry an
// owner node: it does nothing once the owner is destroyed.
// Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Ref.h"

namespace stage {

class Node;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class Touch {
public:
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    Vec2 getDelta() const { return location_ - previous_; }
    int getId() const { return 0; }

private:
    friend class EventDispatcher;
    Vec2 location_, previous_, start_;
};

class EventListenerTouchOneByOne : public Ref {
public:
    static EventListenerTouchOneByOne* create();
    std::function<bool(Touch*)> onTouchBegan;
    std::function<void(Touch*)> onTouchMoved;
    std::function<void(Touch*)> onTouchEnded;
    std::function<void(Touch*)> onTouchCancelled;
    void setSwallowTouches(bool s) { swallow_ = s; }
    bool isSwallowTouches() const { return swallow_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }
    Node* getNode() const { return node_; }

private:
    friend class EventDispatcher;
    Node* node_ = nullptr;
    int fixedPriority_ = 0;
    bool swallow_ = false;
    bool enabled_ = true;
    bool registered_ = false;
    uint64_t seq_ = 0;
};

class EventCustom {
public:
    EventCustom(std::string name, void* data) : name_(std::move(name)), data_(data) {}
    const std::string& getEventName() const { return name_; }
    void* getUserData() const { return data_; }

private:
    std::string name_;
    void* data_;
};

class EventListenerCustom : public Ref {
public:
    const std::string& getEventName() const { return name_; }

private:
    friend class EventDispatcher;
    std::string name_;
    std::function<void(EventCustom*)> fn_;
    WeakPtr<Node> owner_;
    bool hasOwner_ = false;
    bool registered_ = false;
};

class EventDispatcher {
public:
    void addEventListenerWithSceneGraphPriority(EventListenerTouchOneByOne* listener, Node* node);
    void addEventListenerWithFixedPriority(EventListenerTouchOneByOne* listener, int priority);
    void removeEventListener(EventListenerTouchOneByOne* listener);
    void removeEventListenersForTarget(Node* node);
    size_t touchListenerCount() const;

    // Delivers one touch event now; for Began returns whether a listener claimed it.
    bool dispatchTouch(TouchPhase phase, const Vec2& worldPoint);
    bool isTouchActive() const { return touchActive_; }

    EventListenerCustom* addCustomEventListener(const std::string& name,
                                                std::function<void(EventCustom*)> fn,
                                                Node* owner = nullptr);
    void removeCustomEventListeners(const std::string& name);
    void removeEventListener(EventListenerCustom* listener);
    size_t customListenerCount(const std::string& name) const;
    // Records {"kind":"event","name"} in the trace.
    void dispatchCustomEvent(const std::string& name, void* data = nullptr);

    void clear();

private:
    std::vector<RefPtr<EventListenerTouchOneByOne>> orderedTouchListeners() const;

    std::vector<RefPtr<EventListenerTouchOneByOne>> touch_;
    std::vector<RefPtr<EventListenerCustom>> custom_;
    std::vector<RefPtr<EventListenerTouchOneByOne>> claimed_;
    Touch touchState_;
    bool touchActive_ = false;
    uint64_t seq_ = 0;
};

}  // namespace stage
