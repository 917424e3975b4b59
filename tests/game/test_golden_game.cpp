// The determinism guard: one whole game on the real play scene with a fixed clock and entropy
// (first-fit placements, an item from the choice events every eighth piece, the dead end, the
// rescue countdown running out, the scatter and the game-over screen), hashed over every trace
// entry, the final board and the settings store. Any change to what the game does (a timing, a
// sound, a name, a draw, a saved text) changes the hash; a change that means to alter play
// updates the constant below together with the reason in its commit.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "HeadlessLaunch.h"
#include "Json.h"
#include "SimplePlayer.h"

using namespace stage;

namespace {

constexpr uint64_t kGoldenHash = 0x20b7d6b940353314;

// FNV-1a, 64 bits: stable across platforms and standard libraries.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void add(const std::string& s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ull;
        }
        h ^= 0xff;  // separates "ab","c" from "a","bc"
        h *= 1099511628211ull;
    }
};

std::string json(const Value& v) {
    rapidjson::StringBuffer buffer;
    pipfuse::JsonWriter w(buffer);
    pipfuse::writeValue(w, v);
    return std::string(buffer.GetString(), buffer.GetSize());
}

struct Played {
    uint64_t hash = 0;
    std::string summary;  // readable, for the failure message
};

// Plays the scripted game and hashes it. The trace is on from before the play scene starts.
Played playScriptedGame() {
    Trace::setEnabled(true);
    Trace::take();
    HostBridge::install(std::make_shared<RecordingHost>(nullptr));
    Played out;
    Fnv fnv;
    std::map<std::string, int> kinds;
    auto drain = [&] {
        for (const Value& e : Trace::take()) {
            fnv.add(json(e));
            const std::string kind = e["kind"].asString();
            ++kinds[kind == "layout" ? "layout " + e["file"].asString() : kind];
        }
    };
    {
        HeadlessLaunch launch(1766400000, 5);
        HeadlessDriver& driver = launch.driver();
        GameHallLayer* layer = simple_player::playLayer();
        int pieces = 0;
        for (int guard = 0; layer && guard < 20000; ++guard) {
            if (layer->rescueOffered || layer->stations.empty() || layer->isScheduled("fail"))
                break;
            auto* piece = dynamic_cast<DiceShape*>(layer->getChildByName("choiceNodeExit"));
            Node* top = piece ? piece->getChildByName("nodeTop") : nullptr;
            const bool ready = piece && (piece->getShapeKind() <= 2
                                             ? piece->isLanded()
                                             : top && top->getNumberOfRunningActions() == 0);
            if (!ready) {
                driver.step(1);
                continue;
            }
            if (pieces % 8 == 7 && piece->getShapeKind() <= 2) {
                // The item choice's events: a column rocket, a UFO, a row rocket in turn.
                Director::instance().getEventDispatcher().dispatchCustomEvent(
                    "randomChoice" + std::to_string(pieces / 8 % 3 + 1));
                driver.step(12);
                continue;
            }
            Station* target = simple_player::firstFit(layer, piece);
            for (int turn = 0; !target && piece->getShapeKind() == 2 && turn < 3; ++turn) {
                simple_player::tap(driver, piece->getWorldPosition());
                driver.step(8);
                target = simple_player::firstFit(layer, piece);
            }
            if (!target) {
                driver.step(1);
                continue;
            }
            simple_player::drag(driver, piece, target);
            ++pieces;
            drain();
        }
        std::ostringstream board;
        for (int k = 0; k <= 44; ++k) {
            if (k % 10 > 4) continue;
            Sprite* d = layer ? layer->diceOnKey(k) : nullptr;
            board << ' ' << (d ? d->getTag() : 0);
        }
        fnv.add(board.str());
        // The countdown runs out, the dice scatter and the game-over screen comes.
        driver.step(60 * 12);
        drain();
        const std::string store = json(Value(Settings::instance().all()));
        fnv.add(store);
        std::ostringstream s;
        s << "pieces " << pieces << ", score " << GameState::getInstance()->score << ", frames "
          << Director::instance().getFrameCount() << ", board" << board.str() << ", store " << store
          << ", trace";
        for (const auto& [kind, n] : kinds) s << ' ' << kind << " x" << n;
        out.summary = s.str();
    }
    Trace::take();
    Trace::setEnabled(false);
    HostBridge::install(nullptr);
    out.hash = fnv.h;
    return out;
}

}  // namespace

TEST(GoldenGame, TraceBoardAndStoreHashToTheKeptConstant) {
    const Played p = playScriptedGame();
    EXPECT_EQ(p.hash, kGoldenHash)
        << "hash 0x" << std::hex << p.hash << std::dec << " of " << p.summary;
}
