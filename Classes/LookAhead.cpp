#include "LookAhead.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>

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

// The worth's share of the dice of one value: their groups and pips, and the stations beside
// which one more die of that value would merge (free or not).
struct ValueParts {
    uint64_t near = 0;
    double groups = 0, pips = 0;
};
using Parts = std::array<ValueParts, 8>;

ValueParts partsOf(uint64_t dice, int v, const Weights& w) {
    using BM = BoardModel;
    ValueParts out;
    if (!dice) return out;
    // Groups of equal dice (orthogonally connected): those of two or more, and the dice that
    // stand alone.
    uint64_t big = 0, single = 0;
    for (uint64_t rest = dice; rest;) {
        const uint64_t g = BM::connected(rest & -rest, rest);
        rest &= ~g;
        if (g & (g - 1)) {
            big |= g;
            out.groups += w.group + w.groupValue * v;
        } else {
            single |= g;
        }
    }
    out.near = BM::mergeKeys(big, single);
    out.pips = v * BM::count(dice);
    return out;
}

Parts partsOf(const BoardModel& b, const Weights& w) {
    Parts parts;
    for (int v = 1; v <= 7; ++v) parts[size_t(v)] = partsOf(b.diceKeys(v), v, w);
    return parts;
}

// The worth from the parts of every value (`parts(v)`) and the free stations. Every term is a
// whole number times a weight, so the sum is exact in any order.
template <class PartsOfValue>
double combine(uint64_t free, const PartsOfValue& parts, const Weights& w) {
    using BM = BoardModel;
    std::array<uint64_t, 9> ready{};  // free stations where one die of value v would merge
    double groups = 0, pips = 0;
    int readyCount = 0;
    uint64_t anyReady = 0;
    for (int v = 1; v <= 7; ++v) {
        const ValueParts& p = parts(v);
        ready[size_t(v)] = free & p.near;
        anyReady |= ready[size_t(v)];
        readyCount += BM::count(ready[size_t(v)]);
        groups += p.groups;
        pips += p.pips;
    }
    int chains = 0;
    for (int v = 1; v < 7; ++v) chains += BM::count(ready[size_t(v)] & ready[size_t(v + 1)]);
    const uint64_t roomy = free & BM::around(free);
    const int holes = BM::count(free & ~roomy & ~anyReady);
    return w.free * BM::count(free) + w.friends * BM::count(roomy) + groups + w.ready * readyCount +
           w.chain * chains + w.hole * holes + w.pips * pips;
}

double combine(uint64_t free, const Parts& parts, const Weights& w) {
    return combine(
        free, [&](int v) -> const ValueParts& { return parts[size_t(v)]; }, w);
}

// One board that the next piece is weighed on: its parts, and the parts of each value with one
// more die on a free key, each worked out once for all the pieces and placements that ask.
class Outlook {
public:
    Outlook(const BoardModel& b, const Weights& w) : b_(b), w_(w), base_(partsOf(b, w)) {}
    const BoardModel& board() const { return b_; }
    const Weights& weights() const { return w_; }
    const Parts& base() const { return base_; }
    // The parts of value v (a die value) with a die of v added on the free key k.
    const ValueParts& with(int v, int k) {
        ValueParts& p = added_[size_t(v)][size_t(k)];
        if (!(known_[size_t(v)] & BoardModel::keyBit(k))) {
            known_[size_t(v)] |= BoardModel::keyBit(k);
            p = partsOf(b_.diceKeys(v) | BoardModel::keyBit(k), v, w_);
        }
        return p;
    }

private:
    const BoardModel& b_;
    const Weights& w_;
    Parts base_;
    std::array<uint64_t, 8> known_{};
    std::array<std::array<ValueParts, BoardModel::kKeys>, 8> added_;
};

// The best immediate worth of a piece on a board, no further look. Most placements merge
// nothing: a die merges exactly where its value's parts say one die would, and when no die
// of the piece does, only the parts of the placed values change (two dice of one value are
// weighed by placing them).
double bestNow(Outlook& o, const LookAhead::Piece& p) {
    static constexpr int kAll[4] = {1, -10, -1, 10};
    const BoardModel& b = o.board();
    const Weights& w = o.weights();
    const Parts& base = o.base();
    const uint64_t free = b.freeKeys();
    double best = kDeadEnd;
    // A placement played out: only the values whose dice moved have new parts.
    auto weigh = [&](const BoardModel& after, int pts) {
        Parts parts;
        for (int v = 1; v <= 7; ++v) {
            const uint64_t dice = after.diceKeys(v);
            parts[size_t(v)] = dice == b.diceKeys(v) ? base[size_t(v)] : partsOf(dice, v, w);
        }
        best = std::max(best, w.points * pts + combine(after.freeKeys(), parts, w));
    };
    const bool dieA = BoardModel::isDieValue(p.a);
    const bool twoValues = p.kind == 2 && dieA && BoardModel::isDieValue(p.b) && p.a != p.b;
    // The free keys whose partner in each direction is free too.
    const uint64_t fits[4] = {free & (free >> 1), free & (free << 10), free & (free << 1),
                              free & (free >> 10)};
    for (uint64_t rest = free; rest; rest &= rest - 1) {
        const int k = std::countr_zero(rest);
        const uint64_t kb = BoardModel::keyBit(k);
        if (p.kind == 2) {
            for (int i = 0; i < 4; ++i) {
                if (!(fits[i] & kb)) continue;
                const int off = kAll[i];
                const uint64_t pb = BoardModel::keyBit(k + off);
                if (twoValues && !(base[size_t(p.a)].near & kb) && !(base[size_t(p.b)].near & pb)) {
                    const ValueParts &pa = o.with(p.a, k), &pv = o.with(p.b, k + off);
                    const double worth = combine(
                        free & ~kb & ~pb,
                        [&](int v) -> const ValueParts& {
                            return v == p.a ? pa : v == p.b ? pv : base[size_t(v)];
                        },
                        w);
                    best = std::max(best, w.points * 0 + worth);
                    continue;
                }
                BoardModel after = b;
                weigh(after, after.placePair(k, off, p.a, p.b));
            }
        } else if (dieA && !(base[size_t(p.a)].near & kb)) {
            const ValueParts& pa = o.with(p.a, k);
            const double worth = combine(
                free & ~kb,
                [&](int v) -> const ValueParts& { return v == p.a ? pa : base[size_t(v)]; }, w);
            best = std::max(best, w.points * 0 + worth);
        } else {
            BoardModel after = b;
            weigh(after, after.placeSingle(k, p.a));
        }
    }
    return best;
}

// The expected best worth of the next piece on `b`, over its odds.
double expectNext(const BoardModel& b, const LookAhead::Context& c, const Weights& w) {
    const int kind = b.classify();
    if (kind == 0) return kDeadEnd;
    Outlook outlook(b, w);
    if (kind == 1 && c.hintBudget > 0)
        if (const int hint = b.deadEndHint()) return bestNow(outlook, {1, hint, 0});
    const std::array<double, 8> odds = PieceOdds::valueOdds(c.score);
    const double pair = kind == 2 ? PieceOdds::pairChance(c.score, b.freeCount() < 7) : 0;
    double sum = 0;
    for (int a = 1; a <= 7; ++a) {
        const double pa = odds[size_t(a)];
        if (pa <= 0) continue;
        if (pair < 1) sum += (1 - pair) * pa * bestNow(outlook, {1, a, 0});
        if (pair <= 0 || pa >= 1) continue;
        // The second value is drawn again until it differs; each unordered pair is weighed
        // once, since turning the piece covers both orders.
        for (int v = a + 1; v <= 7; ++v) {
            const double pv = odds[size_t(v)];
            if (pv <= 0) continue;
            const double p = pa * pv / (1 - pa) + pv * pa / (1 - pv);
            sum += pair * p * bestNow(outlook, {2, a, v});
        }
    }
    return sum;
}

std::atomic<bool> bitCountAllowed{true};

// The look-ahead counts bits millions of times a move. Where the processor has a bit-count
// instruction (asked once), the whole weighing of the next piece is compiled a second time
// to use it; the choices are the same either way.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("popcnt"), flatten)) double expectNextCounting(const BoardModel& b,
                                                                     const LookAhead::Context& c,
                                                                     const Weights& w) {
    return expectNext(b, c, w);
}

double weighNext(const BoardModel& b, const LookAhead::Context& c, const Weights& w) {
    static const bool counting = __builtin_cpu_supports("popcnt");
    return counting && bitCountAllowed.load(std::memory_order_relaxed) ? expectNextCounting(b, c, w)
                                                                       : expectNext(b, c, w);
}
#else
double weighNext(const BoardModel& b, const LookAhead::Context& c, const Weights& w) {
    return expectNext(b, c, w);
}
#endif

}  // namespace

double LookAhead::worth(const BoardModel& b, const Weights& w) {
    return combine(b.freeKeys(), partsOf(b, w), w);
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
            v = o.weights.points * cand.points + weighNext(cand.after, next, o.weights);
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

void LookAhead::allowBitCountInstruction(bool allowed) {
    bitCountAllowed.store(allowed, std::memory_order_relaxed);
}

const char* LookAhead::orientationOf(int offset) {
    for (const char* o : BoardModel::kOrientations)
        if (BoardModel::orientationOffset(o) == offset) return o;
    return "";
}
