/*
 * Builds the play scene by loading the layout and hanging it in a container layer, then makes the
 * two timed-play calls.
 */
#include "GameScene.h"

#include "GameHallLayer.h"
#include "LoadccbInstance.h"
#include "UserBehaviorCollect.h"

using namespace stage;

GameScene* GameScene::create() { return makeAutoreleased<GameScene>(); }

bool GameScene::init() {
    if (!Scene::init()) return false;
    LoadccbInstance* registry = LoadccbInstance::getInstance();
    // The node loaders are registered before the layout is read.
    registry->registerNodeLoaderLibrary();
    Node* root = registry->loadFromCCB("game3Layer.ccbi", nullptr);
    // The plain layer is only a container; no layout request reaches it.
    GameHallLayer* container = GameHallLayer::create();
    addChild(container, 1);
    // A failed load is only logged: init still succeeds, with an empty container.
    if (root)
        container->addChild(root, 1);
    else
        STAGE_LOGE("the play layout \"game3Layer.ccbi\" could not be loaded");
    UserBehaviorCollect::play_every_20min();
    UserBehaviorCollect::play_every_30min();
    return true;
}
