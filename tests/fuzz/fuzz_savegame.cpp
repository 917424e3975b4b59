// The saved game as the first play layer of a launch reads it back from the store: the text
// under "DiceInfo", then a play scene that restores it and runs a few frames.
#include "FuzzWorld.h"
#include "GameScene.h"
#include "GameStateReset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World& world = fuzz::World::get();
    stage::Settings::instance().setString("DiceInfo", std::string(fuzz::bytes(data, size)));
    resetGameStateForLaunch();
    stage::GameRandom::instance().seed(1);
    stage::Director::instance().runWithScene(GameScene::create());
    world.driver().step(3);
    stage::Director::instance().reset();
    stage::ReleasePool::current().drain();
    return 0;
}
