/*
 * Moves a container node behind a clipping stencil in answer to touches, then lets it glide. Touch
 * handlers set the velocity and the touching flag; update reads both on later frames. Drags,
 * glides and outside callers all move the container through setContentOffset, so its limits are
 * kept in one place.
 */
#include "scene/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "runtime/Director.h"
#include "scene/Scene.h"

namespace stage {

ScrollView* ScrollView::create(const Size& viewSize, Node* container) {
    auto* s = makeAutoreleased<ScrollView>();
    // The clip node must exist before the next two calls: setViewSize resizes its stencil and
    // setContainer adds the container to it.
    if (!s) return nullptr;
    auto* stencil = LayerColor::create({255, 255, 255, 255}, viewSize.width, viewSize.height);
    s->clip_ = ClippingNode::create(stencil);
    s->addChild(s->clip_);
    s->setViewSize(viewSize);
    s->setContainer(container ? container : Node::create());
    return s;
}

void ScrollView::setContainer(Node* container) {
    if (!container) return;
    if (container_) clip_->removeChild(container_);
    container_ = container;
    clip_->addChild(container);
    setContentOffset({0, 0});
}

void ScrollView::setViewSize(const Size& s) {
    viewSize_ = s;
    setContentSize(s);
    if (clip_ && clip_->getStencil()) clip_->getStencil()->setContentSize(s);
}

Vec2 ScrollView::getContentOffset() const {
    return container_ ? container_->getPosition() : Vec2();
}

// The lowest offset is zero or negative. A view 300 wide over a container 500 wide at scale 2
// gives 300 - 1000 = -700; a container smaller than the view gives 0 and cannot move. Since the
// result is at most 0, clampOffset meets std::clamp's need for low <= high.
Vec2 ScrollView::minContainerOffset() const {
    if (!container_) return {};
    const Size& c = container_->getContentSize();
    return {std::min(0.0f, viewSize_.width - c.width * container_->getScaleX()),
            std::min(0.0f, viewSize_.height - c.height * container_->getScaleY())};
}

Vec2 ScrollView::clampOffset(const Vec2& o) const {
    Vec2 lo = minContainerOffset();
    return {std::clamp(o.x, lo.x, 0.0f), std::clamp(o.y, lo.y, 0.0f)};
}

void ScrollView::setContentOffset(const Vec2& offset) {
    if (container_) container_->setPosition(clampOffset(offset));
}

void ScrollView::onEnter() {
    Node::onEnter();
    scheduleUpdate();
    // Entering again before cleanup must not add a second listener, or each drag would move the
    // container twice.
    if (listening_) return;
    listening_ = true;
    auto* l = EventListenerTouchOneByOne::create();
    // Not swallowing: buttons in the container (drawn in front) claim taps first.
    l->onTouchBegan = [this](Touch* t) {
        Vec2 p = convertToNodeSpace(t->getLocation());
        if (!isVisibleInTree() || p.x < 0 || p.y < 0 || p.x > viewSize_.width ||
            p.y > viewSize_.height)
            return false;
        touching_ = true;
        dragging_ = false;
        // A new touch stops a glide still running.
        velocity_ = {};
        return true;
    };
    l->onTouchMoved = [this](Touch* t) {
        Vec2 d = t->getDelta();
        if (direction_ == Direction::Horizontal) d.y = 0;
        if (direction_ == Direction::Vertical) d.x = 0;
        // The distance is measured from the start of the touch and on both axes. Movement before
        // the threshold of 8 is dropped, not caught up, so the container does not jump when the
        // drag begins.
        if (!dragging_ && (t->getLocation() - t->getStartLocation()).length() > 8) dragging_ = true;
        if (!dragging_) return;
        setContentOffset(getContentOffset() + d);
        // Scales one move's delta to units per second, taking 60 moves a second: a delta of 10
        // becomes 600.
        velocity_ = d * 60.0f;
    };
    l->onTouchEnded = [this](Touch*) { touching_ = false; };
    l->onTouchCancelled = [this](Touch*) { touching_ = false; };
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(l, this);
}

void ScrollView::cleanup() {
    Node::cleanup();
    listening_ = false;
}

void ScrollView::update(float dt) {
    if (touching_ || (velocity_.x == 0 && velocity_.y == 0)) return;
    setContentOffset(getContentOffset() + velocity_ * dt);
    // The decay is per call, not per second. From 600 the speed falls below 5 after 46 updates and
    // is then set to zero, which ends the glide.
    velocity_ = velocity_ * 0.9f;
    if (velocity_.length() < 5) velocity_ = {};
}

}  // namespace stage
