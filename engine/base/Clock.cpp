/*
 * Keeps the one replaceable wall clock in a function-local static, created on first use; install()
 * lets go of the previous clock, so don't hold wall()'s reference across it.
 */
#include "base/Clock.h"

#include <sys/time.h>

namespace stage {

int64_t SystemClock::nowSeconds() const {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return int64_t(tv.tv_sec);
}

namespace {
std::shared_ptr<WallClock>& installed() {
    static std::shared_ptr<WallClock> c = std::make_shared<SystemClock>();
    return c;
}
}  // namespace

const WallClock& Clock::wall() { return *installed(); }

void Clock::install(std::shared_ptr<WallClock> clock) {
    installed() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

}  // namespace stage
