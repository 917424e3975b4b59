// The game-state record: the play-seconds timer, the scene restart, text to number, and the
// saved game ("DiceInfo") on a real settings store: its exact text, the round trip through a
// relaunch, and every kind of damaged text.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cctype>
#include <limits>

#include "DiceShape.h"
#include "GameState.h"
#include "SpecialEfficiency.h"
#include "Station.h"
#include "UserBehaviorCollect.h"
#include "base/JsonReader.h"
#include "game/GameTestSupport.h"

using namespace stage;

namespace {

// Pads to two digits: 4 becomes "04". Stations, dice and the "pos" members of the saved text share
// this form, so a die without the leading zero would not match its station.
std::string keyText(int k) {
    char buf[8];
    snprintf(buf, sizeof buf, "%02d", k);
    return buf;
}

// The fixture hides the record's class of the same name, so the real one is written ::GameState.
// Its helpers set up what a save reads: dice and a tray piece as named children of the play layer,
// and the occupied flag of each station. relaunch() then separates what was stored from what was
// only in memory.
class GameState : public gametest::GameTest {
protected:
    void SetUp() override {
        // The base comes first, since makeBoard() adds to the play layer.
        GameTest::SetUp();
        makeBoard();
    }

    ::GameState* gs() { return ::GameState::getInstance(); }

    // The 5 x 5 board as the play layer builds it, and a score label.
    void makeBoard() {
        // After a relaunch the list must not hold stations of the old board, or station() could
        // find those first.
        stations.clear();
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) {
                // Row in the tens, column in the units: row 2, column 3 gives 23. Both run from 0
                // to 4, so keys such as 05 or 45 have no station.
                const int key = 10 * i + j;
                ::Station* s =
                    ::Station::create(Vec2(float(j), float(i)), false, true, Size(93, 103));
                s->setTag(key);
                s->setKey(keyText(key));
                layer->addChild(s, 2);
                stations.emplace_back(s);
            }
        label = Label::createWithBMFont("fonts/Font0.fnt", "0");
        layer->addChild(label.get(), 3);
        gs()->scoreLabel = label.get();
    }

    ::Station* station(int key) {
        // A key without a station gives null. putDie() does not check for it, so pass it board
        // keys only.
        for (auto& w : stations)
            if (w->getTag() == key) return w.get();
        return nullptr;
    }

    // A resting die as placement and merging leave it.
    Sprite* putDie(int key, int value) {
        // A die counts as on the board through several things together: its value as tag, its key
        // text as name, and the occupied flag of its station. The z-order 55 - key draws higher
        // keys further back: 04 gets 51, 44 gets 11.
        Sprite* die = ::SpecialEfficiency::instance()->createDiceWithShadow(value);
        die->setContentSize(Size(93, 103));
        die->setPosition(station(key)->getPosition());
        die->setTag(value);
        die->setName(keyText(key));
        layer->addChild(die, 55 - key);
        station(key)->setStationType(true);
        return die;
    }

    // A tray stand-in: the save reads only the tags of "nodeTop" and "nodeDown".
    void putTray(int top, int down) {
        // Zero leaves the node out instead of adding one with tag 0. The piece is found by name,
        // so remove an earlier one before adding another.
        Node* tray = Node::create();
        if (top) {
            Node* t = Node::create();
            t->setTag(top);
            tray->addChild(t, 1, std::string("nodeTop"));
        }
        if (down) {
            Node* d = Node::create();
            d->setTag(down);
            tray->addChild(d, 2, std::string("nodeDown"));
        }
        layer->addChild(tray, 104, std::string("choiceNodeExit"));
    }

    // The board dice: children named by a key text that are not stations.
    std::map<std::string, Node*> dice() {
        std::map<std::string, Node*> out;
        for (const auto& c : layer->getChildren()) {
            const std::string& n = c->getName();
            if (n.size() == 2 && isdigit(n[0]) && isdigit(n[1]) &&
                !dynamic_cast<::Station*>(c.get())) {
                // The map would silently replace the first of two dice with the same name, so the
                // clash is reported here.
                EXPECT_EQ(out.count(n), 0u) << "two dice named " << n;
                out[n] = c.get();
            }
        }
        return out;
    }

    size_t occupiedCount() {
        size_t n = 0;
        for (auto& w : stations) n += w->getStationType();
        return n;
    }

    // Reads the raw text from the settings store, without going through the record.
    std::string saved() { return Settings::instance().getString("DiceInfo"); }
    void store(const std::string& text) { Settings::instance().setString("DiceInfo", text); }

    // The next launch: the store reopened from its file, the record as at launch, a new play
    // layer with an empty board.
    void relaunch() {
        // Closing and reopening makes the next read come from the file, so a text that was never
        // written there would be noticed.
        Settings::instance().close();
        Settings::instance().open(data.path());
        // The reset comes before the new layer and label go into the record, so that it cannot
        // undo them.
        gametest::resetGameState();
        layer->removeFromParent();
        layer = Layer::create();
        scene->addChild(layer.get());
        gs()->playLayer = layer.get();
        makeBoard();
    }

    void load() { gs()->loadFromFile(stations); }
    void save() { gs()->saveInfoToFile(stations); }

    // The list does not keep the stations alive; the play layer owns them as its children.
    std::vector<WeakPtr<::Station>> stations;
    RefPtr<Label> label;
};

// --- the written text ------------------------------------------------------------------------

TEST_F(GameState, WritesThePrettyPrintedTextExactly) {
    gs()->score = 9;
    gs()->duckPercent = 42.5f;
    putTray(1, 2);
    // Key 22 is placed before 04, yet 04 is written first: the order follows the board, not the
    // placement.
    putDie(22, 1);
    putDie(4, 3);
    save();
    EXPECT_EQ(saved(),
              "{\n"
              "    \"Score\": 9,\n"
              "    \"Top\": 1,\n"
              "    \"Down\": 2,\n"
              "    \"DuckPercent\": 42.5,\n"
              "    \"DiceArray\": [\n"
              "        {\n"
              "            \"pos\": \"04\",\n"
              "            \"color\": \"3\"\n"
              "        },\n"
              "        {\n"
              "            \"pos\": \"22\",\n"
              "            \"color\": \"1\"\n"
              "        }\n"
              "    ]\n"
              "}");
    // The record keeps the same pairs as the text, with position and value both as strings, while
    // score and tray values are written as numbers.
    EXPECT_EQ(gs()->savedDice, (std::map<std::string, std::string>{{"04", "3"}, {"22", "1"}}));
}

TEST_F(GameState, AnEmptyBoardSavesAnEmptyArray) {
    save();
    EXPECT_EQ(saved(),
              "{\n"
              "    \"Score\": 0,\n"
              "    \"Top\": 0,\n"
              "    \"Down\": 0,\n"
              "    \"DuckPercent\": 0.0,\n"
              "    \"DiceArray\": []\n"
              "}");
    relaunch();
    // Loading an empty array must neither add dice nor mark stations as occupied.
    load();
    EXPECT_TRUE(dice().empty());
    EXPECT_EQ(occupiedCount(), 0u);
}

TEST_F(GameState, DuckMeterIsWrittenInShortestRoundTripForm) {
    // The float is widened to double before it is written. 42.5 is exact in both, but 0.1f is not
    // 0.1, so its text shows the digits of the widened value.
    struct Case {
        float percent;
        const char* text;
    };
    const Case cases[] = {
        {0, "0.0"},  {85, "85.0"}, {100, "100.0"}, {42.5f, "42.5"}, {0.1f, "0.10000000149011612"},
        {-3, "-3.0"}};
    for (const auto& c : cases) {
        gs()->duckPercent = c.percent;
        save();
        // The comma and line break belong to the search text, so a number with further digits does
        // not match.
        EXPECT_NE(saved().find(std::string("\"DuckPercent\": ") + c.text + ",\n"),
                  std::string::npos)
            << saved();
    }
}

TEST_F(GameState, SavesOnlyOrdinaryDiceOnOccupiedStations) {
    // Only this die meets every condition. The others each miss one: an item's tag, no die at all,
    // a changed name and tag, or a station that is free.
    putDie(14, 3);
    Sprite* item = putDie(11, 3);
    item->setTag(101);                  // an item just dropped
    station(12)->setStationType(true);  // blocked by the tutorial, no die
    Sprite* leaving = putDie(13, 4);
    leaving->setTag(999);
    leaving->setName("Garbage");
    Sprite* loose = putDie(20, 5);
    station(20)->setStationType(false);  // a die whose station is free is not the board's
    (void)loose;
    save();
    EXPECT_EQ(gs()->savedDice, (std::map<std::string, std::string>{{"14", "3"}}));
}

TEST_F(GameState, TheSecondSaveHoldsExactlyTheDiceOfItsMoment) {
    putDie(0, 1);
    putDie(1, 2);
    save();
    // Clearing a die takes two steps, removing the child and freeing the station, as a save looks
    // at both.
    for (int k : {0, 1}) {
        layer->removeChildByName(keyText(k));
        station(k)->setStationType(false);
    }
    putDie(33, 6);
    save();
    rapidjson::Document doc;
    // Parse copies the strings into the document, so the temporary text may go at the end of this
    // line.
    doc.Parse(saved().c_str());
    ASSERT_TRUE(doc.IsObject());
    const auto& arr = doc["DiceArray"];
    ASSERT_EQ(arr.Size(), 1u);
    EXPECT_STREQ(arr[0]["pos"].GetString(), "33");
    EXPECT_STREQ(arr[0]["color"].GetString(), "6");
}

TEST_F(GameState, NothingIsWrittenWhileATutorialRuns) {
    // Any write would replace this marker, so finding it unchanged shows that the save stopped
    // early.
    store("previous");
    putDie(22, 1);
    // Steps of zero and above all count as a running tutorial; -1 stands for none.
    for (int step : {0, 1, 4}) {
        gs()->tutorialStep = step;
        save();
        EXPECT_EQ(saved(), "previous") << "step " << step;
    }
    gs()->tutorialStep = -1;
    save();
    EXPECT_NE(saved(), "previous");
}

TEST_F(GameState, TheDiagnosticLineGoesToTheLogNotToStandardOutput) {
    putDie(22, 1);
    ::testing::internal::CaptureStdout();
    save();
    // Reading the captured output also ends the capture, so this has to be called on every path.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    bool found = false;
    for (const auto& l : logLines) found |= l.find("json content: " + saved()) != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(GameState, TrayValuesAreTheTagsOfTheTrayPiecesDice) {
    // The inputs top and down are the tags to put on the tray, with 0 for a missing node;
    // expectTop and expectDown are what the save should read back.
    struct Case {
        const char* name;
        bool tray;
        int top, down;
        int expectTop, expectDown;
    };
    const Case cases[] = {
        {"no tray piece", false, 0, 0, 0, 0}, {"a tray piece without dice", true, 0, 0, 0, 0},
        {"one die", true, 4, 0, 4, 0},        {"two dice", true, 6, 1, 6, 1},
        {"an item", true, 102, 0, 102, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tray piece of the previous case has the same name and would otherwise still be there
        // to be found.
        layer->removeChildByName("choiceNodeExit");
        if (c.tray) putTray(c.top, c.down);
        EXPECT_EQ(gs()->SaveTopDice(), c.expectTop);
        EXPECT_EQ(gs()->SaveDownDice(), c.expectDown);
    }
    // Without a play layer there is nowhere to look, and both values are 0.
    gs()->playLayer = nullptr;
    EXPECT_EQ(gs()->SaveTopDice(), 0);
    EXPECT_EQ(gs()->SaveDownDice(), 0);
}

// --- the round trip --------------------------------------------------------------------------

TEST_F(GameState, BoardScoreMeterAndTrayPieceComeBackAfterARelaunch) {
    // Pending values fix the piece that is otherwise drawn, so they must be set before
    // initChoiceWithType() runs.
    gs()->pendingTopValue = 3;
    gs()->pendingDownValue = 5;
    RefPtr<::DiceShape> piece = ::DiceShape::create(1);
    piece->initChoiceWithType();
    layer->addChild(piece.get(), 104, std::string("choiceNodeExit"));
    gs()->firstPieceBuilt = true;
    struct Die {
        int key, value;
    };
    // The four corners and two inner stations, with a seven among the values because it is
    // restored differently from the rest.
    const Die board[] = {{0, 1}, {4, 3}, {13, 2}, {22, 7}, {40, 5}, {44, 6}};
    for (const auto& d : board) putDie(d.key, d.value);
    gs()->score = 1234;
    gs()->duckPercent = 42.5f;
    save();

    relaunch();
    // Set to zero so that 42.5 can only come from the stored text.
    gs()->duckPercent = 0;
    load();
    EXPECT_EQ(gs()->score, 1234);
    EXPECT_EQ(label->getString(), "1234");
    EXPECT_FLOAT_EQ(gs()->duckPercent, 42.5f);
    EXPECT_EQ(gs()->pendingTopValue, 3);
    EXPECT_EQ(gs()->pendingDownValue, 5);
    auto restored = dice();
    ASSERT_EQ(restored.size(), std::size(board));
    for (const auto& d : board) {
        SCOPED_TRACE(d.key);
        // Indexing the map adds a null entry for a missing key, which the next check catches
        // before it is used.
        Node* n = restored[keyText(d.key)];
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->getTag(), d.value);
        EXPECT_EQ(n->getLocalZOrder(), 55 - d.key);
        EXPECT_EQ(n->getPosition(), station(d.key)->getPosition());
        EXPECT_EQ(n->getContentSize(), Size(93, 103));
        // Values 1 to 6 have a shadow child; a seven has none.
        EXPECT_EQ(n->getChildByName("shadow") != nullptr, d.value < 7);
        EXPECT_EQ(dynamic_cast<Sprite*>(n)->getPictureName(),
                  "ui1/dice" + std::to_string(d.value) + "_1.png");
        EXPECT_TRUE(station(d.key)->getStationType());
    }
    EXPECT_EQ(restored["04"]->getLocalZOrder(), 51);
    EXPECT_EQ(occupiedCount(), std::size(board));

    // The restored seven spins for good; the others stand still.
    stepSeconds(10);
    // Ten seconds are enough for a short action to finish, so an action that still runs here is
    // the endless spin.
    EXPECT_EQ(restored["22"]->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(restored["13"]->getNumberOfRunningActions(), 0u);

    RefPtr<::DiceShape> first = ::DiceShape::create(1);
    first->initChoiceWithType();
    // Kind 1 was asked for, but with both pending values set the piece becomes kind 2, the one
    // with two dice.
    EXPECT_EQ(first->getShapeKind(), 2);
    EXPECT_EQ(first->getTopColorType(), 3);
    EXPECT_EQ(first->getDownColrType(), 5);
    // Building the piece uses up the pending values, so the piece after it is an ordinary one.
    EXPECT_EQ(gs()->pendingTopValue, 0);
    EXPECT_EQ(gs()->pendingDownValue, 0);
    EXPECT_EQ(warningsWith("saved game"), 0u);
}

TEST_F(GameState, TrayPiecesOfEveryKindComeBackAsTheSamePiece) {
    // pendingTop, pendingDown and kind build the piece to save; savedTop and savedDown are the
    // values expected after the load. An item has no dice, so its kind, 100 or more, is saved as
    // the top value with 0 below.
    struct Case {
        const char* name;
        int pendingTop, pendingDown, kind;  // the piece saved
        int savedTop, savedDown;
    };
    const Case cases[] = {
        {"one die", 6, 0, 1, 6, 0},           {"two dice", 2, 4, 1, 2, 4},
        {"column rocket", 0, 0, 100, 100, 0}, {"ufo", 0, 0, 101, 101, 0},
        {"row rocket", 0, 0, 102, 102, 0},    {"item without effect", 0, 0, 104, 104, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty tray; the second relaunch below is the one being tested.
        relaunch();
        gs()->pendingTopValue = c.pendingTop;
        gs()->pendingDownValue = c.pendingDown;
        RefPtr<::DiceShape> piece = ::DiceShape::create(c.kind);
        piece->initChoiceWithType();
        layer->addChild(piece.get(), 104, std::string("choiceNodeExit"));
        gs()->firstPieceBuilt = true;
        save();

        relaunch();
        load();
        EXPECT_EQ(gs()->pendingTopValue, c.savedTop);
        EXPECT_EQ(gs()->pendingDownValue, c.savedDown);
        // Kind 1 is asked for in each case, so an item can come back only through the pending
        // value: 101 makes it a ufo again.
        RefPtr<::DiceShape> back = ::DiceShape::create(1);
        back->initChoiceWithType();
        EXPECT_EQ(back->getShapeKind(), piece->getShapeKind());
        EXPECT_EQ(back->getTopColorType(), piece->getTopColorType());
        EXPECT_EQ(back->getChildByName("nodeDown") != nullptr, c.savedDown != 0);
        // The lower value is compared only when a second die exists.
        if (c.savedDown) {
            EXPECT_EQ(back->getDownColrType(), c.savedDown);
        }
    }
}

TEST_F(GameState, WithoutATrayPieceThePendingValuesStayZero) {
    putDie(22, 3);
    save();
    relaunch();
    load();
    EXPECT_EQ(gs()->pendingTopValue, 0);
    EXPECT_EQ(gs()->pendingDownValue, 0);
    EXPECT_EQ(dice().size(), 1u);
}

TEST_F(GameState, RestoringTwiceNeverPutsTwoDiceOnAStation) {
    putDie(22, 3);
    putDie(23, 4);
    save();
    relaunch();
    load();
    // The second load finds 22 and 23 occupied and skips both entries, with one warning for each.
    load();
    EXPECT_EQ(dice().size(), 2u);
    EXPECT_EQ(warningsWith("already filled"), 2u);
}

TEST_F(GameState, WithoutAPlayLayerOnlyTheRecordIsRestored) {
    store(
        R"({"Score": 12, "Top": 2, "Down": 0, "DuckPercent": 5, "DiceArray": [{"pos": "22", "color": "3"}]})");
    gs()->playLayer = nullptr;
    load();
    EXPECT_EQ(gs()->score, 12);
    EXPECT_EQ(gs()->pendingTopValue, 2);
    EXPECT_FLOAT_EQ(gs()->duckPercent, 5);
    EXPECT_TRUE(dice().empty());
    // No die can be added without a layer, so the stations stay free as well; marking them would
    // leave occupied places with nothing on them.
    EXPECT_EQ(occupiedCount(), 0u);
}

// --- damaged saved games -------------------------------------------------------------------------

TEST_F(GameState, DamagedTextRestoresNothing) {
    // Only the empty text goes unlogged, since having no saved game is an ordinary state. Several
    // texts hold a valid score of 5 before the damage, so nothing may be taken over until the
    // whole text has parsed. For the depth bound the outer object counts as a level, so
    // kMaxJsonDepth arrays inside it are one too many.
    struct Case {
        const char* name;
        std::string text;
        bool logged;
    };
    const Case cases[] = {
        {"empty text", "", false},
        {"not JSON", "not json", true},
        {"cut short", "{\"Score\": 5, \"DiceArray\": [", true},
        {"trailing comma", "{\"Score\": 5,}", true},
        {"single quotes", "{'Score': 5}", true},
        {"comment", "{\"Score\": 5} // note", true},
        {"two documents", "{\"Score\": 5} {}", true},
        {"binary", std::string("\xff\xfe\x00\x01", 4), true},
        {"an array", "[{\"Score\": 5}]", true},
        {"a number", "42", true},
        {"a string", "\"Score\"", true},
        {"null", "null", true},
        // A million levels once overflowed the stack of the parse at every launch.
        {"nested a million levels",
         "{\"Score\": 5, \"DiceArray\": " + std::string(1000000, '[') + std::string(1000000, ']') +
             "}",
         true},
        {"nested one level past the bound",
         "{\"Score\": 5, \"DiceArray\": " + std::string(kMaxJsonDepth, '[') +
             std::string(kMaxJsonDepth, ']') + "}",
         true},
        {"invalid UTF-8", "{\"Score\": 5, \"x\": \"\xc3\x28\"}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        // Values that occur in none of the texts, so even a partial restore would show.
        gs()->score = 77;
        gs()->duckPercent = 30;
        label->setString("77");
        store(c.text);
        load();
        EXPECT_EQ(gs()->score, 77);
        EXPECT_EQ(label->getString(), "77");
        EXPECT_FLOAT_EQ(gs()->duckPercent, 30);
        EXPECT_EQ(gs()->pendingTopValue, 0);
        EXPECT_EQ(gs()->pendingDownValue, 0);
        EXPECT_TRUE(dice().empty());
        EXPECT_EQ(warningsWith("saved game") > 0, c.logged);
    }
}

TEST_F(GameState, MissingMembersLeaveTheirPartsAsTheyAre) {
    // Each member is restored on its own, apart from Down, which counts only together with a
    // non-zero Top: a lower die cannot exist without an upper one. Names are case-sensitive, and a
    // DiceArray that is not an array is passed over.
    struct Case {
        const char* text;
        int score, top, down;
        float duck;
        size_t dice;
    };
    // Before each case: score 77, meter 30, no pending values, an empty board.
    const Case cases[] = {
        {R"({})", 77, 0, 0, 30, 0},
        {R"({"Score": 7})", 7, 0, 0, 30, 0},
        {R"({"DuckPercent": 12.5})", 77, 0, 0, 12.5f, 0},
        {R"({"Top": 4})", 77, 4, 0, 30, 0},
        {R"({"Down": 3})", 77, 0, 0, 30, 0},
        {R"({"Top": 0, "Down": 3})", 77, 0, 0, 30, 0},
        {R"({"Top": 4, "Down": 3})", 77, 4, 3, 30, 0},
        {R"({"DiceArray": [{"pos": "22", "color": "5"}]})", 77, 0, 0, 30, 1},
        {R"({"DiceArray": {"pos": "22", "color": "5"}})", 77, 0, 0, 30, 0},
        {R"({"score": 5, "top": 2, "diceArray": []})", 77, 0, 0, 30, 0},
        {"\n\t{ \"DiceArray\" : [ ] , \"Score\" : 3 }\r\n", 3, 0, 0, 30, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        relaunch();
        // Set after relaunch(), which resets the record.
        gs()->score = 77;
        gs()->duckPercent = 30;
        store(c.text);
        load();
        EXPECT_EQ(gs()->score, c.score);
        EXPECT_EQ(gs()->pendingTopValue, c.top);
        EXPECT_EQ(gs()->pendingDownValue, c.down);
        EXPECT_FLOAT_EQ(gs()->duckPercent, c.duck);
        EXPECT_EQ(dice().size(), c.dice);
    }
}

TEST_F(GameState, ABadDiceEntryIsSkippedAndTheRestRestores) {
    // Each case: the bad entry between two good ones (22 = 5 first, 44 = 2 last).
    const char* bad[] = {
        "5",
        "\"22\"",
        "[]",
        "null",
        R"({"color": "3"})",
        R"({"pos": "11"})",
        R"({})",
        R"({"pos": 11, "color": "3"})",
        R"({"pos": "11", "color": 3})",
        R"({"pos": "1a", "color": "3"})",
        R"({"pos": "", "color": "3"})",
        R"({"pos": " 11", "color": "3"})",
        R"({"pos": "-1", "color": "3"})",
        R"({"pos": "+11", "color": "3"})",
        R"({"pos": "11", "color": "3.0"})",
        R"({"pos": "11", "color": "0x3"})",
        R"({"pos": "11", "color": "0"})",
        R"({"pos": "11", "color": "8"})",
        R"({"pos": "11", "color": "101"})",
        R"({"pos": "11", "color": "99999999999999999999"})",
        R"({"pos": "05", "color": "3"})",
        R"({"pos": "45", "color": "3"})",
        R"({"pos": "50", "color": "3"})",
        R"({"pos": "1234567890", "color": "3"})",
        R"({"pos": "22", "color": "6"})",  // the station is already filled
        R"({"pos": "44", "color": "2"})",  // the same die twice: the later one is skipped
    };
    // An entry needs two strings made of digits alone, a position on the 5 x 5 board and a value
    // from 1 to 7. So 05 and 45 fail on the column, 50 on the row, and 0 and 8 on the value. An
    // entry for a filled station is skipped, so the first one for a station wins.
    for (const char* entry : bad) {
        SCOPED_TRACE(entry);
        relaunch();
        warnings.clear();
        // The good entry after the bad one shows that the loop goes on instead of stopping at the
        // first fault.
        const std::string text =
            std::string(R"({"Score": 9, "DiceArray": [{"pos": "22", "color": "5"}, )") + entry +
            R"(, {"pos": "44", "color": "2"}]})";
        store(text);
        load();
        EXPECT_EQ(gs()->score, 9);
        auto restored = dice();
        ASSERT_EQ(restored.size(), 2u);
        EXPECT_EQ(restored["22"]->getTag(), 5);
        EXPECT_EQ(restored["44"]->getTag(), 2);
        EXPECT_EQ(occupiedCount(), 2u);
        // A skipped entry is logged once, and the good ones add no warnings.
        EXPECT_EQ(warningsWith("saved game"), 1u);
    }
}

TEST_F(GameState, TrayValuesThatAreNoPieceAreIgnored) {
    // The cases sit at the edges of the accepted ranges: 7, 100 and 105 pass, while 8, 99 and 106
    // do not. 4294967297 is 2^32 + 1 and would turn into a valid 1 if cut to 32 bits. A refused
    // Top drops Down too, but a refused Down leaves Top in place.
    struct Case {
        const char* members;
        int top, down;
        bool logged;
    };
    const Case cases[] = {
        {R"("Top": 3, "Down": 2)", 3, 2, false},
        {R"("Top": 7, "Down": 0)", 7, 0, false},
        {R"("Top": 100)", 100, 0, false},
        {R"("Top": 105, "Down": 0)", 105, 0, false},
        {R"("Top": 8)", 0, 0, true},
        {R"("Top": 51)", 0, 0, true},
        {R"("Top": 99)", 0, 0, true},
        {R"("Top": 106)", 0, 0, true},
        {R"("Top": -3)", 0, 0, true},
        {R"("Top": 4294967297)", 0, 0, true},
        {R"("Top": "3")", 0, 0, true},
        {R"("Top": 3.5)", 0, 0, true},
        {R"("Top": true)", 0, 0, true},
        {R"("Top": 7, "Down": 8)", 7, 0, true},
        {R"("Top": 2, "Down": -1)", 2, 0, true},
        {R"("Top": 2, "Down": "4")", 2, 0, true},
        {R"("Top": 51, "Down": 3)", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        relaunch();
        warnings.clear();
        store(std::string("{") + c.members + "}");
        load();
        EXPECT_EQ(gs()->pendingTopValue, c.top);
        EXPECT_EQ(gs()->pendingDownValue, c.down);
        EXPECT_EQ(warningsWith("saved game") > 0, c.logged);
        // The first piece is then the restored one, or an ordinary drawn one.
        RefPtr<::DiceShape> piece = ::DiceShape::create(1);
        piece->initChoiceWithType();
        // A value of 100 or more is an item and sets the kind; a smaller one is the colour of the
        // top die. With nothing restored, the drawn piece shows colour 1 or 2.
        if (c.top >= 100) {
            EXPECT_EQ(piece->getShapeKind(), c.top);
        } else if (c.top) {
            EXPECT_EQ(piece->getTopColorType(), c.top);
        } else {
            EXPECT_TRUE(piece->getTopColorType() == 1 || piece->getTopColorType() == 2);
        }
    }
}

TEST_F(GameState, AZeroDuckMeterInTheTextLeavesTheMeter) {
    // A stored zero leaves the meter as it is, without a warning. 1e-50 is not zero as a double
    // but becomes zero as a float, so it is treated alike. 1e300 is beyond the range of a float
    // and is refused with a warning.
    struct Case {
        const char* value;
        float duck;
        bool logged;
    };
    const Case cases[] = {{"0", 30, false},    {"0.0", 30, false},     {"-0.0", 30, false},
                          {"12", 12, false},   {"12.5", 12.5f, false}, {"1e-50", 30, false},
                          {"\"5\"", 30, true}, {"null", 30, true},     {"1e300", 30, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        warnings.clear();
        // Back to 30 for each case, since an accepted value would otherwise carry over to the next
        // one.
        gs()->duckPercent = 30;
        store(std::string(R"({"DuckPercent": )") + c.value + "}");
        load();
        EXPECT_FLOAT_EQ(gs()->duckPercent, c.duck);
        EXPECT_EQ(warningsWith("saved game") > 0, c.logged);
    }
}

TEST_F(GameState, ATextNestedUpToTheBoundStillRestores) {
    // The object is the first level and the arrays add kMaxJsonDepth - 1, which reaches the bound
    // exactly. The unknown member is ignored, but its depth still counts.
    store("{\"Score\": 5, \"Extra\": " + std::string(kMaxJsonDepth - 1, '[') +
          std::string(kMaxJsonDepth - 1, ']') + "}");
    load();
    EXPECT_EQ(gs()->score, 5);
    EXPECT_EQ(warningsWith("saved game"), 0u);
}

TEST_F(GameState, AScoreThatIsNoIntegerIsIgnored) {
    // None of these is converted: 12.5 is not rounded and true is not 1. 4294967296 is 2^32, which
    // would become 0 if cut to 32 bits.
    for (const char* v : {"\"12\"", "12.5", "4294967296", "true"}) {
        SCOPED_TRACE(v);
        warnings.clear();
        gs()->score = 77;
        store(std::string(R"({"Score": )") + v + "}");
        load();
        EXPECT_EQ(gs()->score, 77);
        EXPECT_EQ(warningsWith("saved game"), 1u);
    }
}

// --- timer, restart, text to number --------------------------------------------------------------

TEST_F(GameState, PlaySecondsCountEverySecondAndRestartFromZero) {
    gs()->startSchedule();
    EXPECT_TRUE(layer->isScheduled("saveTime"));
    // The extra half second keeps the check away from a tick: the ticks fall at 1, 2 and 3.
    stepSeconds(3.5);
    EXPECT_EQ(gs()->playSeconds, 3);
    gs()->restartSchedule();
    EXPECT_EQ(gs()->playSeconds, 0);
    stepSeconds(2.5);
    // The restart begins a new second as well. With the old half second carried over, ticks would
    // fall at 0.5, 1.5 and 2.5 and the count could reach 3.
    EXPECT_EQ(gs()->playSeconds, 2);
    layer->removeFromParent();  // the timer belongs to the play layer
    stepSeconds(3);
    // The count stops with the layer but keeps its last value.
    EXPECT_EQ(gs()->playSeconds, 2);
}

TEST_F(GameState, TheTimerNeedsAPlayLayer) {
    gs()->playLayer = nullptr;
    // A value other than zero shows that the restart clears the count even when there is no layer
    // to run a timer on.
    gs()->playSeconds = 5;
    gs()->startSchedule();
    gs()->restartSchedule();
    EXPECT_EQ(gs()->playSeconds, 0);
    stepSeconds(2);
    EXPECT_EQ(gs()->playSeconds, 0);
}

TEST_F(GameState, RestartStoresTheMilestoneCountdownsAndBuildsANewPlayScene) {
    UserBehaviorCollect::countdown20 = 17;
    UserBehaviorCollect::countdown30 = 23;
    gs()->restartScene();
    EXPECT_EQ(Settings::instance().getInt("play_every_20min"), 17);
    EXPECT_EQ(Settings::instance().getInt("play_every_30min"), 23);
    // The new scene is only queued here; the director switches to it later, so it is looked up as
    // the next scene, not the running one.
    ASSERT_NE(Director::instance().getNextScene(), nullptr);
    EXPECT_STREQ(Director::instance().getNextScene()->kindName(), "GameScene");
    // The countdowns are static and outlive the fixture, so they are put back for the tests that
    // follow.
    UserBehaviorCollect::countdown20 = 0;
    UserBehaviorCollect::countdown30 = 0;
}

TEST_F(GameState, StolBymeReadsTheLeadingInteger) {
    // Leading white space and one sign are accepted, and reading stops at the first character that
    // is not a digit, so "3.9" gives 3. Without any digit the result is 0, which cannot be told
    // apart from a real zero. Numbers out of range stop at the int64_t limits instead of wrapping.
    struct Case {
        const char* text;
        int64_t value;
    };
    const Case cases[] = {
        {"123", 123},
        {"1766400000", 1766400000},
        {"  42", 42},
        {"\t\n7", 7},
        {"-7", -7},
        {"+8", 8},
        {"12abc", 12},
        {"3.9", 3},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"99999999999999999999", std::numeric_limits<int64_t>::max()},
        {"-99999999999999999999", std::numeric_limits<int64_t>::min()},
        {"", 0},
        {"abc", 0},
        {" x1", 0},
        {"-", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(::GameState::stolByme(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(GameState, IsOneRecordForEveryone) {
    EXPECT_EQ(::GameState::getInstance(), ::GameState::getInstance());
    // Written through one call and read through another, which shows one shared record and not
    // equal copies.
    gs()->interCount = 3;
    EXPECT_EQ(::GameState::getInstance()->interCount, 3);
}

}  // namespace
