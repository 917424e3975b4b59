/*
 * Produces the program's random numbers from seeded generators or a device file. GameRandom and
 * RandomEngine each own a Pcg32, so draws from one never shift the other's sequence. The installed
 * RandomDevice is separate and sits behind a mutex that guards the pointer, not the reads.
 */
#include "base/Random.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "base/Log.h"

namespace stage {

void Pcg32::seed_(uint64_t seed) {
    state_ = 0;
    // The increment must be odd for the state to run through its full period; seed 5 gives 11. The
    // shift loses the seed's top bit, which the XOR below still brings into the state.
    inc_ = (seed << 1u) | 1u;
    next();
    state_ += 0x853c49e6748fea9bULL ^ seed;
    next();
}

uint32_t Pcg32::next() {
    uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    auto xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    auto rot = uint32_t(old >> 59u);
    // Rotates right by rot; the mask turns the left shift for rot 0 into 0, as shifting by 32 is
    // undefined.
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

GameRandom& GameRandom::instance() {
    static GameRandom r;
    return r;
}

void GameRandom::seed(uint32_t seed) { gen_.seed_(seed); }

// Dropping one bit keeps the value within int32_t's non-negative half.
int32_t GameRandom::draw() { return int32_t(gen_.next() >> 1); }

RandomEngine& RandomEngine::instance() {
    static RandomEngine r;
    return r;
}

int64_t RandomEngine::uniformInt(int64_t lo, int64_t hi) {
    if (hi <= lo) return lo;
    // Unsigned arithmetic lets the full range wrap to 0, which is tested below.
    uint64_t span = uint64_t(hi) - uint64_t(lo) + 1;
    uint64_t draw64 = (uint64_t(gen_.next()) << 32) | gen_.next();
    if (span == 0) return int64_t(draw64);  // the whole 64-bit range
    // Rejection sampling keeps the draw unbiased.
    uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t r = draw64;
    while (r >= limit) r = (uint64_t(gen_.next()) << 32) | gen_.next();
    return lo + int64_t(r % span);
}

double RandomEngine::uniformReal(double lo, double hi) {
    uint64_t r = (uint64_t(gen_.next()) << 21) ^ gen_.next();
    // A double holds 53 bits exactly, so unit stays below 1.
    double unit = double(r & ((1ULL << 53) - 1)) / double(1ULL << 53);
    return lo + (hi - lo) * unit;
}

namespace {
std::mutex deviceMutex;
std::shared_ptr<RandomDevice>& installedDevice() {
    static std::shared_ptr<RandomDevice> d = std::make_shared<FileRandomDevice>();
    return d;
}
}  // namespace

RandomDevice& RandomDevice::current() {
    std::lock_guard<std::mutex> lock(deviceMutex);
    return *installedDevice();
}

void RandomDevice::install(std::shared_ptr<RandomDevice> device) {
    std::lock_guard<std::mutex> lock(deviceMutex);
    installedDevice() = device ? std::move(device) : std::make_shared<FileRandomDevice>();
}

uint32_t FileRandomDevice::read() {
    uint32_t v = 0;
    if (FILE* f = fopen(path_.c_str(), "rb")) {
        size_t n = fread(&v, sizeof v, 1, f);
        fclose(f);
        if (n == 1) return v;
    }
    STAGE_LOGW("random device %s unreadable; using a time-seeded generator", path_.c_str());
    static Pcg32 fallback(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    return fallback.next();
}

}  // namespace stage
