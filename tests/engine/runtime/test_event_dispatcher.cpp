// Touch listeners (scene-graph priority by draw order, fixed priorities, swallowing, changes
// during a dispatch), the image button's control events, and custom events.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/Trace.h"
#include "engine/core_test_support.h"
#include "scene/Button.h"

namespace stage {
namespace {

using coretest::CoreTest;
using coretest::listenTouches;
using Log = std::vector<std::string>;

class EventDispatcherTest : public CoreTest {
protected:
    EventDispatcher& events() { return director().getEventDispatcher(); }
    // Sends a whole gesture: began at the first point, moved and ended at the second. It calls the
    // dispatcher directly instead of queueing, so the handlers have already run when it returns
    // and no frame is needed.
    void touch(Vec2 at = {50, 50}, Vec2 to = {50, 50}) {
        events().dispatchTouch(TouchPhase::Began, at);
        events().dispatchTouch(TouchPhase::Moved, to);
        events().dispatchTouch(TouchPhase::Ended, to);
    }
    // The began handler claims wherever the touch lands, because a fixed listener has no node
    // whose area could be tested. There is no moved handler, so a claimer made here logs "began"
    // and "ended" but nothing for the move between them.
    EventListenerTouchOneByOne* fixedListener(int priority, const std::string& name,
                                              bool swallow = false) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        l->onTouchBegan = [this, name](Touch*) {
            log.push_back(name + " began");
            return true;
        };
        l->onTouchEnded = [this, name](Touch*) { log.push_back(name + " ended"); };
        events().addEventListenerWithFixedPriority(l, priority);
        return l;
    }
};

// One tree and the order in which its listeners should be asked, which is the reverse of the order
// in which the nodes are drawn.
struct DrawOrderCase {
    const char* label;
    // name, parent name ("" for the scene), z; in order of arrival. Every node covers the touch.
    std::vector<std::tuple<std::string, std::string, int>> tree;
    std::vector<std::string> asked;  // the order in which began reaches them
};

TEST_F(EventDispatcherTest, SceneGraphListenersAreAskedFrontMostFirst) {
    const DrawOrderCase cases[] = {
        {"equal z: the later sibling first", {{"a", "", 0}, {"b", "", 0}}, {"b", "a"}},
        {"higher z first", {{"a", "", 5}, {"b", "", 1}}, {"a", "b"}},
        {"a child covers its parent", {{"p", "", 0}, {"c", "p", 0}}, {"c", "p"}},
        {"a negative-z child is below its parent", {{"p", "", 0}, {"c", "p", -1}}, {"p", "c"}},
        {"z is local to the parent",
         {{"p1", "", 0}, {"c", "p1", 100}, {"p2", "", 0}},
         {"p2", "c", "p1"}},
        {"mixed",
         {{"p", "", 0}, {"c1", "p", -1}, {"c2", "p", 1}, {"q", "", -1}, {"r", "", 0}},
         {"r", "c2", "p", "c1", "q"}},
    };
    // In the "mixed" case the nodes are drawn as q, c1, p, c2, r: lower z first, a negative-z
    // child before its parent and any other child after it. Reading that backwards gives the
    // expected r, c2, p, c1, q. In the case before it, c's z of 100 counts only inside p1, so p2
    // still lies in front of c.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case needs a fresh scene. The nodes of the case before would otherwise still cover
        // the touch and add their own entries.
        TearDown();
        SetUp();
        log.clear();
        std::map<std::string, Node*> nodes;
        for (const auto& [name, parent, z] : c.tree) {
            // A parent must come earlier in the list than its children. Looking up a name not yet
            // in the map inserts a null pointer, which puts the node directly under the scene,
            // just as an empty parent name does.
            Node* n = addNode(parent.empty() ? nullptr : nodes[parent], {0, 0}, {100, 100}, z);
            nodes[name] = n;
            // Without swallowing, the touch travels on through the whole list; a swallowing front
            // node would end the log after one entry.
            listenTouches(n, &log, name, /*swallow=*/false);
        }
        events().dispatchTouch(TouchPhase::Began, {50, 50});
        std::vector<std::string> expected;
        for (const auto& name : c.asked) expected.push_back(name + " began");
        EXPECT_EQ(log, expected);
    }
}

TEST_F(EventDispatcherTest, ASwallowingClaimerHidesTheTouchFromTheListenersBehind) {
    Node* back = addNode();
    Node* front = addNode();
    listenTouches(back, &log, "back");
    // At equal z the later sibling is in front and is asked first. Its claim ends the search, so
    // "back" never gets a began, and having claimed nothing it gets no moved or ended either.
    listenTouches(front, &log, "front", /*swallow=*/true);
    touch({50, 50}, {60, 70});
    EXPECT_EQ(log, (Log{"front began", "front moved", "front ended"}));
}

TEST_F(EventDispatcherTest, NonSwallowingClaimersAllFollowTheTouch) {
    Node* back = addNode();
    Node* front = addNode();
    Node* elsewhere = addNode(nullptr, {300, 300});
    listenTouches(back, &log, "back", false);
    listenTouches(front, &log, "front", false);
    listenTouches(elsewhere, &log, "elsewhere", false);  // declines: not inside
    // Began decides who follows the touch. "elsewhere" declined, so it is left out of the later
    // phases, while the two claimers hear each phase in the order in which they were asked, front
    // before back.
    touch();
    EXPECT_EQ(log, (Log{"front began", "back began", "front moved", "back moved", "front ended",
                        "back ended"}));
}

TEST_F(EventDispatcherTest, ATouchCarriesLocationStartAndDelta) {
    Node* n = addNode();
    std::vector<Vec2> seen;
    auto* l = listenTouches(n, &log, "n");
    // Replaces the logging handler. Each move overwrites the vector, so the values of the second
    // move are the ones left for the check.
    l->onTouchMoved = [&](Touch* t) {
        seen = {t->getLocation(), t->getPreviousLocation(), t->getStartLocation(), t->getDelta()};
    };
    events().dispatchTouch(TouchPhase::Began, {50, 50});
    events().dispatchTouch(TouchPhase::Moved, {55, 52});
    events().dispatchTouch(TouchPhase::Moved, {65, 72});
    // The delta is measured from the previous point, not from the start: (65, 72) - (55, 52) =
    // (10, 20), whereas from the start at (50, 50) it would be (15, 22).
    EXPECT_EQ(seen, (std::vector<Vec2>{{65, 72}, {55, 52}, {50, 50}, {10, 20}}));
    EXPECT_TRUE(events().isTouchActive());
    events().dispatchTouch(TouchPhase::Ended, {65, 72});
    EXPECT_FALSE(events().isTouchActive());
    EXPECT_FALSE(events().dispatchTouch(TouchPhase::Moved, {1, 1}));  // no touch: nobody hears it
}

// The base is added first and so lies behind the nodes added after it. If one of those were asked
// by mistake, it would appear in the log ahead of "base began" or in place of it.
TEST_F(EventDispatcherTest, InvisibleDisabledAndNotRunningListenersAreSkipped) {
    Node* base = addNode();
    listenTouches(base, &log, "base");
    Node* hidden = addNode();
    hidden->setVisible(false);
    listenTouches(hidden, &log, "hidden");
    Node* hiddenParent = addNode();
    hiddenParent->setVisible(false);
    // This node is visible itself; it is skipped because an ancestor is hidden.
    listenTouches(addNode(hiddenParent), &log, "child of hidden");
    RefPtr<Node> outside(Node::create());
    outside->setContentSize({100, 100});
    listenTouches(outside.get(), &log, "outside the scene");
    Node* removed = addNode();
    // Holds the node once the tree lets go of it. Without this reference the listener could end
    // together with its node, and the case of a live node that is not running would go untested.
    RefPtr<Node> keepRemoved(removed);
    listenTouches(removed, &log, "removed");
    removed->removeFromParent(false);  // listener kept, node not running
    // The node is running and visible here; it is the listener alone that is switched off.
    listenTouches(addNode(), &log, "disabled")->setEnabled(false);
    events().dispatchTouch(TouchPhase::Began, {50, 50});
    EXPECT_EQ(log, Log{"base began"});
}

TEST_F(EventDispatcherTest, FixedPrioritiesComeBeforeAndAfterTheSceneGraph) {
    // Fixed and scene-graph listeners are registered in mixed order, so the result has to come
    // from the priorities: negative ones ascending (-5, -1), then the nodes front-most first (b,
    // a), then positive ones ascending (1, 10).
    fixedListener(10, "fixed 10");
    listenTouches(addNode(), &log, "a", false);
    fixedListener(-1, "fixed -1");
    fixedListener(1, "fixed 1");
    listenTouches(addNode(), &log, "b", false);
    fixedListener(-5, "fixed -5");
    events().dispatchTouch(TouchPhase::Began, {50, 50});
    EXPECT_EQ(log, (Log{"fixed -5 began", "fixed -1 began", "b began", "a began", "fixed 1 began",
                        "fixed 10 began"}));
}

TEST_F(EventDispatcherTest, AFixedSwallowerBeforeTheSceneGraphTakesTheTouch) {
    listenTouches(addNode(), &log, "node");
    // A negative priority is asked before any node, so a swallowing claim here keeps the touch
    // from the whole scene. The move leaves no entry because fixedListener sets no handler for it.
    fixedListener(-1, "blocker", /*swallow=*/true);
    touch();
    EXPECT_EQ(log, (Log{"blocker began", "blocker ended"}));
}

TEST_F(EventDispatcherTest, AListenerRemovedDuringTheDispatchIsNotCalled) {
    Node* back = addNode();
    Node* front = addNode();
    auto* backListener = listenTouches(back, &log, "back", false);
    auto* frontListener = listenTouches(front, &log, "front", false);
    // Replaces the logging handler, hence the entry written by hand. The front listener does not
    // swallow, so the touch would go on to "back"; its removal, before its turn has come, is what
    // keeps it silent.
    frontListener->onTouchBegan = [&](Touch*) {
        log.push_back("front began");
        events().removeEventListener(backListener);
        return true;
    };
    touch();
    EXPECT_EQ(log, (Log{"front began", "front moved", "front ended"}));
}

TEST_F(EventDispatcherTest, AClaimerRemovedMidTouchHearsNoMore) {
    Node* n = addNode();
    auto* l = listenTouches(n, &log, "n");
    events().dispatchTouch(TouchPhase::Began, {50, 50});
    events().dispatchTouch(TouchPhase::Moved, {51, 51});
    // The touch stays active after its claimer is gone. The two dispatches that follow must cope
    // with having nobody to deliver to.
    events().removeEventListener(l);
    events().dispatchTouch(TouchPhase::Moved, {52, 52});
    events().dispatchTouch(TouchPhase::Ended, {52, 52});
    EXPECT_EQ(log, (Log{"n began", "n moved"}));
}

TEST_F(EventDispatcherTest, ANodeDestroyedInItsOwnBeganHandlerIsSafe) {
    Node* back = addNode();
    Node* front = addNode();
    // A new node still has a reference in the pool. Draining it leaves the tree's reference as the
    // last one, so that removeFromParent in the handler really gives up the node.
    ReleasePool::current().drain();
    WeakPtr<Node> weak(front);
    listenTouches(back, &log, "back");
    auto* l = listenTouches(front, &log, "front");
    l->onTouchBegan = [&, front](Touch*) {
        front->removeFromParent();  // its only reference
        front->setTag(1);           // kept alive until the handler returns
        log.push_back("front began");
        return true;
    };
    touch();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(log, Log{"front began"});  // it swallowed; nothing is left to hear the rest
    // The listener of the destroyed node has gone with it; the one left belongs to "back".
    EXPECT_EQ(events().touchListenerCount(), 1u);
}

TEST_F(EventDispatcherTest, ANodeDestroyedByAnotherListenerIsSkipped) {
    Node* back = addNode();
    Node* front = addNode();
    // Leaves the tree as the only holder, so removing "back" in the handler below destroys it at
    // once rather than at the end of a frame.
    ReleasePool::current().drain();
    listenTouches(back, &log, "back", false);
    auto* l = listenTouches(front, &log, "front", false);
    // The front listener does not swallow, so "back" would be asked next. It is destroyed between
    // being found under the touch and getting its turn, and must then be passed over.
    l->onTouchBegan = [&, back](Touch*) {
        back->removeFromParent();
        log.push_back("front began");
        return true;
    };
    touch();
    EXPECT_EQ(log, (Log{"front began", "front moved", "front ended"}));
}

TEST_F(EventDispatcherTest, ANewTouchCancelsTheActiveOne) {
    listenTouches(addNode(), &log, "n");
    events().dispatchTouch(TouchPhase::Began, {50, 50});
    // Only one touch is followed at a time. A second began first sends cancelled to the claimers
    // of the active touch and then starts afresh, so a claimer always hears an end before its next
    // began.
    events().dispatchTouch(TouchPhase::Began, {60, 60});
    events().dispatchTouch(TouchPhase::Ended, {60, 60});
    EXPECT_EQ(log, (Log{"n began", "n cancelled", "n began", "n ended"}));
}

TEST_F(EventDispatcherTest, QueuedTouchesArriveInTheNextFrameInOrder) {
    listenTouches(addNode(), &log, "n");
    director().queueTouch(TouchPhase::Began, {50, 50});
    director().queueTouch(TouchPhase::Moved, {55, 50});
    director().queueTouch(TouchPhase::Ended, {55, 50});
    // Queueing calls no handler. The three phases wait for the input step of the next frame and
    // are then delivered together, in the order queued.
    EXPECT_TRUE(log.empty());
    step();
    EXPECT_EQ(log, (Log{"n began", "n moved", "n ended"}));
}

// --- the image button ----------------------------------------------------------------------

class ButtonTest : public EventDispatcherTest {
protected:
    // A 100 x 60 button centred on (200, 200) over a node that also listens.
    void SetUp() override {
        EventDispatcherTest::SetUp();
        // Larger than the button and placed behind it. A touch that the button does not take lands
        // here, so the log shows whether the button claimed it or let it pass.
        listenTouches(addNode(nullptr, {100, 100}, {300, 300}), &log, "behind");
        button = Button::create();
        button->setPreferredSize({100, 60});
        button->setPosition(200, 200);
        // TouchCancel is not in the mask, so a cancelled touch would add no entry to the log.
        button->addHandler([this](Ref*, ControlEvent e) { log.push_back(name(e)); },
                           ControlEvent::TouchDown | ControlEvent::TouchUpInside |
                               unsigned(ControlEvent::TouchUpOutside));
        // The higher z puts the button in front of the listening node, so the button is asked
        // first.
        scene->addChild(button, 1);
    }
    static std::string name(ControlEvent e) {
        switch (e) {
            case ControlEvent::TouchDown:
                return "down";
            case ControlEvent::TouchUpInside:
                return "up inside";
            case ControlEvent::TouchUpOutside:
                return "up outside";
            case ControlEvent::TouchCancel:
                return "cancel";
        }
        // Reached for a value that is none of the four events, such as a combination of them. The
        // "?" then makes the comparison of the logs fail visibly.
        return "?";
    }
    Button* button = nullptr;
};

TEST_F(ButtonTest, ControlEventsFollowWhereTheTouchBeginsAndEnds) {
    struct Case {
        const char* label;
        Vec2 from, to;
        Log expected;
    };
    // The button spans x 150 to 250 and y 170 to 230. (260, 200) is 10 units past the right edge,
    // and the edge case begins and ends exactly on two opposite corners. In the case "outside" the
    // touch starts at x 140 and ends on the button, which still hears nothing: who gets the touch
    // is settled at began.
    const Case cases[] = {
        {"inside to inside", {200, 200}, {240, 220}, {"down", "up inside"}},
        {"inside to outside", {200, 200}, {260, 200}, {"down", "up outside"}},
        {"outside", {140, 200}, {200, 200}, {"behind began", "behind moved", "behind ended"}},
        {"edge counts as inside", {150, 170}, {250, 230}, {"down", "up inside"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        log.clear();
        touch(c.from, c.to);
        EXPECT_EQ(log, c.expected);
        // The pressed state must be gone after each case, whether the touch ended on the button,
        // beside it or never belonged to it.
        EXPECT_FALSE(button->isPressed());
    }
}

TEST_F(ButtonTest, PressedStateLastsWhileTheTouchIsDown) {
    // Sends the phases one by one, because the touch helper would run straight through to the end
    // and leave no chance to look at the state in between.
    events().dispatchTouch(TouchPhase::Began, {200, 200});
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(button->getState(), ControlState::Pressed);
    events().dispatchTouch(TouchPhase::Ended, {200, 200});
    EXPECT_EQ(button->getState(), ControlState::Normal);
}

TEST_F(ButtonTest, ADisabledOrHiddenButtonLetsTheTouchThrough) {
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden" : "disabled");
        log.clear();
        // Exactly one condition is off in each pass: with false the button is disabled but
        // visible, with true it is enabled but hidden.
        button->setEnabled(hide);
        button->setVisible(!hide);
        touch({200, 200}, {200, 200});
        EXPECT_EQ(log, (Log{"behind began", "behind moved", "behind ended"}));
    }
    // The loop ends with the button enabled, so it has to be disabled again before its state is
    // checked.
    button->setEnabled(false);
    EXPECT_EQ(button->getState(), ControlState::Disabled);
}

TEST_F(ButtonTest, HandlersListenOnlyToTheirEvents) {
    // Removes the handler from SetUp, which would log "down" as well and hide whether the mask of
    // the new handler is respected.
    button->removeAllHandlers();
    button->addHandler(
        [this](Ref* sender, ControlEvent) { log.push_back(sender == button ? "up" : "?"); },
        ControlEvent::TouchUpInside);
    events().dispatchTouch(TouchPhase::Began, {200, 200});
    EXPECT_TRUE(log.empty());
    events().dispatchTouch(TouchPhase::Ended, {200, 200});
    EXPECT_EQ(log, Log{"up"});
}

TEST_F(ButtonTest, AHandlerMayRemoveTheButtonsLayer) {
    Node* layer = addNode();
    // Carries the button over from the scene to the layer, since between the two it has no parent.
    // It is reset once the layer holds the button and the pool is drained, which leaves the layer
    // as the last owner.
    RefPtr<Button> keep(button);
    button->removeFromParent();
    layer->addChild(button);
    ReleasePool::current().drain();
    WeakPtr<Node> weak(button);
    keep.reset();
    button->removeAllHandlers();
    // The handler also listens for TouchUpInside, so a button that survived its layer's removal
    // would log "down" a second time when the touch ends.
    button->addHandler(
        [&, layer](Ref*, ControlEvent) {
            log.push_back("down");
            // Removes the last reference to the layer, and with it the button whose event is being
            // handled. Button and dispatcher must both come through this, and the fixture's raw
            // button pointer may not be used afterwards.
            layer->removeFromParent();
        },
        ControlEvent::TouchDown | ControlEvent::TouchUpInside);
    touch({200, 200}, {200, 200});
    EXPECT_EQ(log, Log{"down"});
    EXPECT_TRUE(weak.expired());
}

TEST_F(ButtonTest, AButtonThatEntersAgainListensOnce) {
    RefPtr<Button> keep(button);
    // Leaving without cleanup and leaving with it are both followed by entering again. A listener
    // added on each entry without the old one being dropped would give two "down" entries for one
    // touch.
    for (bool cleanup : {false, true}) {
        SCOPED_TRACE(cleanup);
        button->removeFromParent(cleanup);
        scene->addChild(button, 1);
        log.clear();
        touch({200, 200}, {200, 200});
        EXPECT_EQ(log, (Log{"down", "up inside"}));
    }
}

// --- custom events ---------------------------------------------------------------------------

class CustomEventTest : public EventDispatcherTest {
protected:
    // Logs the listener's name followed by the event's, as in "a e". The name is copied because
    // the callback outlives this call. With an owner the listener ends when that node does;
    // without one it stays until it is removed or the dispatcher is cleared.
    EventListenerCustom* listen(const std::string& event, const std::string& name,
                                Node* owner = nullptr) {
        return events().addCustomEventListener(
            event, [this, name](EventCustom* e) { log.push_back(name + " " + e->getEventName()); },
            owner);
    }
};

TEST_F(CustomEventTest, DispatchReachesListenersOfTheNameWithOrWithoutData) {
    int payload = 7;
    std::vector<void*> data;
    events().addCustomEventListener("randomChoice1",
                                    [&](EventCustom* e) { data.push_back(e->getUserData()); });
    listen("randomChoice2", "other");
    events().dispatchCustomEvent("randomChoice1", &payload);
    events().dispatchCustomEvent("randomChoice1");
    events().dispatchCustomEvent("nobody listens");
    // The listener receives the very pointer that was passed in, compared here by address, and
    // null when the event is sent without data. The payload therefore has to stay alive until the
    // dispatch returns.
    EXPECT_EQ(data, (std::vector<void*>{&payload, nullptr}));
    EXPECT_TRUE(log.empty());
}

TEST_F(CustomEventTest, ListenersRunInRegistrationOrder) {
    listen("e", "a");
    listen("e", "b");
    listen("e", "c");
    events().dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"a e", "b e", "c e"}));
}

TEST_F(CustomEventTest, AListenerRemovedByAnotherDuringTheDispatchIsNotCalled) {
    // Has to be declared before the first listener, whose callback captures it by reference. It is
    // still null at that point and is set before the dispatch; a captured copy would stay null.
    EventListenerCustom* second = nullptr;
    events().addCustomEventListener("e", [&](EventCustom*) {
        log.push_back("first");
        events().removeEventListener(second);
    });
    second = listen("e", "second");
    listen("e", "third");
    events().dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"first", "third e"}));
    // The first and the third remain. Removing the second in mid-dispatch must not make the third
    // lose its turn.
    EXPECT_EQ(events().customListenerCount("e"), 2u);
}

TEST_F(CustomEventTest, AListenerAddedDuringTheDispatchWaitsForTheNext) {
    bool added = false;
    events().addCustomEventListener("e", [&](EventCustom*) {
        log.push_back("first");
        // The flag limits this to one addition; otherwise each dispatch would register one more
        // "late" and the second log would no longer tell the cases apart.
        if (!added) listen("e", "late");
        added = true;
    });
    events().dispatchCustomEvent("e");
    EXPECT_EQ(log, Log{"first"});
    events().dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"first", "first", "late e"}));
}

TEST_F(CustomEventTest, RemovingAllListenersOfTheNameDuringTheDispatch) {
    events().addCustomEventListener("saveToFile", [&](EventCustom*) {
        log.push_back("first");
        // This takes away the running listener along with the one still waiting. "second" is
        // skipped in this dispatch, the next dispatch of the name finds nobody, and listeners of
        // other names stay.
        events().removeCustomEventListeners("saveToFile");
    });
    listen("saveToFile", "second");
    listen("shockNodes", "untouched");
    events().dispatchCustomEvent("saveToFile");
    events().dispatchCustomEvent("saveToFile");
    events().dispatchCustomEvent("shockNodes");
    EXPECT_EQ(log, (Log{"first", "untouched shockNodes"}));
    EXPECT_EQ(events().customListenerCount("saveToFile"), 0u);
}

TEST_F(CustomEventTest, AnOwnerBoundListenerEndsWithItsOwner) {
    Node* owner = addNode();
    // Releases the pool's reference, so that the removal below destroys the owner immediately,
    // without a frame in between.
    ReleasePool::current().drain();
    listen("e", "owned", owner);
    events().dispatchCustomEvent("e");
    owner->removeFromParent();  // destroyed
    events().dispatchCustomEvent("e");
    EXPECT_EQ(log, Log{"owned e"});
    EXPECT_EQ(events().customListenerCount("e"), 0u);
}

TEST_F(CustomEventTest, AnOwnerDestroyedDuringTheDispatchIsNotCalledAfter) {
    Node* owner = addNode();
    ReleasePool::current().drain();
    // This listener has no owner and is registered first, so it runs first and destroys the owner
    // of the one still to come. That one must then be left out, although it was registered when
    // the dispatch began.
    events().addCustomEventListener("e", [&, owner](EventCustom*) {
        log.push_back("killer");
        owner->removeFromParent();
    });
    listen("e", "owned", owner);
    events().dispatchCustomEvent("e");
    EXPECT_EQ(log, Log{"killer"});
}

TEST_F(CustomEventTest, AnOwnerRemovingItselfInItsListenerStaysAliveUntilItReturns) {
    Node* owner = addNode();
    ReleasePool::current().drain();
    WeakPtr<Node> weak(owner);
    events().addCustomEventListener(
        "DuckComplete",
        [&, owner](EventCustom*) {
            owner->removeFromParent();
            // The tree has already let go of the owner, so this write is valid only if the
            // dispatcher holds a reference during the call. That the weak pointer is expired after
            // the dispatch shows the reference is given back.
            owner->setTag(2);
            log.push_back("done");
        },
        owner);
    events().dispatchCustomEvent("DuckComplete");
    EXPECT_EQ(log, Log{"done"});
    EXPECT_TRUE(weak.expired());
}

TEST_F(CustomEventTest, AListenerMayDispatchAnotherEvent) {
    events().addCustomEventListener("outer", [&](EventCustom*) {
        log.push_back("outer");
        // The inner event is delivered in full before this call returns; it is not queued until
        // the outer one is done. Hence "in inner" stands between the two outer entries.
        events().dispatchCustomEvent("inner");
        log.push_back("outer again");
    });
    listen("inner", "in");
    events().dispatchCustomEvent("outer");
    EXPECT_EQ(log, (Log{"outer", "in inner", "outer again"}));
}

TEST_F(CustomEventTest, DispatchesAreTracedWhenTracingIsOn) {
    // Throws away older entries. The event "off" is sent while tracing is still disabled and must
    // leave none, so the single entry expected below belongs to "startRota".
    Trace::take();
    events().dispatchCustomEvent("off");
    Trace::setEnabled(true);
    step(30);  // the entry is stamped with the time of the frame
    events().dispatchCustomEvent("startRota");
    Trace::setEnabled(false);
    auto entries = Trace::take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["kind"].asString(), "event");
    EXPECT_EQ(entries[0]["name"].asString(), "startRota");
    // 30 frames of 1/60 s.
    EXPECT_DOUBLE_EQ(entries[0]["t"].asDouble(), 0.5);
}

}  // namespace
}  // namespace stage
