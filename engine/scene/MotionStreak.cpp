/*
 * Keeps a list of ageing points, oldest first, and draws them as a fading ribbon. The update
 * scheduled on entering the tree ages and drops points, then appends the current position; visit
 * turns what is left into triangles. Points are in the parent's space, so visit applies
 * parentWorld alone and the node's own rotation and scale do not affect the ribbon.
 */
#include "scene/MotionStreak.h"

#include <algorithm>
#include <cmath>

#include "assets/TextureCache.h"
#include "render/DrawList.h"

namespace stage {

MotionStreak* MotionStreak::create(float fade, float minSegment, float stroke, const Color3B& color,
                                   const std::string& texture) {
    auto* m = makeAutoreleased<MotionStreak>();
    if (!m) return nullptr;
    // The floor keeps fade_ above zero, since visit divides ages by it.
    m->fade_ = std::max(0.01f, fade);
    m->minSeg_ = std::max(0.0f, minSegment);
    m->stroke_ = stroke;
    m->setColor(color);
    if (!texture.empty()) m->texture_ = TextureCache::instance().addImage(texture);
    return m;
}

void MotionStreak::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void MotionStreak::update(float dt) {
    for (auto& p : points_) p.age += dt;
    points_.erase(std::remove_if(points_.begin(), points_.end(),
                                 [this](const Point& p) { return p.age >= fade_; }),
                  points_.end());
    Vec2 here = getPosition();
    // With minSeg_ 10 and the last point at (0, 0), a node at (6, 0) adds nothing and one at (10,
    // 0) is recorded.
    if (points_.empty() || points_.back().pos.distance(here) >= minSeg_)
        points_.push_back({here, 0});
}

void MotionStreak::visit(DrawList& list, const AffineTransform& parentWorld) {
    if (!isVisible() || points_.size() < 2) return;
    Color3B c = getDisplayedColor();
    uint8_t opacity = getDisplayedOpacity();
    std::vector<DrawVertex> tris;
    tris.reserve((points_.size() - 1) * 6);
    // The direction at a point comes from its neighbours, so adjoining segments compute the same
    // edge there and meet without a gap. Coinciding neighbours give no direction, hence the
    // fallback normal.
    auto edge = [&](size_t i, Vec2& l, Vec2& r, Color4B& col) {
        Vec2 a = points_[i > 0 ? i - 1 : i].pos,
             b = points_[i + 1 < points_.size() ? i + 1 : i].pos;
        Vec2 d = b - a;
        float len = d.length();
        Vec2 n = len > 0 ? Vec2(-d.y / len, d.x / len) : Vec2(0, 1);
        Vec2 p = points_[i].pos;
        l = parentWorld.apply(p + n * (stroke_ / 2));
        r = parentWorld.apply(p - n * (stroke_ / 2));
        float alpha = (1 - points_[i].age / fade_) * float(opacity) / 255.0f;
        uint8_t a8 = uint8_t(std::clamp(alpha, 0.0f, 1.0f) * 255);
        // Colour is premultiplied by alpha: age 0.25 of fade 1 at full opacity gives a8 191, and
        // red 200 becomes 149.
        col =
            Color4B(uint8_t(c.r * a8 / 255), uint8_t(c.g * a8 / 255), uint8_t(c.b * a8 / 255), a8);
    };
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
        Vec2 l0, r0, l1, r1;
        Color4B c0, c1;
        edge(i, l0, r0, c0);
        edge(i + 1, l1, r1, c1);
        float v0 = float(i) / float(points_.size() - 1),
              v1 = float(i + 1) / float(points_.size() - 1);
        DrawVertex q[6] = {{l0.x, l0.y, 0, v0, c0}, {r0.x, r0.y, 1, v0, c0},
                           {l1.x, l1.y, 0, v1, c1}, {l1.x, l1.y, 0, v1, c1},
                           {r0.x, r0.y, 1, v0, c0}, {r1.x, r1.y, 1, v1, c1}};
        tris.insert(tris.end(), q, q + 6);
    }
    list.addTriangles(texture_.get(), BlendMode::Normal, tris.data(), tris.size());
}

}  // namespace stage
