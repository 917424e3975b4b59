#include "LoadccbInstance.h"

#include "CountDownLayer.h"
#include "CrushRocket.h"
#include "DropItemsLayer.h"
#include "DuckBarLayer.h"
#include "GameHallLayer.h"
#include "GameOverLayer.h"
#include "GradeLayer.h"
#include "InterLayer.h"
#include "QvIcon.h"
#include "RocketFire.h"
#include "RotiDiceLayer.h"
#include "SettingLayer.h"

using namespace stage;

LoadccbInstance* LoadccbInstance::getInstance() {
    static LoadccbInstance* instance = new LoadccbInstance();
    return instance;
}

void LoadccbInstance::registerNodeLoaderLibrary() {}

Node* LoadccbInstance::loadFromCCB(const std::string& file, Ref* owner) {
    (void)owner;
    STAGE_LOGE("layout \"%s\": no layout reader yet", file.c_str());
    return nullptr;
}

AnimationManager* LayoutAnimations::of(Node*) { return nullptr; }
bool LayoutAnimations::run(Node*, const std::string&) { return false; }
