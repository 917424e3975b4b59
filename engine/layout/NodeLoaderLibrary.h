// The loader library: layout class names to loaders. The engine kinds ("Node", "Layer",
// "LayerColor", "Sprite", "Label", "Button", "ProgressBar", "ScrollView", "ClippingNode",
// "ParticleEmitter") are built in; a game registers its custom classes, each with a function
// that creates the game's node (usually a layer) and, optionally, the engine kind it is built
// on, whose properties the reader then applies.
//
// A name keeps its first loader: registering it again changes nothing, so a registration
// routine may run any number of times. Loaders are never removed. Game thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace stage {

class Node;

struct NodeLoader {
    // Returns a new autoreleased node, or null when its initialisation failed.
    using Create = std::function<Node*()>;

    Create create;  // empty for the engine kinds: the reader builds those from their properties
    // The engine kind whose properties a custom class takes ("Layer", "Sprite", ...); empty:
    // taken from the node the loader made (the most derived engine kind it is).
    std::string baseKind;

    bool isEngineKind() const { return !create; }
};

class NodeLoaderLibrary {
public:
    // A library holding the engine kinds.
    NodeLoaderLibrary();

    // False (and nothing changes) when the name is taken, including by an engine kind. An
    // empty name or function, or a base kind that is not an engine kind, is refused (logged).
    bool registerLoader(const std::string& name, NodeLoader::Create create,
                        const std::string& baseKind = "");
    // Null when the name is not registered. Valid until the library is destroyed.
    const NodeLoader* find(const std::string& name) const;
    bool isCustomClass(const std::string& name) const;
    size_t size() const { return loaders_.size(); }

    static const std::vector<std::string>& engineKinds();
    static bool isEngineKind(const std::string& name);

private:
    std::map<std::string, NodeLoader> loaders_;
};

}  // namespace stage
