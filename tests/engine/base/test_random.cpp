// The three chance services: the game's seed-and-draw generator (its sequence is part of the
// game: a seed must give the same dice everywhere), the shared engine's uniform draws, and the
// replaceable system random device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "base/Random.h"
#include "engine/assets_test_support.h"

namespace stage {
namespace {

std::vector<int32_t> draws(uint32_t seed, int n) {
    auto& r = GameRandom::instance();
    r.seed(seed);
    std::vector<int32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(r.draw());
    return out;
}

TEST(Random, GameRandomHasAFixedSequencePerSeed) {
    // Golden values: a change of generator or of seeding changes every game and must be seen.
    const std::pair<uint32_t, std::vector<int32_t>> golden[] = {
        {1, {1207500075, 1048150629, 1458098419, 452449352, 1116429014, 21501381}},
        {12345, {1238380878, 321184138, 314925919, 1854989247, 775124407, 261574023}},
        {1767000000, {1147496132, 1944460251, 2087796826, 366725927, 1390275981, 1567542513}},
    };
    for (const auto& [seed, values] : golden) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(draws(seed, 6), values);
    }
}

TEST(Random, ReseedingGameRandomRepeatsTheSequence) {
    const auto first = draws(99, 50);
    GameRandom::instance().draw();
    EXPECT_EQ(draws(99, 50), first);
    EXPECT_NE(draws(100, 50), first);
    for (int32_t v : first) EXPECT_GE(v, 0);
}

TEST(Random, UniformIntStaysInItsBoundsAndIsRoughlyUniform) {
    struct Case {
        int64_t lo, hi;
    };
    const Case cases[] = {{-3, 3}, {0, 1}, {1, 6}, {100, 109}};
    RandomEngine engine;
    engine.seed(2024);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lo << ".." << c.hi);
        const int64_t span = c.hi - c.lo + 1;
        const int n = 20000 * int(span);
        std::map<int64_t, int> counts;
        for (int i = 0; i < n; ++i) {
            int64_t v = engine.uniformInt(c.lo, c.hi);
            ASSERT_GE(v, c.lo);
            ASSERT_LE(v, c.hi);
            ++counts[v];
        }
        ASSERT_EQ(int64_t(counts.size()), span);  // every value comes up
        for (const auto& [v, k] : counts) EXPECT_NEAR(k, 20000, 20000 * 0.05) << v;
    }
}

TEST(Random, UniformIntOnEmptyAndWideRanges) {
    RandomEngine engine;
    engine.seed(5);
    EXPECT_EQ(engine.uniformInt(4, 4), 4);
    EXPECT_EQ(engine.uniformInt(9, 2), 9);  // hi < lo gives lo
    const int64_t big = int64_t(1) << 40;
    bool high = false;
    for (int i = 0; i < 1000; ++i) {
        int64_t v = engine.uniformInt(0, big);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, big);
        high = high || v > big / 2;
    }
    EXPECT_TRUE(high);
}

// Disabled: the full 64-bit range makes the span wrap to 0 and uniformInt divides by it
// (SIGFPE). Enable with the fix in base/Random.cpp.
TEST(Random, UniformIntOverTheWholeRangeDoesNotDivideByZero) {
    RandomEngine engine;
    engine.seed(1);
    const int64_t lo = std::numeric_limits<int64_t>::min(),
                  hi = std::numeric_limits<int64_t>::max();
    bool negative = false, positive = false;
    for (int i = 0; i < 64; ++i) {
        int64_t v = engine.uniformInt(lo, hi);
        negative = negative || v < 0;
        positive = positive || v > 0;
    }
    EXPECT_TRUE(negative && positive);
}

TEST(Random, UniformRealIsHalfOpenAndSeeded) {
    RandomEngine a, b;
    a.seed(77);
    b.seed(77);
    double sum = 0;
    for (int i = 0; i < 10000; ++i) {
        double v = a.uniformReal(2, 5);
        ASSERT_GE(v, 2);
        ASSERT_LT(v, 5);
        ASSERT_EQ(v, b.uniformReal(2, 5));
        sum += v;
    }
    EXPECT_NEAR(sum / 10000, 3.5, 0.05);
}

TEST(Random, TheSeededDeviceRepeatsAndTheInstalledOneIsUsed) {
    SeededRandomDevice a(42), b(42);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.read(), b.read());
    RandomDevice::install(std::make_shared<SeededRandomDevice>(7));
    const uint32_t first = RandomDevice::current().read();
    RandomDevice::install(std::make_shared<SeededRandomDevice>(7));
    EXPECT_EQ(RandomDevice::current().read(), first);
    RandomDevice::install(nullptr);
}

TEST(Random, AnUnreadableDeviceFileFallsBackWithALogLine) {
    testing::LogCapture logs;
    FileRandomDevice device("/nonexistent/random-device");
    uint32_t a = device.read(), b = device.read();
    EXPECT_NE(a, b);  // still a generator, not a constant
    EXPECT_GE(logs.count({"/nonexistent/random-device", "unreadable"}), 1u);
}

}  // namespace
}  // namespace stage
