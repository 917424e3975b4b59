#include "base/Trace.h"

namespace stage {

namespace {
struct TraceState {
    bool enabled = false;
    double time = 0;
    std::vector<Value> entries;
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
    fields["t"] = s.time;
    fields["kind"] = kind;
    s.entries.emplace_back(std::move(fields));
}

std::vector<Value> Trace::take() {
    std::vector<Value> out;
    out.swap(state().entries);
    return out;
}

}  // namespace stage
