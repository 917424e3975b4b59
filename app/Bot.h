// The autoplay bot: plays whole games through real touches (drags of the tray piece, taps on
// a two-dice piece to turn it, on the duck and on the buttons of the overlays) and restarts
// from the game-over screen. Each placement is the look-ahead's (Classes/LookAhead.h) on the
// board model the play layer reports, so the bot plans by the game's own rules.
//
// At the end the app goes to the background, as when the player leaves, so the store holds
// the game then on the board.
//
// Output (standard output): one line per game and a summary line:
//   game 1: score 57, pieces 23, 41.3 s, best 57
//   summary: 3 games, mean score 52.3, 27.1 games/s
// Game thread only.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "stage.h"

class DiceShape;
class GameHallLayer;

namespace pipfuse {

class Gestures;
class HeadlessSession;

class Bot {
public:
    Bot(HeadlessSession& session, std::ostream& out) : session_(session), out_(out) {}
    // Plays `games` games; returns the exit status.
    int run(int games);
    // Longest game before the bot restarts it (game seconds).
    void setGameLimit(double seconds) { gameLimit_ = seconds; }

    // What the games played so far came to, and the wall time the look-ahead took of them.
    int gamesPlayed() const { return played_; }
    double meanScore() const { return played_ ? sum_ / played_ : 0.0; }
    int piecesPlaced() const { return piecesPlaced_; }
    double planningSeconds() const { return planning_; }

private:
    // One game as the bot follows it.
    struct Game {
        stage::WeakPtr<GameHallLayer> layer;
        double start = 0, endedAt = 0, lastProgress = 0, actionsAfter = 0;
        int pieces = 0, rotations = 0, restartTries = 0, endScore = 0;
        bool ended = false, inGame = false;
        // Placements the game refused for the piece they belong to, tried again later.
        std::vector<std::pair<int, int>> refused;
        stage::WeakPtr<stage::Node> refusedFor;
        double lastRefusal = 0;
        std::vector<int> lastSignature;
        int stableFrames = 0;
        // The placement chosen for the piece in hand on the board it was chosen for: turning
        // the piece towards it does not plan again.
        stage::WeakPtr<stage::Node> plannedFor;
        std::vector<int> plannedOn;
        int plannedKey = -1, plannedOffset = 0;
        stage::WeakPtr<stage::Node> duckSeen;
        double duckSeenAt = 0, lastWaitNote = 0;
    };

    // What the bot looks for among the play layer's children, found in one walk per turn (a
    // turn ends when a frame runs): the first child of each name, and the dice leaving.
    struct Look {
        stage::Node *over = nullptr, *items = nullptr, *itemChoice = nullptr, *countDown = nullptr,
                    *duck = nullptr, *swallow = nullptr, *tray = nullptr;
        int leaving = 0;
    };
    const Look& look(GameHallLayer* layer);

    void startGame(GameHallLayer* layer, double t);
    void finishGame();
    // Whether the game has ended now (game-over screen, cleared board, stuck, too long).
    bool gameHasEnded(GameHallLayer* layer, double t);
    // The restart buttons in turn, then the play scene's own restart.
    void restart(GameHallLayer* layer, double t);
    // Overlays a player meets first: the rating prompt, the rescue countdown, the item
    // choice, the duck. True when one took this turn.
    bool answerOverlays(GameHallLayer* layer, double t);
    // The board has settled and the piece may be dragged.
    bool readyToPlace(GameHallLayer* layer, DiceShape* piece, double t);
    void placePiece(GameHallLayer* layer, DiceShape* piece, double t);

    HeadlessSession& session_;
    std::ostream& out_;
    Gestures* gestures_ = nullptr;
    double gameLimit_ = 3600;
    Look look_;
    bool looked_ = false;
    std::vector<int> signature_;  // this frame's, beside the game's last one
    Game game_;
    double sum_ = 0;
    int best_ = 0, played_ = 0, piecesPlaced_ = 0;
    double planning_ = 0;
};

}  // namespace pipfuse
