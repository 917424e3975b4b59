#include "Bot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "DiceShape.h"
#include "GameHallLayer.h"
#include "GameState.h"
#include "Gestures.h"
#include "HeadlessSession.h"
#include "Station.h"
#include "stage.h"

using namespace stage;

namespace pipfuse {

// --- strategy ----------------------------------------------------------------------------------

namespace strategy {

namespace {

constexpr int kSteps[4] = {1, -1, 10, -10};

int offsetOf(const std::string& orientation) {
    // The second die's station relative to the first, as the placement rule reads the piece.
    if (orientation == "Top") return -10;
    if (orientation == "Right") return -1;
    if (orientation == "Down") return 10;
    if (orientation == "Left") return 1;
    return 99;
}

bool isDie(int v) { return v >= 1 && v <= 7; }

// Weights of a placement: points now count most; free space and pairs keep the game going.
constexpr double kPointWeight = 10;
constexpr double kFreeWeight = 2;
constexpr double kFriendWeight = 1;
constexpr double kPairWeight = 4;
constexpr double kPairValueWeight = 0.25;
constexpr double kReadyCellWeight = 4;

}  // namespace

bool onBoard(int key) { return key >= 0 && key <= 44 && key % 10 <= 4; }

int mergeAt(Board& b, int key) {
    int points = 0;
    for (int round = 0; round < 8 && onBoard(key); ++round) {
        const int v = b[size_t(key)];
        if (!isDie(v)) break;
        std::vector<int> group{key};
        std::array<bool, 45> seen{};
        seen[size_t(key)] = true;
        for (size_t i = 0; i < group.size(); ++i) {
            for (int s : kSteps) {
                const int n = group[i] + s;
                if (!onBoard(n) || seen[size_t(n)] || b[size_t(n)] != v) continue;
                seen[size_t(n)] = true;
                group.push_back(n);
            }
        }
        if (group.size() < 3) break;
        for (int g : group) {
            points += v;
            b[size_t(g)] = kFree;
        }
        if (v == 7) {
            // Sevens blast the 3 x 3 area around the placed die.
            const int row = key / 10, col = key % 10;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int r = row + dr, c = col + dc;
                    if (r < 0 || r > 4 || c < 0 || c > 4) continue;
                    int& cell = b[size_t(10 * r + c)];
                    if (isDie(cell)) points += cell;
                    if (cell != kBlocked) cell = kFree;
                }
            break;
        }
        b[size_t(key)] = v + 1;
    }
    return points;
}

double spaceScore(const Board& b) {
    double free = 0, friends = 0, pairs = 0, ready = 0;
    for (int k = 0; k <= 44; ++k) {
        if (!onBoard(k)) continue;
        const int v = b[size_t(k)];
        if (v == kFree) {
            ++free;
            int seen[8] = {};
            bool hasFree = false, twoEqual = false;
            for (int s : kSteps) {
                const int n = k + s;
                if (!onBoard(n)) continue;
                const int nv = b[size_t(n)];
                if (nv == kFree) hasFree = true;
                if (isDie(nv) && ++seen[nv] == 2) twoEqual = true;
            }
            if (hasFree) ++friends;
            // One die of that value here would merge.
            if (twoEqual) ++ready;
        } else if (isDie(v)) {
            for (int s : {1, 10}) {
                const int n = k + s;
                if (onBoard(n) && b[size_t(n)] == v) pairs += 1 + kPairValueWeight * v;
            }
        }
    }
    return kFreeWeight * free + kFriendWeight * friends + kPairWeight * pairs +
           kReadyCellWeight * ready;
}

Move bestMove(const Board& b, int kind, int a, int bValue,
              const std::vector<std::string>& orientations,
              const std::vector<std::pair<int, std::string>>& refused) {
    Move best;
    auto isRefused = [&](int k, const std::string& o) {
        return std::find(refused.begin(), refused.end(), std::make_pair(k, o)) != refused.end();
    };
    auto consider = [&](int k, const std::string& o, double score) {
        if (score > best.score) best = {k, o, score};
    };
    for (int k = 0; k <= 44; ++k) {
        if (!onBoard(k) || b[size_t(k)] != kFree) continue;
        if (kind == 2) {
            for (const std::string& o : orientations) {
                const int k2 = k + offsetOf(o);
                if (!onBoard(k2) || b[size_t(k2)] != kFree || isRefused(k, o)) continue;
                Board after = b;
                after[size_t(k)] = a;
                after[size_t(k2)] = bValue;
                int points = mergeAt(after, k);
                if (isDie(after[size_t(k2)])) points += mergeAt(after, k2);
                consider(k, o, kPointWeight * points + spaceScore(after));
            }
            continue;
        }
        if (isRefused(k, "")) continue;
        Board after = b;
        int points = 0;
        if (kind == 1) {
            after[size_t(k)] = a;
            points = mergeAt(after, k);
        } else if (kind == 100 || kind == 102) {
            for (int i = 0; i < 5; ++i) {
                const int cell = kind == 100 ? k % 10 + 10 * i : 10 * (k / 10) + i;
                if (isDie(after[size_t(cell)])) {
                    points += after[size_t(cell)];
                    after[size_t(cell)] = kFree;
                }
            }
        } else if (kind == 101) {
            // The UFO picks its targets by chance: prefer a crowded neighbourhood.
            for (int s : kSteps)
                if (onBoard(k + s) && isDie(after[size_t(k + s)])) points += 1;
        } else {
            after[size_t(k)] = kBlocked;  // an inert item stays where it lands
        }
        consider(k, "", kPointWeight * points + spaceScore(after));
    }
    return best;
}

int bestItem(const Board& b) {
    int item = 2;
    double best = -1e18;
    const int kinds[3] = {100, 101, 102};
    for (int i = 0; i < 3; ++i) {
        const Move m = bestMove(b, kinds[i], 0, 0, {}, {});
        if (m.key >= 0 && m.score > best) {
            best = m.score;
            item = i + 1;
        }
    }
    return item;
}

}  // namespace strategy

// --- playing -------------------------------------------------------------------------------------

namespace {

// The board as the play layer holds it: a station's occupied flag is the truth; an occupied
// station shows the value of its die, or counts as blocked.
strategy::Board readBoard(GameHallLayer* layer) {
    strategy::Board b;
    b.fill(strategy::kBlocked);
    for (const auto& ws : layer->stations) {
        Station* s = ws.get();
        if (!s) continue;
        const int k = s->getTag();
        if (!strategy::onBoard(k)) continue;
        if (!s->getStationType()) {
            b[size_t(k)] = strategy::kFree;
            continue;
        }
        Sprite* die = layer->diceOnKey(k);
        const int v = die ? die->getTag() : 0;
        b[size_t(k)] = v >= 1 && v <= 7 ? v : strategy::kBlocked;
    }
    return b;
}

// Changes whenever a die lands, merges or leaves.
std::vector<int> signature(GameHallLayer* layer, const strategy::Board& b) {
    std::vector<int> sig(b.begin(), b.end());
    int leaving = 0;
    for (const auto& c : layer->getChildren())
        if (c->getName() == "Garbage") ++leaving;
    sig.push_back(leaving);
    return sig;
}

// Item pieces never "land"; what matters is that nothing moves the dice any more.
bool settledPiece(DiceShape* piece) {
    if (piece->getNumberOfRunningActions() > 0) return false;
    for (const auto& c : piece->getChildren())
        if (c->getNumberOfRunningActions() > 0) return false;
    return true;
}

constexpr int kStableFrames = 24;      // longer than one merge step (0.3 s)
constexpr double kStuckSeconds = 30;   // no placement for this long ends the game
constexpr double kRestartDelay = 0.5;  // the game-over screen settles before its restart is pressed
constexpr double kRestartWait = 4;     // its restart takes about 1 s to build the next game
constexpr double kNoPlaySceneLimit = 60;  // the play scene never came: give up
constexpr int kRotationsPerPiece = 4;
constexpr double kDuckFlight = 1.0;     // the duck arrives on a 0.8 s curve
constexpr double kRefusalMemory = 1.0;  // refused placements are tried again after this

}  // namespace

int Bot::run(int games) {
    Gestures gestures(session_);
    const auto wallStart = std::chrono::steady_clock::now();
    double sum = 0;
    int best = 0, played = 0;

    WeakPtr<GameHallLayer> current;
    double start = 0, endedAt = 0, lastProgress = 0, actionsAfter = 0;
    int pieces = 0, rotations = 0, restartTries = 0, endScore = 0;
    bool ended = false, inGame = false;
    std::vector<std::pair<int, std::string>> refused;
    WeakPtr<Node> refusedFor;  // the piece the refusals belong to
    std::vector<int> lastSig;
    WeakPtr<Node> duckSeen;
    double duckSeenAt = 0, lastWaitNote = 0, lastRefusal = 0;
    int stableFrames = 0;
    double lastScene = session_.gameSeconds();

    auto finishGame = [&]() {
        const int score = endScore;
        best = std::max({best, score, Settings::instance().getInt("BestScore")});
        sum += score;
        ++played;
        char line[160];
        snprintf(line, sizeof line, "game %d: score %d, pieces %d, %.1f s, best %d", played, score,
                 pieces, endedAt - start, best);
        out_ << line << '\n';
        out_.flush();
    };

    while (played < games) {
        const double t = session_.gameSeconds();
        GameHallLayer* layer = runningPlayLayer();
        if (!layer) {
            if (t - lastScene > kNoPlaySceneLimit) {
                STAGE_LOGE("bot: no play scene after %.0f s of game time; giving up",
                           kNoPlaySceneLimit);
                return 1;
            }
            session_.step(1);
            continue;
        }
        lastScene = t;
        if (current.get() != layer) {
            if (inGame && ended) finishGame();
            if (played >= games) break;
            current = layer;
            inGame = true;
            STAGE_LOGD("bot: game %d starts at %.2f s", played + 1, t);
            start = lastProgress = actionsAfter = t;
            pieces = rotations = restartTries = 0;
            ended = false;
            refused.clear();
            stableFrames = 0;
            lastSig.clear();
        }

        Button* restart = findButton("Restart1");
        if (!ended && (restart || layer->stations.empty() || t - lastProgress > kStuckSeconds ||
                       t - start > gameLimit_)) {
            ended = true;
            endedAt = t;
            endScore = GameState::getInstance()->score;
            restartTries = 0;
            STAGE_LOGD("bot: game %d ends at %.2f s (%s)", played + 1, t,
                       restart                   ? "game over"
                       : layer->stations.empty() ? "board cleared"
                       : t - start > gameLimit_  ? "time limit"
                                                 : "no placement for a while");
        }
        if (ended) {
            // The game-over screen's restart when it comes; the settings panel's restart when it
            // does not; the play scene's own restart (with the score reset that both do) last.
            const double waited = t - endedAt;
            if (restart && restartTries == 0 && waited >= kRestartDelay) {
                restartTries = 1;
                STAGE_LOGD("bot: presses the game-over restart at %.2f s", t);
                gestures.press(restart);
            } else if (waited >= kRestartWait && restartTries <= 1) {
                restartTries = 2;
                STAGE_LOGD("bot: presses the settings panel's restart at %.2f s", t);
                if (Button* panel = findButton("1")) gestures.press(panel);
            } else if (waited >= 2 * kRestartWait && restartTries == 2) {
                restartTries = 3;
                STAGE_LOGD("bot: restarts the play scene itself at %.2f s", t);
                GameState* gs = GameState::getInstance();
                gs->score = 0;
                gs->restartScene();
            }
            session_.step(1);
            continue;
        }
        if (t < actionsAfter) {
            session_.step(1);
            continue;
        }

        // Overlays first, in the order a player would meet them.
        if (layer->getChildByName("wuxing")) {
            if (Button* close = findButton("closeitemchoose")) {
                gestures.press(close);
                actionsAfter = session_.gameSeconds() + 0.6;
                continue;
            }
        }
        if (layer->getChildByName("countDownLayer")) {
            const char* choice = t - lastProgress < 2 ? "jili" : "xjili";
            if (Button* b = findButton(choice)) {
                STAGE_LOGD("bot: presses \"%s\" on the rescue countdown at %.2f s", choice, t);
                gestures.press(b);
                actionsAfter = session_.gameSeconds() + 1.5;
                continue;
            }
        }
        if (layer->getChildByName("itemsLayer")) {
            const strategy::Board board = readBoard(layer);
            const std::string pick = "xuan" + std::to_string(strategy::bestItem(board));
            STAGE_LOGD("bot: chooses \"%s\" at %.2f s", pick.c_str(), t);
            if (Button* b = findButton(pick)) gestures.press(b);
            session_.step(1);
            if (Button* ok = findButton("itemchoose")) gestures.press(ok);
            actionsAfter = session_.gameSeconds() + 0.7;
            continue;
        }
        if (Node* duck = layer->getChildByName("DuckAlive")) {
            // Tapped once it has flown in.
            if (duckSeen.get() != duck) {
                duckSeen = duck;
                duckSeenAt = t;
            } else if (t - duckSeenAt >= kDuckFlight) {
                const Size& s = duck->getContentSize();
                STAGE_LOGD("bot: taps the duck at %.2f s", t);
                gestures.tap(duck->convertToWorldSpace(Vec2(s.width / 2, s.height / 2)));
                duckSeenAt = session_.gameSeconds() + 1.0;  // again later if it is still there
                continue;
            }
        }
        DiceShape* piece = trayPiece(layer);
        const strategy::Board board = readBoard(layer);
        const std::vector<int> sig = signature(layer, board);
        stableFrames = sig == lastSig ? stableFrames + 1 : 0;
        lastSig = sig;
        // While the duck lesson is on screen the tray refuses touches; while the touch blocker
        // of a blast stands, nothing takes them.
        if (!piece || !settledPiece(piece) || stableFrames < kStableFrames ||
            GameState::getInstance()->duckLeadActive || layer->getChildByName("swallow")) {
            if (t - lastProgress > 10 && t - lastWaitNote > 5) {
                lastWaitNote = t;
                STAGE_LOGD(
                    "bot: waiting since %.2f s: piece %d, settled %d, stable frames %d, duck "
                    "lesson %d",
                    lastProgress, int(piece != nullptr), int(piece && settledPiece(piece)),
                    stableFrames, int(GameState::getInstance()->duckLeadActive));
            }
            session_.step(1);
            continue;
        }
        // Refusals belong to one piece and a moment: what blocked them may have gone since.
        if (refusedFor.get() != piece || t - lastRefusal > kRefusalMemory) {
            if (refusedFor.get() != piece) rotations = 0;
            refused.clear();
            refusedFor = piece;
        }

        const int kind = piece->getShapeKind();
        Node* topDie = piece->getChildByName("nodeTop");
        const int a = kind == 2 || kind == 1 ? piece->getTopColorType() : kind;
        const int itemKind = kind >= 100 && topDie ? topDie->getTag() : kind;
        std::vector<std::string> orientations{piece->getNowRotiType()};
        const bool canTurn = kind == 2 && piece->getCanRoti() &&
                             GameState::getInstance()->rotationEnabled &&
                             rotations < kRotationsPerPiece;
        if (canTurn)
            for (const char* o : {"Top", "Right", "Down", "Left"})
                if (orientations[0] != o) orientations.push_back(o);
        const strategy::Move move =
            strategy::bestMove(board, kind >= 100 ? itemKind : kind, a, piece->getDownColrType(),
                               orientations, refused);
        if (move.key < 0) {
            session_.step(1);
            continue;
        }
        if (kind == 2 && move.orientation != piece->getNowRotiType()) {
            STAGE_LOGD("bot: turns the piece from %s towards %s", piece->getNowRotiType().c_str(),
                       move.orientation.c_str());
            gestures.tap(
                piece->getWorldPosition());  // a quarter turn; the piece settles again first
            ++rotations;
            stableFrames = 0;
            continue;
        }
        char keyText[8];
        snprintf(keyText, sizeof keyText, "%02d", move.key);
        const bool placed = gestures.drop(keyText) == Gestures::Drop::Placed;
        STAGE_LOGD("bot: drops kind %d at %s (%s): %s", kind, keyText, move.orientation.c_str(),
                   placed ? "placed" : "refused");
        if (placed) {
            ++pieces;
            lastProgress = session_.gameSeconds();
            stableFrames = 0;
        } else {
            refused.emplace_back(move.key, kind == 2 ? move.orientation : "");
            lastRefusal = t;
        }
    }

    // The player leaves: the app goes to the background, which saves the game on the board.
    session_.background();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    char line[160];
    snprintf(line, sizeof line, "summary: %d games, mean score %.1f, %.2f games/s", played,
             played ? sum / played : 0.0, wall > 0 ? played / wall : 0.0);
    out_ << line << '\n';
    out_.flush();
    return 0;
}

}  // namespace pipfuse
