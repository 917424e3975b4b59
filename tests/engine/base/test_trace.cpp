// The trace keeps a bounded ring between two takes: the newest entries survive, the count of
// the dropped ones comes with the next take and then starts again from zero.
#include <gtest/gtest.h>

#include "base/Trace.h"

using stage::Trace;
using stage::Value;

namespace {

class TraceRing : public ::testing::Test {
protected:
    void SetUp() override {
        Trace::take();
        Trace::setEnabled(true);
    }
    void TearDown() override {
        Trace::setEnabled(false);
        Trace::take();
    }
    static void record(size_t n, size_t first = 0) {
        for (size_t i = 0; i < n; ++i) Trace::record("event", {{"n", Value(int64_t(first + i))}});
    }
};

TEST_F(TraceRing, KeepsTheNewestEntriesAndCountsTheDroppedOnes) {
    struct Case {
        const char* what;
        size_t recorded;
        size_t kept;
        size_t dropped;
    };
    const size_t cap = Trace::kCapacity;
    const Case cases[] = {
        {"none", 0, 0, 0},
        {"a few", 3, 3, 0},
        {"exactly full", cap, cap, 0},
        {"one past", cap + 1, cap, 1},
        {"three times over", 3 * cap, cap, 2 * cap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        record(c.recorded);
        size_t dropped = 12345;
        const auto entries = Trace::take(&dropped);
        EXPECT_EQ(entries.size(), c.kept);
        EXPECT_EQ(dropped, c.dropped);
        if (!entries.empty()) {
            EXPECT_EQ(entries.front().asDict().at("n").asInt64(), int64_t(c.dropped));
            EXPECT_EQ(entries.back().asDict().at("n").asInt64(), int64_t(c.recorded - 1));
        }
    }
}

TEST_F(TraceRing, TheDroppedCountStartsAgainAfterATake) {
    record(Trace::kCapacity + 7);
    Trace::take();  // a caller that does not ask still clears the count
    record(2);
    size_t dropped = 99;
    EXPECT_EQ(Trace::take(&dropped).size(), 2u);
    EXPECT_EQ(dropped, 0u);
}

}  // namespace
