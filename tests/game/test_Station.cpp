// Stations: an invisible 93 x 103 hit box per cell, placed from its grid position and the
// board origin, with its key and flags.
#include <gtest/gtest.h>

#include "Station.h"
#include "game/GameTestSupport.h"

using namespace stage;

namespace {

// Creates stations from a grid cell, two flags and a size and checks their position, look and
// stored data case by case; the fixture shares the name of the class under test, so that class is
// written with a leading ::.
class Station : public gametest::GameTest {};

TEST_F(Station, PlacesTheCellFromItsGridPositionAndTheBoardOrigin) {
    struct Case {
        Vec2 grid, origin, expected;
    };
    // Cells step by 95 in x and 94 in y, with a fixed 11 added to y: grid (2,1) on origin
    // (130,320) gives 190+130=320 and 94+11+320=425.
    const Case cases[] = {
        {{0, 0}, {0, 0}, {0, 11}},      {{4, 0}, {0, 0}, {380, 11}},
        {{0, 4}, {0, 0}, {0, 387}},     {{2, 1}, {130, 320}, {320, 425}},
        {{4, 4}, {-10, 5}, {370, 392}},
    };
    for (const auto& c : cases) {
        ::GameState::getInstance()->boardOrigin = c.origin;
        ::Station* s = ::Station::create(c.grid, false, true, Size(93, 103));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getPosition(), c.expected) << "grid " << c.grid.x << "," << c.grid.y;
        EXPECT_EQ(s->getGridPosition(), c.grid);
    }
}

TEST_F(Station, IsAnInvisibleCentredCellWithTheGivenFlags) {
    struct Case {
        bool occupied, hasFriend;
    };
    // The two mixed cases would expose swapped flags.
    for (const Case c :
         {Case{false, true}, Case{true, false}, Case{true, true}, Case{false, false}}) {
        ::Station* s = ::Station::create(Vec2(1, 2), c.occupied, c.hasFriend, Size(93, 103));
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->isVisible());
        EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_EQ(s->getContentSize(), Size(93, 103));
        EXPECT_EQ(s->getCellSize(), Size(93, 103));
        EXPECT_EQ(s->getPictureName(), "0.png");
        EXPECT_EQ(s->getStationType(), c.occupied);
        EXPECT_EQ(s->getHasFriend(), c.hasFriend);
    }
}

}  // namespace
