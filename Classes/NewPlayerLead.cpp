/*
 * Stages the tutorial from the step number in GameState, which runs down from 4 to 1. Each
 * newOneLead() call rebuilds the veil, the stations' occupied flags and the hand for the current
 * step; it reads the step but does not advance it, and a step outside 1 to 4 closes the tutorial.
 * The overlays are found again by their names on the play layer, so a renamed node must be renamed
 * in endTutorial() as well.
 */
#include "NewPlayerLead.h"

#include <cstdio>
#include <set>

#include "AudioCtrl.h"
#include "BoardModel.h"
#include "GameState.h"
#include "SpecialEfficiency.h"
#include "Station.h"

using namespace stage;

NewPlayerLead* NewPlayerLead::create() { return makeAutoreleased<NewPlayerLead>(); }

namespace {
Node* playLayer() { return GameState::getInstance()->playLayer.get(); }

// Gives a default Vec2 when no live station carries the key.
Vec2 stationPosition(const std::vector<WeakPtr<Station>>& stations, int key) {
    for (auto& w : stations)
        if (Station* s = w.get(); s && s->getTag() == key) return s->getPosition();
    return {};
}

// A die is a child of the layer named after its station's key; one tagged as leaving no longer
// counts.
bool hasDie(Node* layer, int key) {
    Node* d = layer->getChildByName(BoardModel::keyText(key));
    return d && d->getTag() != BoardModel::kLeavingTag;
}
}  // namespace

Sprite* NewPlayerLead::handPre() {
    Node* layer = playLayer();
    if (!layer) return nullptr;
    layer->removeChildByName("hand");
    Sprite* hand = Sprite::create("zhi.png");
    hand->setName("hand");
    // With this anchor a corner of the picture, not its middle, lies on the position the hand is
    // given.
    hand->setAnchorPoint({0, 1});
    layer->addChild(hand, 105);
    return hand;
}

void NewPlayerLead::clearNewLead(const std::vector<WeakPtr<Station>>& stations) {
    Node* layer = playLayer();
    if (!layer) return;
    // Recomputes the flag both ways: true where a die lies, false elsewhere. Stations that have
    // been destroyed are skipped.
    for (auto& w : stations)
        if (Station* s = w.get()) s->setStationType(hasDie(layer, s->getTag()));
}

void NewPlayerLead::newOneLead(Node* tray, const std::vector<WeakPtr<Station>>& stations,
                               ProgressBar* duckBar, Node* bigDuck) {
    Node* layer = playLayer();
    if (!layer) return;
    GameState* gs = GameState::getInstance();
    const int s = gs->tutorialStep;
    layer->removeChildByName("newone");
    char picture[64];
    // Each step's veil is a full-screen picture: the one before goes, the next one decodes on
    // the texture cache's workers while this step is played.
    if (s >= 0 && s < 4) {
        // At step 3 this drops picture 4 and the block below fetches picture 2. Step 4 has no
        // earlier picture to drop.
        snprintf(picture, sizeof picture, "board_blackBox%d.png", s + 1);
        SpriteFrameCache::instance().removePicture(picture);
    }
    // Stops at step 2, which fetches picture 1; after step 1 the tutorial closes and needs no
    // further veil.
    if (s >= 2) {
        snprintf(picture, sizeof picture, "board_blackBox%d.png", s - 1);
        if (!SpriteFrameCache::instance().isIndexed(picture))
            TextureCache::instance().addImageAsync(picture, nullptr);
    }
    // A negative step borrows picture 0 so that the name is valid; for step 0 and below, the
    // default branch further down removes this veil again.
    snprintf(picture, sizeof picture, "board_blackBox%d.png", s < 0 ? 0 : s);
    Button* overlay = Button::create(picture);
    overlay->setName("newone");
    overlay->setOpacity(175);
    // Disabled, it takes no touches; without a disabled picture it shows the normal one.
    overlay->setEnabled(false);
    overlay->setPosition(layer->getContentSize().center());
    layer->addChild(overlay, 103);
    // The tray goes just above the veil at 103 and below the hand at 105, so the piece is not
    // darkened and the hand passes over it.
    if (tray) tray->setLocalZOrder(104);

    std::set<int> open;
    switch (s) {
        case 4:
            open = {22};
            break;
        case 3:
            open = {11, 12};
            break;
        case 2:
            open = {13, 23};
            break;
        case 1:
            open = {12, 22};
            break;
        default:
            break;
    }
    // Outside these steps `open` is empty, and applying it would mark each station as occupied.
    if (s >= 1 && s <= 4) {
        // An open station that still holds a die (its merge is 0.3 s away) stays occupied; the
        // merge frees it.
        for (auto& w : stations)
            if (Station* st = w.get())
                st->setStationType(open.count(st->getTag()) == 0 || hasDie(layer, st->getTag()));
    }
    auto* fx = SpecialEfficiency::instance();
    switch (s) {
        case 4:
            // The stored percentage and the bar are set together; the stored one changes even when
            // no bar is passed.
            gs->duckPercent = 85;
            if (duckBar) duckBar->setPercentage(85);
            fx->leadMoveFunc(handPre(), stationPosition(stations, 22));
            break;
        case 3:
            // Rotation is off for step 3 and on again from step 2. Steps 4 and 1 leave the flag
            // alone, so step 1 keeps what step 2 set.
            gs->rotationEnabled = false;
            fx->leadMoveFunc(handPre(), stationPosition(stations, 12));
            break;
        case 2:
            gs->rotationEnabled = true;
            fx->loadHandClick(handPre());
            break;
        case 1:
            fx->leadMoveFunc(handPre(), stationPosition(stations, 12));
            break;
        default:
            // Also reached with step -1, so calling again after the end just repeats the clearing.
            layer->removeChildByName("newone");
            layer->removeChildByName("hand");
            clearNewLead(stations);
            gs->tutorialStep = -1;
            break;
    }
    (void)bigDuck;
}

void NewPlayerLead::endTutorial() {
    // The flags are reset before the layer is looked up, so this happens even when there is no
    // play layer.
    GameState* gs = GameState::getInstance();
    gs->tutorialStep = -1;
    gs->rotationEnabled = true;
    gs->duckLeadActive = false;
    if (Node* layer = playLayer())
        for (const char* name : {"newone", "hand", "tap", "newone1", "holesClipper"})
            layer->removeChildByName(name);
    char picture[64];
    // Both the current step's picture and the one fetched ahead may be loaded, so all four are
    // dropped whatever the step was.
    for (int k = 1; k <= 4; ++k) {
        snprintf(picture, sizeof picture, "board_blackBox%d.png", k);
        SpriteFrameCache::instance().removePicture(picture);
    }
}

void NewPlayerLead::clickAction(const Vec2& p, bool sound) {
    if (sound) AudioCtrl::playEffect("music/xiaoyazichuxian.mp3");
    Sprite* hand = handPre();
    if (!hand) return;
    hand->setPosition(p);
    hand->setOpacity(0);
    // The x offsets add up to 0 and the y offsets to -10, so the hand ends 10 units from where it
    // began. Each pair lasts as long as its 0.3 s scaling, the move resting for the last 0.1 s;
    // with both fades the gesture takes 1.4 s. The hand then stays on the layer, invisible, until
    // it is removed by name.
    const Vec2 moves[4] = {{-20, 20}, {20, -20}, {-20, 10}, {20, -20}};
    const float scales[4] = {0.8f, 1.0f, 0.8f, 1.0f};
    hand->runAction(Sequence::create(
        {FadeIn::create(0.1f),
         Spawn::create(MoveBy::create(0.2f, moves[0]), ScaleTo::create(0.3f, scales[0])),
         Spawn::create(MoveBy::create(0.2f, moves[1]), ScaleTo::create(0.3f, scales[1])),
         Spawn::create(MoveBy::create(0.2f, moves[2]), ScaleTo::create(0.3f, scales[2])),
         Spawn::create(MoveBy::create(0.2f, moves[3]), ScaleTo::create(0.3f, scales[3])),
         FadeOut::create(0.1f)}));
}

void NewPlayerLead::newOneLeadDuck(Node* b) {
    Node* layer = playLayer();
    if (!layer || !b) return;
    GameState::getInstance()->duckLeadActive = true;
    Button* veil = Button::create("board_blackBox0.png");
    veil->setPreferredSize(Director::instance().getVisibleSize());
    veil->setName("newone1");
    veil->setOpacity(0);
    veil->setEnabled(false);
    veil->setPosition(layer->getContentSize().center());
    layer->addChild(veil, 107);

    Node* stencil = Node::create();
    stencil->addChild(Sprite::create("yuan.png"), -1);
    stencil->setScale(1.2f);
    // The position is used unconverted, so `b` must be placed in the same coordinates as the play
    // layer's children.
    stencil->setPosition(b->getPosition());
    ClippingNode* clip = ClippingNode::create(stencil);
    clip->setName("holesClipper");
    // Inverted, the clip draws its content everywhere except under the stencil, which leaves a
    // hole around `b`. The alpha threshold keeps the stencil picture's transparent parts from
    // cutting as well.
    clip->setInverted(true);
    clip->setAlphaThreshold(0.5f);
    clip->addChild(Node::create());
    Sprite* content = Sprite::create("board_blackBox0.png");
    content->setPosition(layer->getContentSize().center());
    content->setOpacity(0);
    clip->addChild(content, -1, std::string("content"));
    layer->addChild(clip, 106);

    // The delayed action runs on the layer and so outlives the clip if that is removed within the
    // 1.3 s; the weak pointer then gives null. The target is copied so that `b` is not needed
    // later.
    WeakPtr<Sprite> wContent(content);
    Vec2 target = b->getPosition() + Vec2(-30, 30);
    layer->runAction(Sequence::create(DelayTime::create(1.3f), CallFunc::create([wContent, target] {
                                          if (Sprite* c = wContent.get()) c->setOpacity(175);
                                          NewPlayerLead::create()->clickAction(target, true);
                                      })));
}
