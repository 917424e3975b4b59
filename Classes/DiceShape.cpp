#include "DiceShape.h"

#include <cstdio>

#include "AudioCtrl.h"
#include "BoardModel.h"
#include "GameState.h"
#include "PieceOdds.h"
#include "SpecialEfficiency.h"
#include "Station.h"

using namespace stage;

namespace {

const stage::Size kDie(BoardModel::kCellWidth, BoardModel::kCellHeight);
// The throw animation of a die picture, stopped when the die lands so that the resting
// picture is not overwritten by the throw's remaining frames.
constexpr int kThrowTag = 0x7410;
const Vec2 kEntryOffset(100, -300);

std::string diePicture(int value) {
    char buf[64];
    snprintf(buf, sizeof buf, "ui1/dice%d_1.png", value);
    return buf;
}

bool isItemKind(int k) { return k >= 100 && k <= 105; }

}  // namespace

DiceShape* DiceShape::create(int kind) {
    auto* piece = new DiceShape(kind);
    if (!piece->init()) {
        delete piece;
        return nullptr;
    }
    piece->autorelease();
    return piece;
}

DiceShape::DiceShape(int kind) : shapeKind(kind) {}

void DiceShape::initChoiceWithType() {
    initChoiceSprite();
    // The piece's own picture is invisible; its size is the touch area.
    setTexture("Rotice.png");
    setOpacity(0);
    setAnchorPoint({0.5f, 0.5f});
}

int DiceShape::lowScoreFunc() {
    const int n = PieceOdds::lowValues(GameState::getInstance()->score);
    return GameRandom::instance().draw() % n + 1;
}

int DiceShape::highScoreFunc() {
    const int s = GameState::getInstance()->score;
    return PieceOdds::highValue(s, GameRandom::instance().draw() % 100);
}

int DiceShape::drawValue() {
    return GameState::getInstance()->score > PieceOdds::kLowScoreLimit ? highScoreFunc()
                                                                       : lowScoreFunc();
}

Sprite* DiceShape::makeDiePicture(int value, const char* name, int z) {
    Sprite* die = Sprite::create(diePicture(value));
    die->setContentSize(kDie);
    die->setAnchorPoint({0.5f, 0.5f});
    die->setTag(value);
    addChild(die, z, std::string(name));
    return die;
}

void DiceShape::createDiceWithItems(int kind) {
    Sprite* item = makeDiePicture(kind, "nodeTop", 1);
    item->setPosition(Vec2(100, 431));
    item->runAction(MoveBy::create(0.1f, Vec2(0, -300)));
    topColorType = kind;
}

void DiceShape::initChoiceSprite() {
    GameState* gs = GameState::getInstance();
    int k = shapeKind;
    if (isItemKind(k)) {
        createDiceWithItems(k);
        return;
    }
    if (!gs->firstPieceBuilt && gs->pendingTopValue >= 51) {
        // A saved item piece comes back as the same item; any other large value is no piece.
        const int saved = gs->pendingTopValue;
        gs->pendingTopValue = 0;
        gs->pendingDownValue = 0;
        if (isItemKind(saved)) {
            shapeKind = saved;
            createDiceWithItems(saved);
            return;
        }
        STAGE_LOGW("tray piece: saved top value %d is no item kind; a new piece is drawn", saved);
    }

    gs->rotationSlots = {kTopSlot, kRightSlot, kDownSlot, kLeftSlot};
    topPosition = kTopSlot;
    // The kind draw of the same second reseeds with the same time: kept as the game has it.
    GameRandom::instance().seed(uint32_t(SpecialEfficiency::getNowTime()));
    topColorType = drawValue();

    if (gs->nextSingleValue != 0) {
        k = 1;
        topColorType = gs->nextSingleValue;
        gs->nextSingleValue = 0;
    }
    if (gs->tutorialStep >= 1) {
        switch (gs->tutorialStep) {
            case 4:
                k = 1;
                topColorType = 1;
                break;
            case 3:
                k = 2;
                topColorType = 2;
                downColrType = 1;
                break;
            case 2:
            case 1:
                k = 2;
                topColorType = 1;
                downColrType = 2;
                break;
            default:
                break;
        }
        --gs->tutorialStep;
    }
    const bool restored = !gs->firstPieceBuilt && gs->pendingTopValue != 0;
    if (restored) {
        topColorType = gs->pendingTopValue;
        k = gs->pendingDownValue != 0 ? 2 : 1;
    }
    if (topColorType < 1 || topColorType > 7) topColorType = 3;
    shapeKind = k == 2 ? 2 : 1;

    Sprite* top = makeDiePicture(topColorType, "nodeTop", 1);
    if (shapeKind == 2) {
        canRoti = true;
        if (gs->tutorialStep <= 0) {
            do {
                downColrType = drawValue();
            } while (downColrType == topColorType);
        }
        if (restored) downColrType = gs->pendingDownValue;
        if (downColrType < 1 || downColrType > 7) downColrType = 2;
        Sprite* down = makeDiePicture(downColrType, "nodeDown", 2);
        Vec2 topSlot = kLeftSlot, downSlot = kRightSlot;
        if (gs->tutorialStep == 0) {
            // The last lesson piece stands upright.
            topSlot = kTopSlot;
            downSlot = kDownSlot;
            nowRotiType = "Top";
        }
        top->setPosition(topSlot + kEntryOffset);
        down->setPosition(downSlot + kEntryOffset);
        enter(top, topColorType, 0, false);
        enter(down, downColrType, 0.07f, true);
    } else {
        top->setPosition(kCentre + kEntryOffset);
        enter(top, topColorType, 0, true);
    }
    if (restored) {
        gs->pendingTopValue = 0;
        gs->pendingDownValue = 0;
    }
}

void DiceShape::enter(Sprite* die, int value, float delay, bool setsLanded) {
    SpecialEfficiency* fx = SpecialEfficiency::instance();
    WeakPtr<DiceShape> self(this);
    WeakPtr<Sprite> w(die);
    auto landing = CallFunc::create([self, w, value, setsLanded] {
        if (DiceShape* p = self.get())
            if (Sprite* d = w.get()) p->land(d, value, setsLanded);
    });
    // A zero delay ends within the first step, so both sequences start moving at once.
    Action* throwAnimation = Sequence::create(DelayTime::create(delay), fx->diuFunc(value));
    throwAnimation->setTag(kThrowTag);
    die->runAction(
        Sequence::create(DelayTime::create(delay), MoveBy::create(0.2f, -kEntryOffset), landing));
    die->runAction(throwAnimation);
}

void DiceShape::land(Sprite* die, int value, bool setsLanded) {
    die->stopActionByTag(kThrowTag);
    die->setTexture(diePicture(value));
    die->setContentSize(kDie);
    if (value != 7 && !die->getChildByName("shadow")) {
        Sprite* shadow = Sprite::create("ui1/dice_projection.png");
        shadow->setName("shadow");
        die->addChild(shadow, -1);
        shadow->setPosition(die->getContentSize().center());
    }
    if (setsLanded) landed = true;
}

void DiceShape::stopNowAction() {
    if (Node* top = getChildByName("nodeTop")) top->stopAllActions();
    if (Node* down = getChildByName("nodeDown")) down->stopAllActions();
}

void DiceShape::turn(Node* top, Node* down, const Vec2& topTo, const Vec2& downTo) {
    top->stopAllActions();
    down->stopAllActions();
    top->runAction(MoveTo::create(0.1f, topTo));
    down->runAction(MoveTo::create(0.1f, downTo));
}

void DiceShape::roTaMove() {
    GameState* gs = GameState::getInstance();
    if (!gs->rotationEnabled || !canRoti || !landed) return;
    AudioCtrl::playEffect("music/shaizizhuandong.mp3");
    Node* top = getChildByName("nodeTop");
    Node* down = getChildByName("nodeDown");
    if (!top || !down) return;
    topPosition = top->getPosition();
    const auto& slot = gs->rotationSlots;  // 0 top, 1 right, 2 down, 3 left
    // Only a die resting exactly in a slot turns; between slots a turn is still running.
    if (topPosition == slot[0]) {
        turn(top, down, slot[1], slot[3]);
        nowRotiType = "Right";
    } else if (topPosition == slot[1]) {
        turn(top, down, slot[2], slot[0]);
        top->setLocalZOrder(2);  // upright: the lower die is drawn in front
        down->setLocalZOrder(1);
        nowRotiType = "Down";
    } else if (topPosition == slot[2]) {
        turn(top, down, slot[3], slot[1]);
        nowRotiType = "Left";
    } else if (topPosition == slot[3]) {
        turn(top, down, slot[0], slot[2]);
        top->setLocalZOrder(1);
        down->setLocalZOrder(2);
        nowRotiType = "Top";
        if (gs->tutorialStep == 1) rotationLessonDone();
    }
}

// The rotation lesson is done: the overlay shows the next stage's picture, the hand moves on
// to station 13, and the tap hint goes. These nodes belong to the tutorial; they are reached by
// name on the play layer, and the station by its key among the stations.
void DiceShape::rotationLessonDone() {
    Node* layer = GameState::getInstance()->playLayer.get();
    if (!layer) return;
    if (auto* overlay = dynamic_cast<Button*>(layer->getChildByName("newone"))) {
        overlay->setBackgroundPictureForState("board_blackBox2.png", ControlState::Normal);
        overlay->setBackgroundPictureForState("board_blackBox2.png", ControlState::Pressed);
    }
    if (auto* hand = dynamic_cast<Sprite*>(layer->getChildByName("hand"))) {
        Station* target = nullptr;
        for (const auto& c : layer->getChildren())
            if (auto* s = dynamic_cast<Station*>(c.get()); s && s->getmKey() == "13") {
                target = s;
                break;
            }
        if (target) {
            hand->stopAllActions();
            hand->setScale(1);
            hand->setOpacity(255);
            SpecialEfficiency::instance()->leadMoveFunc(hand, target->getPosition());
        }
    }
    layer->removeChildByName("tap");
}
