/*
 * Plays taps, drags, button presses and tray drops by queueing touch events with the director and
 * stepping the session so that a frame delivers them. The free functions find what a gesture aims
 * at in the running scene and describe the tray piece for the look-ahead. Results are read after a
 * step: a claim from the director, a drop from the piece's place in the node tree.
 */
#include "Gestures.h"

#include <functional>

#include "DiceShape.h"
#include "DropGesture.h"
#include "GameHallLayer.h"
#include "GameState.h"
#include "HeadlessSession.h"

using namespace stage;

namespace pipfuse {

namespace {}  // namespace

void visitInDrawOrder(Node* node, const std::function<void(Node*)>& fn) {
    const auto& children = node->getChildren();
    size_t i = 0;
    // Relies on the children being sorted by z, since this loop stops at the first one not below
    // 0: children at -1, 0 and 5 give -1, the node, 0, 5.
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        visitInDrawOrder(children[i].get(), fn);
    fn(node);
    for (; i < children.size(); ++i) visitInDrawOrder(children[i].get(), fn);
}

GameHallLayer* runningPlayLayer() {
    Scene* scene = Director::instance().getRunningScene();
    auto* layer = dynamic_cast<GameHallLayer*>(GameState::getInstance()->playLayer.get());
    if (!scene || !layer || layer->getScene() != scene) return nullptr;
    return layer;
}

DiceShape* trayPiece(GameHallLayer* layer) {
    return layer ? dynamic_cast<DiceShape*>(layer->getChildByName("choiceNodeExit")) : nullptr;
}

LookAhead::Piece pieceInHand(DiceShape* piece) {
    LookAhead::Piece p;
    const int kind = piece->getShapeKind();
    Node* top = piece->getChildByName("nodeTop");
    // From kind 100 up, the tag of nodeTop replaces the kind: kind 100 with tag 7 gives kind 7, a
    // 7 and b 0, while kind 2 stays 2 and takes both colours.
    p.kind = kind >= 100 && top ? top->getTag() : kind;
    p.a = kind <= 2 ? piece->getTopColorType() : p.kind;
    p.b = kind == 2 ? piece->getDownColrType() : 0;
    return p;
}

std::vector<int> turnsOf(DiceShape* piece) {
    const int now = BoardModel::orientationOffset(piece->getNowRotiType());
    std::vector<int> offsets{now};
    if (piece->getShapeKind() == 2 && piece->getCanRoti() &&
        GameState::getInstance()->rotationEnabled)
        for (const char* o : BoardModel::kOrientations)
            if (BoardModel::orientationOffset(o) != now)
                offsets.push_back(BoardModel::orientationOffset(o));
    return offsets;
}

Button* findButton(const std::string& handler) {
    Scene* scene = Director::instance().getRunningScene();
    if (!scene) return nullptr;
    Button* found = nullptr;
    visitInDrawOrder(scene, [&](Node* n) {
        auto* b = dynamic_cast<Button*>(n);
        if (b && b->getHandlerName() == handler && b->isEnabled() && b->isRunning() &&
            b->isVisibleInTree())
            found = b;
    });
    return found;
}

void Gestures::touch(TouchPhase phase, const Vec2& world) {
    Director::instance().queueTouch(phase, world);
}

bool Gestures::stepAfterBegan() {
    // Taken first because a step may run no frame, and lastBeganClaimed() would then not be about
    // this began.
    const uint64_t before = Director::instance().getFrameCount();
    session_.step(1);
    // In the background no frame runs and the touch waits: nothing has claimed it yet.
    return Director::instance().getFrameCount() > before && Director::instance().lastBeganClaimed();
}

bool Gestures::tap(const Vec2& world) {
    touch(TouchPhase::Began, world);
    const bool claimed = stepAfterBegan();
    touch(TouchPhase::Ended, world);
    session_.step(1);
    return claimed;
}

bool Gestures::drag(const Vec2& from, const Vec2& to, int steps) {
    touch(TouchPhase::Began, from);
    if (steps == 0) {
        touch(TouchPhase::Ended, to);
        return stepAfterBegan();
    }
    bool claimed = false;
    for (int i = 1; i <= steps; ++i) {
        // With 4 steps f runs 0.25, 0.5, 0.75, 1, so the last move lands on `to`. The first move
        // shares the began's frame, the one after which the claim is read.
        const float f = float(i) / float(steps);
        touch(TouchPhase::Moved, from + (to - from) * f);
        if (i == 1)
            claimed = stepAfterBegan();
        else
            session_.step(1);
    }
    touch(TouchPhase::Ended, to);
    session_.step(1);
    return claimed;
}

void Gestures::press(Button* button) {
    RefPtr<Button> keep(button);
    const Size& s = button->getContentSize();
    // Worked out before the frame, so the release lands where the touch began even if the button
    // moves.
    const Vec2 centre = button->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
    touch(TouchPhase::Began, centre);
    session_.step(1);
    touch(TouchPhase::Ended, centre);
}

Gestures::Drop Gestures::drop(const std::string& key) {
    GameHallLayer* layer = runningPlayLayer();
    DiceShape* piece = trayPiece(layer);
    if (!piece) return Drop::NoPiece;
    const int k = BoardModel::keyOfText(key);
    if (!layer->board().hasStation(k)) return Drop::NoStation;
    if (!layer->stationForKey(k)) return Drop::NoStation;

    // The frame may destroy the piece or the layer, so neither raw pointer is used after it; a
    // destroyed piece counts as placed.
    WeakPtr<Node> weakPiece(piece), weakLayer(layer);
    for (const DropGesture::Step& t : DropGesture::path(layer, piece, k)) touch(t.phase, t.point);
    session_.step(1);
    // Gone from the layer at the release: placed, or an item that went off at once.
    const bool placed = !weakPiece || weakPiece->getParent() != weakLayer.get();
    return placed ? Drop::Placed : Drop::NotPlaced;
}

}  // namespace pipfuse
