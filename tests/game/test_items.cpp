// The items on a live play layer: the rockets' clearing steps and effect layouts, the UFO's
// picks (a fixed system random device gives the same picks every run) and departure, the
// shattering of single dice, and the seven-merge blast with its touch blocker, at frame
// precision.
#include <map>

#include "CrushRocket.h"
#include "OverlayFixture.h"
#include "RocketFire.h"
#include "RotiDiceLayer.h"

using namespace stage;

using Items = OverlayFixture;

namespace {

// Frames (from the release of the drop) at which each watched key became empty.
std::map<int, int> watchClears(PlayLayerFixture* f, const std::vector<int>& keys, int maxFrames,
                               const std::function<void(int)>& step,
                               const std::function<bool(int)>& gone) {
    // Maps a key to the first frame on which it was found empty. The check follows the step, so
    // numbering starts at 1, and a key that is empty from the start is recorded as 1. Keys that
    // stay filled never enter the map, which lets callers prove with one comparison both when dice
    // went and which ones remained.
    std::map<int, int> seen;
    for (int frame = 1; frame <= maxFrames; ++frame) {
        step(1);
        for (int k : keys)
            if (!seen.count(k) && gone(k)) seen[k] = frame;
    }
    (void)f;
    return seen;
}

// Fragments are told apart by being nameless sprites at z-order 60; dice on the board carry their
// key as name and so are not counted. Callers compare with a count taken beforehand instead of
// relying on zero.
int fragmentCount(Node* layer) {
    int n = 0;
    for (const auto& c : layer->getChildren())
        if (auto* s = dynamic_cast<Sprite*>(c.get());
            s && c->getLocalZOrder() == 60 && c->getName().empty())
            ++n;
    return n;
}

// Looks at direct children only and returns the first match, or null. With two effects of one kind
// on the layer, the second would go unseen.
template <class T>
T* childOfKind(Node* parent) {
    for (const auto& c : parent->getChildren())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

}  // namespace

// A key is ten times its row plus its column, both 0 to 4, so 12 and 32 share a column with 22,
// while 21 and 23 share its row. Dice listed in dice but missing from clearFrame lie off the
// rocket's line and must survive.
struct SweepCase {
    const char* what;
    int kind;
    int drop;
    std::vector<int> dice;
    std::map<int, int> clearFrame;  // key -> frame after the release
    // Breaks less than 30 frames after the last sound are silent. The row rocket on 44 breaks dice
    // at 12, 24, 36 and 48: the first sounds, 24 and 36 are too early, and 48 is past 12 + 30 =
    // 42, which makes two.
    int breakSounds;
};

class Sweeps : public OverlayFixture, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(Sweeps, ClearTheirLineStepByStep) {
    const SweepCase& c = GetParam();
    // Neighbouring keys differ by 1 or 10, and both leave 1 when divided by 3, so no two adjacent
    // dice get the same value and no merge can disturb the sweep.
    for (int k : c.dice) put(k, 1 + (k % 3));
    ASSERT_NE(trayItem(c.kind), nullptr);
    forget();
    ASSERT_TRUE(dropAt(c.drop));
    EXPECT_FALSE(occupied(c.drop)) << c.what << ": the rocket leaves its station at once";
    EXPECT_EQ(layer->diceOnKey(c.drop), nullptr);
    // A key counts as cleared only once its station is free and its value is 0, so a clear that
    // has done just one of the two is not recorded yet.
    auto seen = watchClears(
        this, c.dice, 60, [this](int n) { frames(n); },
        [this](int k) { return !occupied(k) && valueAt(k) == 0; });
    // Comparing whole maps also fails when a die off the line disappears or one on the line is
    // left standing.
    EXPECT_EQ(seen, c.clearFrame) << c.what;
    EXPECT_EQ(sounds("shaizipolie.mp3"), c.breakSounds) << c.what;
    EXPECT_EQ(sounds("music/daodan.mp3"), 1) << c.what;
}

// The column rocket takes 9 frames per station and the row rocket 12, spreading both ways at once:
// from 22, keys 12 and 32 go at frame 9 and keys 2 and 42 at 18. From 44 there is only one way to
// go, so key 40 falls at 4 * 12 = 48, still inside the 60 frames watched. The rocket sound is
// expected even where the column is empty.
INSTANTIATE_TEST_SUITE_P(
    Rockets, Sweeps,
    ::testing::Values(SweepCase{"column rocket on 22",
                                100,
                                22,
                                {2, 12, 32, 42, 21, 23},
                                {{12, 9}, {32, 9}, {2, 18}, {42, 18}},
                                1},
                      SweepCase{"row rocket on 22",
                                102,
                                22,
                                {20, 21, 23, 24, 12, 32},
                                {{21, 12}, {23, 12}, {20, 24}, {24, 24}},
                                1},
                      // 0.5 s after the first break the sound may play again: 9 + 30 < 36.
                      SweepCase{"column rocket on the corner 0",
                                100,
                                0,
                                {10, 20, 30, 40, 1},
                                {{10, 9}, {20, 18}, {30, 27}, {40, 36}},
                                1},
                      SweepCase{"row rocket on the edge 44",
                                102,
                                44,
                                {40, 41, 42, 43, 34},
                                {{43, 12}, {42, 24}, {41, 36}, {40, 48}},
                                2},
                      SweepCase{
                          "column rocket on an empty column", 100, 3, {2, 4, 12, 14}, {}, 0}));

TEST_F(Items, RocketEffectLayoutsStandOnTheStationForOnePointTwoSeconds) {
    // The fire layout plays S_H for both kinds and gets its direction from the rotation, 90
    // degrees for the column. The crush layout stays unrotated and has a sequence for each
    // direction.
    struct Case {
        int kind;
        float fireRotation;
        const char* crushSequence;
    } cases[] = {{100, 90, "S_S"}, {102, 0, "S_H"}};
    for (const auto& c : cases) {
        ASSERT_NE(trayItem(c.kind), nullptr);
        ASSERT_TRUE(dropAt(22));
        auto* crush = childOfKind<CrushRocket>(layer);
        auto* fire = childOfKind<RocketFire>(layer);
        ASSERT_NE(crush, nullptr) << c.kind;
        ASSERT_NE(fire, nullptr) << c.kind;
        for (Node* n : {static_cast<Node*>(crush), static_cast<Node*>(fire)}) {
            EXPECT_EQ(n->getLocalZOrder(), 105);
            EXPECT_EQ(n->getPosition(), layer->stationForKey(22)->getPosition());
        }
        EXPECT_FLOAT_EQ(fire->getRotation(), c.fireRotation);
        EXPECT_FLOAT_EQ(crush->getRotation(), 0);
        EXPECT_EQ(LayoutAnimations::of(crush)->getRunningSequenceName(), c.crushSequence);
        EXPECT_EQ(LayoutAnimations::of(fire)->getRunningSequenceName(), "S_H");
        // The layer drops both effects while the test still runs, so the raw pointers must not be
        // used after the wait; the weak ones turn null instead.
        WeakPtr<Node> wc(crush), wf(fire);
        // 1.2 s are 72 frames: both effects must be there after 71 and gone one frame later. The
        // next round relies on this, since childOfKind would otherwise return the old effect.
        frames(71);
        EXPECT_NE(wc.get(), nullptr);
        frames(1);
        EXPECT_EQ(wc.get(), nullptr) << c.kind;
        EXPECT_EQ(wf.get(), nullptr) << c.kind;
    }
}

TEST_F(Items, ShatteredDiceLeaveNineFragmentsEachAndOneBreakSoundPerHalfSecond) {
    put(10, 2);
    put(11, 3);
    put(12, 4);
    forget();
    const int before = fragmentCount(layer);
    layer->clearOneDiceEffect(10);
    layer->clearOneDiceEffect(11);
    // Two dice at nine fragments each.
    EXPECT_EQ(fragmentCount(layer) - before, 18);
    EXPECT_FALSE(occupied(10));
    EXPECT_FALSE(occupied(11));
    EXPECT_EQ(sounds("shaizipolie.mp3"), 1);
    frames(29);
    layer->clearOneDiceEffect(12);
    EXPECT_EQ(sounds("shaizipolie.mp3"), 1) << "0.5 s have not passed";
    frames(1);
    // The silent break still removed the die, so key 12 needs a new one. That this next break
    // sounds at frame 30 shows the half second runs from the last sound played, not from the last
    // die broken.
    put(12, 4);
    layer->clearOneDiceEffect(12);
    EXPECT_EQ(sounds("shaizipolie.mp3"), 2);
    // Keys without a die, off the board or negative: nothing at all.
    forget();
    for (int k : {10, 5, 19, -1, 45, 99}) layer->clearOneDiceEffect(k);
    EXPECT_EQ(sounds("shaizipolie.mp3"), 0);
    // Fragments go after their flight and shatter animation and one more second.
    frames(180);
    EXPECT_EQ(fragmentCount(layer), before);
}

TEST_F(Items, FragmentsScatterFromTheFourCornersWithThreeGameDraws) {
    put(22, 3);
    Sprite* source = layer->diceOnKey(22);
    GameRandom::instance().seed(99);
    // A second generator with the same seed replays the draws that initSuikuai makes. Order
    // matters: scale, then corner, then rotation. An additional or swapped draw in the layer would
    // put the two out of step and fail here or in the following rounds.
    GameRandom reference;
    reference.seed(99);
    for (int i = 0; i < 12; ++i) {
        Sprite* f = Sprite::create("0.png");
        layer->initSuikuai(f, source);
        // The remainder 0, 1 or 2 gives a scale of 2/3, 1 or 4/3.
        const float scale = float(reference.draw() % 3 + 2) / 3.0f;
        const int corner = reference.draw() % 4;
        const float rotation = float(reference.draw() % 360);
        static const Vec2 offsets[4] = {{20, 20}, {80, 20}, {80, 80}, {50, 80}};
        EXPECT_FLOAT_EQ(f->getScale(), scale);
        EXPECT_FLOAT_EQ(f->getRotation(), rotation);
        EXPECT_EQ(f->getPosition(), source->getPosition() - Vec2(46.5f, 51.5f) + offsets[corner]);
    }
}

// --- UFO -------------------------------------------------------------------------------------

struct UfoCase {
    const char* what;
    std::vector<int> dice;
    // Seeds the system random device, which is separate from the GameRandom that the fragments
    // draw from.
    uint64_t seed;
    std::vector<int> picks;  // in the order they go: the first four of more, else all
};

class Ufo : public OverlayFixture, public ::testing::WithParamInterface<UfoCase> {};

TEST_P(Ufo, PicksAreFixedByTheRandomDeviceAndVanishOnTime) {
    const UfoCase& c = GetParam();
    for (int k : c.dice) put(k, 1 + (k % 5));
    ASSERT_NE(trayItem(101), nullptr);
    // Installed after the board and tray are set up, right before the drop, so draws made during
    // setup cannot shift the picks.
    RandomDevice::install(std::make_shared<SeededRandomDevice>(c.seed));
    ASSERT_TRUE(dropAt(22));
    std::map<int, int> expected;
    // Up to four dice go one after another: three dice vanish at frames 114, 126 and 138, and a
    // fourth would go at 150, within the 200 watched. With more than four, the four picks share
    // frame 84, so only which keys were picked is checked there, not their order.
    for (size_t i = 0; i < c.picks.size(); ++i)
        expected[c.picks[i]] = c.dice.size() > 4 ? 84  // all together, 1.4 s after the drop
                                                 : 114 + 12 * int(i);  // 0.2 i + 1.9 s
    auto seen = watchClears(
        this, c.dice, 200, [this](int n) { frames(n); },
        [this](int k) { return !occupied(k) && valueAt(k) == 0; });
    EXPECT_EQ(seen, expected) << c.what;
    // The device is installed through a static call and would outlast this test, so the case's
    // seed is replaced before leaving.
    RandomDevice::install(std::make_shared<SeededRandomDevice>(7));
}

// Five and four dice sit on either side of the limit: five lose four at once and keep one, four
// lose all of them in turn. The two nine-dice cases differ only in the seed, which shows that the
// device alone decides the picks.
INSTANTIATE_TEST_SUITE_P(
    Picks, Ufo,
    ::testing::Values(
        UfoCase{"nine dice", {0, 4, 11, 13, 21, 23, 33, 40, 44}, 5, {13, 44, 23, 21}},
        UfoCase{
            "nine dice, another device", {0, 4, 11, 13, 21, 23, 33, 40, 44}, 6, {13, 33, 21, 0}},
        UfoCase{"five dice", {1, 12, 30, 34, 43}, 11, {34, 1, 30, 43}},
        UfoCase{"exactly four", {1, 12, 30, 34}, 11, {34, 12, 1, 30}},
        UfoCase{"three dice", {2, 24, 41}, 3, {2, 24, 41}}, UfoCase{"one die", {10}, 3, {10}}));

TEST_F(Items, UfoOnAnEmptyBoardOnlySoundsAndFliesAway) {
    ASSERT_NE(trayItem(101), nullptr);
    forget();
    ASSERT_TRUE(dropAt(22));
    Node* ufo = nullptr;
    // On departure the UFO gives up its key as name, so it can be found only by the leaving mark,
    // tag 999 with the name Garbage.
    for (const auto& c : layer->getChildren())
        if (c->getTag() == 999 && c->getName() == "Garbage") ufo = c.get();
    ASSERT_NE(ufo, nullptr) << "the departing UFO is marked leaving";
    WeakPtr<Node> w(ufo);
    EXPECT_EQ(sounds("music/ufo.mp3"), 1);
    EXPECT_EQ(sounds("jiguang.mp3"), 1);
    EXPECT_EQ(sounds("shaizipolie.mp3"), 0);
    // Frames add up from the drop: huang.mp3 at 10 + 7 + 1 = 18, uforemove.mp3 at 18 + 101 + 1 =
    // 120, and the removal at 120 + 29 + 1 = 150. Each step stops one frame short first, so an
    // early event fails as well as a late one.
    frames(10);
    EXPECT_EQ(ufo->getLocalZOrder(), 105);
    frames(7);
    EXPECT_EQ(sounds("huang.mp3"), 0);
    frames(1);
    EXPECT_EQ(sounds("huang.mp3"), 1);
    frames(101);
    EXPECT_EQ(sounds("music/uforemove.mp3"), 0);
    frames(1);
    EXPECT_EQ(sounds("music/uforemove.mp3"), 1);
    const Vec2 start = ufo->getPosition();
    frames(29);
    ASSERT_NE(w.get(), nullptr);
    // One frame before the end of a 30-frame flight at steady speed, 1/30 of the way is left; the
    // limit of 1/20 leaves a little room.
    EXPECT_LT((w->getPosition() - Vec2(500, 0)).length(), (start - Vec2(500, 0)).length() / 20)
        << "flies to (500, 0) in 0.5 s";
    frames(1);
    EXPECT_EQ(w.get(), nullptr) << "gone 2.5 s after the drop";
}

TEST_F(Items, DepartingUfoIsNoLongerTheDieOnItsKey) {
    put(0, 2);
    ASSERT_NE(trayItem(101), nullptr);
    ASSERT_TRUE(dropAt(22));
    EXPECT_EQ(layer->diceOnKey(22), nullptr);
    EXPECT_FALSE(occupied(22));
    // A die dropped on the freed station is the one its key finds; clearing the key again
    // takes that die, never the UFO.
    Sprite* die = put(22, 4);
    EXPECT_EQ(layer->diceOnKey(22), die);
    layer->clearOneDiceEffect(22);
    EXPECT_EQ(die->getParent(), nullptr);
    // The station is empty now, so this call has to find nothing, even though the UFO was dropped
    // on the same key and is still on the layer.
    layer->clearOneDiceEffect(22);
    int leaving = 0;
    // Each child tagged as leaving adds one; the UFO should be the only one.
    for (const auto& c : layer->getChildren()) leaving += c->getTag() == 999;
    EXPECT_EQ(leaving, 1);
}

TEST_F(Items, UfoTargetTakenByAMergeIsLeftToItsOwnRemoval) {
    // 10 and 11 hold 2s; a 2 dropped on 12 before the UFO's clear takes them into a merge.
    put(10, 2);
    put(11, 2);
    ASSERT_NE(trayItem(101), nullptr);
    RandomDevice::install(std::make_shared<SeededRandomDevice>(1));
    ASSERT_TRUE(dropAt(33));
    // The merge has to be over before the UFO starts clearing at frame 114. This wait, the drop
    // and the 18 frames after it stay well below that.
    frames(24);  // the next piece
    traySingle(2);
    ASSERT_TRUE(dropAt(12));
    frames(18);
    // Three 2s have become one 3 on the key of the dropped die, and both UFO targets have left
    // their stations.
    EXPECT_EQ(valueAt(12), 3);
    EXPECT_FALSE(occupied(10));
    // Runs past frames 114 and 126, when the UFO would clear its two picks.
    frames(200);
    EXPECT_EQ(valueAt(12), 3) << "the merged die is no target of the UFO";
    RandomDevice::install(std::make_shared<SeededRandomDevice>(7));
}

// --- seven-merge blast ------------------------------------------------------------------------

struct GroupCase {
    // Neighbours follow the centre in a fixed order of key offsets: +11, -9, -11, +9 for the
    // diagonals, then -1, +1, +10, -10 for the sides. Those off the board are skipped. For 14, the
    // keys 25, 5 and 15 do not exist, as columns end at 4, which leaves 3, 23, 13, 24 and 4.
    int centre;
    std::vector<int> order;
};

class BlastGroup : public OverlayFixture, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(BlastGroup, CentreFirstThenTheDiagonalsAndSidesThatExist) {
    const GroupCase& c = GetParam();
    // Every station holds a die, so a key can be absent from the list only because it lies outside
    // the board.
    fillBoard();
    // Only the gathering step is called; the dice stay in place and deleteVec can be read at
    // leisure.
    layer->boomSpritePushBack(layer->diceOnKey(c.centre));
    std::vector<int> keys;
    for (auto& w : layer->deleteVec) keys.push_back(std::stoi(w->getName()));
    EXPECT_EQ(keys, c.order);
}

INSTANTIATE_TEST_SUITE_P(Areas, BlastGroup,
                         ::testing::Values(GroupCase{22, {22, 33, 13, 11, 31, 21, 23, 32, 12}},
                                           GroupCase{0, {0, 11, 1, 10}},
                                           GroupCase{4, {4, 13, 3, 14}},
                                           GroupCase{40, {40, 31, 41, 30}},
                                           GroupCase{44, {44, 33, 43, 34}},
                                           GroupCase{14, {14, 3, 23, 13, 24, 4}}));

struct BlastCase {
    const char* what;
    int drop;
    std::vector<int> sevens;
    std::map<int, int> others;
    // Holds the blast area and also the stations of the sevens that merged. Those may lie outside
    // the area, so they are empty because their die flew off, not because of the blast.
    std::vector<int> freedAfter;
    std::vector<int> keptAfter;
};

class Blast : public OverlayFixture, public ::testing::WithParamInterface<BlastCase> {};

TEST_P(Blast, ClearsTheThreeByThreeAreaAndBlocksTouchesForThreeSeconds) {
    const BlastCase& c = GetParam();
    // Together with the dropped seven these form the merge that sets off the blast; the other dice
    // are there to be hit or spared.
    for (int k : c.sevens) put(k, 7);
    for (auto [k, v] : c.others) put(k, v);
    traySingle(7);
    ASSERT_TRUE(dropAt(c.drop));
    frames(18);  // the sevens fly into the dropped one
    forget();
    frames(23);
    // Collected one frame before the blast, while the dice can still be looked up by key. The
    // references keep them alive for the checks on their leaving marks. Stations emptied by the
    // merge have no die and are passed over.
    std::vector<RefPtr<Sprite>> area;
    for (int k : c.freedAfter)
        if (Sprite* d = layer->diceOnKey(k)) area.emplace_back(d);
    EXPECT_EQ(layer->getChildByName("swallow"), nullptr);
    frames(1);  // 0.4 s after the merge
    for (int k : c.freedAfter) EXPECT_FALSE(occupied(k)) << c.what << " key " << k;
    for (int k : c.keptAfter) EXPECT_TRUE(occupied(k)) << c.what << " key " << k;
    collect();
    int stops = 0, effectStops = 0;
    // Stopping everything and stopping only the effects are separate log entries: the blast may
    // cut other effects but must leave the music alone.
    for (auto& e : log) {
        stops += e["kind"].asString() == "stopAll";
        effectStops += e["kind"].asString() == "stopEffects";
    }
    EXPECT_EQ(stops, 0) << "the music plays on";
    EXPECT_EQ(effectStops, 1);
    EXPECT_EQ(sounds("music/mofangbaozha.mp3"), 1);
    EXPECT_FALSE(layer->isScheduled("itselfCopy"));
    // The dice stay visible while they fly out, keyless.
    for (auto& d : area) {
        EXPECT_EQ(d->getParent(), layer);
        EXPECT_EQ(d->getName(), "Garbage");
        EXPECT_EQ(d->getTag(), 999);
    }
    // From here on the test no longer keeps the dice alive.
    area.clear();

    auto* effect = childOfKind<RotiDiceLayer>(layer);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->getLocalZOrder(), 100);
    const Vec2 centre = layer->stationForKey(c.drop)->getPosition();
    EXPECT_EQ(effect->getPosition(), Vec2(centre.x, centre.y - 7));
    Node* blocker = layer->getChildByName("swallow");
    ASSERT_NE(blocker, nullptr);
    EXPECT_EQ(blocker->getLocalZOrder(), 300);
    // Touches go nowhere: the tray piece does not move.
    ASSERT_NE(traySingle(3), nullptr);          // 20 frames
    // The target is a station the blast has just freed, so only the blocker can make this drop
    // fail. The same drop succeeds further down once the blocker is gone.
    EXPECT_FALSE(dropAt(c.freedAfter.back()));  // 10 frames
    // The blocker stays 180 frames. The new tray piece and the failed drop used 20 + 10 of them,
    // so these 149 reach frame 179 and the next one ends it.
    frames(180 - 30 - 1);
    EXPECT_NE(layer->getChildByName("swallow"), nullptr);
    frames(1);
    EXPECT_EQ(layer->getChildByName("swallow"), nullptr) << "3 s after the blast";
    EXPECT_EQ(childOfKind<RotiDiceLayer>(layer), nullptr);
    EXPECT_TRUE(dropAt(c.freedAfter.back()));
    frames(600);
    int garbage = 0;
    for (const auto& ch : layer->getChildren()) garbage += ch->getName() == "Garbage";
    EXPECT_EQ(garbage, 0) << "the fly-outs end";
}

// In the corner, the area of 0 is just 0, 1, 10 and 11; key 2 is freed because its seven merged,
// while 12 and 20 stand outside and stay. Around 22, key 20 is freed by the merge in the same way,
// and 24, 2 and 42, two steps from the centre, are kept.
INSTANTIATE_TEST_SUITE_P(Places, Blast,
                         ::testing::Values(BlastCase{"corner",
                                                     0,
                                                     {1, 2},
                                                     {{10, 3}, {11, 4}, {20, 5}, {12, 6}},
                                                     {0, 1, 2, 10, 11},
                                                     {20, 12}},
                                           BlastCase{"centre",
                                                     22,
                                                     {21, 20},
                                                     {{33, 1},
                                                      {13, 2},
                                                      {11, 3},
                                                      {31, 4},
                                                      {23, 5},
                                                      {32, 6},
                                                      {12, 1},
                                                      {24, 2},
                                                      {2, 3},
                                                      {42, 4}},
                                                     {22, 21, 20, 33, 13, 11, 31, 23, 32, 12},
                                                     {24, 2, 42}}));

TEST_F(Items, BlastOfADieThatIsNoLongerTheSevenOnItsKeyDoesNothing) {
    Sprite* removed = put(22, 7);
    // Once the die is freed this yields null, so the blast below is also called without a die.
    WeakPtr<Sprite> gone(removed);
    layer->clearOneDiceEffect(22);
    Sprite* renamed = put(23, 7);
    renamed->setName("Garbage");
    renamed->setTag(999);
    // Still the die on its key, but its value rules it out.
    Sprite* notSeven = put(24, 6);
    // Lies next to both 23 and 24, so a blast started from either die would take it along.
    put(14, 1);
    forget();
    for (Node* m : {static_cast<Node*>(gone.get()), static_cast<Node*>(renamed),
                    static_cast<Node*>(notSeven)})
        layer->sevenMergeBlast(layer->stationForKey(22)->getPosition(), m);
    EXPECT_EQ(layer->getChildByName("swallow"), nullptr);
    EXPECT_TRUE(occupied(24));
    EXPECT_TRUE(occupied(14));
    EXPECT_EQ(sounds("music/mofangbaozha.mp3"), 0);
}

TEST_F(Items, TouchBlockerTakesTapsAndDoesNothing) {
    traySingle(2);
    layer->addSwallow(199, 0);
    auto* blocker = dynamic_cast<Button*>(layer->getChildByName("swallow"));
    ASSERT_NE(blocker, nullptr);
    EXPECT_EQ(blocker->getOpacity(), 0);
    EXPECT_FLOAT_EQ(blocker->getScale(), 1.5f);
    EXPECT_EQ(blocker->getPosition(), layer->getContentSize().center());
    // The same drop is tried with and without the blocker. That it works after the removal shows
    // that nothing else was in the way and that the piece was still in the tray.
    EXPECT_FALSE(dropAt(22));
    EXPECT_FALSE(occupied(22));
    layer->removeChildByName("swallow");
    EXPECT_TRUE(dropAt(22));
}
