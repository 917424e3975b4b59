// The scene graph: child order, lookup, removal and its cleanup, the lifecycle order, and the
// conversions between node and world space.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core_test_support.h"

namespace stage {
namespace {

using coretest::CoreTest;
using coretest::LoggingNode;

// Small trees are built under the fixture's running scene and then checked for child order,
// callbacks, running actions and coordinates. Nodes reach the tree through addNode or addChild,
// and step moves the clock on by frames, so actions and timers progress only where a test asks for
// it. LoggingNode writes its callbacks to the shared log, which gives the lifecycle test one
// sequence to compare. A test that goes on using a node after its removal holds it in a RefPtr,
// because the parent's reference goes with the removal.
class NodeTest : public CoreTest {
protected:
    std::vector<std::string> childNames(const Node* parent) {
        std::vector<std::string> out;
        for (const auto& c : parent->getChildren()) out.push_back(c->getName());
        return out;
    }
};

struct ZCase {
    const char* label;
    std::vector<std::pair<std::string, int>> added;  // name, z, in order of arrival
    std::vector<std::string> expected;
};

TEST_F(NodeTest, ChildrenAreSortedByZThenArrival) {
    const ZCase cases[] = {
        {"equal z keeps arrival", {{"a", 0}, {"b", 0}, {"c", 0}}, {"a", "b", "c"}},
        {"z sorts", {{"a", 3}, {"b", -1}, {"c", 1}}, {"b", "c", "a"}},
        {"later equal z goes after",
         {{"a", 1}, {"b", 0}, {"c", 1}, {"d", 0}},
         {"b", "d", "a", "c"}},
        {"negative first", {{"a", 0}, {"b", -5}, {"c", -5}}, {"b", "c", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Node* parent = addNode();
        // Arrival order is the order of the list, so it breaks ties between equal z. In the third
        // case b and d share 0, a and c share 1, which gives b, d, a, c.
        for (const auto& [name, z] : c.added) parent->addChild(Node::create(), z, name);
        EXPECT_EQ(childNames(parent), c.expected);
    }
}

TEST_F(NodeTest, SetLocalZOrderResortsAndArrivesLastAmongEquals) {
    Node* parent = addNode();
    for (const char* name : {"a", "b", "c", "d"}) parent->addChild(Node::create(), 0, name);
    // Setting the value a node already has is not a no-op: it counts as a new arrival, so the
    // order among equals changes.
    parent->getChildByName("a")->setLocalZOrder(0);  // same z: moves behind its equals
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"b", "c", "d", "a"}));
    parent->getChildByName("c")->setLocalZOrder(-1);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"c", "b", "d", "a"}));
    parent->getChildByName("b")->setLocalZOrder(7);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"c", "d", "a", "b"}));
    EXPECT_EQ(parent->getChildByName("b")->getLocalZOrder(), 7);
}

TEST_F(NodeTest, LookupFindsTheFirstChildInChildOrder) {
    Node* parent = addNode();
    Node* back = Node::create();
    Node* front = Node::create();
    // The child added first gets the higher z, so child order and arrival order disagree and the
    // lookups show which one counts.
    parent->addChild(front, 5, 44);
    parent->addChild(back, 1, 44);
    front->setName("same");
    back->setName("same");
    EXPECT_EQ(parent->getChildByTag(44), back);
    EXPECT_EQ(parent->getChildByName("same"), back);
    EXPECT_EQ(parent->getChildByTag(45), nullptr);
    EXPECT_EQ(parent->getChildByName(""), nullptr);
    EXPECT_EQ(parent->getChildByName<Scene>("same"), nullptr);  // wrong kind
    // Removal by name takes just the first match, which is why the front node is still found
    // afterwards and is left for the removal by tag.
    parent->removeChildByName("same");
    EXPECT_EQ(parent->getChildByName("same"), front);
    parent->removeChildByTag(44);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

TEST_F(NodeTest, EnterRunsParentFirstAndExitChildrenFirst) {
    auto* p = LoggingNode::create(&log, "p");
    p->addChild(LoggingNode::create(&log, "c1"));
    p->getChildByName("c1")->addChild(LoggingNode::create(&log, "g"));
    p->addChild(LoggingNode::create(&log, "c2"));
    scene->addChild(p);
    // New nodes are also held by the release pool. Without this drain the pool would keep p alive
    // past removeFromParent, and the "destroyed" lines would be missing from the log.
    ReleasePool::current().drain();  // the scene holds the only reference
    p->removeFromParent();
    // Destruction runs parent first, unlike exit: p goes, then lets go of c1, which lets go of g,
    // before c2. The pointer p is dangling from here on.
    EXPECT_EQ(log, (std::vector<std::string>{"enter p", "enter c1", "enter g", "enter c2", "exit g",
                                             "exit c1", "exit c2", "exit p", "destroyed p",
                                             "destroyed c1", "destroyed g", "destroyed c2"}));
}

TEST_F(NodeTest, AddingToANodeOutsideTheSceneDoesNotEnter) {
    Node* loose = Node::create();
    Node* child = Node::create();
    loose->addChild(child);
    EXPECT_FALSE(child->isRunning());
    // Entering spreads down from the node that is added, so a child attached earlier starts
    // running with it.
    scene->addChild(loose);
    EXPECT_TRUE(child->isRunning());
    EXPECT_EQ(child->getScene(), scene);
}

TEST_F(NodeTest, RemovalWithCleanupStopsActionsAndTimersOfTheSubtree) {
    Node* parent = addNode();
    Node* child = addNode(parent);
    // Keeps the parent, and through it the child, alive while neither is in the scene.
    RefPtr<Node> keepParent(parent);
    int fired = 0;
    child->runAction(RepeatForever::create(MoveBy::create(1, {10, 0})));
    child->schedule([&](float) { ++fired; }, 0, "tick");
    parent->removeFromParent();  // cleanup by default
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(child->isScheduled("tick"));
    // Going back into the scene would resume anything that was merely paused, so the zero count
    // and the unchanged position show that the action and the timer are really gone.
    scene->addChild(parent);
    step(3);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(child->getPosition(), Vec2(0, 0));
}

TEST_F(NodeTest, RemovalWithoutCleanupPausesAndReAddingResumes) {
    Node* n = addNode();
    RefPtr<Node> keep(n);
    // The move covers 60 units in 60 frames, one unit a frame, so the position doubles as a count
    // of the frames the action has seen.
    n->runAction(MoveBy::create(1, {60, 0}));  // between frames: one frame behind it at frame 1
    step(10);
    EXPECT_NEAR(n->getPositionX(), 10, 1e-3);
    n->removeFromParent(false);
    // These 20 frames pass while the node is detached and must not count towards the move.
    step(20);
    EXPECT_NEAR(n->getPositionX(), 10, 1e-3);
    scene->addChild(n);
    // 10 frames before the removal and 49 now make 59, one short of the end, so the action is
    // still running. The next step completes it and it is dropped.
    step(49);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    step();
    EXPECT_NEAR(n->getPositionX(), 60, 1e-4);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

// A child that leaves its parent while being removed (from onExit) must not take a sibling
// with it.
class SelfRemovingOnExit : public Node {
public:
    void onExit() override {
        Node::onExit();
        // Runs inside the parent's own removeChild, so the same child is taken out a second time
        // while the first removal is still under way.
        removeFromParent();
    }
};

TEST_F(NodeTest, AChildRemovingItselfInOnExitLeavesItsSiblings) {
    Node* parent = addNode();
    RefPtr<Node> odd(makeAutoreleased<SelfRemovingOnExit>());
    parent->addChild(odd.get(), 0, "odd");
    // The sibling sits right behind the leaving child. Once the inner removal has erased index 0,
    // "last" slides into it, and an outer removal that still trusted that index would erase the
    // wrong node.
    parent->addChild(Node::create(), 1, "last");
    parent->removeChild(odd.get());
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"last"}));
    EXPECT_EQ(odd->getParent(), nullptr);
}

TEST_F(NodeTest, RemoveAllChildrenLeavesThemDetached) {
    Node* parent = addNode();
    // The references keep both nodes readable after the parent has let go of them.
    RefPtr<Node> a(addNode(parent)), b(addNode(parent));
    parent->removeAllChildren();
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_FALSE(b->isRunning());
}

TEST_F(NodeTest, VisibilityInTreeFollowsTheAncestors) {
    Node* p = addNode();
    Node* c = addNode(p);
    EXPECT_TRUE(c->isVisibleInTree());
    p->setVisible(false);
    // Hiding the parent leaves the child's own flag alone; only the answer for the whole chain
    // changes.
    EXPECT_TRUE(c->isVisible());
    EXPECT_FALSE(c->isVisibleInTree());
}

struct SpaceCase {
    const char* label;
    Vec2 parentPos;
    float parentScale, parentRotation;
    Vec2 childPos, childAnchor;
    Size childSize;
    Vec2 local, world;  // a point in the child's space and where it lands in the world
};

TEST_F(NodeTest, NodeAndWorldSpaceConvertBothWays) {
    // Worked from the inside out: with parent scale 2, x is 100 + 2 * (10 + 1) = 122 and y is 100
    // + 2 * (20 + 1) = 142. In the anchor case the local point (20, 10) is the middle of a 40 x 20
    // node, so it lands on the position itself. Positive rotation is clockwise with y up, which
    // takes (10, 0) to (0, -10).
    const SpaceCase cases[] = {
        {"translation", {100, 50}, 1, 0, {10, 20}, {0, 0}, {40, 40}, {1, 2}, {111, 72}},
        {"parent scale", {100, 100}, 2, 0, {10, 20}, {0, 0}, {40, 40}, {1, 1}, {122, 142}},
        {"anchor at the position",
         {0, 0},
         1,
         0,
         {50, 50},
         {0.5f, 0.5f},
         {40, 20},
         {20, 10},
         {50, 50}},
        {"clockwise rotation", {0, 0}, 1, 90, {0, 0}, {0, 0}, {10, 10}, {10, 0}, {0, -10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A zero-size parent has no anchor offset, so its scale and rotation turn about its
        // position.
        Node* p = addNode(nullptr, c.parentPos, {0, 0});
        p->setScale(c.parentScale);
        p->setRotation(c.parentRotation);
        Node* n = addNode(p, c.childPos, c.childSize);
        n->setAnchorPoint(c.childAnchor);
        Vec2 w = n->convertToWorldSpace(c.local);
        EXPECT_NEAR(w.x, c.world.x, 1e-3);
        EXPECT_NEAR(w.y, c.world.y, 1e-3);
        Vec2 back = n->convertToNodeSpace(c.world);
        EXPECT_NEAR(back.x, c.local.x, 1e-3);
        EXPECT_NEAR(back.y, c.local.y, 1e-3);
    }
}

TEST_F(NodeTest, BoundingBoxIsInTheParentsSpace) {
    Node* n = addNode(nullptr, {100, 100}, {40, 20});
    n->setAnchorPoint({0.5f, 0.5f});
    n->setScale(2);
    // Scale 2 makes the box 80 x 40, and the centred anchor puts half of it on each side of (100,
    // 100): the left edge is at 100 - 40 = 60, the bottom at 100 - 20 = 80.
    Rect r = n->getBoundingBox();
    EXPECT_NEAR(r.minX(), 60, 1e-4);
    EXPECT_NEAR(r.minY(), 80, 1e-4);
    EXPECT_NEAR(r.size.width, 80, 1e-4);
    EXPECT_NEAR(r.size.height, 40, 1e-4);
}

TEST_F(NodeTest, CascadingOpacityMultipliesDownTheTree) {
    Node* p = addNode();
    Node* c = addNode(p);
    p->setOpacity(128);
    c->setOpacity(128);
    EXPECT_EQ(c->getDisplayedOpacity(), 128);
    p->setCascadeOpacityEnabled(true);
    // The product is taken on the 0 to 255 scale: 128 * 128 / 255 = 64.25, which gives 64.
    EXPECT_EQ(c->getDisplayedOpacity(), 64);
}

}  // namespace
}  // namespace stage
