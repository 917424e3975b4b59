/*
 * Answers rule questions on a board held as bit sets plus a value per key, and plays whole
 * placements on it without timing. A placement puts its dice down, then checks merges in rounds:
 * checkAt turns a group into one higher die or a blast, and settle checks each new die in the next
 * round until nothing more merges. Items skip the merge checks and only clear keys. Values and
 * occupancy are separate, so a station can be occupied with no die on it; put and clear change
 * both together.
 */
#include "BoardModel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using stage::Vec2;

// --- keys ------------------------------------------------------------------------------------

std::string BoardModel::keyText(int key) {
    char buf[16];
    snprintf(buf, sizeof buf, "%02d", key);
    return buf;
}

int BoardModel::orientationOffset(std::string_view o) {
    if (o == "Top") return -10;
    if (o == "Right") return -1;
    if (o == "Down") return 10;
    if (o == "Left") return 1;
    return kNoOffset;
}

std::array<BoardModel::Neighbours, BoardModel::kKeys + 1> BoardModel::neighbourTable() {
    std::array<Neighbours, kKeys + 1> table{};
    for (int k = 0; k < kKeys; ++k) {
        // Non-keys, and the extra last entry that neighbours() returns for them, keep a count of
        // 0, so loops over them do nothing. Key 44 gets 43 and 34.
        if (!isKey(k)) continue;
        Neighbours& n = table[size_t(k)];
        const int j = k % 10, i = k / 10;
        if (j > 0) n.keys[n.count++] = k - 1;
        if (j < 4) n.keys[n.count++] = k + 1;
        if (i < 4) n.keys[n.count++] = k + 10;
        if (i > 0) n.keys[n.count++] = k - 10;
    }
    return table;
}

// --- geometry --------------------------------------------------------------------------------

Vec2 BoardModel::stationPosition(const Vec2& grid, const Vec2& origin) {
    // Cells are drawn 2 apart across and overlap by 9 down the board.
    return Vec2(grid.x * (kCellWidth + 2), grid.y * (kCellHeight - 9)) + origin + Vec2(0, 11);
}

bool BoardModel::over(const Vec2& s, const Vec2& p) {
    // For a station at (100, 200) a die fits from x 54 to 146 and y 135 to 235. Rows lie 94 apart
    // but this range is 100 high, so one point can be over two stations, one above the other.
    return std::abs(p.x - s.x) <= 46 && std::abs(p.y + 15 - s.y) <= 50;
}

// --- state -----------------------------------------------------------------------------------

BoardModel BoardModel::standard() {
    BoardModel b;
    for (int k = 0; k < kKeys; ++k)
        if (isKey(k)) b.addStation(k);
    return b;
}

BoardModel BoardModel::fromRows(const std::vector<std::string>& rows) {
    BoardModel b;
    for (size_t r = 0; r < rows.size() && r < 5; ++r) {
        const int row = 4 - int(r);
        for (size_t c = 0; c < rows[r].size() && c < 5; ++c) {
            const int k = row * 10 + int(c);
            const char ch = rows[r][c];
            if (ch == 'x') continue;
            // The station must exist before put or setOccupied, which ignore occupancy on keys
            // without one. The first text row is row 4, so its third character is key 42. Rows or
            // characters left out leave no station.
            b.addStation(k);
            if (ch >= '1' && ch <= '7') b.put(k, ch - '0');
            if (ch == '#') b.setOccupied(k, true);
            if (ch == 'C') b.put(k, 100);
            if (ch == 'U') b.put(k, 101);
            if (ch == 'R') b.put(k, 102);
        }
    }
    return b;
}

// --- rules -----------------------------------------------------------------------------------

bool BoardModel::hasFriend(int key) const {
    return isFree(key) && (around(keyBit(key)) & freeKeys());
}

int BoardModel::classify() const {
    const uint64_t free = freeKeys();
    if (free == 0) return 0;
    // A free key is in around(free) only when a neighbour is free too. With just 00 and 11 free,
    // their neighbours are 01, 10, 12 and 21, so the answer is 1.
    return (free & around(free)) ? 2 : 1;
}

int BoardModel::deadEndHint() const {
    auto die = [this](int k) {
        const int v = value(k);
        return isDieValue(v) ? v : 0;
    };
    for (int k = 0; k < kKeys; ++k) {
        if (!isFree(k)) continue;
        // Keys beyond an edge read as 0, as do items, so neither can form a pair. The three tests
        // below cover all six pairings of the four sides.
        const int up = die(k + 10), down = die(k - 10), right = die(k + 1), left = die(k - 1);
        if (up && (up == down || up == right || up == left)) return up;
        if (left && (left == right || left == down)) return left;
        if (down && down == right) return down;
    }
    return 0;
}

int BoardModel::partnerOf(int key, int offset) const {
    const int p = key + offset;
    // hasStation also refuses units digits 5 to 9, so a pair cannot wrap into another row: 04 + 1
    // gives 5, which is no key. kNoOffset always lands above 44.
    if (p < 0 || p > 44 || !hasStation(p)) return kNoKey;
    return p;
}

bool BoardModel::fitsPair(int key, int offset) const {
    const int p = partnerOf(key, offset);
    return isFree(key) && p != kNoKey && isFree(p);
}

void BoardModel::searchGroup(int start, std::vector<int>& group, std::vector<int>& searched) const {
    const int v = value(start);
    const Neighbours& n = neighbours(start);
    for (int i = 0; i < n.count; ++i) {
        const int k = n.keys[i];
        if (!hasStation(k) || value(k) == 0) continue;
        bool seen = false;
        for (int s : searched) seen = seen || s == k;
        if (seen) continue;
        // Unequal dice are recorded as well, so each key is examined once and the recursion ends.
        searched.push_back(k);
        if (value(k) == v && isDieValue(v)) {
            group.push_back(k);
            searchGroup(k, group, searched);
        }
    }
}

std::vector<int> BoardModel::group(int start) const {
    std::vector<int> g{start}, searched{start};
    // An empty key or an item yields a group of just itself, which mergeOf then turns down.
    if (value(start) != 0) searchGroup(start, g, searched);
    return g;
}

BoardModel::Merge BoardModel::mergeOf(int value, int count) {
    Merge m;
    if (count < 3 || !isDieValue(value)) return m;
    m.merges = true;
    // Three fours score 12 and leave a five; four sevens score 28 and leave no die.
    m.points = value * count;
    m.blast = value == 7;
    m.made = m.blast ? 0 : value + 1;
    return m;
}

std::vector<int> BoardModel::blastArea(int centre) const {
    std::vector<int> keys{centre};
    for (int off : {11, -9, -11, 9, -1, 1, 10, -10})
        if (isKey(centre + off) && value(centre + off) != 0) keys.push_back(centre + off);
    return keys;
}

std::vector<BoardModel::Sweep> BoardModel::rocketSweep(int kind, int d) {
    std::vector<Sweep> out;
    if ((kind != 100 && kind != 102) || !isKey(d)) return out;
    for (int i = 0; i < 5; ++i) {
        // On key 23 the column rocket covers 03, 13, 23, 33 and 43, the row rocket 20 to 24. The
        // drop key itself is included.
        const int k = kind == 100 ? (d % 10) + 10 * i : 10 * (d / 10) + i;
        // 0.15 s per row of distance for the column rocket, 0.2 s per column for the row one.
        out.push_back({k, float(std::abs(k - d)) * (kind == 100 ? 0.015f : 0.2f)});
    }
    return out;
}

std::vector<int> BoardModel::ufoCandidates() const {
    std::vector<int> keys;
    for (int k = 0; k < kKeys; ++k)
        if (occupied(k) && value(k) != 0) keys.push_back(k);
    return keys;
}

// --- whole outcomes --------------------------------------------------------------------------

int BoardModel::checkAt(int key, int* made) {
    if (made) *made = kNoKey;
    const int v = value(key);
    if (!isDieValue(v) || !hasStation(key)) return 0;
    // The same group as group(), without its order: planning runs this for every placement
    // it weighs.
    const uint64_t g = connected(keyBit(key), diceKeys(v));
    const int n = count(g);
    const Merge m = mergeOf(v, n);
    if (!m.merges) return 0;
    // Each step removes the lowest set bit, visiting the group key by key. Three threes on 20, 21
    // and 22 checked at 21 score 9, are all cleared, and a four is put on 21.
    for (uint64_t rest = m.blast ? g & ~keyBit(key) : g; rest; rest &= rest - 1)
        clear(std::countr_zero(rest));
    if (m.blast) {
        // Dice and items caught in the blast around the group add no points.
        blastAt(key);
        return m.points;
    }
    put(key, m.made);
    if (made) *made = key;
    return m.points;
}

void BoardModel::blastAt(int centre) {
    clear(centre);
    for (int off : {11, -9, -11, 9, -1, 1, 10, -10})
        if (isKey(centre + off) && value(centre + off) != 0) clear(centre + off);
}

int BoardModel::settle(Pending pending) {
    int points = 0;
    while (pending.count > 0) {
        Pending next;
        for (int i = 0; i < pending.count; ++i) {
            const auto [k, v] = pending.items[size_t(i)];
            // A chain step finds its die gone when a later check consumed it.
            if (value(k) != v) continue;
            int made = kNoKey;
            points += checkAt(k, &made);
            // Each check adds at most one follow-up, and callers start with one or two, so the
            // four slots suffice. A merge always removes more dice than it makes, so the rounds
            // come to an end.
            if (made != kNoKey) next.add(made, value(made));
        }
        pending = next;
    }
    return points;
}

void BoardModel::sweepItem(int kind, int d, uint32_t ufoSeed) {
    if (kind == 100 || kind == 102) {
        clear(d);
        for (const Sweep& s : rocketSweep(kind, d))
            if (value(s.key) != 0) clear(s.key);
    } else if (kind == 101) {
        // The UFO leaves first, so it cannot be among its own candidates.
        clear(d);
        std::vector<int> targets = ufoCandidates();
        shuffleTargets(targets, ufoSeed);
        // With fewer than four candidates all of them go.
        for (size_t i = 0; i < targets.size() && i < size_t(kUfoTargets); ++i) clear(targets[i]);
    }
}

int BoardModel::placeSingle(int key, int v, uint32_t ufoSeed) {
    if (!isFree(key)) return 0;
    put(key, v);
    if (!isDieValue(v)) {
        sweepItem(v, key, ufoSeed);
        return 0;
    }
    Pending p;
    p.add(key, v);
    return settle(p);
}

int BoardModel::placePair(int key, int offset, int a, int b) {
    if (!fitsPair(key, offset)) return 0;
    const int partner = key + offset;
    put(key, a);
    put(partner, b);
    // On equal values the partner counts as the lower die and is checked first.
    const int low = a < b ? key : partner, high = low == key ? partner : key;
    // Read before the first check, which may consume this die; settle compares it later to notice
    // that.
    const int highValue = value(high);
    int made = kNoKey;
    int points = checkAt(low, &made);
    Pending next;
    if (made != kNoKey) next.add(made, value(made));
    // A merge scores at least 3, so zero points means that nothing merged.
    if (points == 0) {
        // No merge of the lower die: the higher one is checked at once.
        int madeHigh = kNoKey;
        points += checkAt(high, &madeHigh);
        if (madeHigh != kNoKey) next.add(madeHigh, value(madeHigh));
    } else {
        // Its check falls due with the first chain step, which runs first.
        next.add(high, highValue);
    }
    return points + settle(next);
}
