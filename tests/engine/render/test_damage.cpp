// Damage tracking: which pixels a change of the scene repaints, what a covering opaque quad
// hides, and the rectangle merging, on scenes of colour layers and sprites (no display).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "assets/Texture.h"
#include "base/Ref.h"
#include "render/Damage.h"
#include "scene/ClippingNode.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

using namespace stage;

namespace {

// Design size and drawable size are both taken from these, so design x is a pixel column as it
// stands, and the coordinates in the cases below can be compared with pixel rectangles after a
// flip of y alone.
constexpr int kW = 100, kH = 200;  // one pixel per design unit

Viewport viewport() {
    Viewport v;
    v.drawableWidth = kW;
    v.drawableHeight = kH;
    v.design = {float(kW), float(kH)};
    return v;
}

LayerColor* box(Color4B c, float x, float y, float w, float h) {
    LayerColor* l = LayerColor::create(c, w, h);
    l->setPosition(x, y);
    return l;
}

RefPtr<Texture> texture(int w, int h, uint8_t alpha) {
    TextureData d;
    d.width = w;
    d.height = h;
    // Fills all four bytes of a texel with the same value, not only the alpha: 255 gives opaque
    // white, 0 gives clear black. Callers that need a pattern copy the data and edit the alpha
    // bytes afterwards.
    d.rgba.assign(size_t(w) * size_t(h) * 4, alpha);
    return RefPtr<Texture>::adopt(new Texture("test.png", std::move(d)));
}

Sprite* spriteOf(Texture* t, float x, float y, float scale) {
    auto* frame =
        new SpriteFrame(RefPtr<Texture>(t), Rect(0, 0, float(t->width()), float(t->height())));
    // The frame spans the whole texture, so the sprite's size in design units is the texture's
    // size times the scale.
    Sprite* s = Sprite::createWithSpriteFrame(frame);
    // Gives up the reference that came with new; the frame is not put in a RefPtr here, so without
    // this it would leak.
    frame->release();
    s->setPosition(x, y);
    s->setScale(scale);
    return s;
}

DrawList listOf(Node* root) {
    DrawList list;
    // The identity transform makes the root's space the design space, so a child's position is its
    // place on the target.
    root->visit(list, AffineTransform::identity());
    return list;
}

// Whether design point (x, y) lies in a damaged rectangle.
bool damaged(const std::vector<PixelRect>& rects, float x, float y) {
    // Design y grows upwards while pixel rows count down from the top, hence the flip: y = 20 is
    // row 200 - 1 - 20 = 179. The rectangles are half-open, so a point at x1 or y1 is already
    // outside.
    const int px = int(x), py = kH - 1 - int(y);
    for (const PixelRect& r : rects)
        if (px >= r.x0 && px < r.x1 && py >= r.y0 && py < r.y1) return true;
    return false;
}

// One scene change and what it must repaint. The points are samples in design units, so a case
// pins down the chosen places and not the exact rectangles; choose points well inside an item,
// away from its edges.
struct DamageCase {
    const char* name;
    // Builds the scene of the first frame (after = false) or of the second (after = true).
    std::function<void(Node* root, bool after)> build;
    std::vector<std::pair<float, float>> repainted;  // design points that must be damaged
    std::vector<std::pair<float, float>> kept;       // design points that must not be
    // Stricter than a list of kept points: the second update must return no rectangle at all.
    bool nothing = false;                            // the second frame damages nothing
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Nodes made by create() wait in the release pool; no director frame drains it here.
class DrainsThePool : public ::testing::Test {
protected:
    void TearDown() override { ReleasePool::current().drain(); }
};

class DamageTest : public ::testing::TestWithParam<DamageCase> {
protected:
    // The same drain as in DrainsThePool, repeated because this fixture derives from TestWithParam
    // instead.
    void TearDown() override { ReleasePool::current().drain(); }
};

TEST_P(DamageTest, RepaintsWhatChangedAndNothingElse) {
    const DamageCase& c = GetParam();
    DamageTracker tracker;
    // Each frame gets a tree of its own, so no node is shared between them. The tracker therefore
    // has to compare what the draw lists contain; if it went by node identity, the "unchanged"
    // case would report damage.
    RefPtr<Node> first(Node::create()), second(Node::create());
    c.build(first.get(), false);
    c.build(second.get(), true);
    // The first update has no earlier frame to compare with, so it yields one rectangle for the
    // whole target and serves as the baseline for the second.
    const std::vector<PixelRect> initial = tracker.update(listOf(first.get()), viewport());
    ASSERT_TRUE(tracker.full()) << "the first frame is drawn whole";
    ASSERT_EQ(initial.size(), 1u);
    const std::vector<PixelRect> rects = tracker.update(listOf(second.get()), viewport());
    // Needed for the points below to mean anything: a fall back to full damage would satisfy every
    // repainted point.
    EXPECT_FALSE(tracker.full());
    if (c.nothing) {
        EXPECT_TRUE(rects.empty()) << rects.size() << " rectangles";
    }
    for (auto [x, y] : c.repainted) EXPECT_TRUE(damaged(rects, x, y)) << x << "," << y;
    for (auto [x, y] : c.kept) EXPECT_FALSE(damaged(rects, x, y)) << x << "," << y;
    EXPECT_LE(rects.size(), DamageTracker::kMaxRects);
}

const Color4B kRed{200, 0, 0, 255}, kBlue{0, 0, 200, 255}, kBar{30, 30, 30, 255};

// Children are drawn in the order they are added, so in each scene a later child covers the
// earlier ones. Both calls of a builder must produce the same scene except for the change under
// test, as any other difference would add damage of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamageTest,
    ::testing::Values(
        DamageCase{"unchanged",
                   [](Node* root, bool) { root->addChild(box(kRed, 10, 10, 20, 20)); },
                   {},
                   {{20, 20}},
                   true},
        DamageCase{"moved layer repaints where it was and where it is",
                   [](Node* root, bool after) {
                       root->addChild(box(kBlue, 0, 150, 100, 50));
                       // The box spans x 10 to 30 before and 60 to 80 after, so (20, 20) needs
                       // repainting to erase it and (70, 20) to draw it. The blue layer starts at
                       // y = 150 and stays untouched.
                       root->addChild(box(kRed, after ? 60 : 10, 10, 20, 20));
                   },
                   {{20, 20}, {70, 20}},
                   {{50, 100}, {50, 175}}},
        DamageCase{"a change under an opaque layer is hidden",
                   [](Node* root, bool after) {
                       // A swaying item under the header bar.
                       auto* swaying = box(kRed, 40, 160, 10, 10);
                       // A turn of two degrees shifts a 10-unit box by a fraction of a unit, so it
                       // stays well inside the bar, which spans y 140 to 200.
                       swaying->setRotation(after ? 2 : -2);
                       root->addChild(swaying);
                       root->addChild(box(kBar, 0, 140, 100, 60));
                   },
                   {},
                   {{45, 165}},
                   true},
        DamageCase{"a change under a translucent layer shows",
                   [](Node* root, bool after) {
                       root->addChild(box(kRed, after ? 45 : 40, 160, 10, 10));
                       root->addChild(box({15, 15, 15, 128}, 0, 140, 100, 60));
                   },
                   {{46, 165}},
                   {{50, 50}}},
        DamageCase{"a change under an opaque sprite is hidden",
                   [](Node* root, bool after) {
                       // Static, so the sprites of both frames use the same texture and the cover
                       // is identical in both; only the box differs. Four texels at scale 15
                       // around (50, 170) cover x 20 to 80 and y 140 to 200, which holds the box
                       // in both positions.
                       static RefPtr<Texture> solid = texture(4, 4, 255);
                       root->addChild(box(kRed, after ? 45 : 40, 160, 10, 10));
                       root->addChild(spriteOf(solid.get(), 50, 170, 15));  // 60 x 60 units
                   },
                   {},
                   {{45, 165}},
                   true},
        DamageCase{"a change under a sprite with see-through texels shows",
                   [](Node* root, bool after) {
                       static RefPtr<Texture> holes;
                       holes = texture(4, 4, 255);
                       // A copy, so the edit below leaves the pixels of the opaque texture alone;
                       // the hole takes effect through the new Texture made from it.
                       TextureData d = holes->data();
                       // One transparent texel, over the moving box (texel 1, 2 of 4 x 4).
                       d.rgba[(2 * 4 + 1) * 4 + 3] = 0;
                       // Rows count from the top, so texel (1, 2) spans x 35 to 50 and y 155 to
                       // 170 on the target. The box's first place, x 40 to 50 and y 160 to 170,
                       // lies wholly behind it, and so does the sampled point (46, 165).
                       holes = RefPtr<Texture>::adopt(new Texture("holes.png", std::move(d)));
                       root->addChild(box(kRed, after ? 45 : 40, 160, 10, 10));
                       root->addChild(spriteOf(holes.get(), 50, 170, 15));
                   },
                   {{46, 165}},
                   {{50, 50}}},
        DamageCase{"a sprite with a see-through margin under a bar with see-through corners",
                   [](Node* root, bool after) {
                       // A lantern: an opaque body in a transparent margin, hanging from the
                       // top and swaying; its quad reaches below the bar, its body does not.
                       static RefPtr<Texture> lantern, bar;
                       // Built on the first call only, so both frames draw the same two textures
                       // and the rotation is the sole difference.
                       if (!lantern) {
                           lantern = texture(20, 70, 0);
                           // The body takes columns 4 to 15 of the top 30 rows. Hung from y = 200
                           // it ends near y = 170, far above the bar's lower edge at 140, while
                           // the 70-row quad goes down to about 130.
                           TextureData d = lantern->data();
                           for (int y = 0; y < 30; ++y)
                               for (int x = 4; x < 16; ++x)
                                   d.rgba[(size_t(y) * 20 + size_t(x)) * 4 + 3] = 255;
                           lantern =
                               RefPtr<Texture>::adopt(new Texture("lantern.png", std::move(d)));
                           // A bar 60 rows high whose bottom corners are rounded away.
                           bar = texture(100, 60, 255);
                           // The cut grows with the row: row 48 loses 2 texels on each side, row
                           // 59 loses 13. Their alpha runs from 144 to 177, partly transparent
                           // rather than clear. The lantern, around x = 30, stays clear of both
                           // corners, so the bar hides its body even though the bar as a whole is
                           // not opaque.
                           d = bar->data();
                           for (int y = 48; y < 60; ++y)
                               for (int x = 0; x < 100; ++x)
                                   if (x < y - 46 || x >= 146 - y)
                                       d.rgba[(size_t(y) * 100 + size_t(x)) * 4 + 3] =
                                           uint8_t(y * 3);
                           bar = RefPtr<Texture>::adopt(new Texture("bar.png", std::move(d)));
                       }
                       Sprite* l = spriteOf(lantern.get(), 30, 200, 1);
                       // Anchored at the middle of its top edge, the sprite hangs from (30, 200)
                       // and the rotation swings its lower end.
                       l->setAnchorPoint({0.5f, 1});
                       l->setRotation(after ? 3 : -3);
                       root->addChild(l);
                       root->addChild(spriteOf(bar.get(), 50, 170, 1));
                   },
                   {},
                   {{30, 175}},
                   true},
        DamageCase{"the same lantern reaching past the bar's opaque part shows",
                   [](Node* root, bool after) {
                       // Opaque throughout this time, so the part between y 130 and 140, below the
                       // bar, is visible and moves. That is where (30, 135) is sampled.
                       static RefPtr<Texture> lantern = texture(20, 70, 255);
                       static RefPtr<Texture> bar = texture(100, 60, 255);
                       Sprite* l = spriteOf(lantern.get(), 30, 200, 1);
                       l->setAnchorPoint({0.5f, 1});
                       l->setRotation(after ? 3 : -3);
                       root->addChild(l);
                       root->addChild(spriteOf(bar.get(), 50, 170, 1));
                   },
                   {{30, 135}},
                   {{50, 50}}},
        DamageCase{"an item partly under an opaque layer repaints only what shows",
                   [](Node* root, bool after) {
                       // The item spans y 120 to 180 and the bar begins at 140. Damage must be cut
                       // down to the strip below the bar: (45, 125) is repainted, while (45, 150)
                       // and (45, 175), also on the item, are not.
                       auto* swaying = box(kRed, 40, 120, 10, 60);
                       swaying->setRotation(after ? 1 : -1);
                       root->addChild(swaying);
                       root->addChild(box(kBar, 0, 140, 100, 60));
                   },
                   {{45, 125}},
                   {{45, 150}, {45, 175}}},
        DamageCase{"overlapping items that swap order",
                   [](Node* root, bool after) {
                       // The boxes overlap from 20 to 40 on both axes. Neither changes by itself;
                       // only the order does, which turns (30, 30) from blue to red, so comparing
                       // items without regard to order would miss it.
                       LayerColor* a = box(kRed, 10, 10, 30, 30);
                       LayerColor* b = box(kBlue, 20, 20, 30, 30);
                       root->addChild(after ? b : a);
                       root->addChild(after ? a : b);
                       root->addChild(box(kBar, 60, 100, 20, 20));
                   },
                   {{30, 30}},
                   {{70, 110}}},
        DamageCase{"a clip's moved shape repaints its content",
                   [](Node* root, bool after) {
                       // The content is the same in both frames and only the clipping shape moves,
                       // so an item's clip has to count in the comparison. Both the old and the
                       // new window are damaged, but not the rest of the content's area.
                       ClippingNode* c =
                           ClippingNode::create(box(kBar, after ? 50 : 10, 10, 20, 20));
                       c->addChild(box(kRed, 0, 0, 100, 100));
                       root->addChild(c);
                   },
                   {{20, 20}, {60, 20}},
                   {{50, 150}}},
        DamageCase{"a recoloured glyph-sized quad",
                   [](Node* root, bool after) {
                       root->addChild(box(after ? kBlue : kRed, 70, 170, 4, 6));
                   },
                   {{71, 172}},
                   {{20, 20}}}),
    [](const ::testing::TestParamInfo<DamageCase>& i) {
        // Test names may hold only letters, digits and underscores, so all else becomes an
        // underscore: "a clip's" turns into "a_clip_s". Two case names in a suite must still
        // differ after this.
        std::string n;
        for (const char* c = i.param.name; *c; ++c) n += std::isalnum(*c) ? *c : '_';
        return n;
    });

class DamageTrackerTest : public DrainsThePool {};

TEST_F(DamageTrackerTest, NewViewportOrInvalidateDamagesTheWholeTarget) {
    DamageTracker tracker;
    RefPtr<Node> root(Node::create());
    root->addChild(box(kRed, 10, 10, 20, 20));
    const DrawList list = listOf(root.get());
    tracker.update(list, viewport());
    // The same list and viewport again give no damage, which shows that the full damage further
    // down comes from the viewport and from invalidate().
    EXPECT_TRUE(tracker.update(list, viewport()).empty());
    Viewport wider = viewport();
    // Only the drawable changes and the design size stays, yet the old pixels can no longer be
    // reused, so the whole new target, 150 by 200, is damaged.
    wider.drawableWidth = 150;
    ASSERT_EQ(tracker.update(list, wider).size(), 1u);
    EXPECT_TRUE(tracker.full());
    EXPECT_EQ(tracker.damage()[0], (PixelRect{0, 0, 150, kH}));
    tracker.invalidate();
    EXPECT_EQ(tracker.update(list, wider).size(), 1u);
    EXPECT_TRUE(tracker.full());
}

TEST_F(DamageTrackerTest, CulledItemsAreMarkedForTheRenderer) {
    DamageTracker tracker;
    RefPtr<Node> root(Node::create());
    root->addChild(box(kRed, 40, 160, 10, 10));  // hidden
    root->addChild(box(kRed, 40, 100, 10, 10));  // seen
    root->addChild(box(kBar, 0, 140, 100, 60));  // the cover
    // A single update is enough: items are culled on the first frame too, although the whole
    // target is damaged then. The items keep the order of the draw list, so the indexes below
    // follow the addChild calls.
    tracker.update(listOf(root.get()), viewport());
    EXPECT_EQ(tracker.culledCount(), 1u);
    ASSERT_EQ(tracker.items().size(), 3u);
    EXPECT_TRUE(tracker.items()[0].culled);
    EXPECT_FALSE(tracker.items()[1].culled);
    EXPECT_FALSE(tracker.items()[2].culled);
}

struct MergeCase {
    const char* name;
    std::vector<PixelRect> in;
    // The most rectangles that may remain; beyond it, pairs are merged even if they do not
    // overlap.
    size_t max;
    std::vector<PixelRect> out;  // in any order
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class DamageMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(DamageMerge, MergesOverlapsThenTheLeastWastefulPairs) {
    // A copy, because simplify() works in place and the parameter is const.
    std::vector<PixelRect> r = GetParam().in;
    DamageTracker::simplify(r, GetParam().max);
    // With equal sizes and distinct expected rectangles, finding each one below proves that both
    // sets are the same, whatever their order.
    ASSERT_EQ(r.size(), GetParam().out.size());
    for (const PixelRect& want : GetParam().out)
        EXPECT_NE(std::find(r.begin(), r.end(), want), r.end())
            << want.x0 << "," << want.y0 << "," << want.x1 << "," << want.y1;
}

// In the chain, the third rectangle overlaps both others, which do not touch each other, so
// merging must go on until no overlap is left. In the last case three rectangles must become two:
// joining the first pair adds only the 2 by 10 gap, 20 pixels, whereas joining either with the far
// one would add thousands.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamageMerge,
    ::testing::Values(
        MergeCase{"apart stay apart",
                  {{0, 0, 10, 10}, {50, 50, 60, 60}},
                  8,
                  {{0, 0, 10, 10}, {50, 50, 60, 60}}},
        MergeCase{"overlapping become one", {{0, 0, 10, 10}, {5, 5, 20, 20}}, 8, {{0, 0, 20, 20}}},
        MergeCase{"a chain of overlaps becomes one",
                  {{0, 0, 10, 10}, {30, 0, 40, 10}, {8, 0, 32, 5}},
                  8,
                  {{0, 0, 40, 10}}},
        MergeCase{"empty ones vanish", {{0, 0, 0, 10}, {5, 5, 5, 5}}, 8, {}},
        MergeCase{"over the limit the nearest pair merges",
                  {{0, 0, 10, 10}, {12, 0, 22, 10}, {80, 80, 90, 90}},
                  2,
                  {{0, 0, 22, 10}, {80, 80, 90, 90}}}),
    [](const ::testing::TestParamInfo<MergeCase>& i) {
        std::string n;
        for (const char* c = i.param.name; *c; ++c) n += std::isalnum(*c) ? *c : '_';
        return n;
    });

// The alpha summary kept for textures whose pixels are gone: it must tell transparent, partly
// transparent and opaque texels apart exactly as the pixels do, for any rectangle.
struct OpacityCase {
    const char* name;
    int width, height;
    // Both the source of the pixels and the expected answer, so it must return the same value
    // whenever it is called for a texel.
    std::function<uint8_t(int x, int y)> alpha;
};

void PrintTo(const OpacityCase& c, std::ostream* os) { *os << c.name; }

class OpacitySummary : public ::testing::TestWithParam<OpacityCase> {};

TEST_P(OpacitySummary, ClassifiesEveryTexelAsThePixelsDo) {
    const OpacityCase& c = GetParam();
    // The colour bytes are 90, which would class as partly transparent, so a map that read the
    // wrong byte of a texel would fail the opaque and transparent patterns.
    std::vector<uint8_t> rgba(size_t(c.width) * size_t(c.height) * 4, 90);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            rgba[(size_t(y) * size_t(c.width) + size_t(x)) * 4 + 3] = c.alpha(x, y);
    const OpacityMap map(c.width, c.height, rgba.data());
    ASSERT_TRUE(map.known());
    // The budget is two bits a texel plus 8 bytes a row and a fixed 64: for the 700 by 3 pattern,
    // 525 + 24 + 64 = 613 bytes.
    EXPECT_LE(map.bytes(), size_t(c.width) * size_t(c.height) / 4 + size_t(c.height) * 8 + 64);
    // Three classes: clear (0), partly transparent (1 to 254) and opaque (255). Values are
    // compared by class because the summary need not return the exact alpha.
    auto cls = [](uint8_t a) { return a == 0 ? 0 : a == 255 ? 2 : 1; };
    const int w = c.width, h = c.height;
    // The whole texture, an off-centre part, one column, one row and the last texel, so that reads
    // start and stop in the middle of a run. For 40 by 30 the second one is x 13 to 32, y 7 to 29.
    const std::vector<PixelRect> rects = {
        {0, 0, w, h},
        {w / 3, h / 4, w - w / 5, h - 1},
        {w / 2, 0, w / 2 + 1, h},
        {0, h / 2, w, h / 2 + 1},
        {w - 1, h - 1, w, h},
    };
    std::vector<uint8_t> got;
    for (const PixelRect& r : rects) {
        // The map refuses empty rectangles, so one would fail the assertion below. The second
        // rectangle becomes empty for a texture one row high, for instance.
        if (r.empty()) continue;
        ASSERT_TRUE(map.alpha(r.x0, r.y0, r.x1, r.y1, got));
        ASSERT_EQ(got.size(), size_t(r.area()));
        // The result is packed row by row for the rectangle alone, without the texture's stride,
        // so one running index follows both loops.
        size_t i = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x, ++i)
                ASSERT_EQ(cls(got[i]), cls(c.alpha(x, y)))
                    << "texel " << x << "," << y << " of " << r.x0 << "," << r.y0 << "," << r.x1
                    << "," << r.y1;
    }
}

// The patterns aim at the borders between classes: 254 beside 255, 1 beside 0, and runs of 50
// texels in a row of 700, whose positions do not fit in one byte.
INSTANTIATE_TEST_SUITE_P(
    Patterns, OpacitySummary,
    ::testing::Values(OpacityCase{"opaque", 16, 8, [](int, int) { return uint8_t(255); }},
                      OpacityCase{"transparent", 9, 5, [](int, int) { return uint8_t(0); }},
                      OpacityCase{"soft edged disc", 40, 30,
                                  [](int x, int y) {
                                      // Squared distance from the centre (20, 15): opaque below
                                      // radius 10, alpha 100 from there to below 13, clear beyond.
                                      // So (29, 15) gives 81 and 255, (30, 15) gives 100 and 100,
                                      // (33, 15) gives 169 and 0.
                                      const int d = (x - 20) * (x - 20) + (y - 15) * (y - 15);
                                      return uint8_t(d < 100 ? 255 : d < 169 ? 100 : 0);
                                  }},
                      OpacityCase{"stripes of every class", 48, 6,
                                  [](int x, int y) {
                                      // Runs of 8 texels cycle through the three classes, and each
                                      // row starts one class further on, so no row equals the one
                                      // above it.
                                      const int k = (x / 8 + y) % 3;
                                      return uint8_t(k == 0 ? 0 : k == 1 ? 1 : 255);
                                  }},
                      OpacityCase{"one texel wide", 1, 7,
                                  [](int, int y) { return uint8_t(y % 2 ? 255 : 254); }},
                      OpacityCase{"an atlas row past 256 texels", 700, 3,
                                  [](int x, int) { return uint8_t((x / 50) % 2 ? 255 : 0); }}),
    [](const ::testing::TestParamInfo<OpacityCase>& i) {
        std::string n;
        for (const char* c = i.param.name; *c; ++c) n += std::isalnum(*c) ? *c : '_';
        return n;
    });

TEST(OpacitySummary, KeepsNothingRatherThanGrowPastItsBudget) {
    // Alpha changing class at every texel: a summary would outweigh two bits a texel.
    std::vector<uint8_t> noisy(64 * 64 * 4);
    // One clear texel, then two opaque ones. As 64 is not a multiple of 3, the pattern shifts by
    // one from row to row, so neighbouring rows differ too.
    for (size_t i = 0; i < 64 * 64; ++i) noisy[i * 4 + 3] = uint8_t(i % 3 == 0 ? 0 : 255);
    std::vector<uint8_t> got;
    const OpacityMap none(64, 64, noisy.data());
    EXPECT_FALSE(none.known());
    // An unknown map answers false instead of guessing, so callers must check the result before
    // they use the output.
    EXPECT_FALSE(none.alpha(0, 0, 4, 4, got));
    // Uniform alpha would be cheap to summarise, so here it is the width that makes the map give
    // up, not the budget.
    std::vector<uint8_t> wide(size_t(16385) * 4, 255);
    EXPECT_FALSE(OpacityMap(16385, 1, wide.data()).known());
    EXPECT_FALSE(OpacityMap().known());
    // Rectangles outside the texture are refused, not read.
    std::vector<uint8_t> small(4 * 4 * 4, 255);
    const OpacityMap map(4, 4, small.data());
    ASSERT_TRUE(map.known());
    // In turn: a negative start, a right edge past 4, a bottom edge past 4, and one that lies
    // inside but has no width. The map itself is known, so each refusal is due to the rectangle.
    for (const PixelRect& r : {PixelRect{-1, 0, 2, 2}, PixelRect{0, 0, 5, 1}, PixelRect{0, 3, 4, 5},
                               PixelRect{2, 2, 2, 3}})
        EXPECT_FALSE(map.alpha(r.x0, r.y0, r.x1, r.y1, got)) << r.x0 << "," << r.y0;
}

}  // namespace
