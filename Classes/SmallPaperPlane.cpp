/*
 * Flies one plane across the play layer as a single self-ending action. The start point and the
 * curve both come from that layer, so init fails without it and create() yields null.
 */
#include "SmallPaperPlane.h"

#include "GameState.h"
#include "SpecialEfficiency.h"

using namespace stage;

SmallPaperPlane* SmallPaperPlane::create() { return makeAutoreleased<SmallPaperPlane>(); }

bool SmallPaperPlane::init() {
    if (!Sprite::init()) return false;
    Node* layer = GameState::getInstance()->playLayer.get();
    if (!layer) {
        STAGE_LOGW("paper plane: no play layer to fly over");
        return false;
    }
    setTexture("0.png");
    const Size& area = layer->getContentSize();
    setPosition(Vec2(area.width + 100, area.height * 0.5f + 500));
    // The spawn lasts as long as its longest part: 30 frames x 0.5 x 0.2 s = 3 s, against 2 s for
    // curve and turn.
    runAction(
        Sequence::create(Spawn::create(SpecialEfficiency::instance()->AirCraftFunc(),
                                       BezierTo::create(2, planeBz()), RotateTo::create(2, -40)),
                         RemoveSelf::create()));
    return true;
}

BezierConfig SmallPaperPlane::planeBz() {
    BezierConfig c;
    c.endPosition = Vec2(0, -1300);
    c.controlPoint1 = Vec2(0, 0);
    Node* layer = GameState::getInstance()->playLayer.get();
    if (Node* duck = layer ? layer->getChildByName("bigDuck") : nullptr)
        c.controlPoint2 = duck->getPosition();
    return c;
}
