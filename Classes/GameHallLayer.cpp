/*
 * Runs the play board: stations come from a property list, a piece of one or two dice waits in the
 * tray, and laid dice merge in groups of three or more. Stations record occupancy, while a die is
 * a child sprite with its key as name and its value as tag; board() joins both into a BoardModel
 * for rule checks. Control goes from onTouchEnded to canLayOn, then through timers to clearSort,
 * clearDeleteVec and chainStep. deleteVec and searchedVec are scratch lists shared by these steps,
 * so a search starts by clearing them.
 */
#include "GameHallLayer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "AudioCtrl.h"
#include "DiceShape.h"
#include "DropGesture.h"
#include "GameState.h"
#include "LoadccbInstance.h"
#include "LoadingScene.h"
#include "NewPlayerLead.h"
#include "SmallPaperPlane.h"
#include "SpecialEfficiency.h"
#include "Station.h"
#include "UserBehaviorNative.h"

using namespace stage;

namespace {

// Above the resting dice (55 minus key), the merge glow (99), the merge copy (100) and the paper
// plane (102), so the piece being dragged is drawn over them.
constexpr int kTrayZ = 104;
const Size kCell(BoardModel::kCellWidth, BoardModel::kCellHeight);

}  // namespace

GameHallLayer* GameHallLayer::create() { return makeAutoreleased<GameHallLayer>(); }

bool GameHallLayer::init() { return Layer::init(); }

stage::Node* GameHallLayerLoader::load() { return GameHallLayer::create(); }

// Gives each timer a key of its own, such as "mergeCheck#0" and then "chain#1", so that several
// timers of one sort can be pending together. The counter is shared by all sorts and never goes
// back.
std::string GameHallLayer::timerKey(const char* what) {
    static uint64_t sequence = 0;
    return std::string(what) + "#" + std::to_string(sequence++);
}

// --- layout requests -----------------------------------------------------------------------

bool GameHallLayer::bindMember(const std::string& name, Node* node) {
    // A node of the wrong kind is logged and stores null, but the name is still reported as
    // handled, so users of these members test for null.
    auto sprite = [&](RefPtr<Sprite>& member) {
        auto* s = dynamic_cast<Sprite*>(node);
        if (!s)
            STAGE_LOGE("play layout: member \"%s\" is a %s, not a picture", name.c_str(),
                       node->kindName());
        member = s;
        return true;
    };
    auto any = [&](RefPtr<Node>& member) {
        member = node;
        return true;
    };
    if (name == "boardBK") return sprite(boardBK);
    if (name == "blackBz") {
        auto* c = dynamic_cast<LayerColor*>(node);
        if (!c)
            STAGE_LOGE("play layout: member \"blackBz\" is a %s, not a colour layer",
                       node->kindName());
        blackBz = c;
        return true;
    }
    if (name == "nShape") return any(nShape);
    if (name == "nodeTopNode") return any(nodeTopNode);
    if (name == "labcurScore") return any(labcurScore);
    if (name == "labhighScore") return any(labhighScore);
    if (name == "topParent") return any(topParent);
    if (name == "lyBoardBK") return any(lyBoardBK);
    if (name == "lyBoard") return any(lyBoard);
    if (name == "mainlyezi") return any(mainlyezi);
    if (name == "pause") return any(pause);
    if (name == "blackBox") return sprite(blackBox);
    if (name == "jiangbei") return sprite(jiangbei);
    if (name == "bigDuck") return sprite(bigDuck);
    if (name == "lyPause") return any(lyPause);
    if (name == "yuan") return sprite(yuan);
    if (name == "nodeTongzx") return any(nodeTongzx);
    if (name == "bar") return any(bar);
    if (name == "shockNode") return any(shockNode);
    if (name == "yin") return sprite(yin);
    if (name == "yin1") return sprite(yin1);
    return false;
}

Button::Handler GameHallLayer::resolveButtonHandler(const std::string& name) {
    if (name == "OnClickCCBButtonClose")
        return [this](Ref* sender, ControlEvent e) { btnPauseCloseCallFunc(sender, e); };
    return nullptr;
}

void GameHallLayer::btnPauseCloseCallFunc(Ref*, ControlEvent) {}

void GameHallLayer::layoutLoaded(Node*) {
    // A second run would load the stations again and start the music, the actions and the
    // listeners a second time.
    if (started_) return;
    started_ = true;
    GameState* gs = GameState::getInstance();
    gs->playLayer = this;
    gs->boardOrigin = shockNode ? shockNode->getPosition() : Vec2();
    if (gs->ratingShowPending) {
        // Both flags are cleared before the layout is loaded, so a load that fails is not tried
        // again by the next play layer.
        gs->ratingShowPending = false;
        gs->ratingDue = false;
        if (Node* grade = LoadccbInstance::getInstance()->loadFromCCB("wuxing.ccbi", nullptr)) {
            addChild(grade, 200, "wuxing");
            runLayoutSequence(grade, "in");
        }
    }
    sceneInitFunc();
    initSmallPaperPlane();
    if (gs->firstSceneOfLaunch) {
        UserBehaviorNative::FirebaseLogS("game_start", "", "");
        // Cleared here so that a later play layer does not log another start.
        gs->firstSceneOfLaunch = false;
    }
    gs->startSchedule();
}

// --- start and heads-up ----------------------------------------------------------------------

void GameHallLayer::sceneInitFunc() {
    // The order matters: initUI makes duckBar, loadStations fills the board and initScore makes
    // the score label. initNewLead comes last because it uses the bar and restores the saved game
    // into the stations before it builds the first piece.
    startCustonListener();
    initUI();
    audioCtl();
    loadStations();
    initScore();
    initNewLead();
}

void GameHallLayer::startCustonListener() {
    auto& events = Director::instance().getEventDispatcher();
    static const char* names[] = {
        "saveToFile",    "startRota",     "shockNodes",    "randomChoice1", "randomChoice2",
        "randomChoice3", "randomChoice4", "randomChoice5", "randomChoice6", "resue"};
    // Drops the listeners of an earlier play layer under the same names; otherwise one event would
    // be handled by both layers.
    for (const char* n : names) events.removeCustomEventListeners(n);
    // Listeners carry this layer as owner: an event that arrives after the layer is gone does
    // nothing (the next play layer replaces them, but not before it is built).
    events.addCustomEventListener(
        "saveToFile", [this](EventCustom*) { GameState::getInstance()->saveInfoToFile(stations); },
        this);
    events.addCustomEventListener(
        "startRota", [this](EventCustom*) { allDiceMove(); }, this);
    events.addCustomEventListener(
        "shockNodes", [this](EventCustom*) { shockNodes(); }, this);
    for (int i = 1; i <= 6; ++i) {
        // "randomChoice1" gives kind 100 and "randomChoice6" gives 105. createRandomChoice takes a
        // kind other than zero in place of the random one.
        int kind = 99 + i;
        // Events 1 to 3 are the ones the duck's item choice sends, so only these take the duck
        // away.
        bool duck = i <= 3;
        events.addCustomEventListener(
            "randomChoice" + std::to_string(i),
            [this, kind, duck](EventCustom*) {
                if (duck) removeDuck();
                removeChoiceAndSaveInfo(kind);
            },
            this);
    }
    events.addCustomEventListener(
        "resue", [this](EventCustom*) { clearAndRescue(); }, this);
}

void GameHallLayer::initUI() {
    // With equal orders in the layout, lyPause ends two above blackBz.
    if (lyPause) lyPause->setLocalZOrder(lyPause->getLocalZOrder() + 200);
    if (blackBz) blackBz->setLocalZOrder(blackBz->getLocalZOrder() + 198);
    if (nodeTongzx) nodeTongzx->setLocalZOrder(7);
    if (bigDuck) bigDuck->setName("bigDuck");
    if (yuan) yuan->setLocalZOrder(4);
    addDuckSilhouette();
    if (nShape) nShape->setName("nodeShape");
    duckBar = ProgressBar::create("progress2.png");
    // GameState and the bar start from zero together; the tutorial in initNewLead raises both to
    // 85.
    GameState::getInstance()->duckPercent = 0;
    duckBar->setPercentage(0);
    if (bar) {
        duckBar->setPosition(bar->getContentSize().center() + Vec2(26, 0));
        bar->addChild(duckBar, 2);
    }
}

void GameHallLayer::audioCtl() { AudioCtrl::applySoundSwitch(); }

void GameHallLayer::initSmallPaperPlane() {
    AudioCtrl::playMusic("beijing.mp3", true);
    // The delay comes first in the sequence, so the first plane appears after 120 s and not at the
    // start.
    runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(120), CallFunc::create([this] {
                             if (SmallPaperPlane* plane = SmallPaperPlane::create()) {
                                 plane->setName("PaperPlane");
                                 addChild(plane, 102);
                             }
                         }))));
    for (Sprite* s : {yin.get(), yin1.get()}) {
        if (!s) continue;
        // One swing takes 3 + 3 + 4 = 10 s and ends at 0, so the next round starts without a jump.
        s->runAction(RepeatForever::create(Sequence::create(
            RotateTo::create(3, 2), RotateTo::create(3, -2), RotateTo::create(4, 0))));
    }
}

void GameHallLayer::initNewLead() {
    GameState* gs = GameState::getInstance();
    if (stations.empty()) {
        // Without a board there is nothing to play; do not end (and clear) a saved game.
        STAGE_LOGE("the board has no stations; no tray piece is built");
        return;
    }
    if (gs->tutorialStep == 4) {
        gs->duckPercent = 85;
        if (duckBar) duckBar->setPercentage(85);
        NewPlayerLead::create()->newOneLead(nShape.get(), stations, duckBar, bigDuck.get());
    }
    // Once a piece has been built, a new play layer starts on the empty board from loadStations
    // and leaves the saved game unread.
    if (gs->firstPieceBuilt) {
        createRandomChoice(0);
        return;
    }
    // The saved game has to be in the stations first, because the kind of the new piece depends on
    // the free stations and on the score.
    gs->loadFromFile(stations);
    createRandomChoice(0);
    taskScoreChange(0);
}

// --- board -----------------------------------------------------------------------------------

void GameHallLayer::loadStations() {
    ValueVector rows = PropertyList::readArray("stationPoints.plist");
    if (rows.empty())
        STAGE_LOGE("board file \"stationPoints.plist\" is missing, unreadable or empty");
    for (size_t i = 0; i < rows.size(); ++i) {
        const ValueVector& cells = rows[i].asArray();
        for (size_t j = 0; j < cells.size(); ++j) {
            char text[32];
            // Row and column are joined as text and read back as a decimal number: row 2, column 3
            // is "23" and key 23, while row 0, column 4 is "04" and key 4. Keys stay unique and
            // readable this way as long as a row has at most ten columns.
            snprintf(text, sizeof text, "%i%i", int(i), int(j));
            int key = std::atoi(text);
            const Value& cell = cells[j];
            float x = cell["x"].asFloat(), y = cell["y"].asFloat();
            (void)cell["z"].asFloat();
            Station* s = Station::create(Vec2(x, y), false, true, kCell);
            // A station that cannot be made is left out, and its key then counts as not on the
            // board.
            if (!s) continue;
            s->setStationType(false);
            s->setTag(key);
            s->setKey(text);
            // The list keeps the file order, which decides the landing station when several match;
            // the index serves lookups by key. Both must be filled and cleared together.
            stations.emplace_back(s);
            stationIndex_[key] = s;
            addChild(s, 2);
        }
    }
}

// Returns null for a key without a station, which is how a partner key beyond the edge of the
// board shows up.
Station* GameHallLayer::stationForKey(int key) const {
    auto it = stationIndex_.find(key);
    return it == stationIndex_.end() ? nullptr : it->second.get();
}

// Builds a snapshot: occupancy comes from the stations, values from the die sprites. Later changes
// do not reach a copy already taken, so a new one is built after the board has changed.
BoardModel GameHallLayer::board() const {
    BoardModel b;
    for (const auto& w : stations)
        if (Station* s = w.get()) {
            b.addStation(s->getTag());
            b.setOccupied(s->getTag(), s->getStationType());
        }
    // The first resting die per key in child order, as diceOnKey finds it.
    std::array<bool, BoardModel::kKeys> seen{};
    for (const auto& c : getChildren()) {
        const int k = BoardModel::keyOfText(c->getName());
        // Skips children whose name is no key, such as "prompt" or "Garbage", further dice on a
        // key already seen, and dice that are flying away after a merge.
        if (k < 0 || seen[size_t(k)] || c->getTag() == BoardModel::kLeavingTag) continue;
        auto* die = dynamic_cast<Sprite*>(c.get());
        // A station is not a die, even where it passes the Sprite cast.
        if (!die || dynamic_cast<Station*>(die)) continue;
        seen[size_t(k)] = true;
        b.setValue(k, die->getTag());
    }
    return b;
}

// Applies the same tests as board(): the name is the key, the die is not leaving and it is no
// station. If the two drifted apart, a group found in the model could be turned into the wrong
// sprites.
Sprite* GameHallLayer::dieOn(const Node* layer, int key) {
    if (!layer || !BoardModel::isKey(key)) return nullptr;
    std::string name = BoardModel::keyText(key);
    for (const auto& c : layer->getChildren())
        if (c->getName() == name && c->getTag() != BoardModel::kLeavingTag)
            if (auto* s = dynamic_cast<Sprite*>(c.get()); s && !dynamic_cast<Station*>(s)) return s;
    return nullptr;
}

bool GameHallLayer::indectInclude(Station* s, const Vec2& p) const {
    return s && BoardModel::over(s->getPosition(), p) && !s->getStationType();
}

int GameHallLayer::convertType(const std::string& o) { return BoardModel::orientationOffset(o); }

bool GameHallLayer::isfind(int key) const {
    Station* s = stationForKey(key);
    return s && !s->getStationType();
}

void GameHallLayer::setHasFriendKey() {
    // One snapshot serves the whole loop, since setting the friend mark changes neither occupancy
    // nor values. The key text may have a leading zero, so "04" is read as 4.
    const BoardModel b = board();
    for (auto& w : stations)
        if (Station* s = w.get()) s->setHasFriend(b.hasFriend(std::atoi(s->getmKey().c_str())));
}

// --- placement -------------------------------------------------------------------------------

bool GameHallLayer::indectIncludeTwo(Station* s, const Vec2& p1, const Vec2& p2,
                                     const std::string& o, DiceShape*) const {
    return fitsTwo(board(), s, p1, p2, o);
}

// Tests s as the place of the first die and the station at key plus offset as that of the second;
// an offset of 10 would pair key 23 with key 33. The model must accept the pair, and each point
// must lie over its own station. The board is passed in so that a search over all stations builds
// it once.
bool GameHallLayer::fitsTwo(const BoardModel& b, Station* s, const Vec2& p1, const Vec2& p2,
                            const std::string& o) const {
    if (!s) return false;
    const int offset = BoardModel::orientationOffset(o);
    if (!b.fitsPair(s->getTag(), offset)) return false;
    Station* partner = stationForKey(s->getTag() + offset);
    return partner && BoardModel::over(s->getPosition(), p1) &&
           BoardModel::over(partner->getPosition(), p2);
}

// Returns the first station in list order that takes the piece, or null. A single die is judged by
// p1 alone. showPrompt and canLayOn both ask here, so the marks follow the same rule as the
// landing.
Station* GameHallLayer::landingStation(const BoardModel& b, DiceShape* piece, const Vec2& p1,
                                       const Vec2& p2) const {
    const bool two = piece->getShapeKind() == 2;
    for (auto& w : stations) {
        Station* s = w.get();
        if (!s) continue;
        if (two ? fitsTwo(b, s, p1, p2, piece->getNowRotiType())
                : b.isFree(s->getTag()) && BoardModel::over(s->getPosition(), p1))
            return s;
    }
    return nullptr;
}

void GameHallLayer::clearPrompt() {
    // Removing one child per name is enough, because showPrompt clears the old marks before it
    // adds new ones.
    for (const char* n : {"promptTop", "promptDown", "prompt"}) removeChildByName(n);
}

void GameHallLayer::showPrompt(DiceShape* piece, const Vec2& p1, const Vec2& p2) {
    auto mark = [this](Station* s, const char* name) {
        Sprite* p = Sprite::create("tishi.png");
        p->setPosition(s->getPosition() + Vec2(0, -3));
        addChild(p, 4, std::string(name));
    };
    Station* s = landingStation(board(), piece, p1, p2);
    clearPrompt();
    if (!s) return;
    if (piece->getShapeKind() == 2) {
        mark(s, "promptTop");
        // The partner exists here: landingStation returns a station for a pair only after fitsTwo
        // has found both.
        mark(stationForKey(s->getTag() + convertType(piece->getNowRotiType())), "promptDown");
    } else {
        mark(s, "prompt");
    }
}

// Moves the die to a point 10 above the station and lets it settle, 0.15 s each. These 0.3 s match
// the wait before the merge check in canLayOn. Name and tag are set at once, since they are what
// makes the sprite a die for board() and dieOn.
void GameHallLayer::placeDie(Sprite* die, Station* s, int key, const Vec2& from, int value,
                             bool landingSound) {
    WeakPtr<Sprite> weak(die);
    die->setContentSize(kCell);
    die->setPosition(from);
    die->runAction(Sequence::create(MoveTo::create(0.15f, s->getPosition() + Vec2(0, 10)),
                                    CallFunc::create([weak, key, landingSound] {
                                        // On the way the die keeps the order its caller gave it;
                                        // after the move it takes its resting order, for example
                                        // 32 for key 23. Smaller keys are drawn in front.
                                        if (Sprite* d = weak.get()) d->setLocalZOrder(55 - key);
                                        if (landingSound)
                                            AudioCtrl::playEffect("shaizifangxia.mp3");
                                    }),
                                    MoveBy::create(0.15f, Vec2(0, -10))));
    die->setTag(value);
    if (value == 7)
        die->runAction(RepeatForever::create(SpecialEfficiency::instance()->shaiziFunc()));
    die->setName(BoardModel::keyText(key));
}

// Lays the piece on the board, or returns false with the board unchanged so that the caller can
// put it back in the tray. On success the piece is replaced by separate die sprites, its stations
// become occupied, and the merge check or the item effect follows.
bool GameHallLayer::canLayOn(DiceShape* piece, const Vec2& p1, const Vec2& p2) {
    if (!piece) return false;
    // removeChild below gives up the layer's reference; this one keeps the piece alive until the
    // method returns.
    RefPtr<DiceShape> keep(piece);
    const bool two = piece->getShapeKind() == 2;
    Station* target = landingStation(board(), piece, p1, p2);
    if (!target) return false;
    const int k = target->getTag();
    const int z = piece->getLocalZOrder();
    if (!two) {
        int v = piece->getTopColorType();
        Sprite* die = SpecialEfficiency::instance()->createDiceWithShadow(v);
        placeDie(die, target, k, p1, v, true);
        addChild(die, z);
        removeChild(piece);
        // Marked at once, before the die has finished its move, so nothing else can be laid here
        // meanwhile.
        target->setStationType(true);
        // Dice wait for their landing before they are checked for a merge. Values from 100 up take
        // effect immediately through checkItemEffect.
        if (v < 100) {
            WeakPtr<Node> weak(die);
            scheduleOnce(
                [this, weak, k](float) {
                    Node* d = weak.get();
                    // During the 0.3 s the die may have been removed, or merged and renamed
                    // "Garbage". Only a die still resting on its key starts a search.
                    if (!d || d->getParent() != this || d->getName() != BoardModel::keyText(k))
                        return;
                    float delay = 0;
                    clearSort(d, delay);
                },
                0.3f, timerKey("mergeCheck"));
        } else {
            checkItemEffect(v, target);
        }
    } else {
        const int k2 = k + convertType(piece->getNowRotiType());
        // Not null, because landingStation accepted the pair with this partner.
        Station* partner = stationForKey(k2);
        int a = piece->getTopColorType(), b = piece->getDownColrType();
        Sprite* first = SpecialEfficiency::instance()->createDiceWithShadow(a);
        placeDie(first, target, k, p1, a, false);
        addChild(first, z);
        removeChild(piece);
        target->setStationType(true);
        Sprite* second = SpecialEfficiency::instance()->createDiceWithShadow(b);
        placeDie(second, partner, k2, p2, b, true);
        addChild(second, z);
        partner->setStationType(true);
        WeakPtr<Node> wa(first), wb(second);
        // Both dice share one timer because they are not independent: checkTwoDice decides which
        // is searched first.
        scheduleOnce([this, wa, wb](float) { checkTwoDice(wa, wb); }, 0.3f, timerKey("mergeCheck"));
    }
    // The tutorial follows every placement.
    GameState* gs = GameState::getInstance();
    if (gs->tutorialStep < 0) {
        removeChildByName("hand");
        removeChildByName("newone");
    } else {
        NewPlayerLead::create()->newOneLead(nShape.get(), stations, duckBar, bigDuck.get());
    }
    return true;
}

// --- merging ---------------------------------------------------------------------------------

bool GameHallLayer::isSearched(Node* die) const {
    for (auto& w : searchedVec)
        if (w.get() == die) return true;
    return false;
}

// Extends the shared lists with the group around d. The caller has already put the start die into
// both, and its key goes into the search as visited. Keys that come back are turned into sprites
// again through diceOnKey.
void GameHallLayer::checkDeleteStation(Node* d) {
    if (!d) return;
    const int k = BoardModel::keyOfText(d->getName());
    if (k < 0) return;
    BoardModel b = board();
    // d is the die that counts for this key, even if board() picked another sprite there or none.
    b.setValue(k, d->getTag());
    std::vector<int> group, searched;
    for (auto& w : searchedVec)
        if (Node* n = w.get()) searched.push_back(BoardModel::keyOfText(n->getName()));
    const size_t before = searched.size();
    b.searchGroup(k, group, searched);
    // Entries before this index were in searchedVec already. With only the start die listed,
    // before is 1, and three new keys are added from indices 1 to 3.
    for (size_t i = before; i < searched.size(); ++i)
        searchedVec.emplace_back(diceOnKey(searched[i]));
    for (int g : group) deleteVec.emplace_back(diceOnKey(g));
}

// Searches from one resting die and merges its group at once. The delay tells the caller how long
// to wait before searching another die: 0.3 s if a group of three or more was found, otherwise
// none.
void GameHallLayer::clearSort(Node* die, float& delay) {
    deleteVec.clear();
    searchedVec.clear();
    deleteVec.emplace_back(die);
    searchedVec.emplace_back(die);
    checkDeleteStation(die);
    // Must be read before clearDeleteVec, which can empty the list.
    delay = deleteVec.size() >= 3 ? 0.3f : 0.0f;
    clearDeleteVec(die);
}

// Turns the found group into points and a new die on the station of p, or into a blast. With fewer
// than three dice, no station under p or a merge the model refuses, both lists are cleared and the
// board stays as it is.
void GameHallLayer::clearDeleteVec(Node* p) {
    // The start die's key and station are taken before the group is renamed.
    const int key = p ? BoardModel::keyOfText(p->getName()) : BoardModel::kNoKey;
    Station* S = key >= 0 ? stationForKey(key) : nullptr;
    if (!p || !S) {
        deleteVec.clear();
        searchedVec.clear();
        return;
    }
    const std::string text = BoardModel::keyText(key);
    lastMergePosition = S->getPosition();
    lastMergeZ = p->getLocalZOrder();
    // Entries whose die is gone are dropped, and the references keep the others alive while they
    // are renamed and sent off.
    std::vector<RefPtr<Node>> group;
    for (auto& w : deleteVec)
        if (Node* n = w.get()) group.emplace_back(n);
    if (group.size() < 3) {
        deleteVec.clear();
        searchedVec.clear();
        return;
    }
    AudioCtrl::playEffect("music/jindong.mp3");
    GameState* gs = GameState::getInstance();
    // Read now, because the loop over the group overwrites this tag and addScore needs the old
    // value for its chips.
    const int e = p->getTag();
    const Vec2 target = p->getPosition();
    // Index 1 exists, since groups under three have returned above. Index 0 is the start die.
    const BoardModel::Merge merge = BoardModel::mergeOf(group[1]->getTag(), int(group.size()));
    if (!merge.merges) {
        deleteVec.clear();
        searchedVec.clear();
        return;
    }
    // The total rises at once; the figure on screen follows when the chips of addScore arrive.
    gs->score += merge.points;
    if (merge.blast) {
        for (auto& q : group) {
            // The start die stays in place as the centre while the others fly into it for 0.2 s.
            // sevenMergeBlast receives it 0.4 s after the merge.
            if (q.get() == p) continue;
            if (Station* qs = stationForKey(BoardModel::keyOfText(q->getName())))
                qs->setStationType(false);
            q->setTag(BoardModel::kLeavingTag);
            q->setName("Garbage");
            q->runAction(Sequence::create(MoveTo::create(0.2f, target), RemoveSelf::create()));
        }
        WeakPtr<Node> weak(p);
        Vec2 centre = lastMergePosition;
        // Each group of sevens has its own timer: two blasts may be pending at once.
        scheduleOnce([this, weak, centre](float) { sevenMergeBlast(centre, weak.get()); }, 0.4f,
                     timerKey("itselfCopy"));
        return;
    }
    const int n = int(group.size());
    for (auto& q : group) {
        if (Station* qs = stationForKey(BoardModel::keyOfText(q->getName())))
            qs->setStationType(false);
        // Changed before the flight, so that board() and dieOn ignore the die while it is still
        // visible, and its freed station can be used again.
        q->setTag(BoardModel::kLeavingTag);
        q->setName("Garbage");
        AudioCtrl::playEffect("vorpel.mp3");
        q->runAction(Sequence::create(MoveTo::create(0.2f, target), RemoveSelf::create()));
    }
    addScore(n, e);
    deleteVec.clear();
    searchedVec.clear();
    // The loop freed this station with the rest of the group. The new die takes it now, otherwise
    // the next piece could land on top of it.
    S->setStationType(true);

    const int v = merge.made;
    Sprite* N = SpecialEfficiency::instance()->createDiceWithShadow(v);
    N->setTag(v);
    N->setName(text);
    N->setContentSize(kCell);
    N->setPosition(S->getPosition());
    if (v == 7) N->runAction(RepeatForever::create(SpecialEfficiency::instance()->shaiziFunc()));
    addChild(N, 55 - key);

    char name[64];
    // For a merged value of 3 these names are luminescence3_1.png and, further down,
    // ui1/dice3_1.png.
    snprintf(name, sizeof name, "luminescence%d_1.png", v);
    Sprite* glow = Sprite::create(name);
    glow->setName("newShadow");
    glow->setPosition(S->getPosition());
    glow->setScale(1.1f);
    addChild(glow, 99);

    snprintf(name, sizeof name, "ui1/dice%d_1.png", v);
    std::string copyPicture = name;
    Sprite* copy = Sprite::create(copyPicture);
    copy->setName("newSpCopy");
    copy->setPosition(S->getPosition() + Vec2(0, 60));
    addChild(copy, 100);
    WeakPtr<Sprite> wGlow(glow), wCopy(copy);
    // The copy waits 0.1 s and drops the 60 it started above the station. Then the glow goes, the
    // plain picture returns, and the copy stays longer for larger groups: 0.15 s for three dice,
    // 0.25 s for five.
    copy->runAction(Sequence::create(
        DelayTime::create(0.1f),
        Spawn::create(MoveBy::create(0.2f, Vec2(0, -60)),
                      Repeat::create(SpecialEfficiency::instance()->huangFunc(v), 2)),
        CallFunc::create([wGlow] {
            if (Sprite* g = wGlow.get()) g->removeFromParent();
        }),
        CallFunc::create([wCopy, copyPicture] {
            if (Sprite* c = wCopy.get()) c->setTexture(copyPicture);
        }),
        DelayTime::create(n * 0.05f), RemoveSelf::create()));

    WeakPtr<Node> wN(N), wc(copy), wg(glow);
    // After 0.3 s the old dice have finished their 0.2 s flight and removed themselves, and the
    // new die is tested for a further group.
    scheduleOnce([this, wN, key, wc, wg](float) { chainStep(wN, key, wc, wg); }, 0.3f,
                 timerKey("chain"));
}

// Repeats the search from the die a merge has made. A further merge schedules this step again, so
// a chain goes on until the group is smaller than three or ends in a blast. If the die is gone or
// renamed by now, only the leftover copy and glow are hidden.
void GameHallLayer::chainStep(WeakPtr<Node> die, int key, WeakPtr<Node> copy, WeakPtr<Node> glow) {
    Node* N = die.get();
    if (N && N->getParent() == this && N->getName() == BoardModel::keyText(key)) {
        deleteVec.clear();
        searchedVec.clear();
        deleteVec.emplace_back(N);
        searchedVec.emplace_back(N);
        checkDeleteStation(N);
        clearDeleteVec(N);
        return;
    }
    if (Node* c = copy.get()) c->setOpacity(0);
    if (Node* g = glow.get()) g->setOpacity(0);
}

// Checks the two dice of a pair one after the other, the lower value first. For values 5 and 2 the
// 2 is searched first, and the 5 follows once a merge of the first has had its time.
void GameHallLayer::checkTwoDice(WeakPtr<Node> wa, WeakPtr<Node> wb) {
    auto resting = [this](Node* d) {
        return d && d->getParent() == this && BoardModel::keyOfText(d->getName()) >= 0 &&
               BoardModel::isDieValue(d->getTag());
    };
    Node* A = wa.get();
    Node* B = wb.get();
    if (!resting(A) && !resting(B)) return;
    // One die is already gone or is not a die value; the other is then searched alone, with no
    // second step to wait for.
    if (!resting(A) || !resting(B)) {
        float unused = 0;
        clearSort(resting(A) ? A : B, unused);
        return;
    }
    // With equal values B goes first. If both belong to one group, that merge renames A, and the
    // name test in the second step then ends the check.
    Node* L = A->getTag() < B->getTag() ? A : B;
    Node* H = L == A ? B : A;
    WeakPtr<Node> wh(H);
    std::string hName = H->getName();
    float t = 0;
    clearSort(L, t);
    Node* timeCarrier = boardBK ? static_cast<Node*>(boardBK.get()) : this;
    // t is 0.3 s when the first search found a group and 0 otherwise, so the second search sees
    // the board after the first merge.
    timeCarrier->runAction(
        Sequence::create(DelayTime::create(t), CallFunc::create([this, wh, hName] {
                             // The glow and copy of the first merge go before the second search
                             // may add its own under the same names.
                             removeChildByName("newShadow");
                             removeChildByName("newSpCopy");
                             Node* h = wh.get();
                             if (!h || h->getParent() != this || h->getName() != hName) return;
                             float unused = 0;
                             clearSort(h, unused);
                         })));
}

// --- scoring ---------------------------------------------------------------------------------

void GameHallLayer::showStoredBest() {
    if (bestScoreLabel && topParent && bestScoreLabel->getParent() == topParent.get())
        bestScoreLabel->setString(std::to_string(Settings::instance().getInt("BestScore")));
}

void GameHallLayer::addDuckSilhouette() {
    if (!yuan) return;
    Sprite* shadow = Sprite::create("duck_silhouette.png");
    if (!shadow) return;
    shadow->setName("duckSilhouette");
    shadow->setPosition(yuan->getContentSize().center());
    yuan->addChild(shadow, 1);
    // Polled each frame: the duck and the score figure come and go from several places.
    WeakPtr<Sprite> weak(shadow);
    shadow->schedule(
        [this, weak](float) {
            // Shown only while there is neither a duck on this layer nor a score figure on yuan.
            if (Sprite* s = weak.get())
                s->setVisible(!getChildByName("DuckAlive") && yuan && !yuan->getChildByName("man"));
        },
        0, "duckSilhouette");
}

void GameHallLayer::initScore() {
    int best = Settings::instance().getInt("BestScore");
    bestScoreLabel =
        Label::createWithBMFont("fonts/Font1.fnt", std::to_string(best), TextAlignment::Left, 0);
    if (labhighScore) bestScoreLabel->setPosition(labhighScore->getPosition());
    Label* current = Label::createWithBMFont("fonts/Font0.fnt", "0", TextAlignment::Left, 0);
    GameState::getInstance()->scoreLabel = current;
    if (labcurScore) current->setPosition(labcurScore->getPosition());
    if (topParent) {
        topParent->addChild(bestScoreLabel, 3);
        topParent->addChild(current, 3);
        topParent->setName("topParent");
    }
    current->setName("GSI->_now");
}

void GameHallLayer::addScore(int n, int v) {
    GameState* gs = GameState::getInstance();
    Label* label = gs->scoreLabel.get();
    // The figure on screen can lag behind the score while chips are flying. With 90 shown and a
    // score of 120, the change passed on is 30; without a label it is the whole score.
    int shown = label ? std::atoi(label->getString().c_str()) : 0;
    taskScoreChange(gs->score - shown);
    if (n < 1) return;
    // The chips are children of this layer, so the target is converted from world coordinates into
    // the layer's own.
    Vec2 dest =
        nodeTongzx ? convertToNodeSpace(nodeTongzx->getWorldPosition()) + Vec2(0, -12) : Vec2();
    char name[64];
    for (int i = 0; i < n; ++i) {
        snprintf(name, sizeof name, "ui1/fei%d.png", v);
        Sprite* chip = Sprite::create(name);
        addChild(chip, lastMergeZ - 1);
        chip->setPosition(lastMergePosition);
        snprintf(name, sizeof name, "copyDice%d", i);
        chip->setName(name);
        // Chips start 0.1 s apart: the first after 0.06 s, the third after 0.26 s. The actions
        // given to a chip run side by side, each with its own delay.
        chip->runAction(Sequence::create(DelayTime::create(0.1f * i + 0.06f),
                                         SpecialEfficiency::instance()->dropFunc(v)));
        const bool last = i == n - 1;
        chip->runAction(Sequence::create(DelayTime::create(0.1f * i + 0.06f),
                                         EaseExponentialOut::create(MoveTo::create(0.6f, dest)),
                                         CallFunc::create([this, last] {
                                             GameState* g = GameState::getInstance();
                                             // Reads the current total and not an amount per chip,
                                             // so points from a merge made meanwhile are included.
                                             if (Label* l = g->scoreLabel.get())
                                                 l->setString(std::to_string(g->score));
                                             // Runs once per merge, when the last chip has
                                             // arrived.
                                             if (last) manFunc();
                                         })));
        Sprite* shade = Sprite::create("ui1/jintouying.png");
        shade->setOpacity(0);
        shade->setPosition(Vec2(chip->getContentSize().width * 0.5f - 30, -50));
        chip->addChild(shade, 2);
        shade->runAction(Sequence::create(DelayTime::create(0.2f * i + 0.06f), FadeIn::create(0.1f),
                                          RemoveSelf::create()));
        static const float xs[3] = {5, 15, -15};
        float x = xs[GameRandom::instance().draw() % 3];
        // The removal has to come after the flight, or the callback that updates the label would
        // be lost. Chip 0 arrives at 0.66 s and goes at 0.7 s; chip 4 arrives at 1.06 s and goes
        // at 1.18 s.
        chip->runAction(Sequence::create(
            DelayTime::create(0.12f * i + 0.5f),
            Spawn::create(MoveBy::create(0.2f, Vec2(x, -70)), ScaleTo::create(0.2f, 0.6f)),
            RemoveSelf::create()));
        WeakPtr<Sprite> wc(chip);
        chip->runAction(
            Sequence::create(DelayTime::create(0.17f * i + 0.5f), CallFunc::create([wc] {
                                 // Order 6 is one below the 7 that initUI gives nodeTongzx.
                                 if (Sprite* c = wc.get()) c->setLocalZOrder(6);
                             })));
    }
}

// --- tray ------------------------------------------------------------------------------------

Vec2 GameHallLayer::trayPosition() const {
    // Used for a new piece and for one that could not be laid. Without nShape it falls back to a
    // fixed point at half the design width of 640.
    return nShape ? nShape->getPosition() + Vec2(0, 5) : Vec2(320, 220);
}

// Chooses between a single die (1) and a pair (2) from the state of the board: state 0 ends the
// game, state 1 allows singles only, and state 2 leaves it to chance. An n other than zero
// replaces the result, but the board check with its side effects still runs.
int GameHallLayer::getDiceShapetype(int n) {
    int b = checkBlankStation();
    int kind = 1;
    if (b == 0) {
        toGameOver();
    } else if (b == 2) {
        GameState* gs = GameState::getInstance();
        auto& rnd = GameRandom::instance();
        int s = gs->score;
        // The share of pairs grows with the score: about half up to 300, 60 percent up to 900 and
        // 70 percent above.
        if (s <= 300) {
            rnd.seed(uint32_t(SpecialEfficiency::getNowTime()));
            kind = rnd.draw() % 2 == 1 ? 2 : 1;
        } else if (s <= 900) {
            kind = rnd.draw() % 100 >= 40 ? 2 : 1;
        } else {
            kind = rnd.draw() % 100 >= 30 ? 2 : 1;
        }
        // checkBlankStation sets this flag when fewer than seven stations are free. It replaces
        // the draw above with one at 70 percent pairs, then waits to be set again by the next
        // check.
        if (lowSpace) {
            kind = rnd.draw() % 100 >= 30 ? 2 : 1;
            lowSpace = false;
        }
    }
    return n != 0 ? n : kind;
}

void GameHallLayer::createRandomChoice(int n) {
    int kind = getDiceShapetype(n);
    DiceShape* piece = DiceShape::create(kind);
    if (!piece) return;
    AudioCtrl::playEffect("diushaizi.mp3");
    piece->initChoiceWithType();
    // From now on initNewLead no longer reads the saved game.
    GameState::getInstance()->firstPieceBuilt = true;
    // onTouchEnded and removeChoiceAndSaveInfo find the tray piece by this name, so there should
    // be only one child with it.
    piece->setName("choiceNodeExit");
    addChild(piece, kTrayZ);
    piece->setPosition(trayPosition());

    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this, piece](Touch* t) {
        // Refusing here means the later move and end handlers do not run for this touch, so the
        // piece cannot be moved while the duck lead is active.
        if (GameState::getInstance()->duckLeadActive) return false;
        Vec2 p = piece->convertToNodeSpace(t->getLocation());
        const Size& s = piece->getContentSize();
        if (!Rect(0, 0, s.width, s.height).contains(p)) return false;
        // A move begins: the effects it can show decode meanwhile.
        const BoardModel b = board();
        LoadingScene::MoveOutlook move;
        move.trayKind = piece->getShapeKind();
        move.highestValue = std::max(piece->getTopColorType(), piece->getDownColrType());
        for (int key = 0; key < BoardModel::kKeys; ++key)
            move.highestValue = std::max(move.highestValue, b.value(key));
        move.freeStations = b.freeCount();
        move.duckPercent = GameState::getInstance()->duckPercent;
        LoadingScene::requestEffectSheets(move);
        return true;
    };
    listener->onTouchMoved = [this, piece](Touch* t) {
        removeChildByName("hand");
        Vec2 d = t->getDelta();
        piece->setPosition(piece->getPosition() + d);
        // Compared with the movement of one event and not with the whole way. A touch in which no
        // event exceeds the threshold counts as a tap when it ends.
        if (std::abs(d.x) > DropGesture::kDragThreshold ||
            std::abs(d.y) > DropGesture::kDragThreshold) {
            dragged = true;
            // Both lifts happen in the same event, so the first real movement raises the piece by
            // twice kLiftStep. The flags prevent a further rise until onTouchEnded resets them.
            if (!lifted) {
                piece->setPositionY(piece->getPositionY() + DropGesture::kLiftStep);
                lifted = true;
            }
            if (!liftedAgain) {
                piece->setPositionY(piece->getPositionY() + DropGesture::kLiftStep);
                liftedAgain = true;
            }
        }
        Node* top = piece->getChildByName("nodeTop");
        Node* down = piece->getChildByName("nodeDown");
        // The points are taken from the two halves, so they follow the rotation of the piece.
        // onTouchEnded takes them the same way; if they differed, the marks would not show where
        // the piece lands.
        Vec2 p1 = top ? top->getWorldPosition() : piece->getWorldPosition();
        Vec2 p2 = (piece->getShapeKind() == 2 && down) ? down->getWorldPosition() : Vec2();
        showPrompt(piece, convertToNodeSpace(p1), convertToNodeSpace(p2));
    };
    listener->onTouchEnded = [this, piece](Touch*) { onTouchEnded(piece); };
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener,
                                                                                     piece);
}

void GameHallLayer::onTouchEnded(DiceShape* piece) {
    // Laying a piece can run item effects and tutorial steps; the reference keeps the layer alive
    // until this handler has finished.
    RefPtr<GameHallLayer> keepSelf(this);
    clearPrompt();
    lifted = false;
    liftedAgain = false;
    // A touch without a drag turns the piece. The landing test still follows, and where no station
    // lies under the piece it fails and returns it to the tray.
    if (!dragged) piece->roTaMove();
    dragged = false;
    Node* top = piece->getChildByName("nodeTop");
    Node* down = piece->getChildByName("nodeDown");
    Vec2 p1 = convertToNodeSpace(top ? top->getWorldPosition() : piece->getWorldPosition());
    Vec2 p2 = (piece->getShapeKind() == 2 && down) ? convertToNodeSpace(down->getWorldPosition())
                                                   : Vec2();
    if (!canLayOn(piece, p1, p2)) {
        piece->setPosition(trayPosition());
        return;
    }
    Node* timeCarrier = boardBK ? static_cast<Node*>(boardBK.get()) : this;
    // The merge check comes 0.3 s after the landing, so at 0.4 s its first merge has already freed
    // stations when the next piece is chosen.
    timeCarrier->runAction(Sequence::create(DelayTime::create(0.4f), CallFunc::create([this] {
                                                // A piece that arrived meanwhile (an item from the
                                                // duck) stays; no second piece.
                                                if (!getChildByName("choiceNodeExit"))
                                                    createRandomChoice(0);
                                            })));
}

void GameHallLayer::removeChoiceAndSaveInfo(int n) {
    // The old piece has to go first, since the new one gets the same name and place.
    removeChildByName("choiceNodeExit");
    createRandomChoice(n);
}

// --- dead ends and scatter -------------------------------------------------------------------

int GameHallLayer::checkBlankStation() {
    setHasFriendKey();
    const BoardModel b = board();
    // Kept for the next random draw in getDiceShapetype, even when this check ends in state 0 or
    // 1.
    if (b.freeCount() < 7) lowSpace = true;
    const int kind = b.classify();
    // Only state 1, where a single die still fits but a pair does not, goes on to the help below.
    if (kind != 1) return kind;
    if (getChildByName("DuckAlive") && bigDuck)
        NewPlayerLead::create()->clickAction(bigDuck->getPosition() + Vec2(-30, 30), true);
    // Each check in state 1 uses up one unit, whether or not findCanAliveNum finds a value.
    if (hintBudget > 0) {
        findCanAliveNum();
        --hintBudget;
    }
    return 1;
}

void GameHallLayer::findCanAliveNum() {
    // A hint of 0 means none was found and leaves an earlier value in place.
    if (const int hint = board().deadEndHint()) GameState::getInstance()->nextSingleValue = hint;
}

Action* GameHallLayer::myActionDrop(int mode) {
    static const Vec2 moves1[8] = {{4, -5}, {-3, 2}, {-3, 3}, {2, -4},
                                   {-4, 3}, {1, -2}, {1, 2},  {2, 1}};
    static const Vec2 moves0[8] = {{-5, -2}, {3, 4}, {-2, -1}, {4, 2},
                                   {-3, -4}, {2, 2}, {-1, -1}, {2, 0}};
    const Vec2* m = mode == 1 ? moves1 : moves0;
    // Each table adds up to zero in both directions, so a die shakes around its place without
    // drifting. One round is 8 x 0.02 = 0.16 s, and 15 rounds take 2.4 s.
    return Repeat::create(
        Sequence::create({MoveBy::create(0.02f, m[0]), MoveBy::create(0.02f, m[1]),
                          MoveBy::create(0.02f, m[2]), MoveBy::create(0.02f, m[3]),
                          MoveBy::create(0.02f, m[4]), MoveBy::create(0.02f, m[5]),
                          MoveBy::create(0.02f, m[6]), MoveBy::create(0.02f, m[7])}),
        15);
}

// Shakes each resting die and, after 1 s, bursts it along a curve while the shaking goes on.
// Station positions and die values are read before the lists are emptied, so the actions no longer
// need them.
void GameHallLayer::allDiceMove() {
    int found = 0;
    for (auto& w : stations) {
        Station* s = w.get();
        if (!s) continue;
        Sprite* die = diceOnKey(s->getTag());
        if (!die) continue;
        // Dice take the two shake tables in turn, so those next to each other in the list do not
        // move in step.
        die->runAction(myActionDrop(found % 2 == 0 ? 1 : 0));
        ++found;
        die->removeChildByName("shadow");
        BezierConfig path = SpecialEfficiency::instance()->tileBz(s->getPosition());
        die->runAction(
            Sequence::create(DelayTime::create(1),
                             Spawn::create(SpecialEfficiency::instance()->baozhaFunc(die->getTag()),
                                           BezierBy::create(0.7f, path))));
    }
    // Without stations no further piece can land, and a merge check still pending stops because
    // its key has no station. Both containers are emptied so that lookups by list and by key
    // agree.
    stations.clear();
    stationIndex_.clear();
}
