// The side-effect trace: sounds, music, events, host calls, layouts, timelines, HTTP requests
// and scene changes, each stamped with the game time. The control protocol hands it out;
// when disabled (the default) recording costs one branch. Game thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/Value.h"

namespace stage {

class Trace {
public:
    // The entries kept between two takes: a ring that drops the oldest beyond this many (about
    // 55 bytes each in JSON), so a caller that never takes cannot make it grow without bound.
    static constexpr size_t kCapacity = 10000;

    static void setEnabled(bool on);
    static bool enabled();
    // Game seconds stamped on later entries; the director sets it at the start of every frame.
    static void setTime(double seconds);
    static double time();
    // Adds {"t":..., "kind":kind, ...fields}.
    static void record(const std::string& kind, ValueMap fields = {});
    // Returns the entries since the last take, oldest first; `dropped`, when given, receives how
    // many older ones the ring let go since then.
    static std::vector<Value> take(size_t* dropped = nullptr);
};

}  // namespace stage
