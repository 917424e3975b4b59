#include "LookAhead.h"

#include <algorithm>
#include <array>

#include "PieceOdds.h"

namespace {

using Weights = LookAhead::Weights;
constexpr double kDeadEnd = -3000;  // the board fills: the game is about to end
// The UFO's picks are chance: its worth is the mean over a few fixed seeds.
constexpr uint32_t kUfoSeeds[] = {11, 23, 37, 41};

int place(BoardModel& b, const LookAhead::Piece& p, int key, int offset) {
    if (p.kind == 2) return b.placePair(key, offset, p.a, p.b);
    return b.placeSingle(key, p.kind == 1 ? p.a : p.kind, 0);
}

struct Candidate {
    int key, offset, points;
    double now;
    BoardModel after;
};

// Every placement of the piece with its outcome; the UFO is weighed over its seeds.
void candidates(const BoardModel& b, const LookAhead::Piece& p, const std::vector<int>& offsets,
                const Weights& w, std::vector<Candidate>& out) {
    out.clear();
    for (int k = 0; k < BoardModel::kKeys; ++k) {
        if (!b.isFree(k)) continue;
        if (p.kind == 2) {
            for (int off : offsets) {
                if (!b.fitsPair(k, off)) continue;
                Candidate c{k, off, 0, 0, b};
                c.points = place(c.after, p, k, off);
                c.now = w.points * c.points + LookAhead::worth(c.after, w);
                out.push_back(std::move(c));
            }
        } else if (p.kind == 101) {
            double sum = 0;
            BoardModel last;
            for (uint32_t seed : kUfoSeeds) {
                BoardModel after = b;
                after.placeSingle(k, 101, seed);
                sum += LookAhead::worth(after, w);
                last = after;
            }
            out.push_back({k, 0, 0, sum / double(std::size(kUfoSeeds)), last});
        } else {
            Candidate c{k, 0, 0, 0, b};
            c.points = place(c.after, p, k, 0);
            c.now = w.points * c.points + LookAhead::worth(c.after, w);
            out.push_back(std::move(c));
        }
    }
}

// The best immediate worth of a piece on a board, no further look.
double bestNow(const BoardModel& b, const LookAhead::Piece& p, const Weights& w) {
    static constexpr int kAll[4] = {1, -10, -1, 10};
    double best = kDeadEnd;
    for (int k = 0; k < BoardModel::kKeys; ++k) {
        if (!b.isFree(k)) continue;
        if (p.kind == 2) {
            for (int off : kAll) {
                if (!b.fitsPair(k, off)) continue;
                BoardModel after = b;
                const int pts = after.placePair(k, off, p.a, p.b);
                best = std::max(best, w.points * pts + LookAhead::worth(after, w));
            }
        } else {
            BoardModel after = b;
            const int pts = after.placeSingle(k, p.a);
            best = std::max(best, w.points * pts + LookAhead::worth(after, w));
        }
    }
    return best;
}

// The expected best worth of the next piece on `b`, over its odds.
double expectNext(const BoardModel& b, const LookAhead::Context& c, const Weights& w) {
    const int kind = b.classify();
    if (kind == 0) return kDeadEnd;
    if (kind == 1 && c.hintBudget > 0)
        if (const int hint = b.deadEndHint()) return bestNow(b, {1, hint, 0}, w);
    const std::array<double, 8> odds = PieceOdds::valueOdds(c.score);
    const double pair = kind == 2 ? PieceOdds::pairChance(c.score, b.freeCount() < 7) : 0;
    double sum = 0;
    for (int a = 1; a <= 7; ++a) {
        const double pa = odds[size_t(a)];
        if (pa <= 0) continue;
        if (pair < 1) sum += (1 - pair) * pa * bestNow(b, {1, a, 0}, w);
        if (pair <= 0 || pa >= 1) continue;
        // The second value is drawn again until it differs; each unordered pair is weighed
        // once, since turning the piece covers both orders.
        for (int v = a + 1; v <= 7; ++v) {
            const double pv = odds[size_t(v)];
            if (pv <= 0) continue;
            const double p = pa * pv / (1 - pa) + pv * pa / (1 - pv);
            sum += pair * p * bestNow(b, {2, a, v}, w);
        }
    }
    return sum;
}

}  // namespace

double LookAhead::worth(const BoardModel& b, const Weights& w) {
    using BM = BoardModel;
    const uint64_t free = b.freeKeys();
    // Free stations where one die of value v would merge.
    std::array<uint64_t, 9> ready{};
    double groups = 0, pips = 0;
    int readyCount = 0;
    uint64_t anyReady = 0;
    for (int v = 1; v <= 7; ++v) {
        const uint64_t dice = b.diceKeys(v);
        if (!dice) continue;
        // Groups of equal dice (orthogonally connected): those of two or more, and the dice
        // that stand alone.
        uint64_t big = 0, single = 0;
        for (uint64_t rest = dice; rest;) {
            const uint64_t g = BM::connected(rest & -rest, rest);
            rest &= ~g;
            if (g & (g - 1)) {
                big |= g;
                groups += w.group + w.groupValue * v;
            } else {
                single |= g;
            }
        }
        // A station merges one die beside a group of two, or beside two lone dice.
        const uint64_t l = (single << 1) & BM::kAllKeys, r = single >> 1,
                       u = (single << 10) & BM::kAllKeys, d = single >> 10;
        const uint64_t twoSingles = (l & (r | u | d)) | (r & (u | d)) | (u & d);
        ready[size_t(v)] = free & (BM::around(big) | twoSingles);
        anyReady |= ready[size_t(v)];
        readyCount += BM::count(ready[size_t(v)]);
        pips += v * BM::count(dice);
    }
    int chains = 0;
    for (int v = 1; v < 7; ++v) chains += BM::count(ready[size_t(v)] & ready[size_t(v + 1)]);
    const uint64_t roomy = free & BM::around(free);
    const int holes = BM::count(free & ~roomy & ~anyReady);
    return w.free * BM::count(free) + w.friends * BM::count(roomy) + groups + w.ready * readyCount +
           w.chain * chains + w.hole * holes + w.pips * pips;
}

LookAhead::Placement LookAhead::best(const BoardModel& b, const Piece& p,
                                     const std::vector<int>& offsets, const Context& c,
                                     const Options& o) {
    std::vector<Candidate> all;
    candidates(b, p, offsets, o.weights, all);
    Placement best;
    if (all.empty()) return best;
    std::stable_sort(all.begin(), all.end(),
                     [](const Candidate& x, const Candidate& y) { return x.now > y.now; });
    const size_t weighed = o.breadth > 0 ? std::min(all.size(), size_t(o.breadth)) : 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const Candidate& cand = all[i];
        double v = cand.now;
        if (i < weighed) {
            Context next = c;
            next.score += cand.points;
            v = o.weights.points * cand.points + expectNext(cand.after, next, o.weights);
        } else if (weighed > 0) {
            break;
        }
        if (v > best.value) best = {cand.key, cand.offset, cand.points, v};
    }
    return best;
}

int LookAhead::bestItem(const BoardModel& b, const Context& c, const Weights& w) {
    int item = 2;
    double bestValue = -1e300;
    const int kinds[3] = {100, 101, 102};
    for (int i = 0; i < 3; ++i) {
        const Placement m = best(b, {kinds[i], kinds[i], 0}, {}, c, Options{0, w});
        if (m.found() && m.value > bestValue) {
            bestValue = m.value;
            item = i + 1;
        }
    }
    return item;
}

const char* LookAhead::orientationOf(int offset) {
    for (const char* o : BoardModel::kOrientations)
        if (BoardModel::orientationOffset(o) == offset) return o;
    return "";
}
