/*
 * Holds a sprite frame and turns it into one quad for the draw list. The setters look frames up in
 * the sprite-frame cache and take over the frame's size; draw passes the whole node to
 * drawFramePart, which works out what part of a trimmed or flipped frame is visible and where it
 * lies in the texture. Frames of a single colour branch off to drawColourPart.
 */
#include "scene/Sprite.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "assets/SpriteFrameCache.h"
#include "assets/Texture.h"
#include "base/Log.h"

namespace stage {

Sprite* Sprite::create() { return makeAutoreleased<Sprite>(); }

Sprite* Sprite::create(const std::string& file) {
    Sprite* s = create();
    if (s) s->setTexture(file);
    return s;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    Sprite* s = create();
    if (s) s->setSpriteFrame(frame);
    return s;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* f = SpriteFrameCache::instance().getSpriteFrameByName(name);
    if (!f) {
        STAGE_LOGE("sprite frame \"%s\" is not in the frame cache", name.c_str());
        return nullptr;
    }
    Sprite* s = createWithSpriteFrame(f);
    if (s) s->pictureName_ = name;
    return s;
}

bool Sprite::init() {
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

// A miss here empties the sprite: the frame is released, so draw adds nothing, while the content
// size stays and the name records the missing file. The name overload of setSpriteFrame differs,
// as it keeps the old picture and name on a miss.
bool Sprite::setTexture(const std::string& file) {
    pictureName_ = file;
    SpriteFrame* f = SpriteFrameCache::instance().frameForPicture(file);
    if (!f) {
        STAGE_LOGE("picture \"%s\" not found", file.c_str());
        frame_.reset();
        return false;
    }
    setSpriteFrame(f);
    pictureName_ = file;
    return true;
}

// A null frame clears the picture but keeps the content size. The picture name is left alone here,
// so callers that know a name set it afterwards.
void Sprite::setSpriteFrame(SpriteFrame* frame) {
    frame_ = frame;
    if (frame) setContentSize(frame->size());
}

bool Sprite::setSpriteFrame(const std::string& frameName) {
    SpriteFrame* f = SpriteFrameCache::instance().getSpriteFrameByName(frameName);
    if (!f) {
        STAGE_LOGE("sprite frame \"%s\" is not in the frame cache", frameName.c_str());
        return false;
    }
    setSpriteFrame(f);
    pictureName_ = frameName;
    return true;
}

Texture* Sprite::getTexture() const { return frame_ ? frame_->texture() : nullptr; }

void Sprite::drawFramePart(DrawList& list, const AffineTransform& world, const Rect& area,
                           float fu0, float fv0, float fu1, float fv1) {
    // One-colour frames need no texture coordinates, so they leave before the texture check and
    // fill all of `area`.
    if (frame_ && frame_->flat()) {
        drawColourPart(list, world, area);
        return;
    }
    Texture* tex = frame_ ? frame_->texture() : nullptr;
    if (!tex || tex->width() == 0 || tex->height() == 0) return;
    uint8_t a = getDisplayedOpacity();
    if (a == 0) return;
    Color3B c = getDisplayedColor();
    Color4B pc(uint8_t(c.r * a / 255), uint8_t(c.g * a / 255), uint8_t(c.b * a / 255), a);
    const Rect& r = frame_->rect();
    const Size full = frame_->size();
    // Written as negated comparisons so that NaN is refused too. The divisions by the full size
    // and by the fraction ranges below rely on this.
    if (!(fu1 > fu0) || !(fv1 > fv0) || !(full.width > 0) || !(full.height > 0)) return;
    // Where the frame's pixels lie in the node, as fractions (x from the left, y from the
    // bottom); the whole node unless the frame is trimmed. Flipping mirrors that place too.
    float x0 = frame_->offset().x / full.width, x1 = x0 + r.size.width / full.width;
    // The frame's offset counts from the top while node fractions count from the bottom. For a 100
    // x 50 picture with a kept part of 60 x 40 at offset (10, 5), x runs from 0.1 to 0.7 and y
    // from 0.1 to 0.9.
    float y1 = 1 - frame_->offset().y / full.height, y0 = y1 - r.size.height / full.height;
    // std::pair copies both results before the assignment, so neither end is overwritten too
    // early. In the example above, 0.1..0.7 becomes 0.3..0.9.
    if (flipX_) std::tie(x0, x1) = std::pair(1 - x1, 1 - x0);
    if (flipY_) std::tie(y0, y1) = std::pair(1 - y1, 1 - y0);
    const float a0 = std::max(fu0, x0), a1 = std::min(fu1, x1);
    const float b0 = std::max(fv0, y0), b1 = std::min(fv1, y1);
    // No overlap between the requested part and the kept part means nothing to draw. Past this
    // test x1 > x0 and y1 > y0 also hold, so the next divisions cannot be by zero.
    if (!(a1 > a0) || !(b1 > b0)) return;
    // Fractions of the frame's own rectangle, mirrored back when flipped.
    float s0 = (a0 - x0) / (x1 - x0), s1 = (a1 - x0) / (x1 - x0);
    float t0 = (b0 - y0) / (y1 - y0), t1 = (b1 - y0) / (y1 - y0);
    if (flipX_) s0 = 1 - s0, s1 = 1 - s1;
    if (flipY_) t0 = 1 - t0, t1 = 1 - t1;
    const float tw = float(tex->width()), th = float(tex->height());
    // Texture space: v grows downwards from the top of the sheet.
    const float u0 = (r.minX() + s0 * r.size.width) / tw, u1 = (r.minX() + s1 * r.size.width) / tw;
    // With a frame rectangle at y 20, height 40, on a sheet 128 high, the unflipped bottom edge
    // (t0 = 0) maps to 60/128 and the top edge (t1 = 1) to 20/128.
    const float vBottom = (r.minY() + (1 - t0) * r.size.height) / th;
    const float vTop = (r.minY() + (1 - t1) * r.size.height) / th;
    // Stretches the requested fractions over `area`: with fu0 = 0.25, fu1 = 0.75 and an area 200
    // wide, fraction 0.5 lands 100 from its left edge.
    auto nodeX = [&](float f) { return area.minX() + (f - fu0) / (fu1 - fu0) * area.size.width; };
    auto nodeY = [&](float f) { return area.minY() + (f - fv0) / (fv1 - fv0) * area.size.height; };
    const float l = nodeX(a0), rt = nodeX(a1), bt = nodeY(b0), tp = nodeY(b1);
    Vec2 p[4] = {world.apply({l, bt}), world.apply({rt, bt}), world.apply({l, tp}),
                 world.apply({rt, tp})};
    DrawVertex q[4] = {{p[0].x, p[0].y, u0, vBottom, pc},
                       {p[1].x, p[1].y, u1, vBottom, pc},
                       {p[2].x, p[2].y, u0, vTop, pc},
                       {p[3].x, p[3].y, u1, vTop, pc}};
    list.addQuad(tex, blend_, q);
}

void Sprite::drawColourPart(DrawList& list, const AffineTransform& world, const Rect& area) {
    const Color4B& f = frame_->colour();
    const unsigned a = unsigned(f.a) * getDisplayedOpacity() / 255;
    if (a == 0) return;
    const Color3B c = getDisplayedColor();
    // Tints first, then premultiplies by the combined alpha, rounding down each time: picture 200,
    // tint 128 and alpha 127 give 100, then 49.
    auto channel = [a](unsigned picture, unsigned tint) {
        return uint8_t(picture * tint / 255 * a / 255);
    };
    const Color4B pc(channel(f.r, c.r), channel(f.g, c.g), channel(f.b, c.b), uint8_t(a));
    const Vec2 p[4] = {
        world.apply({area.minX(), area.minY()}), world.apply({area.maxX(), area.minY()}),
        world.apply({area.minX(), area.maxY()}), world.apply({area.maxX(), area.maxY()})};
    const DrawVertex q[4] = {{p[0].x, p[0].y, 0, 0, pc},
                             {p[1].x, p[1].y, 0, 0, pc},
                             {p[2].x, p[2].y, 0, 0, pc},
                             {p[3].x, p[3].y, 0, 0, pc}};
    list.addQuad(nullptr, blend_, q);
}

void Sprite::draw(DrawList& list, const AffineTransform& world) {
    const Size& s = getContentSize();
    drawFramePart(list, world, Rect(0, 0, s.width, s.height), 0, 0, 1, 1);
}

}  // namespace stage
