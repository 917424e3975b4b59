// The game's layout registry: registers the twelve layout class names of the game's layers
// with the engine's loader library (once; registering again changes nothing) and loads layout
// files by name for every screen. Game thread only.
#pragma once

#include <string>

#include "LayoutSupport.h"
#include "stage.h"

class LoadccbInstance : public stage::Ref {
public:
    static LoadccbInstance* getInstance();
    void registerNodeLoaderLibrary();
    // The root of the layout, or none when the file cannot be read (logged). Registers the
    // loaders first if that has not happened yet.
    stage::Node* loadFromCCB(const std::string& file, stage::Ref* owner);
};
