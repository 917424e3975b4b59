// Chance, in three services:
//  - GameRandom: the game's seed-and-draw generator (one process-wide sequence). Our own
//    PCG32, so a seed yields the same draws on every platform and compiler.
//  - RandomEngine: the shared engine for uniform integers and reals (ads, decoration). Also
//    PCG32 with our own distribution code, for the same reason.
//  - RandomDevice: the system random device ("/dev/urandom"), replaceable by a seeded one.
// Game thread only, except RandomDevice::read which is safe on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace stage {

class Pcg32 {
public:
    explicit Pcg32(uint64_t seed = 0) { seed_(seed); }
    void seed_(uint64_t seed);
    uint32_t next();

private:
    uint64_t state_ = 0;
    uint64_t inc_ = 1;
};

class GameRandom {
public:
    static GameRandom& instance();
    void seed(uint32_t seed);
    // The next non-negative number of the sequence, 0 .. 2^31 - 1.
    int32_t draw();

private:
    Pcg32 gen_{1};
};

class RandomEngine {
public:
    static RandomEngine& instance();
    void seed(uint64_t seed) { gen_.seed_(seed); }
    // Uniform integer in [lo, hi], both included; lo when hi < lo.
    int64_t uniformInt(int64_t lo, int64_t hi);
    // Uniform real in [lo, hi).
    double uniformReal(double lo, double hi);

private:
    Pcg32 gen_{0x5eed};
};

class RandomDevice {
public:
    virtual ~RandomDevice() = default;
    virtual uint32_t read() = 0;

    // The device in use: "/dev/urandom" unless one was installed.
    static RandomDevice& current();
    static void install(std::shared_ptr<RandomDevice> device);
};

// Reads a file such as "/dev/urandom"; falls back to a time-seeded generator (logged)
// when the file cannot be read.
class FileRandomDevice : public RandomDevice {
public:
    explicit FileRandomDevice(std::string path = "/dev/urandom") : path_(std::move(path)) {}
    uint32_t read() override;

private:
    std::string path_;
};

class SeededRandomDevice : public RandomDevice {
public:
    explicit SeededRandomDevice(uint64_t seed) : gen_(seed) {}
    uint32_t read() override { return gen_.next(); }

private:
    Pcg32 gen_;
};

}  // namespace stage
