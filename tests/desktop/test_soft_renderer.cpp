// The software compositor's partial repaints: a frame drawn over the previous one through its
// damaged rectangles must be the picture a whole repaint of the same scene gives, and an
// unchanged frame touches nothing. Drawn into the renderer's own buffer: no display needed.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "assets/Texture.h"
#include "base/Ref.h"
#include "partial_repaint_cases.h"
#include "render/soft/SoftRenderer.h"
#include "scene/ClippingNode.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

using namespace stage;

namespace {

using repaint::box;
using repaint::Change;
using repaint::face;
using repaint::faceTexture;
using repaint::kGround;
using repaint::kH;
using repaint::kW;
using repaint::viewport;

std::vector<uint8_t> draw(SoftRenderer& r, Node* root) {
    DrawList list;
    root->visit(list, AffineTransform::identity());
    r.render(list);
    int w = 0, h = 0;
    return r.readPixels(w, h);
}

class SoftPartialRepaint : public ::testing::TestWithParam<Change> {};

TEST_P(SoftPartialRepaint, EqualsAWholeRepaint) {
    // Each renderer keeps the only copy of the pixels it converts: one texture each.
    RefPtr<Texture> t = faceTexture(), own = faceTexture();
    RefPtr<Node> before(Node::create()), after(Node::create()), afterWhole(Node::create());
    GetParam().build(before.get(), t.get(), false);
    GetParam().build(after.get(), t.get(), true);
    GetParam().build(afterWhole.get(), own.get(), true);

    SoftRenderer partial, whole;
    for (SoftRenderer* r : {&partial, &whole}) {
        r->useOwnTarget(kW, kH);
        r->setViewport(viewport());
    }
    draw(partial, before.get());
    const std::vector<uint8_t> got = draw(partial, after.get());
    ASSERT_TRUE(partial.lastFrameChanged());
    EXPECT_FALSE(partial.damageTracker().full()) << "the change is small";
    EXPECT_LT(partial.stats().paintedPixels, int64_t(kW) * kH / 2);
    const std::vector<uint8_t> want = draw(whole, afterWhole.get());
    ASSERT_EQ(got.size(), want.size());
    int differing = 0, first = -1;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            ++differing;
            if (first < 0) first = int(i / 4);
        }
    EXPECT_EQ(differing, 0) << "first at pixel (" << first % kW << "," << first / kW << ")";
}

INSTANTIATE_TEST_SUITE_P(Changes, SoftPartialRepaint, ::testing::ValuesIn(repaint::changes()),
                         repaint::nameOf);

TEST(SoftRenderer, AnUnchangedFrameDrawsAndPaintsNothing) {
    RefPtr<Texture> t = faceTexture();
    RefPtr<Node> root(Node::create());
    root->addChild(box(kGround, 0, 0, 50, 120));
    root->addChild(face(t.get(), 25, 60));
    SoftRenderer r;
    r.useOwnTarget(kW, kH);
    r.setViewport(viewport());
    const std::vector<uint8_t> first = draw(r, root.get());
    EXPECT_TRUE(r.lastFrameChanged());
    EXPECT_EQ(r.stats().paintedPixels, int64_t(kW) * kH);
    const std::vector<uint8_t> second = draw(r, root.get());
    EXPECT_FALSE(r.lastFrameChanged());
    EXPECT_TRUE(r.lastDamage().empty());
    EXPECT_EQ(r.stats().drawCalls, 0u);
    EXPECT_EQ(r.stats().paintedPixels, 0);
    EXPECT_EQ(r.stats().unchanged, 1u);
    EXPECT_EQ(first, second);
    // A new target is drawn whole even when the scene is the same.
    r.useOwnTarget(kW, kH);
    draw(r, root.get());
    EXPECT_TRUE(r.lastFrameChanged());
    EXPECT_EQ(r.stats().paintedPixels, int64_t(kW) * kH);
}

TEST(SoftRenderer, WithoutATargetDrawsNothingAndDoesNotCrash) {
    RefPtr<Node> root(Node::create());
    root->addChild(box(kGround, 0, 0, 50, 120));
    SoftRenderer r;
    r.setViewport(viewport());
    DrawList list;
    root->visit(list, AffineTransform::identity());
    r.render(list);
    EXPECT_FALSE(r.lastFrameChanged());
    int w = 1, h = 1;
    EXPECT_TRUE(r.readPixels(w, h).empty());
    EXPECT_EQ(w, 0);
}

}  // namespace
