/*
 * Maps class names from layout files to the functions that build the game's layers, and loads
 * layouts through that map. The map is one library for the whole process, built by the first
 * registration or the first load, whichever comes first. Sequences are started through
 * runLayoutSequence, which also leaves the animation manager in the shared game state.
 */
#include "LoadccbInstance.h"

#include "CountDownLayer.h"
#include "CrushRocket.h"
#include "DropItemsLayer.h"
#include "DuckBarLayer.h"
#include "GameHallLayer.h"
#include "GameOverLayer.h"
#include "GameState.h"
#include "GradeLayer.h"
#include "InterLayer.h"
#include "QvIcon.h"
#include "RocketFire.h"
#include "RotiDiceLayer.h"
#include "SettingLayer.h"
#include "layout/LayoutReader.h"
#include "layout/NodeLoaderLibrary.h"

using namespace stage;

namespace {
stage::NodeLoaderLibrary* s_globalLoaderLibary = nullptr;

template <class T>
void add(const char* name) {
    // The library must exist by now, which is why registerNodeLoaderLibrary creates it before its
    // first add.
    s_globalLoaderLibary->registerLoader(
        name, [] { return static_cast<Node*>(T::create()); }, "Layer");
}
}  // namespace

LoadccbInstance* LoadccbInstance::getInstance() {
    static LoadccbInstance* instance = new LoadccbInstance();
    return instance;
}

void LoadccbInstance::registerNodeLoaderLibrary() {
    if (!s_globalLoaderLibary) s_globalLoaderLibary = new NodeLoaderLibrary();
    // A name keeps its first loader, so a second registration changes nothing.
    s_globalLoaderLibary->registerLoader(
        "GameStartLayer", [] { return GameHallLayerLoader::load(); }, "Layer");
    add<SettingLayer>("setup");
    add<GameOverLayer>("overLayer2");
    add<DropItemsLayer>("DropItemsLayer");
    add<RotiDiceLayer>("shaizizhuan");
    add<CountDownLayer>("countdown");
    add<DuckBarLayer>("DuckBarLayer");
    add<CrushRocket>("efxCrush_S_H");
    add<RocketFire>("efxCrush_S_H_OO");
    add<GradeLayer>("wuxing");
    add<InterLayer>("InterLayer");
    add<QvIcon>("QvIcon");
}

Node* LoadccbInstance::loadFromCCB(const std::string& file, Ref* owner) {
    // A house ad may be shown before the first play scene registered the loaders.
    if (!s_globalLoaderLibary) registerNodeLoaderLibrary();
    return LayoutReader::load(file, owner, *s_globalLoaderLibary);
}

bool runLayoutSequence(Node* root, const std::string& sequence) {
    AnimationManager* a = stage::LayoutAnimations::of(root);
    if (!a) return false;
    // Replaced only once a manager was found, so a failed lookup leaves the one stored earlier in
    // place.
    GameState::getInstance()->animationManager = a;
    return a->runAnimationsForSequenceNamed(sequence);
}
