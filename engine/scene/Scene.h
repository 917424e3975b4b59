// Scenes and layers: the roots of what is shown. A scene fills the view; a layer is a plain
// full-size container; a colour layer also fills its rectangle with a colour. Game thread only.
#pragma once

#include "scene/Node.h"

namespace stage {

class Scene : public Node {
public:
    static Scene* create() { return makeAutoreleased<Scene>(); }
    bool init() override;
    const char* kindName() const override { return "Scene"; }
};

class Layer : public Node {
public:
    static Layer* create() { return makeAutoreleased<Layer>(); }
    bool init() override;
    const char* kindName() const override { return "Layer"; }
};

class LayerColor : public Layer {
public:
    static LayerColor* create(const Color4B& color = {0, 0, 0, 0});
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override { return Layer::init(); }
    const char* kindName() const override { return "LayerColor"; }
    void draw(DrawList& list, const AffineTransform& world) override;
};

}  // namespace stage
