// The look-ahead that the autoplay bot plays by and that the window's hint shows: for every
// placement of the piece in hand (every free key, every allowed orientation) the board the
// model says it leads to, and then the expected best next placement over the known odds of
// the next piece (expectimax to depth 2). Pure: it reads a board model and returns a choice,
// changing nothing in the game. Any thread; each call is independent.
#pragma once

#include <vector>

#include "BoardModel.h"

class LookAhead {
public:
    // The piece in hand: kind 1 (value a), 2 (first value a, second b) or an item kind
    // (100 column rocket, 101 UFO, 102 row rocket, 103..105 inert).
    struct Piece {
        int kind = 1;
        int a = 1;
        int b = 0;
    };
    // What the next piece's odds depend on besides the board.
    struct Context {
        int score = 0;
        int hintBudget = 0;  // dead-end hints left: a forced single die when one applies
    };
    struct Placement {
        int key = BoardModel::kNoKey;  // the station of the first die
        int offset = 0;                // the second die's key offset (two-dice pieces)
        int points = 0;                // what the placement scores at once
        double value = -1e300;
        bool found() const { return key != BoardModel::kNoKey; }
    };
    // What a board is worth, per feature of it; points are what placements score. Tuned on
    // whole bot games.
    struct Weights {
        double points = 5;
        double free = 4;        // free stations
        double friends = 2;     // free stations with a free neighbour (room for two dice)
        double group = 4;       // groups of two or more equal dice ...
        double groupValue = 4;  // ... and per pip of their value
        double ready = 4;       // free stations where one die would merge ...
        double chain = 8;       // ... where the die that merge makes would merge again
        double hole = -6;       // free stations walled in that no single die would merge on
        double pips = -0.5;     // per pip on the board: high dice that wait fill it
    };
    // How far to look: the best `breadth` placements by their immediate worth are weighed
    // again against the next piece's odds; 0 looks no further than the placement itself.
    struct Options {
        int breadth = 8;
        Weights weights;
    };

    // The best placement, with `offsets` the orientations the piece may take (a two-dice
    // piece's current one, and the others when it may turn). Not found when nothing fits.
    static Placement best(const BoardModel& b, const Piece& p, const std::vector<int>& offsets,
                          const Context& c, const Options& o);
    static Placement best(const BoardModel& b, const Piece& p, const std::vector<int>& offsets,
                          const Context& c) {
        return best(b, p, offsets, c, Options());
    }
    // The item the choice overlay should take: 1 column rocket, 2 UFO, 3 row rocket.
    static int bestItem(const BoardModel& b, const Context& c, const Weights& w);
    static int bestItem(const BoardModel& b, const Context& c) { return bestItem(b, c, Weights()); }
    // The worth of a board left as it is: free space, room for two dice, dice that are one
    // die short of merging, and what stands in the way.
    static double worth(const BoardModel& b, const Weights& w);
    static double worth(const BoardModel& b) { return worth(b, Weights()); }
    // Whether the weighing may use the processor's bit-count instruction where it has one (the
    // default). Either way it chooses the same; tests compare the two.
    static void allowBitCountInstruction(bool allowed);
    // The orientation text of a key offset ("Left" for +1 ...), "" for none.
    static const char* orientationOf(int offset);
};
