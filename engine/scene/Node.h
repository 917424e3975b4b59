// The scene-graph node: children by name and tag, z-order with stable order of arrival,
// position, anchor, content size, scale, rotation, opacity and colour (optionally cascading),
// visibility, and conversion between world and node coordinates. Nodes run actions and keyed
// timers (through the director's action manager and scheduler); both pause while the node is
// not in the running scene. Game thread only.
//
// Ownership: a parent holds a strong reference to each child; create() hands the new node to
// the release pool, so an unattached node is destroyed at the end of the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/Geometry.h"
#include "base/Ref.h"

namespace stage {

class Action;
class DrawList;
class Scene;

// Repeat count meaning "forever" for Node::schedule.
constexpr unsigned kRepeatForever = 0xffffffffu;

class Node : public Ref {
public:
    static Node* create();
    Node();
    ~Node() override;
    virtual bool init() { return true; }
    // A short kind name for diagnostics and layout checks ("Node", "Sprite", ...).
    virtual const char* kindName() const { return "Node"; }

    // --- children -------------------------------------------------------------------------
    void addChild(Node* child);
    void addChild(Node* child, int localZOrder);
    void addChild(Node* child, int localZOrder, int tag);
    void addChild(Node* child, int localZOrder, const std::string& name);
    // First child (in child order) with the tag or name; null when none.
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    template <class T>
    T* getChildByName(const std::string& name) const {
        return dynamic_cast<T*>(getChildByName(name));
    }
    // Children sorted by local z-order, then order of arrival.
    const std::vector<RefPtr<Node>>& getChildren() const { return children_; }
    size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }
    // cleanup stops the removed node's actions and timers (and those of its subtree).
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    bool isAncestorOf(const Node* node) const;
    Scene* getScene() const;

    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    int getLocalZOrder() const { return localZ_; }
    // Re-sorts the node among its siblings; it arrives last among equal z-orders.
    void setLocalZOrder(int z);
    uint64_t getOrderOfArrival() const { return arrival_; }

    // --- geometry --------------------------------------------------------------------------
    const Vec2& getPosition() const { return position_; }
    void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    const Vec2& getAnchorPoint() const { return anchor_; }
    void setAnchorPoint(const Vec2& a);
    // Layers and scenes place their origin, not their anchor, at the position.
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }
    void setIgnoreAnchorPointForPosition(bool v);
    const Size& getContentSize() const { return contentSize_; }
    virtual void setContentSize(const Size& s);
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    void setScale(float s) {
        setScaleX(s);
        setScaleY(s);
    }
    void setScaleX(float s);
    void setScaleY(float s);
    // Degrees, clockwise.
    float getRotation() const { return rotation_; }
    void setRotation(float degrees);
    bool isVisible() const { return visible_; }
    virtual void setVisible(bool v) { visible_ = v; }
    // True when this node and every ancestor are visible.
    bool isVisibleInTree() const;

    // Rectangle of the content in the parent's space.
    Rect getBoundingBox() const;
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }
    Vec2 convertToNodeSpace(const Vec2& world) const;
    Vec2 convertToWorldSpace(const Vec2& local) const;
    // World position of the node's own position point (its anchor).
    Vec2 getWorldPosition() const;

    // --- colour and opacity ------------------------------------------------------------------
    uint8_t getOpacity() const { return opacity_; }
    virtual void setOpacity(uint8_t o) { opacity_ = o; }
    // The opacity drawn: own opacity times the parent's displayed opacity when cascading.
    uint8_t getDisplayedOpacity() const;
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
    const Color3B& getColor() const { return color_; }
    virtual void setColor(const Color3B& c) { color_ = c; }
    Color3B getDisplayedColor() const;
    bool isCascadeColorEnabled() const { return cascadeColor_; }
    void setCascadeColorEnabled(bool on) { cascadeColor_ = on; }

    // --- lifecycle -------------------------------------------------------------------------
    bool isRunning() const { return running_; }
    virtual void onEnter();
    virtual void onExit();
    // Stops actions, timers and touch listeners of this node and its subtree.
    virtual void cleanup();
    // Enter or exit the running tree: onEnter of a node runs before its children's, onExit after.
    void onEnterTree() { setRunningRecursive(true); }
    void onExitTree() { setRunningRecursive(false); }

    // --- actions ---------------------------------------------------------------------------
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // --- timers ----------------------------------------------------------------------------
    using TimerCallback = std::function<void(float dt)>;
    // Calls `fn` every `interval` seconds (0 = every frame), first after `delay` (or after
    // `interval` when delay is 0), `repeat` + 1 times in all (kRepeatForever: until cancelled).
    // Scheduling a key again keeps the timer and takes the new interval.
    void schedule(TimerCallback fn, float interval, unsigned repeat, float delay,
                  const std::string& key);
    void schedule(TimerCallback fn, float interval, const std::string& key) {
        schedule(std::move(fn), interval, kRepeatForever, 0, key);
    }
    void scheduleOnce(TimerCallback fn, float delay, const std::string& key) {
        schedule(std::move(fn), 0, 0, delay, key);
    }
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    // Per-frame update(dt), before the timers of the frame.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt) {}
    // Pauses this node's actions and timers (also paused while the node is not running).
    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    // Active: running and not paused; the scheduler and action manager step only active nodes.
    bool isActive() const { return running_ && !paused_; }

    // --- drawing ---------------------------------------------------------------------------
    struct VisitState {
        AffineTransform world;
        uint8_t opacity = 255;
        Color3B color;
    };
    // Draws this subtree into the list (children with negative z first).
    virtual void visit(DrawList& list, const AffineTransform& parentWorld);
    // Draws the node itself; `world` maps node space to world space.
    virtual void draw(DrawList& list, const AffineTransform& world) {}

    // Arbitrary game data attached to a node (not owned).
    void* getUserData() const { return userData_; }
    void setUserData(void* p) { userData_ = p; }

protected:
    void insertChild(Node* child, int z);
    void sortChild(Node* child);
    void setRunningRecursive(bool enter);

private:
    Node* parent_ = nullptr;
    std::vector<RefPtr<Node>> children_;
    std::string name_;
    int tag_ = -1;
    int localZ_ = 0;
    uint64_t arrival_ = 0;
    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    bool visible_ = true;
    bool ignoreAnchor_ = false;
    bool running_ = false;
    bool paused_ = false;
    bool cascadeOpacity_ = false;
    bool cascadeColor_ = false;
    uint8_t opacity_ = 255;
    Color3B color_;
    void* userData_ = nullptr;
};

}  // namespace stage
