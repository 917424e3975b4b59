// The odds of the tray pieces: how many values a low-score draw spans, which value a
// high-score draw gives for its number, the chance that a drawn piece has two dice, and from
// those the probability of every value and every pair. The value draws (DiceShape) and the
// look-ahead (LookAhead) share them. Pure functions; any thread.
#pragma once

#include <array>

class PieceOdds {
public:
    // Scores up to this draw with lowValues, above it with highValue.
    static constexpr int kLowScoreLimit = 300;
    // A low-score draw is 1 .. lowValues(score).
    static int lowValues(int score);
    // The value a high-score draw gives for r = next number mod 100.
    static int highValue(int score, int r);
    // Probability of each value 1..7 (index 0 unused) of one value draw at `score`.
    static std::array<double, 8> valueOdds(int score);
    // Chance that a drawn piece has two dice, when the board lets one fit; `lowSpace` is the
    // redraw after a classification with fewer than 7 free stations.
    static double pairChance(int score, bool lowSpace);
};
