// The view's resolution policies on the phone frames the game meets, and the mapping of frame
// pixels (top-left origin) to design units (bottom-left origin).
#include <gtest/gtest.h>

#include "runtime/View.h"

namespace stage {
namespace {

// Table rows drive a View built from a frame size in pixels and then given a 640 x 1388 design and
// a policy. One table checks the sizes, scale and viewport origin that result, the other sends
// pixels through pixelToDesign, which depends on the same scale and origin. The last two tests
// change the frame after the policy is set, so they check what the view recomputes and what it
// keeps.
struct PolicyCase {
    const char* label;
    Size frame;
    ResolutionPolicy policy;
    Size design;  // after the policy
    float scale;
    Vec2 viewportOrigin;
};

constexpr auto kHeight = ResolutionPolicy::FixedHeight;
constexpr auto kWidth = ResolutionPolicy::FixedWidth;
constexpr auto kAll = ResolutionPolicy::ShowAll;

TEST(View, PoliciesGiveTheDesignSizeForEachFrame) {
    // Fixed height scales by frame height over 1388 and lets the width follow: 1080 / (1920 /
    // 1388) = 780.75. Show all takes the smaller of the two ratios and centres the rest: at 1080 x
    // 2400 that is 1.6875, so 1388 units fill 2342.25 pixels and (2400 - 2342.25) / 2 = 28.875 is
    // left below.
    const float tall = 1920.0f / 1388, taller = 2400.0f / 1388;
    const PolicyCase cases[] = {
        {"1080x1920 fixed height", {1080, 1920}, kHeight, {780.75f, 1388}, tall, {}},
        {"1080x2400 fixed height", {1080, 2400}, kHeight, {624.6f, 1388}, taller, {}},
        {"1080x1920 fixed width", {1080, 1920}, kWidth, {640, 1137.7778f}, 1.6875f, {}},
        {"1080x2400 fixed width", {1080, 2400}, kWidth, {640, 1422.2222f}, 1.6875f, {}},
        {"640x1388 fixed height", {640, 1388}, kHeight, {640, 1388}, 1, {}},
        {"1080x2400 show all", {1080, 2400}, kAll, {640, 1388}, 1.6875f, {0, 28.875f}},
        {"1080x1920 show all", {1080, 1920}, kAll, {640, 1388}, tall, {(1080 - 640 * tall) / 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        View view(c.frame);
        view.setDesignResolutionSize(640, 1388, c.policy);
        EXPECT_NEAR(view.getDesignResolutionSize().width, c.design.width, 1e-3);
        EXPECT_NEAR(view.getDesignResolutionSize().height, c.design.height, 1e-3);
        EXPECT_NEAR(view.getVisibleSize().width, c.design.width, 1e-3);
        EXPECT_NEAR(view.getScale(), c.scale, 1e-5);
        EXPECT_NEAR(view.getViewportOrigin().x, c.viewportOrigin.x, 1e-3);
        EXPECT_NEAR(view.getViewportOrigin().y, c.viewportOrigin.y, 1e-3);
        EXPECT_EQ(view.getResolutionPolicy(), c.policy);
    }
}

struct PixelCase {
    const char* label;
    Size frame;
    ResolutionPolicy policy;
    Vec2 pixel, design;
};

TEST(View, PixelToDesignFlipsYAndScales) {
    // The y is flipped before the viewport origin is taken off and the scale divided out. For the
    // letterbox top edge: (2400 - 28.875 - 28.875) / 1.6875 = 1388.
    const PixelCase cases[] = {
        {"top-left corner", {1080, 1920}, kHeight, {0, 0}, {0, 1388}},
        {"bottom-right corner", {1080, 1920}, kHeight, {1080, 1920}, {780.75f, 0}},
        {"centre", {1080, 2400}, kHeight, {540, 1200}, {312.3f, 694}},
        {"fixed width", {1080, 2400}, kWidth, {1080, 0}, {640, 1422.2222f}},
        {"letterbox bottom edge", {1080, 2400}, kAll, {0, 2400 - 28.875f}, {0, 0}},
        {"letterbox top edge", {1080, 2400}, kAll, {1080, 28.875f}, {640, 1388}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        View view(c.frame);
        view.setDesignResolutionSize(640, 1388, c.policy);
        Vec2 d = view.pixelToDesign(c.pixel);
        EXPECT_NEAR(d.x, c.design.x, 1e-3);
        EXPECT_NEAR(d.y, c.design.y, 1e-3);
    }
}

TEST(View, ANewFrameSizeReappliesThePolicy) {
    View view({640, 1388});
    view.setDesignResolutionSize(640, 1388, ResolutionPolicy::FixedHeight);
    view.setFrameSize({1080, 2400});
    EXPECT_NEAR(view.getDesignResolutionSize().width, 624.6f, 1e-3);
    EXPECT_EQ(view.getFrameSize(), Size(1080, 2400));
}

TEST(View, AnEmptyFrameKeepsTheLastSizes) {
    View view({1080, 1920});
    view.setDesignResolutionSize(640, 1388, ResolutionPolicy::FixedHeight);
    view.setFrameSize({0, 0});  // a minimised window
    EXPECT_NEAR(view.getDesignResolutionSize().width, 780.75f, 1e-3);
    // A scale of zero would make later pixel conversions divide by zero.
    EXPECT_GT(view.getScale(), 0);
}

}  // namespace
}  // namespace stage
