/*
 * Maps score bands to draw chances; valueOdds() is computed from lowValues() and highValue(), so a
 * changed band or bound carries over to the odds.
 */
#include "PieceOdds.h"

#include <cstddef>

int PieceOdds::lowValues(int s) {
    if (s >= 0 && s < 10) return 2;
    if (s >= 10 && s < 50) return 3;
    if (s >= 50 && s < 150) return 4;
    return 5;
}

int PieceOdds::highValue(int s, int r) {
    // Upper bounds of r for the values 1..6; the rest is 7.
    static constexpr int kMid[6] = {19, 39, 55, 71, 86, 96};    // 300..900 points
    static constexpr int kOuter[6] = {21, 43, 60, 73, 85, 97};  // below 300 or above 900
    // Bounds are inclusive: at score 500, r = 19 gives 1, r = 20 gives 2 and r = 97 gives 7.
    const int* bounds = (s >= 300 && s <= 900) ? kMid : kOuter;
    for (int v = 0; v < 6; ++v)
        if (r <= bounds[v]) return v + 1;
    return 7;
}

std::array<double, 8> PieceOdds::valueOdds(int s) {
    std::array<double, 8> p{};
    if (s <= kLowScoreLimit) {
        const int n = lowValues(s);
        for (int v = 1; v <= n; ++v) p[size_t(v)] = 1.0 / n;
    } else {
        // Counts all 100 remainders: at score 500, r = 0..19 give value 1 a chance of 0.20.
        for (int r = 0; r < 100; ++r) p[size_t(highValue(s, r))] += 0.01;
    }
    return p;
}

double PieceOdds::pairChance(int s, bool lowSpace) {
    if (lowSpace) return 0.7;
    if (s <= 300) return 0.5;
    return s <= 900 ? 0.6 : 0.7;
}
