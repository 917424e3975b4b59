// The scene changes that partial repaints are checked with, on either renderer: each builds the
// scene before (after = false) and after the change, from a small soft-edged texture.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "assets/Texture.h"
#include "base/Ref.h"
#include "render/Viewport.h"
#include "scene/ClippingNode.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

namespace repaint {

using namespace stage;

constexpr int kW = 120, kH = 240;  // two pixels per design unit, and a letterbox bar

inline Viewport viewport() {
    Viewport v;
    v.drawableWidth = kW;
    v.drawableHeight = kH;
    v.scale = 2;
    v.origin = {10, 0};
    v.design = {50, 120};
    return v;
}

// x and y are the lower-left corner here, while face() below places its sprite by the centre.
inline LayerColor* box(Color4B c, float x, float y, float w, float h) {
    LayerColor* l = LayerColor::create(c, w, h);
    l->setPosition(x, y);
    return l;
}

// A 4 x 4 texture with a soft edge: opaque centre, half-transparent rim (premultiplied).
inline RefPtr<Texture> faceTexture() {
    TextureData d;
    d.width = d.height = 4;
    d.rgba.resize(64);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool rim = x == 0 || y == 0 || x == 3 || y == 3;
            uint8_t* p = &d.rgba[size_t(y * 4 + x) * 4];
            const uint8_t a = rim ? 128 : 255;
            // Colour may not exceed alpha in premultiplied pixels: on the rim at x = 3 red is 128
            // * 4 / 4 = 128, just at the limit. The ramps along x and y make a flipped texture
            // show.
            p[0] = uint8_t(a * (x + 1) / 4), p[1] = uint8_t(a * (y + 1) / 4), p[2] = a / 2,
            p[3] = a;
        }
    return RefPtr<Texture>::adopt(new Texture("face.png", std::move(d)));
}

inline Sprite* face(Texture* t, float x, float y) {
    auto* frame = new SpriteFrame(RefPtr<Texture>(t), Rect(0, 0, 4, 4));
    Sprite* s = Sprite::createWithSpriteFrame(frame);
    frame->release();
    s->setPosition(x, y);
    s->setScale(3);
    return s;
}

struct Change {
    const char* name;
    std::function<void(Node* root, Texture* t, bool after)> build;
};

inline void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

inline const Color4B kGround{40, 44, 70, 255}, kBar{20, 20, 30, 255};

inline const std::vector<Change>& changes() {
    static const std::vector<Change> all = {
        Change{"moved sprite",
               [](Node* root, Texture* t, bool after) {
                   root->addChild(box(kGround, 0, 0, 50, 120));
                   root->addChild(face(t, 10, 20));
                   // The 12 unit wide sprite moves from 19..31 to 25.3..37.3, so old and new
                   // places overlap, and 31.3 lands between pixels.
                   root->addChild(face(t, after ? 31.3f : 25, 40));
               }},
        Change{"rotated sprite over another",
               [](Node* root, Texture* t, bool after) {
                   root->addChild(box(kGround, 0, 0, 50, 120));
                   root->addChild(face(t, 25, 40));
                   Sprite* s = face(t, 28, 44);
                   // Turning changes the bounds too: the 12 unit square spans about 13.9 units at
                   // 10 degrees and 16.4 at 30.
                   s->setRotation(after ? 30 : 10);
                   root->addChild(s);
               }},
        Change{"fading tinted sprite",
               [](Node* root, Texture* t, bool after) {
                   root->addChild(box(kGround, 0, 0, 50, 120));
                   Sprite* s = face(t, 25, 60);
                   s->setColor({255, 120, 40});
                   s->setOpacity(after ? 90 : 200);
                   root->addChild(s);
               }},
        Change{"additive spark appears",
               [](Node* root, Texture* t, bool after) {
                   root->addChild(box(kGround, 0, 0, 50, 120));
                   root->addChild(face(t, 25, 60));
                   if (after) {
                       Sprite* s = face(t, 27, 62);
                       s->setBlendMode(BlendMode::Additive);
                       root->addChild(s);
                   }
               }},
        Change{"item removed at the design edge",
               [](Node* root, Texture* t, bool after) {
                   root->addChild(box(kGround, 0, 0, 50, 120));
                   // Its x range is -6..6, pixels -2..22, which crosses the design's edge at pixel
                   // 10. Only the earlier frame knows this area needs repainting.
                   if (!after) root->addChild(face(t, 0, 100));  // hangs over the letterbox
               }},
        Change{"clip shape moves",
               [](Node* root, Texture* t, bool after) {
                   root->addChild(box(kGround, 0, 0, 50, 120));
                   ClippingNode* c = ClippingNode::create(box(kBar, after ? 20 : 10, 30, 12, 12));
                   c->addChild(box({250, 200, 60, 255}, 0, 0, 50, 120));
                   c->addChild(face(t, 18, 36));
                   root->addChild(c);
               }},
        Change{"inverted clip around a moving item",
               [](Node* root, Texture* t, bool after) {
                   root->addChild(box(kGround, 0, 0, 50, 120));
                   ClippingNode* c = ClippingNode::create(box(kBar, 10, 30, 12, 12));
                   c->setInverted(true);
                   // The hole spans x 10..22, y 30..42. The sprite goes from x 6..18, half outside
                   // it, to exactly 10..22, where the clip hides it whole.
                   c->addChild(face(t, after ? 16 : 12, 36));
                   root->addChild(c);
               }},
        Change{"swap of overlapping items", [](Node* root, Texture* t, bool after) {
                   root->addChild(box(kGround, 0, 0, 50, 120));
                   LayerColor* a = box({200, 0, 0, 200}, 10, 10, 10, 10);
                   LayerColor* b = box({0, 0, 200, 200}, 15, 15, 10, 10);
                   // Positions stay the same and only the order changes; it shows where the
                   // translucent squares overlap, x and y 15..20.
                   root->addChild(after ? b : a);
                   root->addChild(after ? a : b);
               }}};
    return all;
}

inline std::string nameOf(const ::testing::TestParamInfo<Change>& i) {
    std::string n;
    // Parameterised test names may hold letters, digits and underscores only: "moved sprite"
    // becomes "moved_sprite".
    for (const char* c = i.param.name; *c; ++c) n += std::isalnum(*c) ? *c : '_';
    return n;
}

}  // namespace repaint
