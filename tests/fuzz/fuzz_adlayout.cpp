// Layouts from downloaded house-ad archives: the check in front of the reader, then the load
// of what it accepts, shown on a running scene for a few frames. The first byte picks which
// of the two house-ad layouts the rest stands for.
#include "FuzzWorld.h"
#include "GameStateReset.h"
#include "HouseAdLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::World& world = fuzz::World::get();
    const bool icon = data[0] & 1;
    const std::string file = icon ? "QvIconAd_fuzz.ccbi" : "QvInterstitialAd_fuzz.ccbi";
    world.put(file, fuzz::bytes(data + 1, size - 1));
    resetGameStateForLaunch();
    stage::Scene* scene = stage::Scene::create();
    stage::Director::instance().runWithScene(scene);
    if (stage::Node* root = HouseAdLayout::load(file, icon ? "QvIcon" : "InterLayer"))
        scene->addChild(root);
    world.driver().step(3);
    stage::Director::instance().reset();
    stage::ReleasePool::current().drain();
    return 0;
}
