// The autoplay bot: plays whole games through real touches (drags of the tray piece, taps on
// a two-dice piece to turn it, on the duck and on the buttons of the overlays) and restarts
// from the game-over screen. Each placement is chosen by simulating the merge rules on a copy
// of the board and scoring what it gains and the space it leaves.
//
// At the end the app goes to the background, as when the player leaves, so the store holds
// the game then on the board.
//
// Output (standard output): one line per game and a summary line:
//   game 1: score 57, pieces 23, 41.3 s, best 57
//   summary: 3 games, mean score 52.3, 27.1 games/s
// Game thread only.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

namespace pipfuse {

class HeadlessSession;

// The strategy, apart from the game objects so it reads as rules.
namespace strategy {

constexpr int kFree = 0;
constexpr int kBlocked = -1;  // an occupied station without an ordinary die
// Cells by key number 10 x row + column (row 0 at the bottom); keys outside the board unused.
using Board = std::array<int, 45>;

bool onBoard(int key);
// Merges the group of equal dice through `key` (three or more, orthogonally connected) into
// one die of the next value on `key`, and again while that grows a group; a group of sevens
// clears the 3 x 3 area around `key` instead. Returns the points: the values of the dice merged.
int mergeAt(Board& b, int key);
// Free stations, free stations with a free neighbour, and equal neighbouring dice (by value).
double spaceScore(const Board& b);

struct Move {
    int key = -1;             // the station of the first die ("nodeTop")
    std::string orientation;  // of a two-dice piece
    double score = -1e18;
};
// The best placement of a piece: kind 1 (value a), 2 (values a and b, in each of the allowed
// orientations), or an item kind (100 column rocket, 101 UFO, 102 row rocket, others inert).
Move bestMove(const Board& b, int kind, int a, int bValue,
              const std::vector<std::string>& orientations,
              const std::vector<std::pair<int, std::string>>& refused);
// The item the choice overlay should take: 1 column rocket, 2 UFO, 3 row rocket.
int bestItem(const Board& b);

}  // namespace strategy

class Bot {
public:
    Bot(HeadlessSession& session, std::ostream& out) : session_(session), out_(out) {}
    // Plays `games` games; returns the exit status.
    int run(int games);
    // Longest game before the bot restarts it (game seconds).
    void setGameLimit(double seconds) { gameLimit_ = seconds; }

private:
    HeadlessSession& session_;
    std::ostream& out_;
    double gameLimit_ = 3600;
};

}  // namespace pipfuse
