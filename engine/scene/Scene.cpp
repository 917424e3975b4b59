/*
 * Sizes scenes and layers to the window and turns a colour layer into one untextured quad. The
 * init methods take the window size from the Director when they run, and nothing here follows a
 * later change of it. The factory stores colour and opacity on the node, and draw reads back their
 * displayed values.
 */
#include "scene/Scene.h"

#include "render/DrawList.h"
#include "runtime/Director.h"

namespace stage {

bool Scene::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::instance().getWinSize());
    return true;
}

bool Layer::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::instance().getWinSize());
    return true;
}

LayerColor* LayerColor::create(const Color4B& color) {
    auto* l = makeAutoreleased<LayerColor>();
    if (l) {
        l->setColor({color.r, color.g, color.b});
        l->setOpacity(color.a);
    }
    return l;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* l = create(color);
    if (l) l->setContentSize({width, height});
    return l;
}

void LayerColor::draw(DrawList& list, const AffineTransform& world) {
    uint8_t a = getDisplayedOpacity();
    if (a == 0) return;
    Color3B c = getDisplayedColor();
    // Colour is premultiplied by opacity in integers: red 200 at opacity 128 becomes 200 * 128 /
    // 255 = 100.
    Color4B pc(uint8_t(c.r * a / 255), uint8_t(c.g * a / 255), uint8_t(c.b * a / 255), a);
    const Size& s = getContentSize();
    Vec2 p[4] = {world.apply({0, 0}), world.apply({s.width, 0}), world.apply({0, s.height}),
                 world.apply({s.width, s.height})};
    DrawVertex q[4];
    for (int i = 0; i < 4; ++i) q[i] = {p[i].x, p[i].y, 0, 0, pc};
    list.addQuad(nullptr, BlendMode::Normal, q);
}

}  // namespace stage
