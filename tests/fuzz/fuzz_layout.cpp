// Layout files as the game's layout registry loads them (every registered class reachable):
// the tree is built, bound, put on a running scene and its autoPlay sequence runs.
#include "FuzzWorld.h"
#include "GameStateReset.h"
#include "LoadccbInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World& world = fuzz::World::get();
    world.put("fuzz_layout.ccbi", fuzz::bytes(data, size));
    resetGameStateForLaunch();
    stage::Scene* scene = stage::Scene::create();
    stage::Director::instance().runWithScene(scene);
    if (stage::Node* root =
            LoadccbInstance::getInstance()->loadFromCCB("fuzz_layout.ccbi", nullptr))
        scene->addChild(root);
    world.driver().step(3);
    stage::Director::instance().reset();
    stage::ReleasePool::current().drain();
    return 0;
}
