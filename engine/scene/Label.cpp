/*
 * Lays text out with a bitmap font and draws one textured quad per glyph. Changing the text,
 * alignment or width rebuilds the cached layout and content size at once, so draw() only
 * transforms and tints the stored quads.
 */
#include "scene/Label.h"

#include "base/Log.h"
#include "render/DrawList.h"

namespace stage {

Label* Label::createWithBMFont(const std::string& font, const std::string& text,
                               TextAlignment alignment, float maxWidth,
                               const Vec2& /*imageOffset*/) {
    auto* l = makeAutoreleased<Label>();
    if (!l) return nullptr;
    l->fontName_ = font;
    l->font_ = BitmapFont::load(font);
    // The label is still returned: it keeps its text, but relayout() and draw() do nothing without
    // a font.
    if (!l->font_) STAGE_LOGE("label font \"%s\" could not be loaded", font.c_str());
    l->alignment_ = alignment;
    l->maxWidth_ = maxWidth;
    l->setString(text);
    return l;
}

bool Label::init() {
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

void Label::setString(const std::string& text) {
    text_ = text;
    relayout();
}

void Label::setAlignment(TextAlignment a) {
    alignment_ = a;
    relayout();
}

void Label::setMaxWidth(float w) {
    maxWidth_ = w;
    relayout();
}

void Label::relayout() {
    if (!font_) return;
    layout_ = font_->layout(text_, alignment_, maxWidth_);
    setContentSize(layout_.size);
}

void Label::draw(DrawList& list, const AffineTransform& world) {
    if (!font_) return;
    uint8_t a = getDisplayedOpacity();
    if (a == 0) return;
    Color3B c = getDisplayedColor();
    // Colour is multiplied by opacity: red 200 at opacity 128 becomes 200 * 128 / 255 = 100.
    Color4B pc(uint8_t(c.r * a / 255), uint8_t(c.g * a / 255), uint8_t(c.b * a / 255), a);
    for (const auto& g : layout_.quads) {
        Texture* tex = font_->page(g.page);
        // Skips glyphs whose page has no texture or no width, which would make the divisions below
        // fail.
        if (!tex || tex->width() == 0) continue;
        float tw = float(tex->width()), th = float(tex->height());
        float u0 = g.source.minX() / tw, u1 = g.source.maxX() / tw;
        // Source rows count downwards while node y goes up, so the bottom vertices take maxY. In a
        // 256-pixel page, rows 32 to 48 give vt 0.125 and vb 0.1875.
        float vt = g.source.minY() / th, vb = g.source.maxY() / th;
        const Rect& r = g.position;
        Vec2 p[4] = {world.apply({r.minX(), r.minY()}), world.apply({r.maxX(), r.minY()}),
                     world.apply({r.minX(), r.maxY()}), world.apply({r.maxX(), r.maxY()})};
        DrawVertex q[4] = {{p[0].x, p[0].y, u0, vb, pc},
                           {p[1].x, p[1].y, u1, vb, pc},
                           {p[2].x, p[2].y, u0, vt, pc},
                           {p[3].x, p[3].y, u1, vt, pc}};
        list.addQuad(tex, BlendMode::Normal, q);
    }
}

}  // namespace stage
