// The start-up decision of the one-time rating prompt: a returning player is asked once, more
// than a day after the first start. Field-less; created, used and released by the start-up
// sequence. Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "stage.h"

class UserBehaviorManager : public stage::Ref {
public:
    static UserBehaviorManager* create();
    bool init() { return true; }
    // Sets GameState::ratingDue when the prompt was never answered ("is canDp updated") and
    // more than 86400 s have passed since "firstUp".
    void pingfenSystem();
    // Leading decimal number of the text; 0 when it does not start with one.
    static int64_t stolByme(const std::string& text);
};
