// The side-effect trace: sounds, music, events, host calls, layouts, timelines, HTTP requests
// and scene changes, each stamped with the game time. The control protocol hands it out;
// when disabled (the default) recording costs one branch. Game thread only.
#pragma once

#include <string>
#include <vector>

#include "base/Value.h"

namespace stage {

class Trace {
public:
    static void setEnabled(bool on);
    static bool enabled();
    // Game seconds stamped on later entries; the director sets it at the start of every frame.
    static void setTime(double seconds);
    static double time();
    // Adds {"t":..., "kind":kind, ...fields}.
    static void record(const std::string& kind, ValueMap fields = {});
    // Returns the entries since the last take, oldest first.
    static std::vector<Value> take();
};

}  // namespace stage
