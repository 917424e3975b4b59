// The action manager: steps every running action once per frame, in the order the actions
// were started. An action counts from the director time at which it was started: one started
// during frame F takes its first (zero-time) step in frame F, even when another action's step
// started it; one started between frames F and F + 1 (input outside a frame) has one frame
// behind it at its first step. Either way a 0.3 s delay completes in frame F + 18. Actions of
// inactive nodes do not advance.
// Safe when a step's call-back removes nodes or starts and stops actions: stopped entries are
// marked and dropped after the pass, and a target is retained while its action steps.
// Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "action/Action.h"
#include "base/Ref.h"

namespace stage {

class Action;
class Node;

class ActionManager {
public:
    void addAction(Action* action, Node* target);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t numberOfRunningActionsInTarget(const Node* target) const;
    size_t size() const;

    // The director time of the frame that begins (called before anything of the frame runs).
    void setTime(double now) { now_ = now; }
    void update(double dt);
    void clear();

private:
    struct Entry {
        RefPtr<Action> action;
        Node* target;
        double addedAt;
        bool dead = false;
        bool stepped = false;
    };
    std::vector<Entry> entries_;
    double now_ = 0;
    int depth_ = 0;
};

}  // namespace stage
