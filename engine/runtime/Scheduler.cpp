/*
 * Steps per-frame updates and keyed timers, held in two vectors in the order they were made.
 * Cancelling only marks an entry dead: lookups and the step skip it, and compact() erases it once
 * the outermost update() has finished. That keeps indices steady while callbacks schedule and
 * cancel. Targets are bare pointers, so a node has to be forgotten before its memory goes.
 */
#include "runtime/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace stage {

Scheduler::Timer* Scheduler::find(const Node* target, const std::string& key) {
    for (auto& t : timers_)
        if (!t.dead && t.target == target && t.key == key) return &t;
    return nullptr;
}

const Scheduler::Timer* Scheduler::find(const Node* target, const std::string& key) const {
    for (const auto& t : timers_)
        if (!t.dead && t.target == target && t.key == key) return &t;
    return nullptr;
}

void Scheduler::schedule(Node* target, Node::TimerCallback fn, double interval, unsigned repeat,
                         double delay, const std::string& key) {
    if (!target) return;
    // A live timer with this key keeps its callback, repeat count, delay and elapsed time; only
    // the interval changes. With 0.4 s elapsed, a new interval of 0.5 fires after 0.1 s more.
    if (Timer* t = find(target, key)) {
        t->interval = interval;
        return;
    }
    Timer t;
    t.target = target;
    t.key = key;
    t.fn = std::move(fn);
    t.interval = interval;
    t.delay = delay;
    t.repeat = repeat;
    t.useDelay = delay > 0;
    t.seq = seq_++;
    timers_.push_back(std::move(t));
}

void Scheduler::unschedule(Node* target, const std::string& key) {
    if (Timer* t = find(target, key)) t->dead = true;
}

bool Scheduler::isScheduled(const Node* target, const std::string& key) const {
    return find(target, key) != nullptr;
}

void Scheduler::unscheduleAll(Node* target) {
    for (auto& t : timers_)
        if (t.target == target) t.dead = true;
    unscheduleUpdate(target);
}

void Scheduler::scheduleUpdate(Node* target) {
    for (auto& u : updates_)
        if (!u.dead && u.target == target) return;
    updates_.push_back({target});
}

void Scheduler::unscheduleUpdate(Node* target) {
    for (auto& u : updates_)
        if (u.target == target) u.dead = true;
}

// Dead entries may still hold the pointer until compact() runs, so loops must test dead before
// they touch target.
void Scheduler::forget(Node* target) { unscheduleAll(target); }

void Scheduler::update(double dt) {
    ++depth_;
    // Timers made by the updates and callbacks below are appended and first count in the next
    // step.
    const size_t made = timers_.size();
    // The size is read afresh each turn, so an update registered by another update already runs in
    // this step.
    for (size_t i = 0; i < updates_.size(); ++i) {
        if (updates_[i].dead) continue;
        Node* target = updates_[i].target;
        if (!target->isActive()) continue;
        // Holds the node until its update returns, even if that update drops the last other
        // reference.
        RefPtr<Node> keep(target);
        target->update(float(dt));
    }
    for (size_t i = 0; i < made; ++i) {
        if (timers_[i].dead || !timers_[i].target->isActive()) continue;
        timers_[i].elapsed += dt;
        // Fire as often as the elapsed time allows (at most a few times per frame).
        for (int guard = 0; guard < 16; ++guard) {
            // Fetched again each turn, because a callback that schedules can make the vector
            // reallocate.
            Timer& t = timers_[i];
            if (t.dead) break;
            double due = t.useDelay ? t.delay : t.interval;
            if (t.elapsed < due - kEpsilon) break;
            // The surplus carries over: interval 0.1 and a step of 0.25 give two firings and leave
            // 0.05. The clamp below covers a firing let through early by kEpsilon.
            t.elapsed -= due;
            if (t.elapsed < 0) t.elapsed = 0;
            t.useDelay = false;
            // repeat counts the firings after the first: 0 fires once, 2 fires three times.
            bool last = t.repeat != kRepeatForever && t.fired >= t.repeat;
            ++t.fired;
            // Marked before the call, so that the callback can schedule the same key as a new
            // timer.
            if (last) t.dead = true;
            RefPtr<Node> keep(t.target);
            Node::TimerCallback fn = t.fn;  // the callback may unschedule (and free) its timer
            fn(float(due));
            // Reads through the index since t may dangle by now. A zero interval would stay due at
            // once, so it fires once a step.
            if (last || timers_[i].interval <= 0) break;
        }
    }
    --depth_;
    if (depth_ == 0) compact();
}

void Scheduler::compact() {
    timers_.erase(
        std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.dead; }),
        timers_.end());
    updates_.erase(
        std::remove_if(updates_.begin(), updates_.end(), [](const Update& u) { return u.dead; }),
        updates_.end());
}

size_t Scheduler::timerCount() const {
    return size_t(
        std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.dead; }));
}

double Scheduler::secondsUntilDue(double dt) const {
    double best = std::numeric_limits<double>::infinity();
    if (dt <= 0) return 0;
    for (const auto& u : updates_)
        if (!u.dead && u.target->isActive()) return dt;
    for (const auto& t : timers_) {
        if (t.dead || !t.target->isActive()) continue;
        // Every timer counts one interval at the next step.
        const double left = (t.useDelay ? t.delay : t.interval) - t.elapsed - kEpsilon;
        // Rounds up to whole steps, at least one: 0.3 s left at 1/60 s a step gives 18 steps. The
        // 1e-9 keeps a rounding error from adding a step.
        const double steps = std::max(1.0, std::ceil(left / dt - 1e-9));
        best = std::min(best, steps * dt);
    }
    return best;
}

void Scheduler::clear() {
    for (auto& t : timers_) t.dead = true;
    for (auto& u : updates_) u.dead = true;
    if (depth_ == 0) compact();
}

}  // namespace stage
