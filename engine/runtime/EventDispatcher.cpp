/*
 * Keeps touch and custom event listeners and calls them in order. A began touch is offered to
 * listeners sorted by orderedTouchListeners(), and those that accept it go into claimed_, which
 * alone decides who hears the later phases. Handlers may add or remove listeners while an event is
 * being delivered: dispatch walks copies of the lists, and removal clears registered_ so that the
 * copies skip the listener. Custom events go by name, in the order of registration.
 */
#include "runtime/EventDispatcher.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/Trace.h"
#include "runtime/Director.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace stage {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* l = new EventListenerTouchOneByOne();
    l->autorelease();
    return l;
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListenerTouchOneByOne* listener,
                                                             Node* node) {
    // A listener that is already registered is ignored, so it holds one place in touch_ and keeps
    // its first node or priority.
    if (!listener || !node || listener->registered_) return;
    listener->node_ = node;
    listener->fixedPriority_ = 0;
    listener->registered_ = true;
    listener->seq_ = seq_++;
    touch_.emplace_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListenerTouchOneByOne* listener,
                                                        int priority) {
    if (!listener || listener->registered_) return;
    listener->node_ = nullptr;
    // Zero is what node listeners carry, so a fixed priority of 0 becomes 1 and runs after the
    // nodes' listeners.
    listener->fixedPriority_ = priority == 0 ? 1 : priority;
    listener->registered_ = true;
    listener->seq_ = seq_++;
    touch_.emplace_back(listener);
}

void EventDispatcher::removeEventListener(EventListenerTouchOneByOne* listener) {
    if (!listener) return;
    // Cleared before the erase because a dispatch under way may hold this listener in its own copy
    // of the list and checks the flag before calling it.
    listener->registered_ = false;
    touch_.erase(std::remove(touch_.begin(), touch_.end(), listener), touch_.end());
    claimed_.erase(std::remove(claimed_.begin(), claimed_.end(), listener), claimed_.end());
}

void EventDispatcher::removeEventListenersForTarget(Node* node) {
    // Collected first because removeEventListener() erases from touch_, which would break a loop
    // over it. The references also keep the listeners alive until node_ is cleared below.
    std::vector<RefPtr<EventListenerTouchOneByOne>> doomed;
    for (auto& l : touch_)
        if (l->node_ == node) doomed.push_back(l);
    for (auto& l : doomed) {
        removeEventListener(l.get());
        l->node_ = nullptr;
    }
    for (auto& c : custom_)
        if (c->hasOwner_ && c->owner_.get() == node) c->registered_ = false;
    custom_.erase(
        std::remove_if(custom_.begin(), custom_.end(),
                       [](const RefPtr<EventListenerCustom>& c) { return !c->registered_; }),
        custom_.end());
}

size_t EventDispatcher::touchListenerCount() const { return touch_.size(); }

namespace {
// Numbers every node of the tree in draw order and keeps the numbers of the listeners' nodes
// only (each starts at 0: not in the running scene), so a touch costs no map of the scene.
void numberInDrawOrder(Node* node, std::vector<std::pair<const Node*, size_t>>& wanted,
                       size_t& next) {
    // Children below zero are numbered before the node and the others after it, which relies on
    // the children being sorted by local z. With children at -1, 0 and 2, the child at -1 gets 0,
    // the node 1, and the other two 2 and 3 if none has children of its own.
    const auto& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        numberInDrawOrder(children[i].get(), wanted, next);
    const size_t mine = next++;
    // The list is sorted by node address, so a binary search finds the node. Writing the number
    // afterwards leaves that order intact.
    auto it = std::lower_bound(wanted.begin(), wanted.end(), std::make_pair(node, size_t(0)),
                               [](const auto& a, const auto& b) { return a.first < b.first; });
    if (it != wanted.end() && it->first == node) it->second = mine;
    for (; i < children.size(); ++i) numberInDrawOrder(children[i].get(), wanted, next);
}
}  // namespace

std::vector<RefPtr<EventListenerTouchOneByOne>> EventDispatcher::orderedTouchListeners() const {
    std::vector<std::pair<const Node*, size_t>> order;
    for (const auto& l : touch_)
        if (l->node_) order.emplace_back(l->node_, 0);
    std::sort(order.begin(), order.end());
    // Several listeners on one node share one entry; the pairs compare equal here because their
    // numbers are still 0.
    order.erase(std::unique(order.begin(), order.end()), order.end());
    size_t next = 0;
    if (Scene* scene = Director::instance().getRunningScene())
        if (!order.empty()) numberInDrawOrder(scene, order, next);
    std::vector<RefPtr<EventListenerTouchOneByOne>> out(touch_.begin(), touch_.end());
    // Three groups: negative fixed priorities first, then node listeners, then positive fixed
    // priorities. Priorities -5 and 3 with one node listener run as -5, node, 3.
    auto rank = [&](const EventListenerTouchOneByOne* l) -> int {
        if (!l->node_) return l->fixedPriority_ < 0 ? 0 : 2;
        return 1;
    };
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
        int ra = rank(a.get()), rb = rank(b.get());
        if (ra != rb) return ra < rb;
        // Lower fixed priorities go first. Equal ones keep their order of registration, since
        // touch_ is filled in that order and the sort is stable.
        if (ra != 1) return a->fixedPriority_ < b->fixedPriority_;
        auto numberOf = [&](const Node* n) {
            auto it =
                std::lower_bound(order.begin(), order.end(), std::make_pair(n, size_t(0)),
                                 [](const auto& x, const auto& y) { return x.first < y.first; });
            return it != order.end() && it->first == n ? it->second : size_t(0);
        };
        const size_t oa = numberOf(a->node_), ob = numberOf(b->node_);
        if (oa != ob) return oa > ob;  // front-most first
        // Two listeners on the same node: the one registered later goes first.
        return a->seq_ > b->seq_;
    });
    return out;
}

bool EventDispatcher::dispatchTouch(TouchPhase phase, const Vec2& point) {
    if (phase == TouchPhase::Began) {
        // A new touch while one is active ends the old one (one touch at a time).
        if (touchActive_) dispatchTouch(TouchPhase::Cancelled, touchState_.location_);
        touchState_.start_ = touchState_.previous_ = touchState_.location_ = point;
        touchActive_ = true;
        claimed_.clear();
        bool claimed = false;
        for (auto& l : orderedTouchListeners()) {
            // Checked here and not when the list was built, because an earlier handler in this
            // loop may have removed or disabled the listener. One without onTouchBegan cannot
            // claim, so it hears no later phase either.
            if (!l->registered_ || !l->enabled_ || !l->onTouchBegan) continue;
            if (l->node_ && (!l->node_->isRunning() || !l->node_->isVisibleInTree())) continue;
            // Holds the node through the callback, which may take it out of the tree.
            RefPtr<Node> keep(l->node_);
            if (l->onTouchBegan(&touchState_)) {
                claimed = true;
                // A handler that accepts the touch but removes its own listener still counts as a
                // claim, yet gets no further phases.
                if (l->registered_) claimed_.push_back(l);
                // A swallowing claim hides the touch from the listeners further back; a claim
                // without it lets them see the touch too.
                if (l->swallow_) break;
            }
        }
        return claimed;
    }
    if (!touchActive_) return false;
    touchState_.previous_ = touchState_.location_;
    touchState_.location_ = point;
    // A copy, since a handler may remove listeners and so change claimed_ during the loop.
    auto targets = claimed_;
    // The touch is closed before the handlers run, so a new touch begun from inside one does not
    // cancel the touch that is just ending.
    if (phase != TouchPhase::Moved) {
        touchActive_ = false;
        claimed_.clear();
    }
    for (auto& l : targets) {
        if (!l->registered_) continue;
        RefPtr<Node> keep(l->node_);
        switch (phase) {
            case TouchPhase::Moved:
                if (l->onTouchMoved) l->onTouchMoved(&touchState_);
                break;
            case TouchPhase::Ended:
                if (l->onTouchEnded) l->onTouchEnded(&touchState_);
                break;
            case TouchPhase::Cancelled:
                if (l->onTouchCancelled) l->onTouchCancelled(&touchState_);
                break;
            default:
                break;
        }
        if (l->swallow_) break;
    }
    // Tells whether the touch had claimers when this phase began, even if a handler removed them
    // since.
    return !targets.empty();
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& name,
                                                             std::function<void(EventCustom*)> fn,
                                                             Node* owner) {
    auto* l = new EventListenerCustom();
    l->autorelease();
    l->name_ = name;
    l->fn_ = std::move(fn);
    l->owner_ = owner;
    // Remembers that there was an owner, so that dispatch can tell a listener whose owner has gone
    // from one that had none.
    l->hasOwner_ = owner != nullptr;
    l->registered_ = true;
    custom_.emplace_back(l);
    return l;
}

void EventDispatcher::removeCustomEventListeners(const std::string& name) {
    // The flag stops a dispatch in progress, whose snapshot still holds these listeners after the
    // erase.
    for (auto& c : custom_)
        if (c->name_ == name) c->registered_ = false;
    custom_.erase(
        std::remove_if(custom_.begin(), custom_.end(),
                       [&](const RefPtr<EventListenerCustom>& c) { return c->name_ == name; }),
        custom_.end());
}

void EventDispatcher::removeEventListener(EventListenerCustom* listener) {
    if (!listener) return;
    listener->registered_ = false;
    custom_.erase(std::remove(custom_.begin(), custom_.end(), listener), custom_.end());
}

size_t EventDispatcher::customListenerCount(const std::string& name) const {
    return size_t(
        std::count_if(custom_.begin(), custom_.end(),
                      [&](const RefPtr<EventListenerCustom>& c) { return c->name_ == name; }));
}

void EventDispatcher::dispatchCustomEvent(const std::string& name, void* data) {
    Trace::record("event", {{"name", name}});
    // Handlers run from this snapshot, so a listener added by one of them first hears the next
    // event of that name.
    std::vector<RefPtr<EventListenerCustom>> snapshot;
    for (auto& c : custom_)
        if (c->name_ == name) snapshot.push_back(c);
    EventCustom event(name, data);
    for (auto& c : snapshot) {
        if (!c->registered_) continue;
        if (c->hasOwner_ && !c->owner_) continue;  // its owner is gone
        // Keeps the owner alive while its handler runs, even if the handler drops the last other
        // reference.
        RefPtr<Node> keep(c->owner_.get());
        c->fn_(&event);
    }
}

void EventDispatcher::clear() {
    // Flags go first so that a dispatch which called this stops at its next listener. An active
    // touch is dropped without a cancel being delivered.
    for (auto& l : touch_) l->registered_ = false;
    for (auto& c : custom_) c->registered_ = false;
    touch_.clear();
    custom_.clear();
    claimed_.clear();
    touchActive_ = false;
}

}  // namespace stage
