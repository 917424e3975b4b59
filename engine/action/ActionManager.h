// The action manager: steps every running action once per frame, in the order the actions
// were started. An action counts the time that passes after it was started (once a frame,
// before the scheduler's step; Director.h): one started between frames F - 1 and F, or by a
// task or a touch that frame F delivers first, takes its zero-time step and one interval in
// frame F and completes a 0.3 s delay in frame F + 17; one started by a timer or by another
// action's step in frame F takes its zero-time step then and completes in frame F + 18; one
// started by a scene that enters in frame F counts from frame F + 1. Actions of inactive
// nodes do not advance.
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

    // The frame's interval has passed (the director calls it before the scheduler's step):
    // actions started from now until the end of update() count from the next interval.
    void timePasses() { timing_ = true; }
    void update(double dt);
    void clear();

private:
    struct Entry {
        RefPtr<Action> action;
        Node* target;
        bool wholeFrame;  // started before the interval of its first step passed
        bool dead = false;
        bool stepped = false;
    };
    std::vector<Entry> entries_;
    bool timing_ = false;
    int depth_ = 0;
};

}  // namespace stage
