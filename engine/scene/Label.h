// The bitmap-font label: text drawn with a font in the AngelCode format, laid out by the
// font; the content size is the text block. Game thread only.
#pragma once

#include <string>

#include "assets/BitmapFont.h"
#include "scene/Node.h"

namespace stage {

class Label : public Node {
public:
    // A missing font gives a label that keeps its text but draws nothing (logged).
    static Label* createWithBMFont(const std::string& font, const std::string& text,
                                   TextAlignment alignment = TextAlignment::Left,
                                   float maxWidth = 0, const Vec2& imageOffset = {});
    bool init() override;
    const char* kindName() const override { return "Label"; }
    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setAlignment(TextAlignment a);
    void setMaxWidth(float w);
    const std::string& getFontName() const { return fontName_; }
    void draw(DrawList& list, const AffineTransform& world) override;

private:
    void relayout();
    RefPtr<BitmapFont> font_;
    std::string fontName_;
    std::string text_;
    TextAlignment alignment_ = TextAlignment::Left;
    float maxWidth_ = 0;
    TextLayout layout_;
};

}  // namespace stage
