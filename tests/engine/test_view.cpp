// The view's resolution policies on the phone frames the game meets, and the mapping of frame
// pixels (top-left origin) to design units (bottom-left origin).
#include <gtest/gtest.h>

#include "runtime/View.h"

namespace stage {
namespace {

// Runs View through tables of frames and policies, all asking for a 640 x 1388 design, then
// changes the frame under a policy already set. Each table row builds its own View and sets the
// policy before reading sizes or mapping a pixel, so no state passes between rows. The last two
// tests keep one View, since they check what a later frame size does to it.
struct PolicyCase {
    const char* label;
    Size frame;
    ResolutionPolicy policy;
    Size design;  // after the policy
    float scale;
    // Frame pixels left beside or below the scaled design; zero unless ShowAll leaves bars.
    Vec2 viewportOrigin;
};

TEST(View, PoliciesGiveTheDesignSizeForEachFrame) {
    // Fixed height on 1080x1920 scales by 1920 / 1388, so the width becomes 1080 * 1388 / 1920 =
    // 780.75. ShowAll takes the smaller ratio: on 1080x2400 that is 1080 / 640 = 1.6875, the
    // design fills 2342.25 pixels of height, and half of the remaining 57.75 gives the origin
    // 28.875.
    const PolicyCase cases[] = {
        {"1080x1920 fixed height", {1080, 1920}, ResolutionPolicy::FixedHeight, {780.75f, 1388}, 1920.0f / 1388, {}},
        {"1080x2400 fixed height", {1080, 2400}, ResolutionPolicy::FixedHeight, {624.6f, 1388}, 2400.0f / 1388, {}},
        {"1080x1920 fixed width", {1080, 1920}, ResolutionPolicy::FixedWidth, {640, 1137.7778f}, 1.6875f, {}},
        {"1080x2400 fixed width", {1080, 2400}, ResolutionPolicy::FixedWidth, {640, 1422.2222f}, 1.6875f, {}},
        {"640x1388 fixed height", {640, 1388}, ResolutionPolicy::FixedHeight, {640, 1388}, 1, {}},
        {"1080x2400 show all", {1080, 2400}, ResolutionPolicy::ShowAll, {640, 1388}, 1.6875f, {0, 28.875f}},
        {"1080x1920 show all", {1080, 1920}, ResolutionPolicy::ShowAll, {640, 1388}, 1920.0f / 1388,
         {(1080 - 640 * 1920.0f / 1388) / 2, 0}},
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
    // The letterbox rows need the viewport origin taken off after the flip: pixel y 28.875 becomes
    // 2371.125 from the bottom, less 28.875 is 2342.25, and divided by 1.6875 is 1388.
    const PixelCase cases[] = {
        {"top-left corner", {1080, 1920}, ResolutionPolicy::FixedHeight, {0, 0}, {0, 1388}},
        {"bottom-right corner", {1080, 1920}, ResolutionPolicy::FixedHeight, {1080, 1920}, {780.75f, 0}},
        {"centre", {1080, 2400}, ResolutionPolicy::FixedHeight, {540, 1200}, {312.3f, 694}},
        {"fixed width", {1080, 2400}, ResolutionPolicy::FixedWidth, {1080, 0}, {640, 1422.2222f}},
        {"letterbox bottom edge", {1080, 2400}, ResolutionPolicy::ShowAll, {0, 2400 - 28.875f}, {0, 0}},
        {"letterbox top edge", {1080, 2400}, ResolutionPolicy::ShowAll, {1080, 28.875f}, {640, 1388}},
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
    // The first frame gave a width of 640, so 1080 * 1388 / 2400 = 624.6 shows the policy ran
    // again without a second call to set it.
    EXPECT_NEAR(view.getDesignResolutionSize().width, 624.6f, 1e-3);
    EXPECT_EQ(view.getFrameSize(), Size(1080, 2400));
}

TEST(View, AnEmptyFrameKeepsTheLastSizes) {
    View view({1080, 1920});
    view.setDesignResolutionSize(640, 1388, ResolutionPolicy::FixedHeight);
    view.setFrameSize({0, 0});  // a minimised window
    EXPECT_NEAR(view.getDesignResolutionSize().width, 780.75f, 1e-3);
    // Fixed height applied to an empty frame would give 0 / 1388, a zero scale.
    EXPECT_GT(view.getScale(), 0);
}

}  // namespace
}  // namespace stage
