// Reference counting, the release pool and weak handles, alone and inside frames.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core_test_support.h"

namespace stage {
namespace {

using coretest::CoreTest;
using coretest::LoggingNode;

class RefTest : public CoreTest {};

// A plain counted object that reports its destruction.
class Probe : public Ref {
public:
    // Takes the counter's address only; the test's local must outlive the probe, because the
    // destructor writes through it.
    explicit Probe(int* deaths) : deaths_(deaths) {}
    ~Probe() override { ++*deaths_; }

private:
    int* deaths_;
};

// Creates another pooled object from its destructor, as a node tree torn down at a drain does.
class PoolingProbe : public Ref {
public:
    explicit PoolingProbe(int* deaths) : deaths_(deaths) {}
    // Does not count its own death. The new probe goes into the pool with one reference, and it is
    // that probe's later destruction that raises the counter.
    ~PoolingProbe() override { (new Probe(deaths_))->autorelease(); }

private:
    int* deaths_;
};

class FailingNode : public Node {
public:
    bool init() override { return false; }
};

TEST_F(RefTest, AnUnattachedCreatedNodeDiesAtTheDrain) {
    WeakPtr<Node> loose(Node::create());
    WeakPtr<Node> kept(Node::create());
    // Attaching gives this node a second reference beside the pool's, so the drain takes it from 2
    // to 1, while the loose node goes from 1 to 0.
    scene->addChild(kept.get());
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->referenceCount(), 1);
    ReleasePool::current().drain();
    EXPECT_FALSE(loose);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->referenceCount(), 1);  // the parent's
}

TEST_F(RefTest, AnUnattachedNodeCreatedInAFrameDiesAtTheEndOfThatFrame) {
    WeakPtr<Node> loose;
    // The node is created while the frame runs and nothing but the pool refers to it. It has
    // expired once step() returns, with no drain call here, so the frame itself drains the pool.
    scene->runAction(CallFunc::create([&] { loose = Node::create(); }));
    step();
    EXPECT_TRUE(loose.expired());
}

TEST_F(RefTest, AWeakListOfNodesOutlivesThem) {
    Node* parent = addNode();
    std::vector<WeakPtr<Node>> list;
    for (int i = 0; i < 5; ++i) {
        Node* n = Node::create();
        parent->addChild(n);
        list.emplace_back(n);
    }
    // Leaves each node with its parent's reference alone. Without this drain the pool would still
    // hold the removed children and their handles would not expire.
    ReleasePool::current().drain();
    parent->removeChild(list[1].get());
    parent->removeChild(list[3].get());
    EXPECT_TRUE(list[0] && !list[1] && list[2] && !list[3] && list[4]);
    // Drops the last reference to the parent, whose destruction releases children 0, 2 and 4. The
    // raw pointer must not be used after this.
    parent->removeFromParent();
    for (const auto& w : list) {
        EXPECT_TRUE(w.expired());
        EXPECT_EQ(w.get(), nullptr);
        EXPECT_EQ(w.operator->(), nullptr);
    }
}

TEST_F(RefTest, WeakHandlesCompareByObjectAndNeverCount) {
    Node* n = addNode();
    ReleasePool::current().drain();
    WeakPtr<Node> a(n), b(n), none;
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == n);
    EXPECT_FALSE(a == none);
    EXPECT_EQ(n->referenceCount(), 1);
    // Destroys the node, so from here only the handles may be compared, not n.
    n->removeFromParent();
    EXPECT_TRUE(a == none);  // both null now
}

TEST_F(RefTest, RefPtrCopiesAndMovesKeepTheCountRight) {
    int deaths = 0;
    auto* p = new Probe(&deaths);
    {
        // Takes over the reference that new gave the object, so the count stays at 1 instead of
        // rising to 2.
        auto a = RefPtr<Probe>::adopt(p);
        EXPECT_EQ(p->referenceCount(), 1);
        RefPtr<Probe> b = a;
        EXPECT_EQ(p->referenceCount(), 2);
        RefPtr<Ref> base = b;  // to a base class
        EXPECT_EQ(p->referenceCount(), 3);
        // The move hands b's reference to c. The three holders are now a, base and c, so the count
        // stays at 3.
        RefPtr<Probe> c = std::move(b);
        EXPECT_EQ(p->referenceCount(), 3);
        EXPECT_FALSE(b);
        RefPtr<Probe>& alias = c;
        c = alias;  // self-assignment keeps the object
        EXPECT_EQ(p->referenceCount(), 3);
        c = nullptr;
        EXPECT_EQ(p->referenceCount(), 2);
        base.reset();
        EXPECT_EQ(p->referenceCount(), 1);
        // Only a still holds the probe; the end of this scope releases it and brings the single
        // death.
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST_F(RefTest, AutoreleasedObjectsLiveUntilTheDrainAndNotLonger) {
    int deaths = 0;
    RefPtr<Probe> held;
    {
        auto* p = new Probe(&deaths);
        p->autorelease();
        // Adds a reference next to the pool's, so p stands at 2 and q at 1. The drain lowers both
        // by one, which kills q alone.
        held = p;
        auto* q = new Probe(&deaths);
        q->autorelease();
    }
    EXPECT_EQ(ReleasePool::current().size(), 2u);
    ReleasePool::current().drain();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(held->referenceCount(), 1);
    held.reset();
    EXPECT_EQ(deaths, 2);
}

TEST_F(RefTest, ObjectsPooledWhileDrainingWaitForTheNextDrain) {
    int deaths = 0;
    (new PoolingProbe(&deaths))->autorelease();
    ReleasePool::current().drain();
    // The outer object is gone but does not count itself; the one pool entry left is the probe its
    // destructor added.
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(ReleasePool::current().size(), 1u);
    ReleasePool::current().drain();
    EXPECT_EQ(deaths, 1);
}

TEST_F(RefTest, CreateGivesNoneWhenInitFails) {
    EXPECT_EQ(makeAutoreleased<FailingNode>(), nullptr);
    // A failed init leaves nothing in the pool, so no later drain touches the discarded node.
    EXPECT_EQ(ReleasePool::current().size(), 0u);
}

TEST_F(RefTest, ANodeRemovedInsideAFrameSurvivesUntilItsLastReferenceGoes) {
    Node* n = addNode();
    WeakPtr<Node> weak(n);
    RefPtr<Node> holder(n);
    n->runAction(CallFunc::create([n] {
        n->removeFromParent();
        n->setPosition(5, 6);  // still ours: the action manager holds it while it steps
    }));
    step();
    ASSERT_TRUE(weak);
    EXPECT_EQ(n->getParent(), nullptr);
    EXPECT_EQ(n->getPosition(), Vec2(5, 6));
    step(3);
    EXPECT_TRUE(weak);
    holder.reset();  // the last reference: gone at once, not at a later drain
    EXPECT_TRUE(weak.expired());
}

TEST_F(RefTest, ANodeRemovedInItsOwnCallbackWithNoOtherReferenceDiesThatFrame) {
    auto* n = LoggingNode::create(&log, "n");
    scene->addChild(n);
    ReleasePool::current().drain();  // only the scene holds it now
    WeakPtr<Node> weak(n);
    // The raw capture is used after the removal. The log order proves that destruction comes only
    // after the callback has finished.
    n->runAction(CallFunc::create([n, this] {
        n->removeFromParent();
        log.push_back("after removal " + n->getName());
    }));
    step();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(log,
              (std::vector<std::string>{"enter n", "exit n", "after removal n", "destroyed n"}));
}

TEST_F(RefTest, ChildrenOfADestroyedParentHeldElsewhereAreFreeToMove) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    RefPtr<Node> keep(child);
    ReleasePool::current().drain();  // the parent dies, the child stays
    // The dying parent has to clear the child's back pointer; otherwise the child would point at
    // freed memory when it is added to the scene.
    EXPECT_EQ(child->getParent(), nullptr);
    scene->addChild(child);
    EXPECT_EQ(child->getParent(), scene);
    EXPECT_TRUE(child->isRunning());
}

}  // namespace
}  // namespace stage
