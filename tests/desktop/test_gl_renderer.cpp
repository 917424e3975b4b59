// Both window renderers under Xvfb (GL ES on Mesa's software GL, and the software compositor):
// known scenes drawn into the window's framebuffer or surface, pixels checked where they must
// be, with a tolerance; the same checks hold for each backend.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <tuple>

#include "assets/BitmapFont.h"
#include "assets/FileUtils.h"
#include "assets/SpriteFrameCache.h"
#include "assets/Texture.h"
#include "assets/TextureCache.h"
#include "desktop_test_support.h"
#include "partial_repaint_cases.h"
#include "platform/sdl/SdlDriver.h"
#include "render/gl/GlRenderer.h"
#include "render/soft/SoftRenderer.h"
#include "runtime/Director.h"
#include "runtime/View.h"
#include "scene/ClippingNode.h"
#include "scene/Label.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

using namespace stage;
using desktoptest::near;
using desktoptest::Picture;
using desktoptest::Rgba;
using desktoptest::str;

namespace {

// Draws small node trees through a real window driver and compares single pixels, or the
// renderer's own counters, with values worked out by hand. A fixture opens a hidden 200 x 400
// window for one backend and sets a viewport of two pixels per design unit; a test hangs nodes
// under the root, and drawn() turns them into a draw list, renders it and reads the picture back.
// Later tests use a GL window with letterbox bars and compare partial repaints with whole ones
// byte for byte. Frames build on one another, because the renderer keeps textures and the last
// picture between them.
constexpr int kW = 200, kH = 400;    // drawable pixels
const Rgba kClear{18, 18, 23, 255};  // the renderer's default clear colour, as bytes

// A texture made in the test: `px` is top-down RGBA, premultiplied.
RefPtr<Texture> makeTexture(int w, int h, std::vector<uint8_t> px) {
    TextureData d;
    d.width = w;
    d.height = h;
    d.rgba = std::move(px);
    // adopt takes over the reference that new created, so the returned pointer is the sole owner
    // and resetting it can free the texture.
    return RefPtr<Texture>::adopt(new Texture("test.png", std::move(d)));
}

// Shows the whole texture at one design unit per texel, so the scale set by a caller is the texel
// size in units: 2 x 2 texels at scale 20 cover 40 x 40 units.
Sprite* spriteOf(Texture* t) {
    auto* frame =
        new SpriteFrame(RefPtr<Texture>(t), Rect(0, 0, float(t->width()), float(t->height())));
    Sprite* s = Sprite::createWithSpriteFrame(frame);
    // Gives up the reference that came from new; from here on the frame lives through the sprite.
    frame->release();
    return s;
}

// Places the layer by its lower-left corner, unlike spriteOf(), whose sprites are placed by their
// centre.
LayerColor* box(Color4B c, float x, float y, float w, float h) {
    LayerColor* l = LayerColor::create(c, w, h);
    l->setPosition(x, y);
    return l;
}

const char* kindName(RendererKind k) { return k == RendererKind::Gl ? "gl" : "software"; }

// The scene below `root` drawn as a frame, and the picture read back.
Picture drawn(FrameRenderer& r, Node* root) {
    // The tree is flattened into a fresh list each time, so changes made to nodes since the last
    // call are picked up. readPixels fills in the width and height along with the pixels and has
    // to follow render.
    DrawList list;
    root->visit(list, AffineTransform::identity());
    r.render(list);
    Picture p;
    p.px = r.readPixels(p.width, p.height);
    return p;
}

class RendererFixture : public ::testing::Test {
protected:
    // Derived fixtures call this as the whole of their SetUp. A skip or a failed assertion leaves
    // only this function, so code placed after the call would still run, with r_ and root_
    // possibly null.
    void open(RendererKind kind) {
        kind_ = kind;
        if (!desktoptest::Xvfb::ensure()) GTEST_SKIP() << "Xvfb is not installed";
        SdlDriver::Options o;
        o.renderer = kind;
        o.hidden = true;
        o.audio = false;
        o.freeRun = true;
        o.windowSize = Size(kW, kH);
        driver_ = std::make_unique<SdlDriver>(o);
        std::string error;
        ASSERT_TRUE(driver_->open(&error)) << error;
        // Without this check a driver that came up with the other backend would let the tests pass
        // for the wrong one.
        ASSERT_EQ(driver_->rendererKind(), kind);
        // The pixel arithmetic in the tests relies on one drawable pixel per window unit, which a
        // scaled display would break.
        ASSERT_EQ(driver_->drawableWidth(), kW);
        ASSERT_EQ(driver_->drawableHeight(), kH);
        r_ = driver_->renderer();
        // Design 100 x 200 filling the drawable at two pixels per unit.
        Viewport vp;
        vp.drawableWidth = kW;
        vp.drawableHeight = kH;
        vp.scale = 2;
        vp.design = {100, 200};
        r_->setViewport(vp);
        // Holding the root in a RefPtr keeps it alive when a test drains the release pool halfway
        // through.
        root_ = RefPtr<Node>(Node::create());
    }
    void TearDown() override {
        // The order matters: the root lets go of its nodes, the drain frees those the pool still
        // holds, and only then does the driver go, taking the renderer with it. After a skipped
        // SetUp the pointers are null and the resets do nothing.
        root_.reset();
        ReleasePool::current().drain();
        driver_.reset();
    }

    Picture draw() { return drawn(*r_, root_.get()); }

    std::unique_ptr<SdlDriver> driver_;
    // Belongs to driver_ and is valid only as long as that is.
    FrameRenderer* r_ = nullptr;
    RefPtr<Node> root_;
    RendererKind kind_ = RendererKind::Gl;
};

// Becomes the suffix of the test name, so a failing run tells which backend it was.
std::string backendName(const ::testing::TestParamInfo<RendererKind>& i) {
    return kindName(i.param);
}

// Each TEST_P on this fixture runs once per backend, with the same expected colours for both.
class GlRendererTest : public RendererFixture, public ::testing::WithParamInterface<RendererKind> {
protected:
    void SetUp() override { open(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Backends, GlRendererTest,
                         ::testing::Values(RendererKind::Gl, RendererKind::Software), backendName);

// Pixel of a design point (design units, two pixels each).
Rgba designPx(const Picture& p, float x, float y) { return p.atGl(int(x * 2), int(y * 2)); }

// The picture argument is evaluated once, so passing draw() renders a single frame. A colour
// written with braces needs parentheses around it, or the preprocessor splits it at its commas.
// The do-while makes the macro one statement, which the unbraced if/else in the clip test depends
// on. Alpha is not compared.
#define EXPECT_COLOUR(pic, x, y, expected)                                                         \
    do {                                                                                           \
        Rgba got_ = designPx(pic, x, y);                                                           \
        EXPECT_TRUE(near(got_, expected))                                                          \
            << "at (" << (x) << "," << (y) << ") got " << str(got_) << ", want " << str(expected); \
    } while (0)

// The layer spans x 10..40 and y 20..60. Probes sit one design unit, two pixels, inside or outside
// an edge, so an offset or a wrong scale of that size shows up, as does a flipped y axis.
TEST_P(GlRendererTest, ColourLayerFillsItsRectangleInDesignUnits) {
    root_->addChild(box({200, 40, 40, 255}, 10, 20, 30, 40));
    Picture p = draw();
    EXPECT_COLOUR(p, 11, 21, (Rgba{200, 40, 40, 255}));
    EXPECT_COLOUR(p, 39, 59, (Rgba{200, 40, 40, 255}));
    EXPECT_COLOUR(p, 25, 61, kClear);  // just above
    EXPECT_COLOUR(p, 41, 40, kClear);  // just right
    EXPECT_COLOUR(p, 9, 40, kClear);   // just left
    EXPECT_COLOUR(p, 25, 19, kClear);  // just below
}

TEST_P(GlRendererTest, SpriteShowsItsTextureUprightAndUploadsOnce) {
    // Top row green, blue; bottom row yellow, white.
    auto tex =
        makeTexture(2, 2, {0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255, 255, 255, 255, 255});
    // Scale 20 around (50, 100) gives x 30..70 and y 80..120, one 20 unit square per texel.
    // Probing the texel centres keeps colours mixed in by filtering out of the result.
    Sprite* s = spriteOf(tex.get());
    s->setScale(20);  // 40 x 40 units
    s->setPosition(50, 100);
    root_->addChild(s);
    Picture p = draw();
    // Texel centres: 10 units in from each edge of the quarter.
    EXPECT_COLOUR(p, 40, 110, (Rgba{0, 255, 0, 255}));
    EXPECT_COLOUR(p, 60, 110, (Rgba{0, 0, 255, 255}));
    EXPECT_COLOUR(p, 40, 90, (Rgba{255, 255, 0, 255}));
    EXPECT_COLOUR(p, 60, 90, (Rgba{255, 255, 255, 255}));
    EXPECT_COLOUR(p, 50, 125, kClear);
    if (kind_ == RendererKind::Gl) {
        // Only the GL backend is expected to set a handle; the software one has no GL texture to
        // name.
        EXPECT_NE(tex->gpuHandle, 0u);
    }
    // From here on the texture can be drawn only from what the renderer keeps of it, which the
    // last draw of this test relies on.
    EXPECT_TRUE(tex->data().rgba.empty()) << "pixels are dropped after upload";
    EXPECT_EQ(r_->stats().uploads, 1u);
    draw();
    // Uploads are counted per frame: one in the first, none in the next.
    EXPECT_EQ(r_->stats().uploads, 0u);
    EXPECT_COLOUR(draw(), 60, 90, (Rgba{255, 255, 255, 255}));
}

// Three patches that don't touch lie on opaque blue, one for each way of blending. Premultiplied
// blending gives source + ground * (255 - alpha) / 255; additive blending gives source + ground.
TEST_P(GlRendererTest, BlendsPremultipliedAndAdditive) {
    root_->addChild(box({0, 0, 255, 255}, 0, 0, 100, 200));
    // Half-transparent red texel, premultiplied: (128, 0, 0, 128).
    auto half = makeTexture(1, 1, {128, 0, 0, 128});
    Sprite* s = spriteOf(half.get());
    s->setScale(20);
    s->setPosition(25, 50);
    root_->addChild(s);
    // A half-opaque white layer: the layer premultiplies its colour by its opacity.
    root_->addChild(box({255, 255, 255, 128}, 50, 0, 50, 100));
    // Opaque on purpose: blended normally it would hide the blue and give (120, 0, 0), while
    // adding gives (120, 0, 255).
    auto red = makeTexture(1, 1, {120, 0, 0, 255});
    Sprite* add = spriteOf(red.get());
    add->setBlendMode(BlendMode::Additive);
    add->setScale(20);
    add->setPosition(50, 150);
    root_->addChild(add);
    Picture p = draw();
    // Red is 128 + 0 and blue 0 + 255 * 127 / 255 = 127. Had the texel been multiplied by its
    // alpha a second time, red would come out near 64.
    EXPECT_COLOUR(p, 25, 50, (Rgba{128, 0, 127, 255}));
    // White at opacity 128 premultiplies to 128 in each channel; blue then gets 128 + 127 = 255.
    EXPECT_COLOUR(p, 75, 50, (Rgba{128, 128, 255, 255}));
    EXPECT_COLOUR(p, 50, 150, (Rgba{120, 0, 255, 255}));
}

TEST_P(GlRendererTest, TintAndOpacityReachTheTexture) {
    auto white = makeTexture(1, 1, {255, 255, 255, 255});
    Sprite* s = spriteOf(white.get());
    s->setScale(40);
    s->setPosition(50, 100);
    // White times the tint gives the tint itself, so the expected colour needs no further
    // arithmetic.
    s->setColor({255, 0, 0});
    s->setOpacity(255);
    root_->addChild(s);
    Picture p = draw();
    EXPECT_COLOUR(p, 50, 100, (Rgba{255, 0, 0, 255}));
    // Changed on a sprite that is already on screen, so the second frame also has to remove the
    // red left by the first.
    s->setOpacity(0);
    EXPECT_COLOUR(draw(), 50, 100, kClear);
}

struct ClipCase {
    const char* name;
    std::function<void(Node* root)> build;
    // True where the white content must show, false where the clear colour must; despite the
    // field's name, points outside the clip are listed too.
    std::vector<std::tuple<float, float, bool>> inside;  // design point, white expected
};

// googletest finds this through the argument's namespace and prints the case's name instead of its
// raw bytes.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

// The parameter pairs a backend with a case, so every case runs on both backends.
class GlRendererClipTest
    : public RendererFixture,
      public ::testing::WithParamInterface<std::tuple<RendererKind, ClipCase>> {
protected:
    void SetUp() override { open(std::get<0>(GetParam())); }
    const ClipCase& clipCase() const { return std::get<1>(GetParam()); }
};

// The clipped content is a white layer over the whole design; where it is clipped away the
// clear colour shows.
Node* clipOf(Node* stencil, bool inverted = false, float threshold = 1) {
    ClippingNode* c = ClippingNode::create(stencil);
    c->setInverted(inverted);
    // At 1 the stencil counts with its whole quad; below 1 its transparent texels are left out.
    // The last two cases show the difference on one texture.
    c->setAlphaThreshold(threshold);
    c->addChild(box({255, 255, 255, 255}, 0, 0, 100, 200));
    return c;
}

// Draws the case, checks its points, then draws an unclipped frame with the same renderer, where
// any clip state left behind would cut holes into the green.
TEST_P(GlRendererClipTest, ShowsContentOnlyWhereTheStencilAllows) {
    clipCase().build(root_.get());
    Picture p = draw();
    // Points are given in design units; the macro converts them to pixels.
    for (auto [x, y, white] : clipCase().inside) {
        if (white)
            EXPECT_COLOUR(p, x, y, (Rgba{255, 255, 255, 255}));
        else
            EXPECT_COLOUR(p, x, y, kClear);
    }
    // The stencil is reset: the next frame without clipping draws everywhere.
    root_->removeAllChildren();
    root_->addChild(box({0, 200, 0, 255}, 0, 0, 100, 200));
    Picture after = draw();
    EXPECT_COLOUR(after, 5, 5, (Rgba{0, 200, 0, 255}));
    EXPECT_COLOUR(after, 50, 100, (Rgba{0, 200, 0, 255}));
}

// Texture for the alpha threshold: left half opaque, right half fully transparent.
RefPtr<Texture> halfOpaque() { return makeTexture(2, 1, {255, 255, 255, 255, 0, 0, 0, 0}); }

// Two backends times six cases make twelve tests.
INSTANTIATE_TEST_SUITE_P(Cases, GlRendererClipTest,
                         ::testing::Combine(::testing::Values(RendererKind::Gl,
                                                              RendererKind::Software),
                                            ::
                                                testing::
                                                    Values(
                                                        ClipCase{"square",
                                                                 [](Node* root) {
                                                                     // The stencil covers x 20..60, y 40..100, and the
                                                                     // probes lie one unit to either side of its edges.
                                                                     // Its black differs from the clear colour by 18 to
                                                                     // 23 a channel, more than the tolerance of 6, so a
                                                                     // stencil painted by mistake would be noticed where
                                                                     // it isn't covered.
                                                                     root->addChild(clipOf(
                                                                         box({0, 0, 0, 255}, 20, 40,
                                                                             40, 60)));
                                                                 },
                                                                 {{21, 41, true},
                                                                  {59, 99, true},
                                                                  {19, 60, false},
                                                                  {61, 60, false},
                                                                  {40, 101, false},
                                                                  {90, 190, false}}},
                                                        ClipCase{"inverted",
                                                                 [](Node* root) {
                                                                     // The same square as above with the answers turned
                                                                     // round: (21, 41) is now clipped away and (19, 60)
                                                                     // shows.
                                                                     root->addChild(
                                                                         clipOf(box({0, 0, 0, 255},
                                                                                    20, 40, 40, 60),
                                                                                true));
                                                                 },
                                                                 {{21, 41, false},
                                                                  {59, 99, false},
                                                                  {19, 60, true},
                                                                  {90, 190, true}}},
                                                        ClipCase{"nested clips intersect",
                                                                 [](Node* root) {
                                                                     // The outer clip allows x 0..60, the inner one x
                                                                     // 40..100 and y 0..100, which leaves x 40..60, y
                                                                     // 0..100. The point (30, 50) passes only the outer
                                                                     // clip and (70, 50) only the inner, so a renderer
                                                                     // applying just one of them fails.
                                                                     Node* outer =
                                                                         clipOf(box({0, 0, 0, 255},
                                                                                    0, 0, 60, 200));
                                                                     ClippingNode* inner =
                                                                         ClippingNode::create(
                                                                             box({0, 0, 0, 255}, 40,
                                                                                 0, 60, 100));
                                                                     inner->addChild(
                                                                         box({255, 255, 255, 255},
                                                                             0, 0, 100, 200));
                                                                     // clipOf() has already put a white layer into the
                                                                     // outer clip. Left there, it would show at (30, 50),
                                                                     // where the case expects nothing.
                                                                     outer->removeAllChildren();
                                                                     outer->addChild(inner);
                                                                     root->addChild(outer);
                                                                 },
                                                                 {{50, 50, true},
                                                                  {30, 50, false},
                                                                  {70, 50, false},
                                                                  {50, 150, false}}},
                                                        ClipCase{"sibling after a nested clip is "
                                                                 "clipped by the outer one only",
                                                                 [](Node* root) {
                                                                     // After the inner clip ends, the outer one has to be
                                                                     // in force again, neither narrowed nor dropped.
                                                                     Node* outer =
                                                                         clipOf(box({0, 0, 0, 255},
                                                                                    0, 0, 60, 200));
                                                                     outer->removeAllChildren();
                                                                     ClippingNode* inner =
                                                                         ClippingNode::create(
                                                                             box({0, 0, 0, 255}, 40,
                                                                                 0, 60, 100));
                                                                     inner->addChild(
                                                                         box({0, 0, 0, 255}, 0, 0,
                                                                             100, 200));
                                                                     outer->addChild(inner);
                                                                     // Only the outer clip's x 0..60 limits this layer.
                                                                     // White at (30, 150) shows that the inner clip,
                                                                     // which starts at x 40, is gone; the clear colour at
                                                                     // (70, 150) shows that the outer one still holds.
                                                                     outer->addChild(
                                                                         box({255, 255, 255, 255},
                                                                             0, 100, 100, 100));
                                                                     root->addChild(outer);
                                                                 },
                                                                 {{30, 150, true},
                                                                  {70, 150, false},
                                                                  {30, 50, false}}},
                                                        ClipCase{
                                                            "alpha threshold keeps the opaque half",
                                                            [](Node* root) {
                                                                // Static so that the texture outlives this function,
                                                                // since drawing happens later. A new one is assigned
                                                                // on each call because its pixels are dropped after
                                                                // the upload and the other backend needs them again.
                                                                static RefPtr<Texture> t;
                                                                t = halfOpaque();
                                                                Sprite* s = spriteOf(t.get());
                                                                s->setScale(
                                                                    50);  // 100 x 50 units, centred
                                                                // The quad covers x 0..100, y 75..125, with its
                                                                // opaque half at x 0..50. At threshold 0.5 the right
                                                                // half, with alpha 0, lets nothing through, and (10,
                                                                // 140) lies above the quad.
                                                                s->setPosition(50, 100);
                                                                root->addChild(
                                                                    clipOf(s, false, 0.5f));
                                                            },
                                                            {{10, 100, true},
                                                             {90, 100, false},
                                                             {10, 140, false}}},
                                                        ClipCase{
                                                            "threshold 1 clips to the whole quad",
                                                            [](Node* root) {
                                                                static RefPtr<Texture> t;
                                                                t = halfOpaque();
                                                                Sprite* s = spriteOf(t.get());
                                                                s->setScale(50);
                                                                s->setPosition(50, 100);
                                                                // With the default threshold of 1 alpha plays no
                                                                // part, so the transparent half at (90, 100) lets
                                                                // the content through too.
                                                                root->addChild(clipOf(s));
                                                            },
                                                            {{10, 100, true},
                                                             {90, 100, true},
                                                             {10, 140, false}}})),
                         [](const ::testing::TestParamInfo<std::tuple<RendererKind, ClipCase>>& i) {
                             // Gives names such as gl_nested_clips_intersect; spaces are not
                             // allowed in them.
                             std::string n = std::string(kindName(std::get<0>(i.param))) + "_";
                             for (const char* c = std::get<1>(i.param).name; *c; ++c)
                                 n += std::isalnum(*c) ? *c : '_';
                             return n;
                         });

TEST_P(GlRendererTest, LetterboxBarsStayClearAndDesignMapsIntoTheViewport) {
    // A view of design 50 x 200 shown whole in the 200 x 400 drawable: 2 px per unit, 100 px
    // wide, bars of 50 px on each side.
    View view({float(kW), float(kH)});
    view.setDesignResolutionSize(50, 200, ResolutionPolicy::ShowAll);
    Viewport vp = Viewport::fromView(view, kW, kH);
    EXPECT_FLOAT_EQ(vp.origin.x, 50);
    // Replaces the fixture's viewport, so the checks below use pixels directly instead of
    // EXPECT_COLOUR, which assumes two pixels per unit and no origin.
    r_->setViewport(vp);
    // Wider than the design: what hangs over must not paint the bars.
    root_->addChild(box({220, 60, 30, 255}, -40, 0, 130, 200));
    Picture p = draw();
    // The design area is pixels 50..150 across: 60 and 140 lie 10 pixels inside it, 40 and 160 lie
    // 10 pixels outside.
    EXPECT_TRUE(near(p.atGl(60, 200), {220, 60, 30, 255}));
    EXPECT_TRUE(near(p.atGl(140, 200), {220, 60, 30, 255}));
    EXPECT_TRUE(near(p.atGl(40, 200), kClear)) << str(p.atGl(40, 200));
    EXPECT_TRUE(near(p.atGl(160, 200), kClear)) << str(p.atGl(160, 200));
    // The origin counts here as well: 50 + 25 * 2 = 100.
    EXPECT_EQ(vp.toPixel({25, 100}).x, 100);
}

// The compositor draws item by item; batching is GL's.
class GlBatching : public RendererFixture {
protected:
    // Fixed to GL, as a plain TEST_F has no parameter to take the backend from.
    void SetUp() override { open(RendererKind::Gl); }
};

TEST_F(GlBatching, BatchesRunsOfOneTextureIntoOneDrawCall) {
    auto a = makeTexture(1, 1, {255, 0, 0, 255});
    auto b = makeTexture(1, 1, {0, 255, 0, 255});
    for (int i = 0; i < 50; ++i) {
        Sprite* s = spriteOf(a.get());
        // Ten columns and five rows, 10 units apart; at one unit a side no sprite touches another.
        s->setPosition(float(i % 10) * 10, float(i / 10) * 10);
        root_->addChild(s);
    }
    draw();
    EXPECT_EQ(r_->stats().drawCalls, 1u);
    // Two triangles for each sprite: 50 * 6 = 300.
    EXPECT_EQ(r_->stats().vertices, 300u);
    // Alternating textures break the runs; nothing merges across them.
    root_->removeAllChildren();
    // The texture changes with every sprite, so each run is one sprite long and ten sprites cost
    // ten calls. Fewer calls would mean that the draw order had been changed.
    for (int i = 0; i < 10; ++i) root_->addChild(spriteOf(i % 2 ? a.get() : b.get()));
    draw();
    EXPECT_EQ(r_->stats().drawCalls, 10u);
}

// The renderer keeps a drawn texture until collectTextures() finds that nobody else holds it. The
// test removes the other holders one by one: first the sprite, then its own pointer.
TEST_P(GlRendererTest, FreesTheGlTextureOnceNothingElseHoldsIt) {
    auto t = makeTexture(1, 1, {255, 0, 0, 255});
    root_->addChild(spriteOf(t.get()));
    draw();
    EXPECT_EQ(r_->stats().liveTextures, 1u);
    root_->removeAllChildren();
    // Removing the children isn't enough, because the pool may still hold the sprite and, through
    // it, the texture.
    ReleasePool::current().drain();
    r_->collectTextures();
    // The counters are read after a frame, so each collection is followed by a draw, here of an
    // empty scene.
    draw();
    EXPECT_EQ(r_->stats().liveTextures, 1u) << "the test still holds the texture";
    // Drops the last reference outside the renderer; only now may the next collection free the
    // texture.
    t.reset();
    r_->collectTextures();
    draw();
    EXPECT_EQ(r_->stats().liveTextures, 0u);
}

// A moved layer needs no repaint where an opaque item covers it. For a textured cover the renderer
// must know the opaque texels, and it must know them after the pixels themselves are gone.
TEST_P(GlRendererTest, AChangeUnderATexturedCoverRepaintsNothingAfterTheUpload) {
    // Left half transparent, right half opaque.
    std::vector<uint8_t> px(8 * 8 * 4, 0);
    // Columns 4 to 7 become opaque white; columns 0 to 3 stay fully transparent.
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x) std::fill_n(&px[size_t(y * 8 + x) * 4], 4, uint8_t(255));
    auto t = makeTexture(8, 8, std::move(px));
    root_->addChild(spriteOf(t.get()));
    draw();  // uploaded: the pixels are gone from here on
    ASSERT_TRUE(t->data().rgba.empty());
    root_->removeAllChildren();
    // A part of the texture not drawn before: only what was kept of it can tell it is opaque.
    auto* half = new SpriteFrame(RefPtr<Texture>(t.get()), Rect(4, 0, 4, 8));
    Sprite* cover = Sprite::createWithSpriteFrame(half);
    half->release();
    cover->setScale(10);
    cover->setPosition(50, 100);
    LayerColor* hidden = box({200, 40, 40, 255}, 45, 95, 4, 4);
    root_->addChild(hidden);
    root_->addChild(cover);
    // Makes a frame that already holds both items, so the next one differs from it by the move
    // alone.
    draw();
    ASSERT_TRUE(r_->lastFrameChanged());
    // From x 45..49, y 95..99 to x 47..51, y 97..101: both places lie well inside the cover.
    hidden->setPosition(47, 97);
    Picture p = draw();
    EXPECT_FALSE(r_->lastFrameChanged()) << "the moved layer lies under the opaque cover";
    EXPECT_EQ(r_->stats().paintedPixels, 0);
    EXPECT_COLOUR(p, 47, 97, (Rgba{255, 255, 255, 255}));
    // At x and y 5..9 the layer is clear of the cover, so the frame has to change again. This
    // rules out a renderer that has simply stopped noticing the layer.
    hidden->setPosition(5, 5);  // out from under it
    p = draw();
    EXPECT_TRUE(r_->lastFrameChanged());
    EXPECT_COLOUR(p, 6, 6, (Rgba{200, 40, 40, 255}));
}

TEST_P(GlRendererTest, TextureWithoutPixelsDrawsNothingInsteadOfABlock) {
    TextureData sizeOnly;
    // The size is set but rgba stays empty, as for a texture of which only the dimensions are
    // known.
    sizeOnly.width = sizeOnly.height = 4;
    RefPtr<Texture> t = RefPtr<Texture>::adopt(new Texture("sizes-only.png", sizeOnly));
    Sprite* s = spriteOf(t.get());
    s->setScale(10);
    s->setPosition(50, 100);
    root_->addChild(s);
    // The quad would cover x 30..70, y 80..120, so a block drawn for want of pixels would show at
    // its centre.
    EXPECT_COLOUR(draw(), 50, 100, kClear);
}

// A small scene of tinted, rotated faces and a clipped row of bars, saved where a developer can
// open it; the picture read back from the file is the one drawn, clip included.
TEST_P(GlRendererTest, SavesAPictureOfASampleScene) {
    root_->addChild(box({40, 44, 70, 255}, 0, 0, 100, 200));
    const Color4B dice[] = {{231, 76, 60, 255},  {241, 196, 15, 255}, {46, 204, 113, 255},
                            {52, 152, 219, 255}, {155, 89, 182, 255}, {230, 126, 34, 255}};
    // A die face: white rounded-ish square with pips, drawn as a 8x8 texture.
    std::vector<uint8_t> face(8 * 8 * 4, 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Corner texels become 0 in all four channels, since a clear premultiplied texel may
            // carry no colour; pips stay opaque and turn dark grey.
            const bool corner = (x == 0 || x == 7) && (y == 0 || y == 7);
            const bool pip = (x == 2 && y == 2) || (x == 5 && y == 5) ||
                             ((x == 3 || x == 4) && (y == 3 || y == 4));
            uint8_t* p = &face[size_t(y * 8 + x) * 4];
            if (corner)
                p[0] = p[1] = p[2] = p[3] = 0;
            else if (pip)
                p[0] = p[1] = p[2] = 30;
        }
    auto tex = makeTexture(8, 8, face);
    for (int i = 0; i < 6; ++i) {
        Sprite* s = spriteOf(tex.get());
        s->setScale(3);
        // Three columns at x 20, 50 and 80, two rows at y 150 and 120: die 4 lands at (50, 120).
        s->setPosition(20 + float(i % 3) * 30, 150 - float(i / 3) * 30);
        s->setColor({dice[i].r, dice[i].g, dice[i].b});
        s->setRotation(float(i) * 7);
        root_->addChild(s);
    }
    Node* clip = ClippingNode::create(box({0, 0, 0, 255}, 10, 20, 80, 40));
    // Bar i starts at x = 14 * i, is 12 wide and leaves a gap of 2. The clip cuts bar 0 at x 10,
    // and bar 7, which starts at 98, lies outside it altogether. The colours start over after six.
    for (int i = 0; i < 8; ++i) clip->addChild(box(dice[i % 6], float(i) * 14, 10, 12, 60));
    root_->addChild(clip);
    const Picture drawn = draw();
    // The backend's name is part of the file name, so one run doesn't overwrite the picture of the
    // other.
    const std::string path =
        std::string(PIPFUSE_BINARY_DIR) + "/desktop-sample-scene-" + kindName(kind_) + ".png";
    ASSERT_TRUE(r_->savePng(path)) << path;
    // Bar 1 spans x 14..26 and y 10..70; the clip keeps only y 20..60 of it.
    const Rgba bar{241, 196, 15, 255}, ground{40, 44, 70, 255};
    EXPECT_COLOUR(drawn, 20, 40, bar);
    // Within bar 1 but below the clip, so the ground must show; the next probe does the same above
    // the clip.
    EXPECT_COLOUR(drawn, 20, 15, ground);
    EXPECT_COLOUR(drawn, 20, 65, ground);
    const Picture saved = desktoptest::readPng(path);
    ASSERT_EQ(saved.width, drawn.width);
    ASSERT_EQ(saved.height, drawn.height);
    // This also catches a file written upside down: the mirrored point (20, 160) lies on the red
    // die in the upper row.
    EXPECT_COLOUR(saved, 20, 40, bar);
    EXPECT_COLOUR(saved, 20, 15, ground);
}

// The generated game pictures and font through the texture cache (pixels kept for the GL
// path), drawn at the design resolution and saved for a look; checked only for what must be
// there. Skipped where the resources are not built.
class GlRendererAssets : public ::testing::TestWithParam<RendererKind> {};
INSTANTIATE_TEST_SUITE_P(Backends, GlRendererAssets,
                         ::testing::Values(RendererKind::Gl, RendererKind::Software), backendName);

// Opens its own window rather than using the fixture, since the pictures need a design of 640 x
// 1388 at half a pixel per unit. File lookup and the caches are shared by the whole process, so
// their settings are saved first and put back at the end.
TEST_P(GlRendererAssets, DrawsGeneratedPicturesAndALabel) {
    const std::string res = std::string(PIPFUSE_BINARY_DIR) + "/resources";
    if (!std::filesystem::exists(res + "/atlas/play.png") ||
        !std::filesystem::exists(res + "/fonts/Font0.fnt"))
        GTEST_SKIP() << "resources are not built in " << res;
    if (!desktoptest::Xvfb::ensure()) GTEST_SKIP() << "Xvfb is not installed";
    SdlDriver::Options o;
    o.hidden = true;
    o.audio = false;
    o.freeRun = true;
    o.windowSize = Size(320, 694);  // half the design size
    o.designSize = Size(640, 1388);
    o.renderer = GetParam();
    SdlDriver driver(o);
    // The driver is a local and is destroyed when the function ends, after the clean-up below has
    // emptied the caches.
    ASSERT_TRUE(driver.open());
    auto& files = FileUtils::instance();
    const std::string oldRoot = files.resourceRoot();
    const std::vector<std::string> oldPaths = files.searchPaths();
    files.setResourceRoot(res);
    files.setSearchPaths({"img_single", "fonts", "ui1", "res"});
    {
        // The inner block ends the root's life before the pool is drained and the caches are
        // emptied.
        RefPtr<Node> root(Node::create());
        root->addChild(box({46, 52, 84, 255}, 0, 0, 640, 1388));
        for (int v = 1; v <= 7; ++v) {
            Sprite* die = Sprite::create("dice" + std::to_string(v) + "_1.png");
            ASSERT_NE(die->getTexture(), nullptr) << v;
            // Four dice in the first row, three in the second: die 6 has column 5 % 4 = 1 and row
            // 5 / 4 = 1, which puts it at (240, 740).
            die->setPosition(100 + float((v - 1) % 4) * 140, 900 - float((v - 1) / 4) * 160);
            root->addChild(die);
        }
        Label* score = Label::createWithBMFont("Font0.fnt", "12345");
        score->setPosition(320, 1200);
        root->addChild(score);
        DrawList list;
        root->visit(list, AffineTransform::identity());
        FrameRenderer* r = driver.renderer();
        // The view comes from the director instead of being built here, so the design size given
        // to the driver decides the scale, 320 / 640 = 0.5.
        r->setViewport(Viewport::fromView(*Director::instance().getView(), 320, 694));
        r->render(list);
        Picture p;
        p.px = r->readPixels(p.width, p.height);
        EXPECT_TRUE(r->savePng(std::string(PIPFUSE_BINARY_DIR) + "/desktop-assets-" +
                               kindName(GetParam()) + ".png"));
        // Each die covers its centre with something other than the background.
        for (int v = 1; v <= 7; ++v) {
            // The same grid in pixels, half the design position: die 6 is probed at (120, 370).
            const int x = (100 + ((v - 1) % 4) * 140) / 2, y = (900 - ((v - 1) / 4) * 160) / 2;
            EXPECT_FALSE(near(p.atGl(x, y), {46, 52, 84, 255}, 10)) << "die " << v;
        }
        // The digits' box is not empty: some pixel in it differs from the background.
        int differing = 0;
        // The label's centre (320, 1200) is pixel (160, 600); the loops cover 80 x 40 pixels
        // around it. Counting pixels that differ avoids depending on the exact shape of the
        // digits.
        for (int y = 580; y < 620; ++y)
            for (int x = 120; x < 200; ++x) differing += !near(p.atGl(x, y), {46, 52, 84, 255}, 10);
        EXPECT_GT(differing, 100);
    }
    // Drained first so that autoreleased nodes give up their fonts, frames and textures before the
    // caches drop theirs.
    ReleasePool::current().drain();
    BitmapFont::removeAll();
    SpriteFrameCache::instance().removeAll();
    TextureCache::instance().removeAll();
    files.setResourceRoot(oldRoot);
    files.setSearchPaths(oldPaths);
}

// GL frames repaint only their damage into the picture the renderer keeps: after a change, that
// picture must be the one a whole repaint straight into the window gives (the same rasteriser,
// so exactly), and an unchanged frame draws nothing.
class GlKeptPicture : public ::testing::Test {
protected:
    // Uses the window size and viewport of the shared repaint cases, so their letterbox bars are
    // part of each compared picture.
    void SetUp() override {
        if (!desktoptest::Xvfb::ensure()) GTEST_SKIP() << "Xvfb is not installed";
        SdlDriver::Options o;
        o.renderer = RendererKind::Gl;
        o.hidden = true;
        o.audio = false;
        o.freeRun = true;
        o.windowSize = Size(repaint::kW, repaint::kH);
        driver_ = std::make_unique<SdlDriver>(o);
        std::string error;
        ASSERT_TRUE(driver_->open(&error)) << error;
        ASSERT_EQ(driver_->rendererKind(), RendererKind::Gl);
        // The switches for where the picture is kept and the damage tracker are reached through
        // the GL class, not through the general renderer interface.
        gl_ = dynamic_cast<GlRenderer*>(driver_->renderer());
        ASSERT_NE(gl_, nullptr);
        gl_->setViewport(repaint::viewport());
    }
    void TearDown() override {
        ReleasePool::current().drain();
        driver_.reset();
    }
    Picture draw(Node* root) { return drawn(*gl_, root); }
    std::unique_ptr<SdlDriver> driver_;
    GlRenderer* gl_ = nullptr;
};

// Where the picture is kept between frames: in the window's back buffer (never swapped; the
// window driver copies parts of it to the window), or in a framebuffer of the renderer's own.
enum class Kept { BackBuffer, Offscreen };

// Eight changes times two places to keep the picture make sixteen tests.
class GlPartialRepaint : public GlKeptPicture,
                         public ::testing::WithParamInterface<std::tuple<repaint::Change, Kept>> {};

// Pixels whose colour differs (the window's alpha is not part of the picture).
int differing(const Picture& a, const Picture& b, int& first) {
    // first is counted in whole pixels from the top-left and stays -1 when nothing differs. Only
    // the length common to both pictures is compared, so a caller has to check that the sizes
    // match.
    first = -1;
    int n = 0;
    for (size_t i = 0; i + 3 < std::min(a.px.size(), b.px.size()); i += 4)
        if (a.px[i] != b.px[i] || a.px[i + 1] != b.px[i + 1] || a.px[i + 2] != b.px[i + 2]) {
            if (first < 0) first = int(i / 4);
            ++n;
        }
    return n;
}

TEST_P(GlPartialRepaint, EqualsAWholeRepaint) {
    const auto& [change, kept] = GetParam();
    RefPtr<Texture> t = repaint::faceTexture();
    // Two separate trees that share just the texture: the renderer gets nothing but draw lists and
    // must find the damage by comparing them.
    RefPtr<Node> before(Node::create()), after(Node::create());
    change.build(before.get(), t.get(), false);
    change.build(after.get(), t.get(), true);
    // Set before the first draw, so that the first scene already ends up in the picture the second
    // one is repainted into.
    gl_->setBoundKeepsPicture(kept == Kept::BackBuffer);
    draw(before.get());
    if (kept == Kept::Offscreen) {
        ASSERT_TRUE(gl_->offscreen()) << "Mesa makes framebuffer objects";
    }
    // The frame under test: only the damage is painted over what the first scene left, so anything
    // missed keeps its old pixels and shows in the comparison.
    const Picture got = draw(after.get());
    ASSERT_TRUE(gl_->lastFrameChanged());
    EXPECT_FALSE(gl_->damageTracker().full()) << "the change is small";
    // Half the surface is 120 * 240 / 2 = 14400 pixels. Without this bound a renderer that
    // repaints everything would pass the comparison as well.
    EXPECT_LT(gl_->stats().paintedPixels, int64_t(repaint::kW) * repaint::kH / 2);
    // The same scene drawn whole into the window's own back buffer.
    gl_->setBoundKeepsPicture(false);
    // With both ways of keeping a picture turned off there is nothing to build on, so the same
    // scene has to be painted in full.
    gl_->setOffscreenAllowed(false);
    const Picture want = draw(after.get());
    ASSERT_FALSE(gl_->offscreen());
    // All 28800 pixels, letterbox bars included, which confirms that the reference picture owes
    // nothing to an earlier frame.
    EXPECT_EQ(gl_->stats().paintedPixels, int64_t(repaint::kW) * repaint::kH);
    ASSERT_EQ(got.px.size(), want.px.size());
    int first = 0;
    // Compared without a tolerance. The message turns the index into a place: 1450 would be column
    // 1450 % 120 = 10, row 1450 / 120 = 12.
    EXPECT_EQ(differing(got, want, first), 0)
        << "first at pixel (" << first % repaint::kW << "," << first / repaint::kW << ")";
}

INSTANTIATE_TEST_SUITE_P(Changes, GlPartialRepaint,
                         ::testing::Combine(::testing::ValuesIn(repaint::changes()),
                                            ::testing::Values(Kept::BackBuffer, Kept::Offscreen)),
                         [](const ::testing::TestParamInfo<std::tuple<repaint::Change, Kept>>& i) {
                             // nameOf() expects the parameter info of a plain Change, so one is
                             // put together from the first half of the pair and the index.
                             return repaint::nameOf({std::get<0>(i.param), i.index}) +
                                    (std::get<1>(i.param) == Kept::BackBuffer
                                         ? "_in_the_back_buffer"
                                         : "_offscreen");
                         });

TEST_F(GlKeptPicture, ANewSurfaceSizeGetsANewKeptPictureDrawnWhole) {
    // A host whose surface changes size (an Android rotation): the framebuffer of the
    // renderer's own follows, and the first frame at the new size is drawn whole.
    gl_->setBoundKeepsPicture(false);
    RefPtr<Node> root(Node::create());
    root->addChild(repaint::box(repaint::kGround, 0, 0, 50, 120));
    // Half of everything: 60 x 120 pixels, one pixel per unit and bars of 5 pixels. The window
    // itself keeps its size.
    Viewport half = repaint::viewport();
    half.drawableWidth /= 2;
    half.drawableHeight /= 2;
    half.scale /= 2;
    half.origin = {half.origin.x / 2, 0};
    gl_->setViewport(half);
    draw(root.get());
    ASSERT_TRUE(gl_->offscreen());
    // The kept picture is now too small in both directions, and nothing in it is at the right
    // scale any more.
    gl_->setViewport(repaint::viewport());  // grows
    const Picture p = draw(root.get());
    ASSERT_EQ(p.width, repaint::kW);
    ASSERT_EQ(p.height, repaint::kH);
    EXPECT_TRUE(gl_->damageTracker().full());
    // The bars count as well: 120 * 240 = 28800 pixels.
    EXPECT_EQ(gl_->stats().paintedPixels, int64_t(repaint::kW) * repaint::kH);
    const Rgba ground{repaint::kGround.r, repaint::kGround.g, repaint::kGround.b, 255};
    // Pixels near the lower left, in the middle and near the upper right of the design area, which
    // spans x 10..110. The last two lie outside the former 60 x 120 picture.
    for (const auto& [x, y] : {std::pair{11, 2}, std::pair{60, 200}, std::pair{108, 237}})
        EXPECT_TRUE(near(p.atGl(x, y), ground)) << x << "," << y << ": " << str(p.atGl(x, y));
    EXPECT_TRUE(near(p.atGl(4, 120), kClear)) << "the letterbox bar: " << str(p.atGl(4, 120));
}

TEST_F(GlKeptPicture, AnUnchangedFrameDrawsNothingAndIsCopiedOnlyWhereSwapsAreNotSkipped) {
    RefPtr<Texture> t = repaint::faceTexture();
    RefPtr<Node> root(Node::create());
    root->addChild(repaint::box(repaint::kGround, 0, 0, 50, 120));
    root->addChild(repaint::face(t.get(), 25, 60));
    // Keeps the picture in the renderer's own framebuffer, so that the window's back buffer can be
    // spoilt below without touching it.
    gl_->setBoundKeepsPicture(false);
    const Picture first = draw(root.get());
    // Shows that the counter does move for a painted frame, which gives the zeros below their
    // meaning.
    EXPECT_GT(gl_->stats().drawCalls, 0u);
    // The window driver skips the swap of an unchanged frame.
    Picture second = draw(root.get());
    EXPECT_FALSE(gl_->lastFrameChanged());
    EXPECT_EQ(gl_->stats().drawCalls, 0u);
    EXPECT_EQ(gl_->stats().paintedPixels, 0);
    // Byte for byte, alpha included: the picture handed out must be the kept one, though no draw
    // call was made.
    EXPECT_EQ(second.px, first.px);
    // A host that swaps every frame gets the kept picture again, still without drawing.
    gl_->setSkipUnchanged(false);
    int at = 0;
    // Done twice, so that a copy made only on the first frame after the switch would be caught.
    for (int i = 0; i < 2; ++i) {
        // Magenta occurs nowhere in the scene, so any spot the copy leaves out stands out. The
        // clear goes to the framebuffer bound at this moment, which has to be the window's.
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);  // what a swap may leave in the back buffer
        second = draw(root.get());
        // Reported as changed although nothing was painted, because the window received a copy and
        // has to be swapped.
        EXPECT_TRUE(gl_->lastFrameChanged());
        EXPECT_EQ(gl_->stats().drawCalls, 0u);
        EXPECT_EQ(gl_->stats().paintedPixels, 0);
        Picture window;
        window.px.resize(first.px.size());
        window.width = first.width;
        window.height = first.height;
        // Read straight from GL instead of through the renderer, so the check is on what reached
        // the window.
        glReadPixels(0, 0, first.width, first.height, GL_RGBA, GL_UNSIGNED_BYTE, window.px.data());
        // The window's rows are bottom up; the picture's top down.
        Picture flipped = window;
        const size_t row = size_t(first.width) * 4;
        // Row 0 of the flipped picture comes from row 239 of the window, each row being 120 * 4 =
        // 480 bytes.
        for (int y = 0; y < first.height; ++y)
            std::copy_n(window.px.data() + size_t(first.height - 1 - y) * row, row,
                        flipped.px.data() + size_t(y) * row);
        EXPECT_EQ(differing(flipped, first, at), 0) << "first at pixel " << at;
    }
}

}  // namespace
