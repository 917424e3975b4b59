#include "PlayLayerFixture.h"

#include "SimplePlayer.h"

using namespace stage;

void PlayLayerFixture::SetUp() {
    env_ = std::make_unique<gametest::LaunchEnvironment>(
        gametest::LaunchEnvironment::Options{1700000000, 7, true, {}});
    driver_ = &env_->driver();
    gs = GameState::getInstance();
    gs->firstPieceBuilt = true;  // no saved game to restore
    gs->firstSceneOfLaunch = false;
    GameRandom::instance().seed(1);

    Scene* scene = Scene::create();
    layer = GameHallLayer::create();
    // Places, adds and binds in one step; the bound name is how the layer gets at the node without
    // a layout file.
    auto member = [this](const char* name, Node* node, Vec2 pos) {
        node->setPosition(pos);
        layer->addChild(node);
        layer->bindMember(name, node);
    };
    member("shockNode", Node::create(), {130, 521});
    member("nShape", Node::create(), {320, 250});
    member("boardBK", Sprite::create(), {320, 720});
    member("labcurScore", Node::create(), {470, 1250});
    member("labhighScore", Node::create(), {470, 1190});
    member("topParent", Node::create(), {0, 0});
    member("nodeTongzx", Node::create(), {470, 1250});
    Node* bar = Node::create();
    bar->setContentSize({400, 40});
    member("bar", bar, {320, 1120});
    member("lyPause", Node::create(), {0, 0});
    member("blackBz", LayerColor::create({0, 0, 0, 0}), {0, 0});
    member("yuan", Sprite::create(), {120, 1200});
    member("bigDuck", Sprite::create(), {560, 1000});
    member("yin", Sprite::create(), {60, 1300});
    member("yin1", Sprite::create(), {580, 1300});
    scene->addChild(layer);
    Director::instance().runWithScene(scene);
    // Called by hand because no layout is loaded here; every member has to be bound before it.
    layer->layoutLoaded(layer);
    frames(30);
}

void PlayLayerFixture::TearDown() {
    // Borrowed from the environment, so it is dropped before its owner is destroyed.
    driver_ = nullptr;
    env_.reset();
}

Sprite* PlayLayerFixture::put(int key, int value) {
    Station* s = layer->stationForKey(key);
    EXPECT_NE(s, nullptr) << "no station " << key;
    if (!s) return nullptr;
    Sprite* die = SpecialEfficiency::instance()->createDiceWithShadow(value);
    die->setContentSize({93, 103});
    die->setPosition(s->getPosition());
    die->setTag(value);
    die->setName(BoardModel::keyText(key));
    // Lower keys get the higher order: key 44 gives 11, key 43 gives 12.
    layer->addChild(die, 55 - key);
    // Adding the die does not mark the station; without this flag occupied() would still report it
    // free.
    s->setStationType(true);
    return die;
}

int PlayLayerFixture::valueAt(int key) const {
    Sprite* d = layer->diceOnKey(key);
    return d ? d->getTag() : 0;
}

bool PlayLayerFixture::occupied(int key) const {
    Station* s = layer->stationForKey(key);
    return s && s->getStationType();
}

DiceShape* PlayLayerFixture::tray() const {
    return dynamic_cast<DiceShape*>(layer->getChildByName("choiceNodeExit"));
}

DiceShape* PlayLayerFixture::traySingle(int v) {
    // The flag and both pending values must be set before the tray is rebuilt; a down value of 0
    // goes with a single die.
    gs->firstPieceBuilt = false;
    gs->pendingTopValue = v;
    gs->pendingDownValue = 0;
    layer->removeChoiceAndSaveInfo(1);
    frames(20);
    return tray();
}

DiceShape* PlayLayerFixture::trayPair(int a, int b) {
    gs->firstPieceBuilt = false;
    gs->pendingTopValue = a;
    gs->pendingDownValue = b;
    layer->removeChoiceAndSaveInfo(2);
    frames(20);
    return tray();
}

DiceShape* PlayLayerFixture::trayItem(int kind) {
    layer->removeChoiceAndSaveInfo(kind);
    frames(20);
    return tray();
}

bool PlayLayerFixture::dropAt(int key) {
    DiceShape* piece = tray();
    Station* st = layer->stationForKey(key);
    if (!piece || !st) return false;
    // The drop may destroy the piece, so a weak pointer is kept to ask afterwards without touching
    // a dead object.
    WeakPtr<DiceShape> before(piece);
    // The release is the last thing: tests count frames from it.
    simple_player::drag(*driver_, piece, st, true);
    // A destroyed piece and one moved to another parent both count as having left the tray.
    return before.get() == nullptr || before.get()->getParent() != layer;
}

void PlayLayerFixture::tap(const Vec2& p) { simple_player::tap(*driver_, p); }
