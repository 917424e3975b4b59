/*
 * Implements the scene tree: sorted children, transforms, entering and leaving, and drawing. A
 * parent holds strong references while a child has only a plain back pointer, so a change to
 * children_ must keep parent_ in step. New children go in through insertChild, which keeps the
 * list sorted by z-order, and visit relies on that order. Entering, leaving and cleanup run
 * overridable hooks that may alter the tree, so those walks use a separate list that holds
 * references. Actions, timers and listeners are kept by the Director's services, which are told
 * the node they belong to.
 */
#include "scene/Node.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "action/Action.h"
#include "runtime/Director.h"
#include "scene/Scene.h"

namespace stage {

namespace {
// Shared by all nodes and not synchronised; both construction and insertion take a number, so
// later insertions get higher ones.
uint64_t g_arrival = 0;
}

Node* Node::create() { return makeAutoreleased<Node>(); }

Node::Node() : arrival_(g_arrival++) {}

Node::~Node() {
    auto& d = Director::instance();
    d.getActionManager().removeAllActionsFromTarget(this);
    d.getScheduler().forget(this);
    d.getEventDispatcher().removeEventListenersForTarget(this);
    // A child referenced from elsewhere outlives its parent, and its back pointer would otherwise
    // dangle.
    for (auto& c : children_) c->parent_ = nullptr;
}

void Node::addChild(Node* child) { addChild(child, child ? child->localZ_ : 0); }

void Node::addChild(Node* child, int z, int tag) {
    if (!child) return;
    child->tag_ = tag;
    addChild(child, z);
}

void Node::addChild(Node* child, int z, const std::string& name) {
    if (!child) return;
    // Set before insertion, because adding to a running parent calls the child's onEnter at once,
    // which can then already see the name.
    child->name_ = name;
    addChild(child, z);
}

void Node::addChild(Node* child, int z) {
    assert(child && "addChild(null)");
    if (!child) return;
    assert(!child->parent_ && "the child already has a parent; remove it first");
    // With asserts compiled out, a child that has a parent, or the node itself, is ignored and the
    // tree stays unchanged.
    if (child->parent_ || child == this) return;
    insertChild(child, z);
    if (running_) child->setRunningRecursive(true);
}

void Node::insertChild(Node* child, int z) {
    child->localZ_ = z;
    child->arrival_ = g_arrival++;
    child->parent_ = this;
    // upper_bound places the child after its equals, which gives the order of arrival without a
    // sort: adding z 0 to {0, 0, 5} inserts at index 2.
    auto pos = std::upper_bound(children_.begin(), children_.end(), z,
                                [](int zz, const RefPtr<Node>& n) { return zz < n->localZ_; });
    children_.insert(pos, RefPtr<Node>(child));
}

void Node::setLocalZOrder(int z) {
    if (!parent_) {
        localZ_ = z;
        return;
    }
    // The parent's reference may be the last one, and the erase below drops it. The move bypasses
    // onEnter and onExit, so a running node keeps running.
    RefPtr<Node> keep(this);
    auto& sib = parent_->children_;
    sib.erase(std::find(sib.begin(), sib.end(), this));
    Node* p = parent_;
    parent_ = nullptr;
    p->insertChild(this, z);
}

Node* Node::getChildByTag(int tag) const {
    for (const auto& c : children_)
        if (c->tag_ == tag) return c.get();
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (const auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->parent_ != this) return;
    // Keeps the child alive through the hooks and the erase. The hooks run while parent_ is still
    // set, so onExit and cleanup can still reach the parent.
    RefPtr<Node> keep(child);
    if (child->running_) child->setRunningRecursive(false);
    if (cleanup) child->cleanup();
    // onExit or cleanup may already have taken the child out; erasing end() would drop a sibling.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    child->parent_ = nullptr;
    children_.erase(it);
}

void Node::removeChildByTag(int tag, bool cleanup) { removeChild(getChildByTag(tag), cleanup); }
void Node::removeChildByName(const std::string& name, bool cleanup) {
    removeChild(getChildByName(name), cleanup);
}

void Node::removeAllChildren(bool cleanup) {
    // Emptying children_ first lets hooks add or remove children without disturbing this loop; the
    // moved list keeps the old ones alive until the end.
    auto old = std::move(children_);
    children_.clear();
    for (auto& c : old) {
        if (c->running_) c->setRunningRecursive(false);
        if (cleanup) c->cleanup();
        c->parent_ = nullptr;
    }
}

void Node::removeFromParent(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

bool Node::isAncestorOf(const Node* node) const {
    for (const Node* n = node ? node->parent_ : nullptr; n; n = n->parent_)
        if (n == this) return true;
    return false;
}

Scene* Node::getScene() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    // The topmost ancestor counts only if it is a Scene, so a detached subtree gives null.
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

void Node::setPosition(const Vec2& p) { position_ = p; }
void Node::setAnchorPoint(const Vec2& a) { anchor_ = a; }
void Node::setIgnoreAnchorPointForPosition(bool v) { ignoreAnchor_ = v; }
void Node::setContentSize(const Size& s) { contentSize_ = s; }
void Node::setScaleX(float s) { scaleX_ = s; }
void Node::setScaleY(float s) { scaleY_ = s; }
void Node::setRotation(float d) { rotation_ = d; }

bool Node::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->visible_) return false;
    return true;
}

AffineTransform Node::getNodeToParentTransform() const {
    Vec2 anchorPx(anchor_.x * contentSize_.width, anchor_.y * contentSize_.height);
    float r = -degreesToRadians(rotation_);  // clockwise degrees
    float c = std::cos(r), s = std::sin(r);
    if (rotation_ == 0) c = 1, s = 0;
    AffineTransform t;
    t.a = c * scaleX_;
    t.b = s * scaleX_;
    t.c = -s * scaleY_;
    t.d = c * scaleY_;
    Vec2 pos = position_;
    // The anchor sits at the position (unless ignored); rotation and scale turn about it.
    Vec2 a = ignoreAnchor_ ? Vec2() : anchorPx;
    // The offset is chosen so that the anchor maps onto the position. With width 100, anchor 0.5,
    // scale 2 and x 10, tx is 10 - 2 * 50 = -90, and the anchor at 50 lands on 100 - 90 = 10.
    t.tx = pos.x - (t.a * a.x + t.c * a.y);
    t.ty = pos.y - (t.b * a.x + t.d * a.y);
    if (ignoreAnchor_ && (anchorPx.x != 0 || anchorPx.y != 0)) {
        // Turn about the anchor while the origin stays at the position.
        t.tx = pos.x + anchorPx.x - (t.a * anchorPx.x + t.c * anchorPx.y);
        t.ty = pos.y + anchorPx.y - (t.b * anchorPx.x + t.d * anchorPx.y);
    }
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Each ancestor is multiplied on the left, so a point passes through the node's own transform
    // first and the root's last.
    for (const Node* p = parent_; p; p = p->parent_) t = p->getNodeToParentTransform() * t;
    return t;
}

Vec2 Node::convertToNodeSpace(const Vec2& world) const {
    return getWorldToNodeTransform().apply(world);
}
Vec2 Node::convertToWorldSpace(const Vec2& local) const {
    return getNodeToWorldTransform().apply(local);
}

Vec2 Node::getWorldPosition() const {
    // position_ is already in the parent's space, so the node's own transform must not be applied
    // to it.
    return parent_ ? parent_->convertToWorldSpace(position_) : position_;
}

Rect Node::getBoundingBox() const {
    AffineTransform t = getNodeToParentTransform();
    // Rotation or a negative scale can make any corner the extreme one, so all four are
    // transformed and compared.
    Vec2 p[4] = {t.apply({0, 0}), t.apply({contentSize_.width, 0}),
                 t.apply({0, contentSize_.height}),
                 t.apply({contentSize_.width, contentSize_.height})};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (auto& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

uint8_t Node::getDisplayedOpacity() const {
    unsigned o = opacity_;
    // The cascade flag is read from the parent, and the first ancestor without it ends the chain.
    // Opacity 128 under a cascading parent of 128 gives 128 * 128 / 255 = 64.
    for (const Node* n = this; n->parent_ && n->parent_->cascadeOpacity_; n = n->parent_)
        o = o * n->parent_->opacity_ / 255;
    return uint8_t(o);
}

Color3B Node::getDisplayedColor() const {
    unsigned r = color_.r, g = color_.g, b = color_.b;
    for (const Node* n = this; n->parent_ && n->parent_->cascadeColor_; n = n->parent_) {
        r = r * n->parent_->color_.r / 255;
        g = g * n->parent_->color_.g / 255;
        b = b * n->parent_->color_.b / 255;
    }
    return {uint8_t(r), uint8_t(g), uint8_t(b)};
}

void Node::onEnter() { running_ = true; }
void Node::onExit() { running_ = false; }

void Node::setRunningRecursive(bool enter) {
    RefPtr<Node> keep(this);
    if (enter) onEnter();
    auto children = children_;  // onEnter/onExit may change the children
    // A child that a hook has moved away is skipped, as is one already in the wanted state, such
    // as a child added during onEnter that addChild has already entered.
    for (auto& c : children)
        if (c->parent_ == this && c->running_ != enter) c->setRunningRecursive(enter);
    if (!enter) onExit();
}

void Node::cleanup() {
    auto& d = Director::instance();
    d.getActionManager().removeAllActionsFromTarget(this);
    d.getScheduler().unscheduleAll(this);
    d.getEventDispatcher().removeEventListenersForTarget(this);
    // The copy keeps the loop valid when a child's cleanup override changes the child list.
    auto children = children_;
    for (auto& c : children) c->cleanup();
}

Action* Node::runAction(Action* action) {
    Director::instance().getActionManager().addAction(action, this);
    return action;
}

void Node::stopAllActions() {
    Director::instance().getActionManager().removeAllActionsFromTarget(this);
}
void Node::stopAction(Action* action) {
    Director::instance().getActionManager().removeAction(action);
}
void Node::stopActionByTag(int tag) {
    Director::instance().getActionManager().removeActionByTag(tag, this);
}
Action* Node::getActionByTag(int tag) const {
    return Director::instance().getActionManager().getActionByTag(tag, this);
}
size_t Node::getNumberOfRunningActions() const {
    return Director::instance().getActionManager().numberOfRunningActionsInTarget(this);
}

void Node::schedule(TimerCallback fn, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    Director::instance().getScheduler().schedule(this, std::move(fn), interval, repeat, delay, key);
}
void Node::unschedule(const std::string& key) {
    Director::instance().getScheduler().unschedule(this, key);
}
bool Node::isScheduled(const std::string& key) const {
    return Director::instance().getScheduler().isScheduled(this, key);
}
void Node::unscheduleAllCallbacks() { Director::instance().getScheduler().unscheduleAll(this); }
void Node::scheduleUpdate() { Director::instance().getScheduler().scheduleUpdate(this); }
void Node::unscheduleUpdate() { Director::instance().getScheduler().unscheduleUpdate(this); }
// Only this node's flag changes; children are not paused with it.
void Node::pause() { paused_ = true; }
void Node::resume() { paused_ = false; }

void Node::visit(DrawList& list, const AffineTransform& parentWorld) {
    if (!visible_) return;
    AffineTransform world = parentWorld * getNodeToParentTransform();
    size_t i = 0;
    // Relies on the sort: the loop stops at the first child with z 0 or more, and i carries on
    // from there after the node is drawn.
    for (; i < children_.size() && children_[i]->localZ_ < 0; ++i) children_[i]->visit(list, world);
    draw(list, world);
    for (; i < children_.size(); ++i) children_[i]->visit(list, world);
}

}  // namespace stage
