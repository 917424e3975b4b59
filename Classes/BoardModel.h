// The board's rules as a plain value: which stations exist, which are occupied, and the die
// value or item kind standing on each key; and every rule question about them (keys and their
// text, neighbours, the fit of a piece, the group search, what a merge makes and scores, the
// chain, the seven blast area, the rockets' and the UFO's reach, the classification before a
// piece, the dead-end hint). No nodes, no actions, no timing: the play layer copies its board
// into a model, asks, and animates what the answer says; the bot plans on copies; the control
// protocol and the tests read it. A model is a value: any thread may use its own copy.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Geometry.h"

class BoardModel {
public:
    // Key number 10 x row + column (row 0 at the bottom); stations have units digits 0..4.
    static constexpr int kKeys = 45;
    static constexpr int kNoKey = -1;
    // Content size of a station and of every die picture on the board.
    static constexpr float kCellWidth = 93, kCellHeight = 103;
    // The tag of a die on its way out of the board (its name is then "Garbage").
    static constexpr int kLeavingTag = 999;
    // The offset the orientation rule gives for a text it does not know.
    static constexpr int kNoOffset = 99;

    // --- keys --------------------------------------------------------------------------------
    static constexpr bool isKey(int key) { return key >= 0 && key <= 44 && key % 10 <= 4; }
    // "%02d" of the key number: the die's name on that station.
    static std::string keyText(int key);
    // The key a text names ("00".."44", digits 0..4), or kNoKey.
    static constexpr int keyOfText(std::string_view t) {
        if (t.size() != 2 || t[0] < '0' || t[0] > '4' || t[1] < '0' || t[1] > '4') return kNoKey;
        return (t[0] - '0') * 10 + (t[1] - '0');
    }
    static constexpr bool isDieValue(int64_t v) { return v >= 1 && v <= 7; }
    // The second die's station relative to the first of a two-dice piece: "Top" -10,
    // "Right" -1, "Down" +10, "Left" +1, any other text kNoOffset.
    static int orientationOffset(std::string_view orientation);
    static constexpr std::array<const char*, 4> kOrientations = {"Left", "Top", "Right", "Down"};
    // Orthogonal neighbours on the board in the search order: left, right, up, down.
    struct Neighbours {
        int keys[4];
        int count = 0;
    };
    static const Neighbours& neighbours(int key) {
        static const std::array<Neighbours, kKeys + 1> table = neighbourTable();
        return table[isKey(key) ? size_t(key) : size_t(kKeys)];
    }

    // --- key sets: bit k stands for key k ---------------------------------------------------
    // Keys with units digits 5..9 are never keys, so shifting a set by 1 or 10 never carries a
    // key into the next row: the neighbours of a whole set are four shifts and a mask.
    static constexpr uint64_t kAllKeys =
        0x1f | 0x1f << 10 | 0x1full << 20 | 0x1full << 30 | 0x1full << 40;
    static constexpr uint64_t keyBit(int key) { return isKey(key) ? uint64_t(1) << key : 0; }
    // Every key orthogonally next to a key of `keys`.
    static constexpr uint64_t around(uint64_t keys) {
        return ((keys << 1) | (keys >> 1) | (keys << 10) | (keys >> 10)) & kAllKeys;
    }
    // The keys of `within` connected to `start` through keys of `within`, and `start`.
    static constexpr uint64_t connected(uint64_t start, uint64_t within) {
        uint64_t g = start;
        for (;;) {
            const uint64_t next = g | (around(g) & within);
            if (next == g) return g;
            g = next;
        }
    }
    // The keys beside which one more die would join `dice` (the keys of one die value) in a
    // group of three or more: beside a group of two or more, or beside two lone dice.
    static constexpr uint64_t mergeKeys(uint64_t dice) {
        uint64_t big = 0, single = 0;
        for (uint64_t rest = dice; rest;) {
            const uint64_t g = connected(rest & (~rest + 1), rest);
            rest &= ~g;
            (g & (g - 1) ? big : single) |= g;
        }
        return mergeKeys(big, single);
    }
    // The same from the dice in groups of two or more and the lone ones.
    static constexpr uint64_t mergeKeys(uint64_t big, uint64_t single) {
        const uint64_t l = (single << 1) & kAllKeys, r = single >> 1, u = (single << 10) & kAllKeys,
                       d = single >> 10;
        return around(big) | (l & (r | u | d)) | (r & (u | d)) | (u & d);
    }
    // Bit counting by halves (no popcount instruction is assumed of the target).
    static constexpr int count(uint64_t keys) {
        keys -= (keys >> 1) & 0x5555555555555555ull;
        keys = (keys & 0x3333333333333333ull) + ((keys >> 2) & 0x3333333333333333ull);
        keys = (keys + (keys >> 4)) & 0x0f0f0f0f0f0f0f0full;
        return int((keys * 0x0101010101010101ull) >> 56);
    }
    uint64_t stationKeys() const { return stations_; }
    uint64_t freeKeys() const { return stations_ & ~occupied_; }
    // The stations with a die of value v (1..7) on them.
    uint64_t diceKeys(int v) const { return isDieValue(v) ? dice_[size_t(v)] & stations_ : 0; }

    // --- geometry (play-layer coordinates) ----------------------------------------------------
    // A station's position from its grid cell (column x, row y) and the board origin.
    static stage::Vec2 stationPosition(const stage::Vec2& grid, const stage::Vec2& origin);
    // Whether a die of a released piece at `p` is over the station at `station` (a die counts
    // as 15 units higher than it is); whether the station is free is asked apart.
    static bool over(const stage::Vec2& station, const stage::Vec2& p);
    // Where a die must be released to land on the station at `station`.
    static stage::Vec2 dropPoint(const stage::Vec2& station) {
        return station + stage::Vec2(0, -15);
    }

    // --- state -------------------------------------------------------------------------------
    // No stations (the board after the scatter, or before it is loaded).
    BoardModel() = default;
    // The 25 stations of the standard board, all free, no dice.
    static BoardModel standard();
    // A board from text rows, top row (row 4) first: "." free, "#" occupied without a die,
    // "1".."7" dice, "C" column rocket, "U" UFO, "R" row rocket, "x" no station. For tests.
    static BoardModel fromRows(const std::vector<std::string>& rowsTopFirst);

    void addStation(int key) { stations_ |= keyBit(key); }
    bool hasStation(int key) const { return stations_ & keyBit(key); }
    bool occupied(int key) const { return occupied_ & keyBit(key); }
    void setOccupied(int key, bool on) {
        if (on)
            occupied_ |= keyBit(key) & stations_;
        else
            occupied_ &= ~keyBit(key);
    }
    bool isFree(int key) const { return freeKeys() & keyBit(key); }
    // The die value (1..7) or item kind (100..105) on the key, 0 when no die stands there.
    int value(int key) const { return isKey(key) ? value_[size_t(key)] : 0; }
    void setValue(int key, int v) {
        if (!isKey(key)) return;
        int& old = value_[size_t(key)];
        if (isDieValue(old)) dice_[size_t(old)] &= ~keyBit(key);
        if (isDieValue(v)) dice_[size_t(v)] |= keyBit(key);
        old = v;
    }
    // Puts a die on a station and marks it occupied; removes it and frees the station.
    void put(int key, int v) {
        setValue(key, v);
        setOccupied(key, true);
    }
    void clear(int key) {
        setValue(key, 0);
        setOccupied(key, false);
    }
    int stationCount() const { return count(stations_); }
    int freeCount() const { return count(freeKeys()); }
    bool operator==(const BoardModel&) const = default;

    // --- rules -------------------------------------------------------------------------------
    // Free, with at least one free orthogonal neighbour: a two-dice piece can cover it.
    bool hasFriend(int key) const;
    // Before each tray piece: 0 no free station (the game ends), 1 only one-die pieces fit,
    // 2 a two-dice piece fits somewhere.
    int classify() const;
    // The dead-end hint: the value that would complete a pair next to the first free station
    // (in key order) that has one, or 0.
    int deadEndHint() const;
    // The partner station of a two-dice piece whose first die is on `key`, or kNoKey when the
    // board has none there.
    int partnerOf(int key, int offset) const;
    bool fitsPair(int key, int offset) const;

    // The group search from the die on `start`: neighbours left, right, up, down, depth first;
    // every die looked at goes to `searched`, every equal die (1..7) also to `group`. The
    // caller puts `start` in both first.
    void searchGroup(int start, std::vector<int>& group, std::vector<int>& searched) const;
    // The whole merge group of the die on `start`, start first, in search order.
    std::vector<int> group(int start) const;

    // What a group of `count` dice of `value` makes: the points it scores, and the die it
    // leaves on the start station (value + 1), or a blast for sevens. Under three, nothing.
    struct Merge {
        bool merges = false;
        int points = 0;
        int made = 0;  // the new die's value; 0 for a blast
        bool blast = false;
    };
    static Merge mergeOf(int value, int count);
    // The seven blast around the die on `centre`: the centre first, then the dice of the
    // 3 x 3 area in the order +11, -9, -11, +9, -1, +1, +10, -10, only where a die stands.
    std::vector<int> blastArea(int centre) const;
    // The stations a rocket (100 column, 102 row) dropped on `key` sweeps, each with its delay
    // in seconds after the drop; empty for every other kind.
    struct Sweep {
        int key;
        float delay;
    };
    static std::vector<Sweep> rocketSweep(int kind, int key);
    // The UFO's candidates: the keys of occupied stations with a die, in key order.
    std::vector<int> ufoCandidates() const;
    // The UFO's shuffle: an MT19937 seeded with one read of the random device; position i
    // swaps with i + j for j drawn uniformly from 0 .. n - 1 - i (by rejection, so every
    // standard library gives the same picks).
    template <class T>
    static void shuffleTargets(std::vector<T>& items, uint32_t seed);
    static constexpr int kUfoTargets = 4;

    // --- whole outcomes, without timing (planning and tests) -----------------------------------
    // One merge check of the die on `key`: combines its group when it has three or more dice.
    // Returns the points; `made` is the key that holds the new die (kNoKey when nothing
    // merged or the sevens blasted).
    int checkAt(int key, int* made = nullptr);
    // A one-die piece (or item) of `value` on `key` and every check and chain step after it.
    // Items: rockets sweep their line, the UFO leaves its station and removes `ufoSeed`'s
    // picks; inert items stay. Returns the points.
    int placeSingle(int key, int value, uint32_t ufoSeed = 0);
    // A two-dice piece: first value `a` on `key`, second `b` on the partner (`offset`); the
    // lower value is checked first, and the chains of both run in the order the play layer
    // runs their timers. Returns the points.
    int placePair(int key, int offset, int a, int b);

private:
    // Every key's neighbours, and an empty entry for anything else; planning asks for them
    // millions of times a game.
    static std::array<Neighbours, kKeys + 1> neighbourTable();
    // Merge checks due in one round: (key, the value the die there must still have).
    struct Pending {
        std::array<std::pair<int, int>, 4> items;
        int count = 0;
        void add(int key, int v) {
            if (count < 4) items[size_t(count++)] = {key, v};
        }
    };
    // Runs pending merge checks round by round (a chain step each 0.3 s): in each round the
    // checks fall due in the order they were scheduled.
    int settle(Pending pending);
    void blastAt(int centre);
    void sweepItem(int kind, int key, uint32_t ufoSeed);

    std::array<int, kKeys> value_{};
    uint64_t stations_ = 0, occupied_ = 0;  // occupied keys are always stations
    // dice_[v]: the keys whose value is the die value v, station or not.
    std::array<uint64_t, 8> dice_{};
};

template <class T>
void BoardModel::shuffleTargets(std::vector<T>& items, uint32_t seed) {
    std::mt19937 mt(seed);
    const int n = int(items.size());
    for (int i = 0; i + 1 < n; ++i) {
        const uint32_t span = uint32_t(n - i);
        const uint32_t limit = 0xffffffffu - 0xffffffffu % span;
        uint32_t r;
        do r = uint32_t(mt());
        while (r >= limit);
        const int j = int(r % span);
        if (j != 0) std::swap(items[size_t(i)], items[size_t(i + j)]);
    }
}
