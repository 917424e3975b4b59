// The action manager: steps every running action once per frame, in the order the actions
// were started. An action started during frame F takes its first (zero-time) step in frame F,
// even when it was started by another action's step in that same frame; so a 0.3 s delay
// started in frame F completes in frame F + 18. Actions of inactive nodes do not advance.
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

    void update(double dt);
    void clear();

private:
    struct Entry {
        RefPtr<Action> action;
        Node* target;
        bool dead = false;
    };
    std::vector<Entry> entries_;
    int depth_ = 0;
};

}  // namespace stage
