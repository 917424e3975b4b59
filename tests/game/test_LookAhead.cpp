// The look-ahead's choices on small text boards (top row first, as in the board model's
// tests): it takes merges (turning a two-dice piece when another orientation merges more),
// finds nothing where nothing fits, and picks the item that clears the right dice.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BoardModel.h"
#include "LookAhead.h"

namespace {
const std::vector<int> kAllTurns = {1, -10, -1, 10};
}

TEST(LookAhead, TakesTheMergeTheBoardOffers) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        LookAhead::Piece piece;
        std::vector<int> offsets;
        int points;  // of the chosen placement
    } cases[] = {
        {"a single 3 beside two 3s",
         {".....", ".....", ".....", ".....", "33..."},
         {1, 3, 0},
         {},
         9},
        {"a chain: the 2 joins the 2s, the 3 made joins the 3s",
         {"#####", "#####", "#####", "..33#", "22.##"},
         {1, 2, 0},
         {},
         15},
        // The 1s make a 2 on 12, which takes the piece's 2 and the two 2s below.
        {"a pair turned upright to start a chain",
         {"#####", "#####", "#####", "11.##", "22..."},
         {2, 1, 2},
         kAllTurns,
         3 + 8},
    };
    for (const Case& c : cases) {
        const BoardModel b = BoardModel::fromRows(c.rows);
        const LookAhead::Placement m = LookAhead::best(b, c.piece, c.offsets, {0, 0});
        ASSERT_TRUE(m.found()) << c.what;
        EXPECT_EQ(m.points, c.points) << c.what;
        BoardModel after = b;
        const int points = c.piece.kind == 2
                               ? after.placePair(m.key, m.offset, c.piece.a, c.piece.b)
                               : after.placeSingle(m.key, c.piece.a);
        EXPECT_EQ(points, c.points) << c.what << ": the model agrees with the plan";
    }
}

TEST(LookAhead, WorthPrefersChainsAndRoom) {
    struct Case {
        const char* what;
        std::vector<std::string> better, worse;
    } cases[] = {
        // The 2s' merge on 02 makes a 3 beside the 3s; beside 4s it stops there.
        {"a merge that chains",
         {"#####", "#####", "#####", "#33##", "22.##"},
         {"#####", "#####", "#####", "#44##", "22.##"}},
        // The same dice, but 01 walled in between a 1 and a 3: no pair fits there, no die merges.
        {"free stations together",
         {"#####", "#####", "#####", "#####", "13..."},
         {"#####", "#####", "#####", "#####", "1.3.."}},
    };
    for (const Case& c : cases)
        EXPECT_GT(LookAhead::worth(BoardModel::fromRows(c.better)),
                  LookAhead::worth(BoardModel::fromRows(c.worse)))
            << c.what;
}

TEST(LookAhead, NothingFitsNothingFound) {
    const BoardModel full = BoardModel::fromRows({"12121", "21212", "12121", "21212", "1212."});
    EXPECT_FALSE(LookAhead::best(full, {2, 3, 4}, kAllTurns, {0, 0}).found())
        << "one free station takes no pair";
    EXPECT_EQ(LookAhead::best(full, {1, 3, 0}, {}, {0, 0}).key, 4);
}

TEST(LookAhead, ItemChoiceClearsTheFullestLine) {
    struct Case {
        std::vector<std::string> rows;
        int item;  // 1 column rocket, 2 UFO, 3 row rocket
    } cases[] = {
        // A line of odd dice goes; the UFO might break the pairs instead.
        {{"1..55", "2..66", "3....", "4....", "....."}, 1},
        {{"...55", "...66", ".....", "1234.", "....."}, 3},
        // Four dice or fewer: the UFO takes them all.
        {{"1....", ".....", ".....", "....2", "3...4"}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookAhead::bestItem(BoardModel::fromRows(c.rows), {0, 0}), c.item) << c.rows[0];
}

TEST(LookAhead, TheSameChoicesWithAndWithoutTheBitCountInstruction) {
    // Random boards from empty to nearly full, every kind of die piece, the next piece's odds
    // at low and high scores and with a dead-end hint to give: the weighing compiled for the
    // instruction and the plain one agree to the last bit of the value.
    std::mt19937 rng(11);
    for (int i = 0; i < 60; ++i) {
        std::vector<std::string> rows(5, ".....");
        const unsigned fill = rng() % 10;
        for (auto& row : rows)
            for (char& ch : row)
                if (rng() % 10 < fill) ch = char('1' + rng() % 7);
        const BoardModel b = BoardModel::fromRows(rows);
        const int a = 1 + int(rng() % 6);
        const LookAhead::Piece piece =
            i % 2 ? LookAhead::Piece{2, a, a + 1} : LookAhead::Piece{1, a, 0};
        const LookAhead::Context context{int(rng() % 3000), int(rng() % 2)};
        LookAhead::allowBitCountInstruction(false);
        const LookAhead::Placement plain = LookAhead::best(b, piece, kAllTurns, context);
        LookAhead::allowBitCountInstruction(true);
        const LookAhead::Placement counted = LookAhead::best(b, piece, kAllTurns, context);
        EXPECT_EQ(plain.key, counted.key) << i;
        EXPECT_EQ(plain.offset, counted.offset) << i;
        EXPECT_EQ(plain.value, counted.value) << i;
    }
}

TEST(LookAhead, OrientationTexts) {
    EXPECT_STREQ(LookAhead::orientationOf(1), "Left");
    EXPECT_STREQ(LookAhead::orientationOf(-10), "Top");
    EXPECT_STREQ(LookAhead::orientationOf(-1), "Right");
    EXPECT_STREQ(LookAhead::orientationOf(10), "Down");
    EXPECT_STREQ(LookAhead::orientationOf(5), "");
}
