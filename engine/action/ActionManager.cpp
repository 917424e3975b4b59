/*
 * Keeps running actions in one vector and drives them with a three-flag life cycle: an entry is
 * added, gets a zero-time step, then advances until done or removed. Removal only sets `dead` and
 * calls stop(); the vector shrinks only when no update() is on the stack, so indices held by a
 * running pass stay valid. `timing_` is shared by timePasses(), addAction() and update(), and
 * decides whether a new entry is owed the current interval.
 */
#include "action/ActionManager.h"

#include <algorithm>

#include "action/Action.h"
#include "scene/Node.h"

namespace stage {

// A null action or target is ignored. startWithTarget() runs before the entry exists, so the
// lookups cannot find the action during that call.
void ActionManager::addAction(Action* action, Node* target) {
    if (!action || !target) return;
    action->startWithTarget(target);
    entries_.push_back({RefPtr<Action>(action), target, !timing_});
}

void ActionManager::removeAction(Action* action) {
    for (auto& e : entries_)
        if (!e.dead && e.action.get() == action) {
            // Marked before stop() runs, so a removal made from inside stop() passes over this
            // entry.
            e.dead = true;
            e.action->stop();
        }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    for (auto& e : entries_)
        if (!e.dead && e.target == target) {
            e.dead = true;
            e.action->stop();
        }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    for (auto& e : entries_)
        if (!e.dead && e.target == target && e.action->getTag() == tag) {
            e.dead = true;
            e.action->stop();
            // Only the earliest started match goes; later actions with the same tag keep running.
            return;
        }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    for (const auto& e : entries_)
        if (!e.dead && e.target == target && e.action->getTag() == tag) return e.action.get();
    return nullptr;
}

size_t ActionManager::numberOfRunningActionsInTarget(const Node* target) const {
    return size_t(std::count_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return !e.dead && e.target == target; }));
}

size_t ActionManager::size() const {
    return size_t(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.dead; }));
}

void ActionManager::update(double dt) {
    timing_ = true;
    ++depth_;
    // Index loop: actions started by a step are appended and stepped in this same pass.
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].dead) continue;
        Node* target = entries_[i].target;
        if (!target->isActive()) continue;
        RefPtr<Node> keepTarget(target);
        RefPtr<Action> action = entries_[i].action;
        if (!entries_[i].stepped) {
            entries_[i].stepped = true;
            // Copied before stepping, because step() may grow the vector. With dt = 0.016 a
            // whole-frame entry gets step(0) and step(0.016) now; one added during this pass gets
            // only step(0).
            const bool wholeFrame = entries_[i].wholeFrame;
            action->step(0);
            if (wholeFrame && !entries_[i].dead && !action->isDone()) action->step(dt);
        } else {
            action->step(dt);
        }
        // The entry may have moved (the vector grew) or died during the step.
        Entry& e = entries_[i];
        // An entry removed during its own step has already been stopped, so only a live one is
        // stopped here.
        if (!e.dead && action->isDone()) {
            e.dead = true;
            action->stop();
        }
    }
    --depth_;
    // A nested update() leaves flags and dead entries to the outermost one, whose loop index would
    // otherwise skip entries.
    if (depth_ > 0) return;
    timing_ = false;
    // One that has not stepped yet (its node was inactive) has a whole frame behind it later.
    for (auto& e : entries_) e.wholeFrame = e.wholeFrame || !e.stepped;
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.dead; }),
        entries_.end());
}

void ActionManager::clear() {
    // Unlike the removals, this does not call stop(). Inside a pass the entries are only marked,
    // and the outermost update() erases them.
    for (auto& e : entries_) e.dead = true;
    if (depth_ > 0) return;
    timing_ = false;
    entries_.clear();
}

}  // namespace stage
