// The paper plane: where it starts, the path it flies, when it leaves, and the play layer's
// timer that sends one every 120 s.
#include <gtest/gtest.h>

#include "GameHallLayer.h"
#include "SmallPaperPlane.h"
#include "game/GameTestSupport.h"

using namespace stage;

namespace {

// The fixture adds nothing of its own. Layer, scene and frame stepping come from the shared base,
// and since it bears the name of the class under test, the game's class is written with a leading
// :: throughout.
class SmallPaperPlane : public gametest::GameTest {};

TEST_F(SmallPaperPlane, NeedsAPlayLayer) {
    ::GameState::getInstance()->playLayer = nullptr;
    // The plane cannot be made without the play layer, so callers must be ready for a null result.
    EXPECT_EQ(::SmallPaperPlane::create(), nullptr);
}

TEST_F(SmallPaperPlane, PathPassesTheBigDuckAndEndsLowAtTheLeft) {
    struct Case {
        const char* name;
        bool duck;
        Vec2 duckAt, control;
    };
    const Case cases[] = {
        {"with the duck", true, {480, 900}, {480, 900}},
        {"without the duck", false, {}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the duck left by the previous case, which would otherwise still bend the path of
        // the case without one.
        layer->removeChildByName("bigDuck");
        if (c.duck) {
            Sprite* duck = Sprite::create("ui1/dice1_1.png");
            duck->setPosition(c.duckAt);
            layer->addChild(duck, 5, std::string("bigDuck"));
        }
        ::SmallPaperPlane* plane = ::SmallPaperPlane::create();
        ASSERT_NE(plane, nullptr);
        // The duck is found by its child name when the path is asked for. It moves the second
        // control point alone, and without it that point falls back to (0, 0).
        const BezierConfig path = plane->planeBz();
        EXPECT_EQ(path.endPosition, Vec2(0, -1300));
        EXPECT_EQ(path.controlPoint1, Vec2(0, 0));
        EXPECT_EQ(path.controlPoint2, c.control);
    }
}

TEST_F(SmallPaperPlane, StartsRightOfTheLayerAndFliesToTheEndTurning) {
    layer->setContentSize(Size(640, 1388));
    RefPtr<::SmallPaperPlane> plane = ::SmallPaperPlane::create();  // kept past its removal
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane->getPictureName(), "0.png");
    // The layer's size must be set before create, which fixes the start: 740 is 100 past the right
    // edge of 640, and 1194 is 194 below the top of 1388.
    EXPECT_EQ(plane->getPosition(), Vec2(740, 1194));
    layer->addChild(plane.get(), 102, std::string("PaperPlane"));
    stepSeconds(2.05);
    // The end is a point in the layer, not an offset: added to the start, it would have given
    // (740, -106).
    EXPECT_EQ(plane->getPosition(), Vec2(0, -1300));
    EXPECT_FLOAT_EQ(plane->getRotation(), -40);
}

TEST_F(SmallPaperPlane, RemovesItselfWhenItsThreeSecondAnimationEnds) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    // The weak pointer owns nothing, so its turning null shows that the plane was freed as well as
    // detached.
    WeakPtr<Node> plane(::SmallPaperPlane::create());
    layer->addChild(plane.get(), 102, std::string("PaperPlane"));
    stepSeconds(2.9);
    EXPECT_TRUE(plane);
    EXPECT_EQ(layer->getChildByName("PaperPlane"), plane.get());
    stepSeconds(0.2);
    EXPECT_FALSE(plane);
    EXPECT_EQ(layer->getChildByName("PaperPlane"), nullptr);
}

TEST_F(SmallPaperPlane, ThePlayLayerSendsOneEvery120Seconds) {
    RefPtr<GameHallLayer> hall = GameHallLayer::create();
    scene->addChild(hall.get());
    ::GameState::getInstance()->playLayer = hall.get();
    hall->initSmallPaperPlane();
    std::vector<double> created;
    WeakPtr<Node> current;
    // 250 s at 60 frames a second take in the planes due at 120 and 240 s and stop well before 360
    // s.
    const int frames = 250 * 60;
    for (int f = 1; f <= frames; ++f) {
        stepFrames(1);
        Node* p = hall->getChildByName("PaperPlane");
        // A plane stays for many frames, so it is counted only when it differs from the last one
        // seen. The weak pointer empties when that one is freed, so a new plane at the same
        // address still counts.
        if (p && p != current.get()) {
            created.push_back(f / 60.0);
            current = p;
            EXPECT_NE(dynamic_cast<::SmallPaperPlane*>(p), nullptr);
            EXPECT_EQ(p->getLocalZOrder(), 102);
        }
    }
    ASSERT_EQ(created.size(), 2u);
    EXPECT_NEAR(created[0], 120, 0.05);
    EXPECT_NEAR(created[1], 240, 0.05);
}

}  // namespace
