// What a sprite draws from its frame: the quad's corners in node space and its texture
// coordinates, for whole and trimmed frames, flipped and partly revealed.
#include <gtest/gtest.h>

#include "assets/Texture.h"
#include "engine/core_test_support.h"
#include "render/DrawList.h"
#include "scene/ProgressBar.h"

namespace stage {
namespace {

// Sprites are drawn into an empty DrawList with the identity transform, so the vertices come out
// in node space and can be compared with numbers worked out by hand. The first test goes through a
// ProgressBar, which covers trimming, flipping and partial reveal with one table; the second draws
// frames made of a plain colour and checks the vertex colour instead of texture coordinates. In
// both, something with nothing to show must leave the vertex list empty.
class SpriteDrawTest : public coretest::CoreTest {};

struct Quad {
    float left, bottom, right, top;  // node space
    // The sides are those on screen after flipping, so a flipped sprite has uLeft greater than
    // uRight.
    float uLeft, uRight, vBottom, vTop;
};

struct Case {
    const char* name;
    bool trimmed, flipX, flipY;
    float percent;  // of a horizontal progress bar; 100 draws the whole sprite
    bool drawn;
    Quad q;
};

TEST_F(SpriteDrawTest, TheQuadCoversTheKeptPartOfTheFrameWhereItSitsInThePicture) {
    // A 40 x 20 texture; the frame is its 8 x 6 part at (10, 4). Trimmed, that part sits at
    // (3, 2) (from the top-left) of a 16 x 12 picture; untrimmed it is the picture.
    TextureData d;
    d.width = 40;
    d.height = 20;
    RefPtr<Texture> tex = RefPtr<Texture>::adopt(new Texture("t.png", d));
    // Texture v grows downwards from the top of the texture, so the top edge has the smaller
    // value, 4 / 20 against 10 / 20.
    const float u0 = 10 / 40.f, u1 = 18 / 40.f, vT = 4 / 20.f, vB = 10 / 20.f;
    // Node space has y up, so the trimmed top is 12 - 2 = 10 and the bottom 10 - 6 = 4. Flipping
    // mirrors within the whole picture: left becomes 16 - 11 = 5. The percentage also counts
    // picture width: half of 16 cuts at x = 8, which shows 5 of the 8 kept units and ends u at (10
    // + 5) / 40. A tenth cuts at 1.6, before the kept part starts at 3.
    const std::vector<Case> cases = {
        {"whole", false, false, false, 100, true, {0, 0, 8, 6, u0, u1, vB, vT}},
        {"trimmed", true, false, false, 100, true, {3, 4, 11, 10, u0, u1, vB, vT}},
        {"trimmed, flipped across", true, true, false, 100, true, {5, 4, 13, 10, u1, u0, vB, vT}},
        {"trimmed, flipped upside down",
         true,
         false,
         true,
         100,
         true,
         {3, 2, 11, 8, u0, u1, vT, vB}},
        {"trimmed, left half", true, false, false, 50, true, {3, 4, 8, 10, u0, 15 / 40.f, vB, vT}},
        {"trimmed, flipped, left half",
         true,
         true,
         false,
         50,
         true,
         {5, 4, 8, 10, u1, 15 / 40.f, vB, vT}},
        {"trimmed, a tenth: left of the kept part", true, false, false, 10, false, {}},
        {"whole, flipped, left half",
         false,
         true,
         false,
         50,
         true,
         {0, 0, 4, 6, u1, 14 / 40.f, vB, vT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<SpriteFrame> frame = RefPtr<SpriteFrame>::adopt(
            c.trimmed ? new SpriteFrame(tex, Rect(10, 4, 8, 6), Vec2(3, 2), Size(16, 12))
                      : new SpriteFrame(tex, Rect(10, 4, 8, 6)));
        ProgressBar* bar = makeAutoreleased<ProgressBar>();
        ASSERT_NE(bar, nullptr);
        bar->setSpriteFrame(frame.get());
        bar->setPercentage(c.percent);
        bar->setFlippedX(c.flipX);
        bar->setFlippedY(c.flipY);
        // Trimming must not change the layout size, which stays that of the full picture.
        EXPECT_EQ(bar->getContentSize(), c.trimmed ? Size(16, 12) : Size(8, 6));
        DrawList list;
        bar->draw(list, AffineTransform::identity());
        if (!c.drawn) {
            EXPECT_TRUE(list.vertices.empty());
            continue;
        }
        ASSERT_EQ(list.vertices.size(), 6u);
        // Six vertices make two triangles. The first is the bottom-left corner and the last the
        // top-right, and between them they carry the eight values of the expected quad.
        const DrawVertex &bl = list.vertices[0], &tr = list.vertices[5];
        EXPECT_FLOAT_EQ(bl.x, c.q.left);
        EXPECT_FLOAT_EQ(bl.y, c.q.bottom);
        EXPECT_FLOAT_EQ(tr.x, c.q.right);
        EXPECT_FLOAT_EQ(tr.y, c.q.top);
        EXPECT_FLOAT_EQ(bl.u, c.q.uLeft);
        EXPECT_FLOAT_EQ(tr.u, c.q.uRight);
        EXPECT_FLOAT_EQ(bl.v, c.q.vBottom);
        EXPECT_FLOAT_EQ(tr.v, c.q.vTop);
    }
}

TEST_F(SpriteDrawTest, APictureOfOneColourIsAnUntexturedQuadTintedAndFaded) {
    struct Colour {
        const char* name;
        Color4B picture;
        Color3B tint;
        uint8_t opacity;
        bool drawn;
        Color4B vertex;  // premultiplied
    };
    // Each channel is multiplied by alpha and rounded down: for the veil, 8 * 191 / 255 = 5.99
    // gives 5. Tint and opacity go in first, so the faded blue is 128 * 128 / 255 = 64.
    const std::vector<Colour> cases = {
        {"as it is", {255, 128, 0, 255}, {255, 255, 255}, 255, true, {255, 128, 0, 255}},
        {"a dimming veil", {8, 16, 32, 191}, {255, 255, 255}, 255, true, {5, 11, 23, 191}},
        {"faded and tinted", {255, 255, 255, 255}, {255, 0, 128}, 128, true, {128, 0, 64, 128}},
        {"transparent: nothing", {0, 0, 0, 0}, {255, 255, 255}, 255, false, {}},
        {"opacity 0: nothing", {10, 10, 10, 255}, {255, 255, 255}, 0, false, {}},
    };
    for (const Colour& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<SpriteFrame> frame =
            RefPtr<SpriteFrame>::adopt(new SpriteFrame(Size(30, 20), c.picture));
        Sprite* s = Sprite::createWithSpriteFrame(frame.get());
        s->setColor(c.tint);
        s->setOpacity(c.opacity);
        EXPECT_EQ(s->getContentSize(), Size(30, 20));
        DrawList list;
        s->draw(list, AffineTransform::identity());
        if (!c.drawn) {
            EXPECT_TRUE(list.vertices.empty());
            continue;
        }
        ASSERT_EQ(list.commands.size(), 1u);
        // A null texture marks the command as plain colour.
        EXPECT_EQ(list.commands[0].texture, nullptr);
        ASSERT_EQ(list.vertices.size(), 6u);
        EXPECT_FLOAT_EQ(list.vertices[5].x, 30);
        EXPECT_FLOAT_EQ(list.vertices[5].y, 20);
        EXPECT_EQ(list.vertices[0].color, c.vertex);
    }
}

}  // namespace
}  // namespace stage
