// The picture node: draws a sprite frame (a whole picture file or a frame of a sprite sheet)
// at its content size, tinted by its displayed colour and opacity. Game thread only.
#pragma once

#include <string>

#include "assets/Texture.h"
#include "base/Ref.h"
#include "render/DrawList.h"
#include "scene/Node.h"

namespace stage {

class SpriteFrame;
class Texture;

class Sprite : public Node {
public:
    // A picture file found through the search paths; a missing file gives an empty picture
    // (logged) rather than none, so layouts and effects never crash on a missing asset.
    static Sprite* create(const std::string& file);
    static Sprite* create();
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // A frame from the sprite-frame cache; none (logged) when the frame is unknown.
    static Sprite* createWithSpriteFrameName(const std::string& name);
    bool init() override;
    const char* kindName() const override { return "Sprite"; }

    // Shows another picture file or frame; the content size becomes the picture's size.
    bool setTexture(const std::string& file);
    void setSpriteFrame(SpriteFrame* frame);
    bool setSpriteFrame(const std::string& frameName);
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    Texture* getTexture() const;
    // The file or frame name last shown (for diagnostics and tests).
    const std::string& getPictureName() const { return pictureName_; }

    void setFlippedX(bool f) { flipX_ = f; }
    void setFlippedY(bool f) { flipY_ = f; }
    void setBlendMode(BlendMode b) { blend_ = b; }
    BlendMode getBlendMode() const { return blend_; }

    void draw(DrawList& list, const AffineTransform& world) override;

protected:
    // The part of the picture between fractions u0..u1 (from the left) and v0..v1 (from the
    // bottom) of the node, drawn over `area` in node space. Of a trimmed frame only what lies
    // on its kept part is drawn, at its place in the picture.
    void drawFramePart(DrawList& list, const AffineTransform& world, const Rect& area, float u0,
                       float v0, float u1, float v1);

private:
    // A picture of one colour: an untextured quad over `area`.
    void drawColourPart(DrawList& list, const AffineTransform& world, const Rect& area);

    RefPtr<SpriteFrame> frame_;
    std::string pictureName_;
    bool flipX_ = false, flipY_ = false;
    BlendMode blend_ = BlendMode::Normal;
};

}  // namespace stage
