/*
 * Maps layout class names to loaders, starting with the engine kinds, whose create function is
 * empty. That empty function is what tells the two sorts apart, so registerLoader refuses a custom
 * class without one.
 */
#include "layout/NodeLoaderLibrary.h"

#include <algorithm>

#include "base/Log.h"

namespace stage {

const std::vector<std::string>& NodeLoaderLibrary::engineKinds() {
    // The constructor seeds the map from this list and registerLoader checks base kinds against
    // it, so both follow a change made here.
    static const std::vector<std::string> kinds = {
        "Node",   "Layer",       "LayerColor", "Sprite",       "Label",
        "Button", "ProgressBar", "ScrollView", "ClippingNode", "ParticleEmitter"};
    return kinds;
}

bool NodeLoaderLibrary::isEngineKind(const std::string& name) {
    const auto& kinds = engineKinds();
    return std::find(kinds.begin(), kinds.end(), name) != kinds.end();
}

NodeLoaderLibrary::NodeLoaderLibrary() {
    for (const std::string& kind : engineKinds()) loaders_[kind] = NodeLoader{nullptr, kind};
}

bool NodeLoaderLibrary::registerLoader(const std::string& name, NodeLoader::Create create,
                                       const std::string& baseKind) {
    if (name.empty() || !create) {
        STAGE_LOGE("layout loaders: a loader needs a class name and a create function");
        return false;
    }
    if (!baseKind.empty() && !isEngineKind(baseKind)) {
        STAGE_LOGE("layout loaders: \"%s\" cannot be built on \"%s\", which is no engine kind",
                   name.c_str(), baseKind.c_str());
        return false;
    }
    // try_emplace leaves an existing entry as it is and reports false, which protects the engine
    // kinds too.
    return loaders_.try_emplace(name, NodeLoader{std::move(create), baseKind}).second;
}

const NodeLoader* NodeLoaderLibrary::find(const std::string& name) const {
    auto it = loaders_.find(name);
    return it == loaders_.end() ? nullptr : &it->second;
}

bool NodeLoaderLibrary::isCustomClass(const std::string& name) const {
    const NodeLoader* l = find(name);
    return l && !l->isEngineKind();
}

}  // namespace stage
