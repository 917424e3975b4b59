// The scroll view: a clipped window (its view size) onto a container node that the player
// drags horizontally, vertically or both; the container stays within its bounds and glides to
// rest after a fling. A touch that moves less than a few units is left to the buttons inside.
// Game thread only.
#pragma once

#include "scene/ClippingNode.h"

namespace stage {

class EventListenerTouchOneByOne;

class ScrollView : public Node {
public:
    enum class Direction { Horizontal, Vertical, Both };
    static ScrollView* create(const Size& viewSize, Node* container = nullptr);
    const char* kindName() const override { return "ScrollView"; }
    Node* getContainer() const { return container_; }
    void setContainer(Node* container);
    const Size& getViewSize() const { return viewSize_; }
    void setViewSize(const Size& s);
    void setDirection(Direction d) { direction_ = d; }
    Direction getDirection() const { return direction_; }
    Vec2 getContentOffset() const;
    // Clamped to the container's bounds.
    void setContentOffset(const Vec2& offset);
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const { return {0, 0}; }
    bool isDragging() const { return dragging_; }
    void onEnter() override;
    void cleanup() override;
    void update(float dt) override;

private:
    Vec2 clampOffset(const Vec2& o) const;
    ClippingNode* clip_ = nullptr;
    Node* container_ = nullptr;
    Size viewSize_;
    Direction direction_ = Direction::Horizontal;
    Vec2 velocity_;
    bool touching_ = false;
    bool dragging_ = false;
    bool listening_ = false;
};

}  // namespace stage
