// The desktop tests build scenes and draw them without the director's frames, so nothing
// drains the release pool for them: what a test autoreleased is freed when it ends, as a
// frame's end would free it, and the exit leak check then sees only real leaks.
#include <gtest/gtest.h>

#include "base/Ref.h"

namespace {

class DrainAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { stage::ReleasePool::current().drain(); }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainAfterEachTest);
    return true;
}();

}  // namespace
