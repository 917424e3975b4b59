// The scheduler: per-frame updates and keyed timers of nodes.
//
// Timing rule: a timer counts the time that passes after it was made, and time passes once a
// frame, just before the scheduler's step (Director.h). A one-shot of 0.3 s made between
// frames F - 1 and F, or by a task or a touch that frame F delivers before its time passes,
// fires in frame F + 17; one made by the scheduler's callbacks, an action or a scene change in
// frame F fires in frame F + 18.
// Order within a frame: the per-frame updates (in registration order), then the timers that
// fall due (in creation order). Timers of inactive nodes (not running, or paused) neither count
// nor fire. A callback may schedule, cancel or remove anything, including its own node.
// Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "scene/Node.h"

namespace stage {

class Scheduler {
public:
    // Seconds of slack when comparing accumulated frame time with a delay.
    static constexpr double kEpsilon = 1e-6;

    void schedule(Node* target, Node::TimerCallback fn, double interval, unsigned repeat,
                  double delay, const std::string& key);
    void unschedule(Node* target, const std::string& key);
    bool isScheduled(const Node* target, const std::string& key) const;
    void unscheduleAll(Node* target);
    void scheduleUpdate(Node* target);
    void unscheduleUpdate(Node* target);
    // Called from the node's destructor.
    void forget(Node* target);

    void update(double dt);
    size_t timerCount() const;
    // Game seconds from the last step to the step of steps `dt` apart in which something of
    // the scheduler runs: dt while a per-frame update is active, infinity with nothing active.
    double secondsUntilDue(double dt) const;
    void clear();

private:
    struct Timer {
        Node* target;
        std::string key;
        Node::TimerCallback fn;
        double interval, delay, elapsed = 0;
        unsigned repeat, fired = 0;
        bool useDelay;
        bool dead = false;
        uint64_t seq;
    };
    struct Update {
        Node* target;
        bool dead = false;
    };
    Timer* find(const Node* target, const std::string& key);
    const Timer* find(const Node* target, const std::string& key) const;
    void compact();

    std::vector<Timer> timers_;
    std::vector<Update> updates_;
    uint64_t seq_ = 0;
    int depth_ = 0;  // >0 while callbacks run: entries are marked dead, not erased
};

}  // namespace stage
