#include "Bot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string_view>

#include "BoardModel.h"
#include "DiceShape.h"
#include "GameHallLayer.h"
#include "GameState.h"
#include "Gestures.h"
#include "HeadlessSession.h"
#include "LookAhead.h"
#include "Station.h"

using namespace stage;

namespace pipfuse {

namespace {

// Changes whenever a die lands, merges or leaves.
void signature(const BoardModel& b, int leaving, std::vector<int>& sig) {
    sig.clear();
    for (int k = 0; k < BoardModel::kKeys; ++k) sig.push_back(b.value(k) * 2 + b.occupied(k));
    sig.push_back(leaving);
}

// Item pieces never "land"; what matters is that nothing moves the dice any more.
bool settledPiece(DiceShape* piece) {
    if (piece->getNumberOfRunningActions() > 0) return false;
    for (const auto& c : piece->getChildren())
        if (c->getNumberOfRunningActions() > 0) return false;
    return true;
}

LookAhead::Context contextOf(GameHallLayer* layer) {
    return {GameState::getInstance()->score, layer->hintBudget};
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
    gestures_ = &gestures;
    const auto wallStart = std::chrono::steady_clock::now();
    double lastScene = session_.gameSeconds();

    while (played_ < games) {
        looked_ = false;  // each turn looks afresh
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
        if (game_.layer.get() != layer) {
            if (game_.inGame && game_.ended) finishGame();
            if (played_ >= games) break;
            startGame(layer, t);
        }
        if (!game_.ended && gameHasEnded(layer, t)) {
            game_.ended = true;
            game_.endedAt = t;
            game_.endScore = GameState::getInstance()->score;
            game_.restartTries = 0;
        }
        if (game_.ended) {
            restart(layer, t);
            session_.step(1);
            continue;
        }
        if (t < game_.actionsAfter) {
            session_.step(1);
            continue;
        }
        if (answerOverlays(layer, t)) continue;
        auto* piece = dynamic_cast<DiceShape*>(look(layer).tray);
        if (!readyToPlace(layer, piece, t)) {
            session_.step(1);
            continue;
        }
        placePiece(layer, piece, t);
    }

    // The player leaves: the app goes to the background, which saves the game on the board.
    session_.background();
    gestures_ = nullptr;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    char line[160];
    snprintf(line, sizeof line, "summary: %d games, mean score %.1f, %.2f games/s", played_,
             played_ ? sum_ / played_ : 0.0, wall > 0 ? played_ / wall : 0.0);
    out_ << line << '\n';
    out_.flush();
    return 0;
}

const Bot::Look& Bot::look(GameHallLayer* layer) {
    if (looked_) return look_;
    looked_ = true;
    look_ = Look();
    // The children looked for by name; the first of each name counts.
    static constexpr std::pair<std::string_view, Node * Look::*> kNamed[] = {
        {"overLayer", &Look::over},           {"wuxing", &Look::itemChoice},
        {"countDownLayer", &Look::countDown}, {"itemsLayer", &Look::items},
        {"DuckAlive", &Look::duck},           {"swallow", &Look::swallow},
        {"choiceNodeExit", &Look::tray}};
    for (const auto& c : layer->getChildren()) {
        const std::string& name = c->getName();
        if (name.size() < 6) continue;  // key-named dice and stations
        if (name == "Garbage") {
            ++look_.leaving;
            continue;
        }
        for (const auto& [wanted, slot] : kNamed)
            if (name == wanted) {
                if (!(look_.*slot)) look_.*slot = c.get();
                break;
            }
    }
    return look_;
}

void Bot::startGame(GameHallLayer* layer, double t) {
    STAGE_LOGD("bot: game %d starts at %.2f s", played_ + 1, t);
    game_ = Game();
    game_.layer = layer;
    game_.inGame = true;
    game_.start = game_.lastProgress = game_.actionsAfter = t;
}

void Bot::finishGame() {
    const int score = game_.endScore;
    best_ = std::max({best_, score, Settings::instance().getInt("BestScore")});
    sum_ += score;
    ++played_;
    piecesPlaced_ += game_.pieces;
    char line[160];
    snprintf(line, sizeof line, "game %d: score %d, pieces %d, %.1f s, best %d", played_, score,
             game_.pieces, game_.endedAt - game_.start, best_);
    out_ << line << '\n';
    out_.flush();
}

bool Bot::gameHasEnded(GameHallLayer* layer, double t) {
    // The game-over screen is the play layer's child "overLayer"; only then is its restart
    // button looked for, so a turn does not walk the scene.
    const bool over = look(layer).over && findButton("Restart1");
    const char* why = over                                     ? "game over"
                      : layer->stations.empty()                ? "board cleared"
                      : t - game_.start > gameLimit_           ? "time limit"
                      : t - game_.lastProgress > kStuckSeconds ? "no placement for a while"
                                                               : nullptr;
    if (why) STAGE_LOGD("bot: game %d ends at %.2f s (%s)", played_ + 1, t, why);
    return why != nullptr;
}

void Bot::restart(GameHallLayer* layer, double t) {
    // The game-over screen's restart when it comes; the settings panel's restart when it does
    // not; the play scene's own restart (with the score reset that both do) last.
    const double waited = t - game_.endedAt;
    Button* restart = game_.restartTries == 0 && waited >= kRestartDelay && look(layer).over
                          ? findButton("Restart1")
                          : nullptr;
    if (restart) {
        game_.restartTries = 1;
        STAGE_LOGD("bot: presses the game-over restart at %.2f s", t);
        gestures_->press(restart);
    } else if (waited >= kRestartWait && game_.restartTries <= 1) {
        game_.restartTries = 2;
        STAGE_LOGD("bot: presses the settings panel's restart at %.2f s", t);
        if (Button* panel = findButton("1")) gestures_->press(panel);
    } else if (waited >= 2 * kRestartWait && game_.restartTries == 2) {
        game_.restartTries = 3;
        STAGE_LOGD("bot: restarts the play scene itself at %.2f s", t);
        GameState* gs = GameState::getInstance();
        gs->score = 0;
        gs->restartScene();
    }
}

bool Bot::answerOverlays(GameHallLayer* layer, double t) {
    const Look& seen = look(layer);
    if (seen.itemChoice) {
        if (Button* close = findButton("closeitemchoose")) {
            gestures_->press(close);
            game_.actionsAfter = session_.gameSeconds() + 0.6;
            return true;
        }
    }
    if (seen.countDown) {
        const char* choice = t - game_.lastProgress < 2 ? "jili" : "xjili";
        if (Button* b = findButton(choice)) {
            STAGE_LOGD("bot: presses \"%s\" on the rescue countdown at %.2f s", choice, t);
            gestures_->press(b);
            game_.actionsAfter = session_.gameSeconds() + 1.5;
            return true;
        }
    }
    if (seen.items) {
        const int item = LookAhead::bestItem(layer->board(), contextOf(layer));
        const std::string pick = "xuan" + std::to_string(item);
        STAGE_LOGD("bot: chooses \"%s\" at %.2f s", pick.c_str(), t);
        if (Button* b = findButton(pick)) gestures_->press(b);
        session_.step(1);
        if (Button* ok = findButton("itemchoose")) gestures_->press(ok);
        game_.actionsAfter = session_.gameSeconds() + 0.7;
        return true;
    }
    if (Node* duck = seen.duck) {
        // Tapped once it has flown in.
        if (game_.duckSeen.get() != duck) {
            game_.duckSeen = duck;
            game_.duckSeenAt = t;
        } else if (t - game_.duckSeenAt >= kDuckFlight) {
            const Size& s = duck->getContentSize();
            STAGE_LOGD("bot: taps the duck at %.2f s", t);
            gestures_->tap(duck->convertToWorldSpace(Vec2(s.width / 2, s.height / 2)));
            game_.duckSeenAt = session_.gameSeconds() + 1.0;  // again later if it is still there
            return true;
        }
    }
    return false;
}

bool Bot::readyToPlace(GameHallLayer* layer, DiceShape* piece, double t) {
    signature(layer->board(), look(layer).leaving, signature_);
    game_.stableFrames = signature_ == game_.lastSignature ? game_.stableFrames + 1 : 0;
    game_.lastSignature.swap(signature_);
    // While the duck lesson is on screen the tray refuses touches; while the touch blocker of
    // a blast stands, nothing takes them.
    const bool ready = piece && settledPiece(piece) && game_.stableFrames >= kStableFrames &&
                       !GameState::getInstance()->duckLeadActive && !look(layer).swallow;
    if (!ready && t - game_.lastProgress > 10 && t - game_.lastWaitNote > 5) {
        game_.lastWaitNote = t;
        STAGE_LOGD(
            "bot: waiting since %.2f s: piece %d, settled %d, stable frames %d, duck lesson %d",
            game_.lastProgress, int(piece != nullptr), int(piece && settledPiece(piece)),
            game_.stableFrames, int(GameState::getInstance()->duckLeadActive));
    }
    return ready;
}

void Bot::placePiece(GameHallLayer* layer, DiceShape* piece, double t) {
    // Refusals belong to one piece and a moment: what blocked them may have gone since.
    if (game_.refusedFor.get() != piece || t - game_.lastRefusal > kRefusalMemory) {
        if (game_.refusedFor.get() != piece) game_.rotations = 0;
        game_.refused.clear();
        game_.refusedFor = piece;
    }
    const int kind = piece->getShapeKind();
    const LookAhead::Piece p = pieceInHand(piece);
    const int now = BoardModel::orientationOffset(piece->getNowRotiType());
    std::vector<int> offsets = turnsOf(piece);
    if (game_.rotations >= kRotationsPerPiece) offsets.resize(1);
    BoardModel board = layer->board();
    if (game_.plannedFor.get() != piece || game_.plannedOn != game_.lastSignature ||
        !game_.refused.empty()) {
        // A refused station counts as taken for now.
        for (const auto& [k, off] : game_.refused)
            if (kind != 2 || off == now) board.setOccupied(k, true);
        const auto planStart = std::chrono::steady_clock::now();
        const LookAhead::Placement plan = LookAhead::best(board, p, offsets, contextOf(layer));
        planning_ +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - planStart).count();
        if (!plan.found()) {
            session_.step(1);
            return;
        }
        game_.plannedFor = piece;
        game_.plannedOn = game_.lastSignature;
        game_.plannedKey = plan.key;
        game_.plannedOffset = plan.offset;
    }
    LookAhead::Placement move;
    move.key = game_.plannedKey;
    move.offset = game_.plannedOffset;
    if (kind == 2 && move.offset != now) {
        STAGE_LOGD("bot: turns the piece from %s towards %s", piece->getNowRotiType().c_str(),
                   LookAhead::orientationOf(move.offset));
        // A quarter turn; the piece settles before the next one (the board has not changed).
        gestures_->tap(piece->getWorldPosition());
        ++game_.rotations;
        return;
    }
    const std::string key = BoardModel::keyText(move.key);
    const bool placed = gestures_->drop(key) == Gestures::Drop::Placed;
    STAGE_LOGD("bot: drops kind %d at %s (%s): %s", kind, key.c_str(),
               LookAhead::orientationOf(move.offset), placed ? "placed" : "refused");
    if (placed) {
        ++game_.pieces;
        game_.lastProgress = session_.gameSeconds();
        game_.stableFrames = 0;
    } else {
        game_.plannedFor = nullptr;
        game_.refused.emplace_back(move.key, kind == 2 ? move.offset : 0);
        game_.lastRefusal = t;
    }
}

}  // namespace pipfuse
