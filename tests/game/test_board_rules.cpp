// The board rules on a live play layer: placement, merging and chains, the two-dice order,
// sevens, scoring and the board classification, at frame precision.
#include "DropGesture.h"
#include "PlayLayerFixture.h"

using namespace stage;

using BoardRules = PlayLayerFixture;

// A key is row * 10 + column on a 5 x 5 grid, so units digits 5 to 9 name no station. Key 23 is
// column 3, row 2, and sits at x = 130 + 285 = 415 and y = 521 + 188 + 11 = 720.
TEST_F(BoardRules, StationsHaveKeysTagsAndGrid) {
    ASSERT_EQ(layer->stations.size(), 25u);
    const int expected[] = {0,  1,  2,  3,  4,  10, 11, 12, 13, 14, 20, 21, 22,
                            23, 24, 30, 31, 32, 33, 34, 40, 41, 42, 43, 44};
    for (size_t i = 0; i < 25; ++i) {
        Station* s = layer->stations[i].get();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getTag(), expected[i]);
        EXPECT_EQ(s->getmKey(), BoardModel::keyText(expected[i]));
        int col = expected[i] % 10, row = expected[i] / 10;
        EXPECT_FLOAT_EQ(s->getPosition().x, 130 + 95 * col);
        EXPECT_FLOAT_EQ(s->getPosition().y, 521 + 94 * row + 11);
    }
}

// isfind is true only for a station that exists and is free, which is why key 4 changes its answer
// once a die is put there. Stepping sideways off a row lands in a gap such as 5 or 15, or on -1,
// and is rejected without a separate edge check.
TEST_F(BoardRules, NeighbourQueriesAtTheEdges) {
    struct Case {
        int key;
        bool found;
    } cases[] = {{-1, false}, {0, true},   {4, true},  {5, false},
                 {9, false},  {15, false}, {44, true}, {45, false}};
    for (auto c : cases) EXPECT_EQ(layer->isfind(c.key), c.found) << c.key;
    put(4, 1);
    EXPECT_FALSE(layer->isfind(4));
    // The offset leads from a piece's first die to its second: "Left" on 20 reaches 21, "Top" on
    // 12 reaches 2. Any other word gives 99, which added to a key from 0 to 44 never names a
    // station.
    EXPECT_EQ(GameHallLayer::convertType("Top"), -10);
    EXPECT_EQ(GameHallLayer::convertType("Right"), -1);
    EXPECT_EQ(GameHallLayer::convertType("Down"), 10);
    EXPECT_EQ(GameHallLayer::convertType("Left"), 1);
    EXPECT_EQ(GameHallLayer::convertType("Up"), 99);
}

TEST_F(BoardRules, HasFriendDependsOnFreeOrthogonalNeighboursOnly) {
    // Station 20's neighbours are 10, 21 and 30; 19 is not a station.
    for (int k : {10, 21, 30}) put(k, 1);
    // The flag is stored on the stations, not worked out when it is read, so setHasFriendKey has
    // to run again after each change of the board.
    layer->setHasFriendKey();
    EXPECT_FALSE(layer->stationForKey(20)->getHasFriend());
    EXPECT_FALSE(layer->stationForKey(10)->getHasFriend());  // occupied
    // Emptying a station by hand takes two steps: removing the die, which is a child named after
    // its key, and clearing the station's occupied flag. Doing only the first would leave 21
    // counted as taken.
    layer->removeChildByName("21");
    layer->stationForKey(21)->setStationType(false);
    layer->setHasFriendKey();
    EXPECT_TRUE(layer->stationForKey(20)->getHasFriend());
}

// The box is centred 15 below the station, hence the -15 in each point. It reaches 46 to the right
// and 50 up from that centre, both inclusive; one unit more is outside.
TEST_F(BoardRules, HitTestBoxes) {
    Station* s00 = layer->stationForKey(0);
    Vec2 c = s00->getPosition();
    EXPECT_TRUE(layer->indectInclude(s00, c + Vec2(46, -15)));
    EXPECT_FALSE(layer->indectInclude(s00, c + Vec2(47, -15)));
    EXPECT_TRUE(layer->indectInclude(s00, c + Vec2(0, 50 - 15)));
    EXPECT_FALSE(layer->indectInclude(s00, c + Vec2(0, 51 - 15)));
}

TEST_F(BoardRules, OverlapBetweenRowsLandsOnTheLowerFreeRow) {
    Station* s00 = layer->stationForKey(0);
    Station* s10 = layer->stationForKey(10);
    // This point is 33 above station 0, or 48 above its box centre. Station 10 is 94 higher, so
    // the point is 61 below it and 46 below its box centre. Both distances are under 50, so the
    // two boxes overlap here.
    Vec2 p(s00->getPosition().x, s00->getPosition().y + 48 - 15);
    EXPECT_TRUE(layer->indectInclude(s00, p));
    EXPECT_TRUE(layer->indectInclude(s10, p));
    DiceShape* piece = traySingle(2);
    ASSERT_TRUE(layer->canLayOn(piece, p, Vec2()));
    EXPECT_EQ(valueAt(0), 2);
    EXPECT_EQ(valueAt(10), 0);
    // Station 0 is occupied now, so the same point falls through to station 10 instead of being
    // refused.
    piece = traySingle(3);
    ASSERT_TRUE(layer->canLayOn(piece, p, Vec2()));
    EXPECT_EQ(valueAt(10), 3);
}

TEST_F(BoardRules, TwoDicePiecesAtTheEdgesAndOnOccupiedStations) {
    // "Left" over column 4: the partner key has units digit 5, no station.
    DiceShape* piece = trayPair(1, 2);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->getNowRotiType(), "Left");
    // A refused drop changes nothing: the same piece is still in the tray and can be tried again.
    EXPECT_FALSE(dropAt(4));
    EXPECT_EQ(tray(), piece);
    // Over two stations of which one is occupied.
    put(11, 5);
    // Placement is all or nothing. Station 10 is free, but its partner 11 is taken, so no die may
    // be left on 10 either.
    EXPECT_FALSE(dropAt(10));
    EXPECT_FALSE(occupied(10));
    // A free pair takes it.
    EXPECT_TRUE(dropAt(20));
    EXPECT_EQ(valueAt(20), 1);
    EXPECT_EQ(valueAt(21), 2);
}

TEST_F(BoardRules, UprightPieceOverRowZeroIsRefused) {
    DiceShape* piece = trayPair(1, 2);
    // Four quarter turns; the first leaves "Left" for "Top".
    tap(piece->getWorldPosition());
    // The turn takes some frames, and the orientation is read after them.
    frames(10);
    ASSERT_EQ(piece->getNowRotiType(), "Top");
    // "Top" puts the second die at key - 10: from 2 that is -8, no station, while from 12 it is 2.
    EXPECT_FALSE(dropAt(2));
    EXPECT_TRUE(dropAt(12));
    EXPECT_EQ(valueAt(12), 1);
    EXPECT_EQ(valueAt(2), 2);
}

TEST_F(BoardRules, MergeCheckRunsEighteenFramesAfterTheDrop) {
    put(0, 2);
    put(1, 2);
    traySingle(2);
    ASSERT_TRUE(dropAt(2));
    // The drop's last frame has run; the check is due 0.3 s after the release.
    frames(17);
    // Frames run at 60 per second, so 0.3 s is 18 of them. Checking at 17 and again at 18 pins the
    // delay from both sides.
    EXPECT_EQ(valueAt(2), 2) << "merged a frame early";
    frames(1);
    EXPECT_EQ(valueAt(2), 3);
    EXPECT_EQ(valueAt(0), 0);
    EXPECT_EQ(valueAt(1), 0);
    EXPECT_FALSE(occupied(0));
    EXPECT_TRUE(occupied(2));
    // A merge scores the sum of the dice in the group, here 3 x 2, not the value of the new die.
    EXPECT_EQ(gs->score, 6);
}

// One board setup with one dropped single. expectKey is where the result must lie, and emptied
// lists the stations that must have lost both their die and their occupied flag.
struct MergeCase {
    const char* what;
    std::vector<std::pair<int, int>> board;  // key, value
    int dropKey, dropValue;
    int expectKey, expectValue;
    int expectScore;
    std::vector<int> emptied;
};

class MergeTable : public PlayLayerFixture, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeTable, Combines) {
    const MergeCase& c = GetParam();
    for (auto [k, v] : c.board) put(k, v);
    traySingle(c.dropValue);
    ASSERT_TRUE(dropAt(c.dropKey)) << c.what;
    // One second covers the first check at 18 frames and the follow-up merge of the chain case.
    frames(60);
    EXPECT_EQ(valueAt(c.expectKey), c.expectValue) << c.what;
    EXPECT_EQ(gs->score, c.expectScore) << c.what;
    for (int k : c.emptied) {
        EXPECT_EQ(valueAt(k), 0) << c.what << " key " << k;
        EXPECT_FALSE(occupied(k)) << c.what << " key " << k;
    }
}

// Groups are connected through shared edges. In the L case 21 does not touch 12 but is reached
// through 11, giving 4 x 3 = 12 points. In the chain case the 2s on 0, 1 and 2 become a 3 on 2,
// which joins the 3s on 12 and 22 to make a 4, scoring 6 and then 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTable,
    ::testing::Values(
        MergeCase{"two equal dice stay", {{0, 2}}, 1, 2, 1, 2, 0, {}},
        MergeCase{"three 3s", {{10, 3}, {11, 3}}, 12, 3, 12, 4, 9, {10, 11}},
        MergeCase{"four 3s in an L", {{10, 3}, {11, 3}, {21, 3}}, 12, 3, 12, 4, 12, {10, 11, 21}},
        MergeCase{"diagonal does not count", {{0, 5}, {12, 5}}, 1, 5, 1, 5, 0, {}},
        MergeCase{"three 6s make a 7", {{30, 6}, {31, 6}}, 32, 6, 32, 7, 18, {30, 31}},
        MergeCase{"chain 2s then 3s",
                  {{0, 2}, {1, 2}, {12, 3}, {22, 3}},
                  2,
                  2,
                  2,
                  4,
                  6 + 9,
                  {0, 1, 12, 22}}));

TEST_F(BoardRules, SevenRotatesWithoutShadow) {
    put(30, 6);
    put(31, 6);
    traySingle(6);
    ASSERT_TRUE(dropAt(32));
    frames(60);
    Sprite* seven = layer->diceOnKey(32);
    ASSERT_NE(seven, nullptr);
    // A die sprite's tag holds its value, while its name holds the key it lies on.
    EXPECT_EQ(seven->getTag(), 7);
    EXPECT_EQ(seven->getChildByName("shadow"), nullptr);
    EXPECT_GE(seven->getNumberOfRunningActions(), 1u);
}

TEST_F(BoardRules, ThreeSevensBlastTheirArea) {
    // Sevens on 12 and 13; the third lands on 14, the blast centre. 24 is in its 3 x 3 area,
    // 22 is not.
    put(22, 5);
    put(12, 7);
    put(13, 7);
    put(24, 1);
    traySingle(7);
    ASSERT_TRUE(dropAt(14));
    // The merge and the blast are separate steps: three 7s score 21 and leave a single 7 on 14,
    // and the stations around it stay untouched until the blast 24 frames later.
    frames(18);  // merge check: the sevens fly into 14, no 8
    EXPECT_EQ(gs->score, 21);
    EXPECT_EQ(valueAt(14), 7);
    EXPECT_FALSE(occupied(12));
    EXPECT_FALSE(occupied(13));
    frames(23);
    EXPECT_EQ(valueAt(14), 7) << "the blast comes 0.4 s after the merge";
    frames(1);
    EXPECT_FALSE(occupied(14));
    EXPECT_FALSE(occupied(24));  // k + 10 of 14
    EXPECT_TRUE(occupied(22));   // not a neighbour of 14
    EXPECT_NE(layer->getChildByName("swallow"), nullptr);
}

// The 3 on 30 is diagonal to the 3 on 21, so those two are not neighbours. Only the new 3 on 20
// links them, which makes the result depend on the 2s having merged there.
TEST_F(BoardRules, TwoDicePieceMergesTheLowerDieFirst) {
    // 2-3 piece on 20-21: the 2 completes 2s on 10, 0; the new 3 lands on 20 next to 30 (3)
    // and the piece's own 3 on 21, so the 3s combine on 20, where the 2 was placed.
    put(0, 2);
    put(10, 2);
    put(30, 3);
    trayPair(2, 3);
    ASSERT_TRUE(dropAt(20));
    frames(60);
    EXPECT_EQ(valueAt(20), 4);
    EXPECT_EQ(valueAt(21), 0);
    EXPECT_EQ(valueAt(30), 0);
    EXPECT_EQ(gs->score, 6 + 9);
}

// The 1 on 10 finds no partners, and the 4 on 11 joins 12 and 13. If the second die had to wait
// for a later check, 11 would still show a 4 at frame 18.
TEST_F(BoardRules, HigherDieIsCheckedAtOnceWhenTheLowerMakesNoGroup) {
    put(12, 4);
    put(13, 4);
    trayPair(1, 4);  // 1 on 10, 4 on 11
    ASSERT_TRUE(dropAt(10));
    frames(18);
    EXPECT_EQ(valueAt(11), 5) << "the 4 is checked in the same frame as the 1";
}

TEST_F(BoardRules, NextPieceComesFourTenthsAfterTheDrop) {
    traySingle(1);
    ASSERT_TRUE(dropAt(22));
    EXPECT_EQ(tray(), nullptr);
    // 0.4 s is 24 frames; the tray has to be empty through the 23rd and filled on the 24th.
    frames(23);
    EXPECT_EQ(tray(), nullptr);
    frames(1);
    EXPECT_NE(tray(), nullptr);
}

TEST_F(BoardRules, ItemPieceStartsItsEffectAtOnce) {
    put(2, 3);
    put(12, 3);
    put(32, 4);
    trayItem(100);  // column rocket
    ASSERT_TRUE(dropAt(22));
    // An item is used up by the drop and never occupies its station.
    EXPECT_FALSE(occupied(22));
    // The effect travels outwards along the column. 12 and 32, one row away, are cleared within 10
    // frames, and 2, two rows away, within 20.
    frames(10);
    EXPECT_FALSE(occupied(12));
    EXPECT_FALSE(occupied(32));
    frames(10);
    EXPECT_FALSE(occupied(2));
    EXPECT_EQ(gs->score, 0) << "no merge check for items";
}

// freeKeys lists the stations left empty. The rest are filled before checkBlankStation runs, and
// both its return value and the lowSpace flag it leaves behind are compared.
struct ClassifyCase {
    const char* what;
    std::vector<int> freeKeys;
    int expect;
    bool lowSpace;
};

class Classify : public PlayLayerFixture, public ::testing::WithParamInterface<ClassifyCase> {};

TEST_P(Classify, Board) {
    const ClassifyCase& c = GetParam();
    int v = 1;
    for (auto& w : layer->stations) {
        int k = w->getTag();
        // Cycles through 2, 3, 4, 5, 6, 1, so a 7 never appears on the board.
        if (std::find(c.freeKeys.begin(), c.freeKeys.end(), k) == c.freeKeys.end())
            put(k, 1 + (v++ % 6));
    }
    // Cleared first, so that a true value afterwards can only come from the call below.
    layer->lowSpace = false;
    EXPECT_EQ(layer->checkBlankStation(), c.expect) << c.what;
    EXPECT_EQ(layer->lowSpace, c.lowSpace) << c.what;
}

// The result is 0 with no free station, 1 when the free station has no free neighbour and 2 when
// two free ones touch. lowSpace is set with up to two free stations here and not with eight; the
// table does not pin the limit in between.
INSTANTIATE_TEST_SUITE_P(
    Cases, Classify,
    ::testing::Values(ClassifyCase{"one lonely free station", {22}, 1, true},
                      ClassifyCase{"two adjacent free stations", {22, 23}, 2, true},
                      ClassifyCase{"full board", {}, 0, true},
                      ClassifyCase{"many free", {0, 1, 2, 3, 4, 10, 11, 12}, 2, false}));

// Station 22 is the only free one, and a 3 dropped there would join the 3s on 21 and 12 into a
// group of three.
TEST_F(BoardRules, DeadEndHintForcesTheMissingValueAndSpendsItsBudget) {
    for (auto& w : layer->stations) {
        int k = w->getTag();
        if (k == 22) continue;
        put(k, (k % 2) ? 5 : 6);
    }
    // 21 (left) and 12 (down) of 22 hold 3s.
    layer->removeChildByName("21");
    layer->removeChildByName("12");
    put(21, 3);
    put(12, 3);
    // Zeroed so that the 3 read below must come from this check and not from an earlier one.
    gs->nextSingleValue = 0;
    EXPECT_EQ(layer->checkBlankStation(), 1);
    EXPECT_EQ(gs->nextSingleValue, 3);
    EXPECT_EQ(layer->hintBudget, 2);
    // One check has left a budget of 2. Three more are made, one beyond what is left, to show that
    // the budget stops at 0 and does not go negative.
    gs->nextSingleValue = 0;
    layer->checkBlankStation();
    layer->checkBlankStation();
    layer->checkBlankStation();
    EXPECT_EQ(layer->hintBudget, 0);
}

TEST_F(BoardRules, ScoreLabelShowsTheTotalWhenTheFirstChipArrives) {
    put(0, 2);
    put(1, 2);
    traySingle(2);
    ASSERT_TRUE(dropAt(2));
    frames(18);
    ASSERT_EQ(gs->score, 6);
    Label* label = gs->scoreLabel.get();
    ASSERT_NE(label, nullptr);
    // The score is added at the merge, but the label follows only when the first chip lands, so
    // for 0.66 s, about 40 frames, the two differ.
    EXPECT_EQ(label->getString(), "0");
    frames(40);  // first chip: 0.66 s after the merge
    EXPECT_EQ(label->getString(), "6");
}

TEST_F(BoardRules, ScatterEmptiesTheStationList) {
    put(0, 1);
    put(1, 2);
    layer->allDiceMove();
    EXPECT_TRUE(layer->stations.empty());
    // An emptied station list gives the same answer as a full board, so callers cannot tell the
    // two apart by the result alone.
    EXPECT_EQ(layer->checkBlankStation(), 0);
}

// The drop gesture lands on the station it names: next to the tray (a short first move, which
// must still count as a drag and not turn the piece), far from it, and with the piece left
// raised by a drag that was cancelled (nothing more to lift).
TEST_F(BoardRules, DropGestureLandsOnItsStationWhateverThePieceHasBeenLifted) {
    auto& events = Director::instance().getEventDispatcher();
    struct Case {
        int key;
        bool raisedBefore;
    } cases[] = {{2, false}, {43, false}, {20, false}, {2, true}, {43, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key) + (c.raisedBefore ? ", raised" : ""));
        DiceShape* piece = trayPair(3, 5);
        ASSERT_NE(piece, nullptr);
        if (c.raisedBefore) {
            // Begins a drag, moves it 10 up and cancels it. This leaves the piece in the tray with
            // both lift flags set, the state in which a new drag has nothing left to lift.
            const Vec2 at = piece->getWorldPosition();
            events.dispatchTouch(TouchPhase::Began, at);
            events.dispatchTouch(TouchPhase::Moved, at + Vec2(0, 10));
            events.dispatchTouch(TouchPhase::Cancelled, at + Vec2(0, 10));
            ASSERT_TRUE(layer->lifted && layer->liftedAgain);
        }
        // Read before the gesture, because the drop takes the piece out of the tray. If the short
        // first move were taken for a tap, the piece would turn and the 5 would miss the partner
        // station worked out from this orientation.
        const std::string before = piece->getNowRotiType();
        const auto path = DropGesture::path(layer, piece, c.key);
        // The path is one Began, kMoves moves and one Ended.
        ASSERT_EQ(path.size(), size_t(DropGesture::kMoves + 2));
        for (const auto& t : path) events.dispatchTouch(t.phase, t.point);
        frames(1);
        EXPECT_EQ(valueAt(c.key), 3);
        EXPECT_EQ(valueAt(layer->board().partnerOf(c.key, BoardModel::orientationOffset(before))),
                  5);
        // Gives the next piece time to reach the tray, then clears both stations by hand so that
        // each case starts on an empty board. The 3 and the 5 cannot merge, so both dice are still
        // there to remove.
        frames(60);
        for (int k :
             {c.key, layer->board().partnerOf(c.key, BoardModel::orientationOffset(before))})
            layer->diceOnKey(k)->removeFromParent(), layer->stationForKey(k)->setStationType(false);
    }
    // No station under the key, no piece: no touches at all.
    EXPECT_TRUE(DropGesture::path(layer, tray(), 5).empty());
    EXPECT_TRUE(DropGesture::path(layer, nullptr, 22).empty());
}

TEST_F(BoardRules, DropPromptsMarkWhereThePieceWouldLandAndGoOnRelease) {
    auto& events = Director::instance().getEventDispatcher();
    // The drop gesture without its release, then a frame: the piece hangs over `key`.
    auto dragOver = [&](DiceShape* piece, int key) {
        const auto path = DropGesture::path(layer, piece, key);
        ASSERT_FALSE(path.empty());
        // Stops one short of the end: the last touch of a path is the release, which would drop
        // the piece.
        for (size_t i = 0; i + 1 < path.size(); ++i)
            events.dispatchTouch(path[i].phase, path[i].point);
        frames(1);
    };
    dragOver(traySingle(2), 22);
    Node* prompt = layer->getChildByName("prompt");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->getPosition(), layer->stationForKey(22)->getPosition() + Vec2(0, -3));
    EXPECT_EQ(prompt->getLocalZOrder(), 4);
    // Releases the piece where it hangs. The prompt must be gone and the die placed within this
    // very dispatch, with no frame in between.
    events.dispatchTouch(TouchPhase::Ended, tray()->getWorldPosition());
    EXPECT_EQ(layer->getChildByName("prompt"), nullptr);
    EXPECT_EQ(valueAt(22), 2);

    // The next piece needs 24 frames to arrive, so 30 leave one in the tray for the second drag.
    frames(30);
    dragOver(trayPair(1, 3), 31);  // "Left": the second die over 32
    Node* top = layer->getChildByName("promptTop");
    Node* down = layer->getChildByName("promptDown");
    ASSERT_NE(top, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(top->getPosition(), layer->stationForKey(31)->getPosition() + Vec2(0, -3));
    EXPECT_EQ(down->getPosition(), layer->stationForKey(32)->getPosition() + Vec2(0, -3));
    // Moved over nothing: the prompts go.
    events.dispatchTouch(TouchPhase::Moved, Vec2(600, 1300));
    EXPECT_EQ(layer->getChildByName("promptTop"), nullptr);
    EXPECT_EQ(layer->getChildByName("promptDown"), nullptr);
    // Ends the drag, so that no touch is left open when the test finishes.
    events.dispatchTouch(TouchPhase::Ended, Vec2(600, 1300));
}

TEST_F(BoardRules, MergeLeavesAGlowAndAFallingCopyThatGoAway) {
    put(0, 2);
    put(1, 2);
    traySingle(2);
    ASSERT_TRUE(dropAt(2));
    // Stops on the merge frame itself, when the glow and the copy have just been created and still
    // have their starting position and scale.
    frames(18);
    const Vec2 s = layer->stationForKey(2)->getPosition();
    Node* glow = layer->getChildByName("newShadow");
    Node* copy = layer->getChildByName("newSpCopy");
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(glow->getPosition(), s);
    EXPECT_EQ(glow->getLocalZOrder(), 99);
    EXPECT_FLOAT_EQ(glow->getScale(), 1.1f);
    EXPECT_EQ(copy->getPosition(), s + Vec2(0, 60));
    EXPECT_EQ(copy->getLocalZOrder(), 100);
    frames(6 + 6);  // the 0.1 s wait, then half of the 0.2 s fall
    // Halfway through its fall the copy must be strictly between its start, 60 above the station,
    // and the station itself. This shows that it moves gradually and does not jump.
    EXPECT_LT(copy->getPositionY(), s.y + 60);
    EXPECT_GT(copy->getPositionY(), s.y);
    frames(120);
    EXPECT_EQ(layer->getChildByName("newShadow"), nullptr);
    EXPECT_EQ(layer->getChildByName("newSpCopy"), nullptr);
    EXPECT_EQ(valueAt(2), 3) << "the real die stays underneath";
}
