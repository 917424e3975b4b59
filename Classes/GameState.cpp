/*
 * Keeps the state of the running game in one process-wide object and carries it across scenes and
 * launches. Saving walks the stations, collects the resting dice as key and value texts, and
 * writes them with the score, the tray pieces and the duck meter as one JSON text in Settings.
 * Loading reads that text back field by field, so a bad field or die is logged and skipped while
 * the rest is still restored. Most of this works through playLayer, which must be set before the
 * timer can start or dice can be placed.
 */
#include "GameState.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "BoardModel.h"
#include "GameHallLayer.h"
#include "GameScene.h"
#include "SpecialEfficiency.h"
#include "Station.h"
#include "UserBehaviorCollect.h"
#include "base/JsonReader.h"

using namespace stage;

namespace {

constexpr const char* kSaveKey = "DiceInfo";
bool isItemKind(int64_t v) { return v >= 100 && v <= 105; }

// Non-empty text of decimal digits only; the value, or -1 (also for more than 9 digits, which
// no key or value of the board can need).
int decimalText(const rapidjson::Value& v) {
    if (!v.IsString()) return -1;
    const char* s = v.GetString();
    const size_t n = v.GetStringLength();
    // Nine digits give at most 999999999, which fits an int, so the loop below cannot overflow.
    if (n == 0 || n > 9) return -1;
    int value = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        // For "23" the value goes from 0 to 2 and then to 23. Leading zeros do no harm: "07" gives
        // 7.
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

// The ordinary die resting on key k (an item there is not one).
Node* dieOnKey(Node* layer, int k) {
    Sprite* d = GameHallLayer::dieOn(layer, k);
    // The tag tells the two apart: dice carry their value, 1 to 7, while item kinds start at 100.
    return d && BoardModel::isDieValue(d->getTag()) ? d : nullptr;
}

// Reads the value of a tray piece from its tag. A missing layer, tray or piece gives 0, which
// loadFromFile takes as no piece.
int32_t trayDieTag(Node* layer, const char* name) {
    if (!layer) return 0;
    Node* tray = layer->getChildByName("choiceNodeExit");
    if (!tray) return 0;
    Node* die = tray->getChildByName(name);
    return die ? die->getTag() : 0;
}

}  // namespace

GameState* GameState::getInstance() {
    // Kept for the process: never released, so references handed out stay valid.
    static GameState* instance = new GameState();
    return instance;
}

// --- play-seconds timer and restart ----------------------------------------------------------

void GameState::startSchedule() {
    // Without a play layer there is nothing to run the timer on, and playSeconds stands still.
    Node* layer = playLayer.get();
    if (!layer) return;
    layer->schedule([](float) { ++GameState::getInstance()->playSeconds; }, 1.0f, kRepeatForever, 0,
                    "saveTime");
}

void GameState::restartSchedule() {
    // The old timer is removed first, so just one "saveTime" timer runs and the new count begins
    // with a full second.
    if (Node* layer = playLayer.get()) layer->unschedule("saveTime");
    playSeconds = 0;
    startSchedule();
}

void GameState::restartScene() {
    // Both countdowns are stored before GameScene::create, whose init makes the matching
    // play_every_20min and play_every_30min calls.
    Settings::instance().setInt("play_every_20min", UserBehaviorCollect::countdown20);
    Settings::instance().setInt("play_every_30min", UserBehaviorCollect::countdown30);
    if (GameScene* scene = GameScene::create()) Director::instance().replaceScene(scene);
}

// Reads the leading integer and ignores what follows: "12abc" gives 12, while "abc" and empty text
// give 0.
int64_t GameState::stolByme(const std::string& text) {
    std::istringstream in(text);
    int64_t value = 0;
    in >> value;  // failure stores 0, overflow the nearest bound
    return value;
}

// --- saved game ------------------------------------------------------------------------------

void GameState::saveInfoToFile(std::vector<WeakPtr<Station>> stations) {
    // A tutorial board is staged, not played; the last real game stays saved.
    if (tutorialStep >= 0) return;
    // Starts from an empty map, so dice that have left the board since the last save are not
    // written again.
    savedDice.clear();
    Node* layer = playLayer.get();
    for (const auto& w : stations) {
        Station* s = w.get();
        // Skips stations that no longer exist and those not marked as filled.
        if (!s || !s->getStationType()) continue;
        const int k = s->getTag();
        Node* die = dieOnKey(layer, k);
        if (!die) continue;  // an item on its way or a tutorial block: no die to save
        savedDice[BoardModel::keyText(k)] = std::to_string(die->getTag());
    }
    saveOneObj();
}

void GameState::saveOneObj() {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    double duck = double(duckPercent);
    // RapidJSON's writer by default refuses NaN and infinity and writes nothing for them. The key
    // would then stand without a value and the whole save would fail to parse.
    if (!std::isfinite(duck)) {
        STAGE_LOGW("saved game: duck meter %f is not a number; saved as 0", duck);
        duck = 0;
    }
    writer.StartObject();
    writer.Key("Score");
    writer.Int(score);
    writer.Key("Top");
    writer.Int(SaveTopDice());
    writer.Key("Down");
    writer.Int(SaveDownDice());
    writer.Key("DuckPercent");
    writer.Double(duck);
    writer.Key("DiceArray");
    writer.StartArray();
    for (const auto& [pos, color] : savedDice) {
        writer.StartObject();
        writer.Key("pos");
        writer.String(pos.c_str(), rapidjson::SizeType(pos.size()));
        writer.Key("color");
        writer.String(color.c_str(), rapidjson::SizeType(color.size()));
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    const std::string text(buffer.GetString(), buffer.GetSize());
    STAGE_LOGD("json content: %s", text.c_str());
    // One string holds the whole save, so each call replaces the previous one completely.
    Settings::instance().setString(kSaveKey, text);
}

int32_t GameState::SaveTopDice() { return trayDieTag(playLayer.get(), "nodeTop"); }

int32_t GameState::SaveDownDice() { return trayDieTag(playLayer.get(), "nodeDown"); }

// Restores what saveOneObj wrote. The tray pieces are only noted in pendingTopValue and
// pendingDownValue, while the dice are created here and their stations marked as filled. Fields
// that are missing or rejected leave the current values as they are.
void GameState::loadFromFile(const std::vector<WeakPtr<Station>>& stations) {
    const std::string text = Settings::instance().getString(kSaveKey);
    if (text.empty()) return;  // never saved, or cleared at a dead end
    rapidjson::Document doc;
    std::string why;
    if (!parseJson(text, doc, &why)) {
        STAGE_LOGW("saved game: not JSON (%s); starting empty", why.c_str());
        return;
    }
    if (!doc.IsObject()) {
        STAGE_LOGW("saved game: not a JSON object; starting empty");
        return;
    }

    if (auto it = doc.FindMember("Score"); it != doc.MemberEnd()) {
        if (it->value.IsInt()) {
            score = it->value.GetInt();
            if (Label* label = scoreLabel.get()) label->setString(std::to_string(score));
        } else {
            STAGE_LOGW("saved game: \"Score\" is not a 32-bit integer; score not restored");
        }
    }

    // Returns true only when out was set; a missing or non-integer member leaves it at the
    // caller's 0.
    auto intMember = [&doc](const char* name, int64_t& out) {
        auto it = doc.FindMember(name);
        if (it == doc.MemberEnd()) return false;
        if (!it->value.IsInt64()) {
            STAGE_LOGW("saved game: \"%s\" is not an integer; ignored", name);
            return false;
        }
        out = it->value.GetInt64();
        return true;
    };
    int64_t top = 0, down = 0;
    bool topTaken = false;
    if (intMember("Top", top) && top != 0) {
        // 1..7 a die, 100..105 an item piece; anything else restores no piece.
        if (BoardModel::isDieValue(top) || isItemKind(top)) {
            pendingTopValue = int32_t(top);
            topTaken = true;
        } else {
            STAGE_LOGW("saved game: \"Top\" %lld is neither a die value nor an item kind; ignored",
                       (long long)top);
        }
    }
    // The lower piece counts only along with an accepted upper one: Top 0 with Down 4 restores
    // neither. Down 0 is valid and means a single piece, and item kinds are not accepted here.
    if (intMember("Down", down) && topTaken) {
        if (down == 0 || BoardModel::isDieValue(down)) {
            pendingDownValue = int32_t(down);
        } else {
            STAGE_LOGW("saved game: \"Down\" %lld is not a die value; ignored", (long long)down);
        }
    }

    if (auto it = doc.FindMember("DuckPercent"); it != doc.MemberEnd()) {
        if (!it->value.IsNumber()) {
            STAGE_LOGW("saved game: \"DuckPercent\" is not a number; ignored");
        } else {
            const float duck = float(it->value.GetDouble());
            // Checked after narrowing to float, since a value such as 1e300 is finite as a double
            // but too large for a float.
            if (!std::isfinite(duck))
                STAGE_LOGW("saved game: \"DuckPercent\" is out of range; ignored");
            else if (duck != 0)
                duckPercent = duck;
        }
    }

    auto arr = doc.FindMember("DiceArray");
    if (arr == doc.MemberEnd()) return;
    if (!arr->value.IsArray()) {
        STAGE_LOGW("saved game: \"DiceArray\" is not an array; no dice restored");
        return;
    }
    Node* layer = playLayer.get();
    // Tested this late so that the score, tray values and duck meter are restored even without a
    // play layer.
    if (!layer) {
        if (!arr->value.Empty()) STAGE_LOGW("saved game: no play layer; no dice restored");
        return;
    }
    // Stations by key, from the list only: dice share tags 1..7 with stations 01..07.
    std::map<int, Station*> byKey;
    // emplace keeps the first station if two share a tag, and stations that are gone are left out.
    for (const auto& w : stations)
        if (Station* s = w.get()) byKey.emplace(s->getTag(), s);

    SpecialEfficiency* fx = SpecialEfficiency::instance();
    rapidjson::SizeType index = 0;
    for (const auto& e : arr->value.GetArray()) {
        // Counted before any check can skip the entry, so the number in a warning is the die's
        // zero-based place in the array.
        const unsigned i = index++;
        if (!e.IsObject()) {
            STAGE_LOGW("saved game: die %u is not an object; skipped", i);
            continue;
        }
        auto pos = e.FindMember("pos"), color = e.FindMember("color");
        if (pos == e.MemberEnd() || color == e.MemberEnd()) {
            STAGE_LOGW("saved game: die %u lacks \"pos\" or \"color\"; skipped", i);
            continue;
        }
        // Both members must be text, as the save writes them; a JSON number, "-3" or "3.0" gives
        // -1 and the die is skipped.
        const int k = decimalText(pos->value), v = decimalText(color->value);
        if (k < 0 || v < 0) {
            STAGE_LOGW("saved game: die %u holds other than decimal text; skipped", i);
            continue;
        }
        if (!BoardModel::isDieValue(v)) {
            STAGE_LOGW("saved game: die %u has the value %d, not 1..7; skipped", i, v);
            continue;
        }
        auto found = byKey.find(k);
        if (found == byKey.end()) {
            STAGE_LOGW("saved game: die %u names the key %d, which the board lacks; skipped", i, k);
            continue;
        }
        Station* s = found->second;
        // Catches repeated keys too: the first die on a key marks the station below, so a second
        // entry for it ends here.
        if (s->getStationType()) {
            STAGE_LOGW("saved game: die %u is on station %02d, which is already filled; skipped", i,
                       k);
            continue;
        }
        Sprite* die = fx->createDiceWithShadow(v);
        // The station is not marked yet, so a die that could not be created leaves it free.
        if (!die) continue;
        die->setContentSize(Size(BoardModel::kCellWidth, BoardModel::kCellHeight));
        die->setPosition(s->getPosition());
        // The tag carries the value, which saveInfoToFile reads back at the next save.
        die->setTag(v);
        die->setName(BoardModel::keyText(k));
        if (v == 7) die->runAction(RepeatForever::create(fx->shaiziFunc()));
        // Lower keys get a higher drawing order: key 1 gets 54 and key 12 gets 43.
        layer->addChild(die, 55 - k);
        // Without this mark the next save would pass over the die.
        s->setStationType(true);
    }
}
