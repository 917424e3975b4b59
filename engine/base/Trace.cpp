/*
 * Keeps one process-wide queue of entries: record() stamps and appends while enabled, and take()
 * moves them all out.
 */
#include "base/Trace.h"

#include <deque>

namespace stage {

namespace {
struct TraceState {
    bool enabled = false;
    double time = 0;
    std::deque<Value> entries;
    size_t dropped = 0;
};
TraceState& state() {
    static TraceState s;
    return s;
}
}  // namespace

void Trace::setEnabled(bool on) { state().enabled = on; }
bool Trace::enabled() { return state().enabled; }
void Trace::setTime(double seconds) { state().time = seconds; }
double Trace::time() { return state().time; }

void Trace::record(const std::string& kind, ValueMap fields) {
    auto& s = state();
    if (!s.enabled) return;
    // Set after the caller's fields are in, so a field named "t" or "kind" is overwritten by the
    // stamp.
    fields["t"] = s.time;
    fields["kind"] = kind;
    // Evicting before appending keeps the size within the limit: with 10000 entries held, the next
    // one pushes out the oldest.
    if (s.entries.size() == kCapacity) {
        s.entries.pop_front();
        ++s.dropped;
    }
    s.entries.emplace_back(std::move(fields));
}

std::vector<Value> Trace::take(size_t* dropped) {
    auto& s = state();
    std::vector<Value> out(std::make_move_iterator(s.entries.begin()),
                           std::make_move_iterator(s.entries.end()));
    s.entries.clear();
    if (dropped) *dropped = s.dropped;
    // The count restarts even when the caller passed no pointer for it.
    s.dropped = 0;
    return out;
}

}  // namespace stage
