// The wall clock the game reads (whole seconds since the epoch), behind an interface so that
// the headless driver can replace it with one that starts at a fixed epoch and advances only
// with game time. Game thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace stage {

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual int64_t nowSeconds() const = 0;
};

class SystemClock : public WallClock {
public:
    int64_t nowSeconds() const override;
};

// Starts at `epoch` and follows the game time it is given (the director advances it).
class GameTimeClock : public WallClock {
public:
    explicit GameTimeClock(int64_t epoch) : epoch_(epoch) {}
    int64_t nowSeconds() const override { return epoch_ + int64_t(gameSeconds_); }
    void setGameSeconds(double s) { gameSeconds_ = s + 1e-9; }

private:
    int64_t epoch_;
    double gameSeconds_ = 0;
};

class Clock {
public:
    // The clock in use; the system clock unless one was installed.
    static const WallClock& wall();
    static int64_t nowSeconds() { return wall().nowSeconds(); }
    // Installs a clock (null restores the system clock).
    static void install(std::shared_ptr<WallClock> clock);
};

}  // namespace stage
