// Behaviour milestones derived from play time, retention and ad counts, each reported once.
// Game thread only.
#pragma once

#include <cstdint>

class UserBehaviorCollect {
public:
    static void saveFirstInTime();
    static void saveBackTime();
    static void play_every_20min();
    static void play_every_30min();
    static int32_t countdown20;
    static int32_t countdown30;
};
