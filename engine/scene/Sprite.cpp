#include "scene/Sprite.h"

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
    Texture* tex = frame_ ? frame_->texture() : nullptr;
    if (!tex || tex->width() == 0 || tex->height() == 0) return;
    uint8_t a = getDisplayedOpacity();
    if (a == 0) return;
    Color3B c = getDisplayedColor();
    Color4B pc(uint8_t(c.r * a / 255), uint8_t(c.g * a / 255), uint8_t(c.b * a / 255), a);
    const Rect& r = frame_->rect();
    float tw = float(tex->width()), th = float(tex->height());
    // Texture space: v grows downwards from the top of the sheet.
    float u0 = (r.minX() + fu0 * r.size.width) / tw, u1 = (r.minX() + fu1 * r.size.width) / tw;
    float vTop = (r.minY() + (1 - fv1) * r.size.height) / th;
    float vBottom = (r.minY() + (1 - fv0) * r.size.height) / th;
    if (flipX_) std::swap(u0, u1);
    if (flipY_) std::swap(vTop, vBottom);
    Vec2 p[4] = {world.apply({area.minX(), area.minY()}), world.apply({area.maxX(), area.minY()}),
                 world.apply({area.minX(), area.maxY()}), world.apply({area.maxX(), area.maxY()})};
    DrawVertex q[4] = {{p[0].x, p[0].y, u0, vBottom, pc},
                       {p[1].x, p[1].y, u1, vBottom, pc},
                       {p[2].x, p[2].y, u0, vTop, pc},
                       {p[3].x, p[3].y, u1, vTop, pc}};
    list.addQuad(tex, blend_, q);
}

void Sprite::draw(DrawList& list, const AffineTransform& world) {
    const Size& s = getContentSize();
    drawFramePart(list, world, Rect(0, 0, s.width, s.height), 0, 0, 1, 1);
}

}  // namespace stage
