// The board model's rules on small text boards (top row first; "." free, "#" occupied without
// a die, digits dice, C/U/R items, "x" no station): keys, fits, classification, the dead-end
// hint, group search, merges with chains and blasts, and the items' reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "BoardModel.h"

namespace {

using Rows = std::vector<std::string>;

// Reads a board back into the text notation of fromRows, so results can be compared as pictures.
// Row 4 is written first, so rows[0][0] is key 40 and rows[4][4] is key 4. The branches run from
// the most specific to the least: a missing station, a die, an item, and last an occupied station
// whose value is none of these, shown as "#".
std::vector<std::string> rowsOf(const BoardModel& b) {
    std::vector<std::string> rows;
    for (int row = 4; row >= 0; --row) {
        std::string r;
        for (int c = 0; c < 5; ++c) {
            const int k = row * 10 + c, v = b.value(k);
            if (!b.hasStation(k))
                r += 'x';
            else if (BoardModel::isDieValue(v))
                r += char('0' + v);
            else if (v == 100)
                r += 'C';
            else if (v == 101)
                r += 'U';
            else if (v == 102)
                r += 'R';
            else
                r += b.occupied(k) ? '#' : '.';
        }
        rows.push_back(r);
    }
    return rows;
}

}  // namespace

// A key is row times ten plus column, both 0 to 4, and its text is exactly two digits. "05" fails
// on its column, "50" on its row, "4" and "044" on their length; each gives -1.
TEST(BoardModelKeys, TextAndNumbersOfTheTwentyFiveStations) {
    struct Case {
        std::string text;
        int key;
    } cases[] = {{"00", 0},       {"04", 4},  {"22", 22}, {"40", 40},  {"44", 44},
                 {"05", -1},      {"50", -1}, {"4", -1},  {"044", -1}, {"-1", -1},
                 {"Garbage", -1}, {"", -1},   {"2a", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(BoardModel::keyOfText(c.text), c.key) << c.text;
        // The way back is checked just for real keys, because -1 stands for a refusal and has no
        // text.
        if (c.key >= 0) {
            EXPECT_EQ(BoardModel::keyText(c.key), c.text);
        }
    }
    int stations = 0;
    // The range reaches below 0 and past 44 and crosses the gaps between rows, such as 5 to 9. The
    // sum is 25 only if isKey refuses all of those.
    for (int k = -5; k < 60; ++k) stations += BoardModel::isKey(k);
    EXPECT_EQ(stations, 25);
    EXPECT_EQ(BoardModel::standard().stationCount(), 25);
    EXPECT_EQ(BoardModel().stationCount(), 0);
}

// Neighbours are key - 1, key + 1, key + 10 and key - 10, in that order. One that would leave the
// board is dropped and the rest close up, so key 20 gives 21, 30, 10. The group search visits
// stations in this order, so changing it changes the order of its results.
TEST(BoardModelKeys, NeighboursStopAtTheEdgesInSearchOrder) {
    struct Case {
        int key;
        std::vector<int> expected;  // left, right, up, down
    } cases[] = {{0, {1, 10}},       {4, {3, 14}},       {40, {41, 30}},        {44, {43, 34}},
                 {20, {21, 30, 10}}, {24, {23, 34, 14}}, {22, {21, 23, 32, 12}}};
    for (const Case& c : cases) {
        const BoardModel::Neighbours n = BoardModel::neighbours(c.key);
        EXPECT_EQ(std::vector<int>(n.keys, n.keys + n.count), c.expected) << c.key;
    }
}

// The offset is added to the first die's key to find its partner. "Top" means the first die is on
// top, so the partner lies a row below, at -10; "Right" puts the partner on its left, at -1. Names
// are matched with their case, hence kNoOffset for "left".
TEST(BoardModelKeys, OrientationOffsets) {
    EXPECT_EQ(BoardModel::orientationOffset("Top"), -10);
    EXPECT_EQ(BoardModel::orientationOffset("Right"), -1);
    EXPECT_EQ(BoardModel::orientationOffset("Down"), 10);
    EXPECT_EQ(BoardModel::orientationOffset("Left"), 1);
    EXPECT_EQ(BoardModel::orientationOffset("left"), BoardModel::kNoOffset);
}

// The hit box is centred 15 below the station, not on it: vertically it reaches from -65 to 35,
// which is 50 each way around -15, and sideways it reaches 46. The edge values themselves still
// count as over.
TEST(BoardModelGeometry, HitBoxesOfADieOverAStation) {
    const stage::Vec2 s(100, 200);
    struct Case {
        float dx, dy;  // the die relative to the station
        bool over;
    } cases[] = {{0, -15, true}, {46, -15, true}, {47, -15, false}, {-46, -15, true},
                 {0, 35, true},  {0, 36, false},  {0, -65, true},   {0, -66, false}};
    for (const Case& c : cases)
        EXPECT_EQ(BoardModel::over(s, s + stage::Vec2(c.dx, c.dy)), c.over) << c.dx << "," << c.dy;
    // A die resting at its drop point has to count as over that same station.
    EXPECT_TRUE(BoardModel::over(s, BoardModel::dropPoint(s)));
    // The first vector is column and row, the second the origin. Columns are 95 apart, rows 94,
    // and 11 is added to the height, so column 2, row 3 from (30, 40) lands on (220, 333).
    const stage::Vec2 p = BoardModel::stationPosition({2, 3}, {30, 40});
    EXPECT_FLOAT_EQ(p.x, 30 + 2 * 95);
    EXPECT_FLOAT_EQ(p.y, 40 + 3 * 94 + 11);
}

TEST(BoardModelFit, PairsNeedTwoFreeStationsOnTheBoard) {
    // The top text row is row 4, so the "#" is key 44 and the 3 is key 11.
    const BoardModel b = BoardModel::fromRows({"....#", ".....", ".....", ".3...", "....."});
    struct Case {
        int key;
        const char* orientation;
        bool fits;
    } cases[] = {
        {4, "Left", false},    // partner 5 is not a station
        {0, "Top", false},     // partner -10
        {40, "Down", false},   // partner 50
        {0, "Right", false},   // partner -1
        {10, "Right", false},  // partner 9 is not a station
        {0, "Left", true},    {10, "Top", true},
        {30, "Down", true},   {43, "Left", false},  // 44 is occupied
        {1, "Down", false},                         // 11 holds the 3
        {12, "Right", false},                       // so does the partner 11
        {12, "Left", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(b.fitsPair(c.key, BoardModel::orientationOffset(c.orientation)), c.fits)
            << c.key << " " << c.orientation;
}

// classify gives 0 when no station is free, 1 when free stations exist but no two of them touch,
// and 2 when two free ones are neighbours, which is the room a pair needs. In the diagonal case 20
// and 31 are free but do not touch, so the result stays 1.
TEST(BoardModelClassify, FreeSpaceDecidesThePieces) {
    struct Case {
        Rows rows;
        int kind;
        int hasFriendAt20;
    } cases[] = {
        {{"#####", "#####", "#####", "#####", "#####"}, 0, 0},
        {{"#####", "#####", ".####", "#####", "#####"}, 1, 0},
        {{"#####", "#####", "..###", "#####", "#####"}, 2, 1},
        {{"#####", "#.###", ".####", "#####", "#####"}, 1, 0},  // diagonal only
        {{"#####", "#####", ".#.#.", "#####", "#####"}, 1, 0},
        {{".....", ".....", ".....", ".....", "....."}, 2, 1},
    };
    for (const Case& c : cases) {
        const BoardModel b = BoardModel::fromRows(c.rows);
        EXPECT_EQ(b.classify(), c.kind) << c.rows[2];
        // Key 20 is the first character of the third text row. It has a friend when it is free and
        // a neighbour is free too.
        EXPECT_EQ(b.hasFriend(20), bool(c.hasFriendAt20)) << c.rows[2];
    }
    EXPECT_EQ(BoardModel().classify(), 0) << "no stations: the board is full";
    EXPECT_FALSE(BoardModel::fromRows({"1...."}).hasFriend(40)) << "occupied: never a friend";
}

// The hint is a die value that two neighbours of a free station share, so a single die of that
// value would complete three there; 0 means there is none. With 31 free between two 1s and 11 free
// between two 4s, the lower key 11 decides and the hint is 4.
TEST(BoardModelClassify, DeadEndHintPicksThePairOfTheFirstFreeStation) {
    struct Case {
        Rows rows;
        int hint;
    } cases[] = {
        // 3 on the left and 3 below the free station 21.
        {{"#####", "#####", "#####", "3.###", "#3###"}, 3},
        // Only a 4 above: nothing.
        {{"#####", "#####", "#4###", "#.###", "#####"}, 0},
        // Up pairs with right.
        {{"#####", "#####", "#5###", "#.5##", "#####"}, 5},
        // Down pairs with right.
        {{"#####", "#####", "#####", "#.2##", "#2###"}, 2},
        // Left pairs with right.
        {{"#####", "#####", "#####", "6.6##", "#####"}, 6},
        // Two free stations with pairs: the lower row decides.
        {{"#####", "1.1##", "#####", "4.4##", "#####"}, 4},
        // Items and occupied cells without dice pair with nothing.
        {{"#####", "#####", "#####", "C.C##", "#####"}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoardModel::fromRows(c.rows).deadEndHint(), c.hint) << c.rows[3];
}

TEST(BoardModelGroup, OrthogonalEqualDiceInSearchOrder) {
    const BoardModel b = BoardModel::fromRows({".....", ".....", "..3..", "333.3", "3...."});
    // From 11: left 10, then 10's down 0, depth first, before 11's right 12 and its up 22.
    EXPECT_EQ(b.group(11), (std::vector<int>{11, 10, 0, 12, 22}));
    // Key 14 is cut off from 12 by the free station 13. The start station still belongs to its own
    // group, so the result has one entry rather than none.
    EXPECT_EQ(b.group(14), (std::vector<int>{14})) << "diagonal and distant dice stay apart";
    // The three C items on 10, 11 and 0 touch like a group of three would, yet the search from 10
    // stops at its start.
    const BoardModel items = BoardModel::fromRows({".....", ".....", ".....", "CC...", "C...."});
    EXPECT_EQ(items.group(10).size(), 1u) << "items never form a group";
}

// A merge needs a die value and at least three dice, and scores value times count: four 3s give
// 12. The result is one die of the next value however many went in. Sevens have no next value, so
// they make nothing and blast instead.
TEST(BoardModelMerge, WhatAGroupMakesAndScores) {
    struct Case {
        int value, count;
        bool merges;
        // A made value of 0 means that no new die appears, either because nothing merged or
        // because the group blasted.
        int points, made;
        bool blast;
    } cases[] = {{3, 2, false, 0, 0, false},  {3, 3, true, 9, 4, false}, {3, 4, true, 12, 4, false},
                 {6, 3, true, 18, 7, false},  {7, 3, true, 21, 0, true}, {7, 5, true, 35, 0, true},
                 {100, 3, false, 0, 0, false}};
    for (const Case& c : cases) {
        const BoardModel::Merge m = BoardModel::mergeOf(c.value, c.count);
        EXPECT_EQ(m.merges, c.merges) << c.value << " x" << c.count;
        EXPECT_EQ(m.points, c.points) << c.value << " x" << c.count;
        EXPECT_EQ(m.made, c.made) << c.value << " x" << c.count;
        EXPECT_EQ(m.blast, c.blast) << c.value << " x" << c.count;
    }
}

// placeSingle puts the die down, merges its group into the placed station and looks again from
// there until nothing merges, returning the sum. In the chain, the 2s on 0, 1 and 2 score 6 and
// leave a 3 on 2; with the 3s on 12 and 13 that scores 9 more. In the blast, station 10 lies
// outside the area around 12 but empties because its 7 is in the group, while the "#" on 13 stays.
TEST(BoardModelMerge, PlacementsWithChainsAndBlasts) {
    struct Case {
        const char* what;
        Rows before;
        int key, value;
        int points;
        Rows after;
    } cases[] = {
        {"two equal dice stay",
         {".....", ".....", ".....", ".....", "2...."},
         1,
         2,
         0,
         {".....", ".....", ".....", ".....", "22..."}},
        {"three 3s make a 4 on the placed station",
         {".....", ".....", ".....", ".....", "33..."},
         2,
         3,
         9,
         {".....", ".....", ".....", ".....", "..4.."}},
        {"a chain: 2s make a 3 beside two 3s",
         {".....", ".....", ".....", "..33.", "22..."},
         2,
         2,
         6 + 9,
         {".....", ".....", ".....", ".....", "..4.."}},
        {"a row's end and the next row's start are not neighbours",
         {".....", ".....", ".....", "3....", "...3."},
         4,
         3,
         0,
         {".....", ".....", ".....", "3....", "...33"}},
        {"sevens blast the 3 x 3 area and score only themselves",
         {".....", ".....", "5C1..", "77.#.", "3...."},
         12,
         7,
         21,
         {".....", ".....", "5....", "...#.", "3...."}},
    };
    for (const Case& c : cases) {
        BoardModel b = BoardModel::fromRows(c.before);
        EXPECT_EQ(b.placeSingle(c.key, c.value), c.points) << c.what;
        EXPECT_EQ(rowsOf(b), c.after) << c.what;
    }
}

TEST(BoardModelMerge, MergeKeysAreWhereOneMoreDieMerges) {
    // Planning skips the placement of a die off these keys: on every board, a die merges
    // exactly on them. Boards with lone dice, pairs, lines, dice across a row's end and dice
    // on the edges, then random ones.
    std::vector<Rows> boards = {
        {"1.1..", ".1...", "..2.2", "3.3.3", "44.4."},
        {"5...5", "5...5", ".666.", "7.7..", ".7..7"},
        {"....1", "1....", "....2", "2...2", "2...."},
        {"11.11", ".....", "3.3.3", ".3.3.", "6.6.6"},
    };
    std::mt19937 rng(7);
    // The generator's seed is fixed, so each run builds the same 200 boards and a failure can be
    // repeated. About half the cells get a die from 1 to 7.
    for (int i = 0; i < 200; ++i) {
        Rows r(5, ".....");
        for (auto& row : r)
            for (char& ch : row)
                if (rng() % 2) ch = char('1' + rng() % 7);
        boards.push_back(r);
    }
    for (const Rows& rows : boards) {
        const BoardModel b = BoardModel::fromRows(rows);
        for (int v = 1; v <= 7; ++v) {
            // The mask is worked out once per value from the stations that already hold it, one
            // bit per key.
            const uint64_t merges = BoardModel::mergeKeys(b.diceKeys(v));
            for (int k = 0; k < BoardModel::kKeys; ++k) {
                // Occupied stations are skipped, so what the mask says about them is not checked
                // here.
                if (!b.isFree(k)) continue;
                // Placing changes the board, so each trial works on a copy.
                BoardModel after = b;
                // Points above 0 are a sure sign of a merge: the smallest one, three 1s, scores 3,
                // and a placement without a merge scores 0.
                EXPECT_EQ(after.placeSingle(k, v) > 0, bool(merges & BoardModel::keyBit(k)))
                    << rows[0] << "/" << rows[1] << "/" << rows[2] << "/" << rows[3] << "/"
                    << rows[4] << ": a " << v << " on " << k;
            }
        }
    }
}

TEST(BoardModelMerge, APairChecksItsLowerDieFirst) {
    // The 2-3 pair: the 2 on 02 completes the 2s into a 3 on 02, which joins the 3s (the
    // piece's 3 on 12 among them) into a 4 where the 2 was placed.
    BoardModel b = BoardModel::fromRows({".....", ".....", ".....", ".3...", "22..."});
    // The values go with the stations in the order given: the 3 on 12 and the 2 on 12 - 10 = 2.
    EXPECT_EQ(b.placePair(12, -10, 3, 2), 6 + 9);
    EXPECT_EQ(rowsOf(b), (Rows{".....", ".....", ".....", ".....", "..4.."}));
    // Same dice, first die the 2: the lower die still decides where the 4 goes.
    BoardModel c = BoardModel::fromRows({".....", ".....", ".....", ".3...", "22..."});
    EXPECT_EQ(c.placePair(2, 10, 2, 3), 6 + 9);
    EXPECT_EQ(rowsOf(c), (Rows{".....", ".....", ".....", ".....", "..4.."}));
    BoardModel refused = BoardModel::fromRows({".....", ".....", ".....", ".....", "....1"});
    // Station 4 already holds the 1 and its partner 5 is no station. The whole pair is refused
    // before either die goes down.
    EXPECT_EQ(refused.placePair(4, 1, 2, 3), 0);
    EXPECT_EQ(refused, BoardModel::fromRows({".....", ".....", ".....", ".....", "....1"}))
        << "a pair that does not fit changes nothing";
}

// Item 100 sweeps the column and 102 the row, in ascending key order and including the rocket's
// own station. The delay grows with the distance from the rocket, 0.15 per row and 0.2 per column,
// so two rows away gives 0.3 and two columns away 0.4.
TEST(BoardModelItems, RocketsSweepTheirLineWithTheirDelays) {
    auto keysOf = [](const std::vector<BoardModel::Sweep>& s) {
        std::vector<int> k;
        for (auto& x : s) k.push_back(x.key);
        return k;
    };
    auto column = BoardModel::rocketSweep(100, 22);
    EXPECT_EQ(keysOf(column), (std::vector<int>{2, 12, 22, 32, 42}));
    EXPECT_FLOAT_EQ(column[0].delay, 0.3f);
    EXPECT_FLOAT_EQ(column[1].delay, 0.15f);
    EXPECT_FLOAT_EQ(column[2].delay, 0.0f);
    auto row = BoardModel::rocketSweep(102, 22);
    EXPECT_EQ(keysOf(row), (std::vector<int>{20, 21, 22, 23, 24}));
    EXPECT_FLOAT_EQ(row[0].delay, 0.4f);
    EXPECT_FLOAT_EQ(row[3].delay, 0.2f);
    // Item 101 is no rocket and has no line to sweep.
    EXPECT_TRUE(BoardModel::rocketSweep(101, 22).empty());

    BoardModel b = BoardModel::fromRows({"..1..", "..#..", "3.2.4", "..5..", "....."});
    // From station 2 the sweep clears the dice on 12, 22 and 42. The rocket's own station is free
    // again afterwards.
    b.placeSingle(2, 100);
    EXPECT_EQ(rowsOf(b), (Rows{".....", "..#..", "3...4", ".....", "....."}))
        << "the rocket clears dice, not a blocked station without one";
    BoardModel r = BoardModel::fromRows({"..1..", ".....", "3.2.4", "..5..", "....."});
    // The row sweep from 21 takes 20, 22 and 24 and leaves the dice above and below, on 42 and 12.
    r.placeSingle(21, 102);
    EXPECT_EQ(rowsOf(r), (Rows{"..1..", ".....", ".....", "..5..", "....."}));
}

TEST(BoardModelItems, TheUfoTakesFourOfItsShuffledCandidates) {
    BoardModel b = BoardModel::fromRows({"12345", ".....", ".....", ".....", "67..."});
    // Candidates are the stations that hold dice, listed by ascending key, so the bottom row comes
    // first.
    EXPECT_EQ(b.ufoCandidates(), (std::vector<int>{0, 1, 40, 41, 42, 43, 44}));
    BoardModel after = b;
    // The last argument seeds the shuffle that decides which four go. The test checks how many are
    // left, not which.
    after.placeSingle(22, 101, 5);
    EXPECT_EQ(after.ufoCandidates().size(), 3u) << "four of seven go, the UFO's station is free";
    EXPECT_TRUE(after.isFree(22));
    BoardModel few = BoardModel::fromRows({"1....", ".....", ".....", ".....", "....2"});
    few.placeSingle(22, 101, 5);
    EXPECT_TRUE(few.ufoCandidates().empty()) << "with four or fewer, all go";
    // The same seed always picks the same dice.
    std::vector<int> x{1, 2, 3, 4, 5, 6}, y = x;
    BoardModel::shuffleTargets(x, 77);
    BoardModel::shuffleTargets(y, 77);
    EXPECT_EQ(x, y);
    // Sorting gives the original numbers back, which shows that the shuffle reorders in place
    // without losing or repeating a target.
    std::sort(y.begin(), y.end());
    EXPECT_EQ(y, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}
