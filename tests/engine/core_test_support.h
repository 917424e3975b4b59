// Shared by the engine-core suites (ref, node, actions, scheduler, events, director): a
// fixture that starts every test from a clean director with a running scene and leaves
// nothing behind, and a few small nodes that record what happens to them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "action/Action.h"
#include "base/Ref.h"
#include "runtime/Director.h"
#include "runtime/EventDispatcher.h"
#include "runtime/TaskQueue.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace stage::coretest {

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::instance().reset();
        ReleasePool::current().drain();
        scene = Scene::create();
        Director::instance().runWithScene(scene);
        ReleasePool::current().drain();  // the director holds the scene
    }
    void TearDown() override {
        scene = nullptr;
        Director::instance().reset();
        TaskQueue::instance().drain();
        ReleasePool::current().drain();
        ReleasePool::current().drain();
    }

    Director& director() { return Director::instance(); }
    uint64_t frame() const { return Director::instance().getFrameCount(); }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) Director::instance().stepFrame();
    }
    // Steps until `done` holds (at most `limit` frames); returns the frame it held in, or 0.
    uint64_t stepUntil(const std::function<bool()>& done, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            step();
            if (done()) return frame();
        }
        return 0;
    }
    // A node in the running scene, `size` wide and high with its origin at `pos`.
    Node* addNode(Node* parent = nullptr, Vec2 pos = {}, Size size = {100, 100}, int z = 0) {
        Node* n = Node::create();
        n->setContentSize(size);
        n->setPosition(pos);
        (parent ? parent : scene)->addChild(n, z);
        return n;
    }

    Scene* scene = nullptr;
    // Lives until after TearDown, so nodes destroyed there may still write to it.
    std::vector<std::string> log;
};

// A node whose lifecycle and per-frame update go to a log.
class LoggingNode : public Node {
public:
    static LoggingNode* create(std::vector<std::string>* log, std::string name) {
        auto* n = makeAutoreleased<LoggingNode>();
        n->log_ = log;
        n->setName(std::move(name));
        return n;
    }
    void onEnter() override {
        Node::onEnter();
        log_->push_back("enter " + getName());
    }
    void onExit() override {
        Node::onExit();
        log_->push_back("exit " + getName());
    }
    void update(float) override { log_->push_back("update " + getName()); }
    void draw(DrawList&, const AffineTransform&) override { log_->push_back("draw " + getName()); }
    ~LoggingNode() override {
        if (log_) log_->push_back("destroyed " + getName());
    }
    std::vector<std::string>* log_ = nullptr;
};

// A node (or scene) that runs hooks from its per-frame update and from onEnter.
template <class Base>
class Hooked : public Base {
public:
    static Hooked* create() { return makeAutoreleased<Hooked>(); }
    void onEnter() override {
        Base::onEnter();
        if (onEnterHook) onEnterHook();
    }
    void onExit() override {
        Base::onExit();
        if (onExitHook) onExitHook();
    }
    void update(float dt) override {
        if (onUpdate) onUpdate(dt);
    }
    std::function<void()> onEnterHook, onExitHook;
    std::function<void(float)> onUpdate;
};
using HookNode = Hooked<Node>;
using HookScene = Hooked<Scene>;

// A one-by-one touch listener on `node` that claims touches inside the node's rectangle and
// writes "<name> began|moved|ended|cancelled" to the log.
inline EventListenerTouchOneByOne* listenTouches(Node* node, std::vector<std::string>* log,
                                                 const std::string& name, bool swallow = true) {
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(swallow);
    l->onTouchBegan = [node, log, name](Touch* t) {
        Vec2 p = node->convertToNodeSpace(t->getLocation());
        const Size& s = node->getContentSize();
        bool inside = p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
        if (inside) log->push_back(name + " began");
        return inside;
    };
    l->onTouchMoved = [log, name](Touch*) { log->push_back(name + " moved"); };
    l->onTouchEnded = [log, name](Touch*) { log->push_back(name + " ended"); };
    l->onTouchCancelled = [log, name](Touch*) { log->push_back(name + " cancelled"); };
    Director::instance().getEventDispatcher().addEventListenerWithSceneGraphPriority(l, node);
    return l;
}

// The moments of a frame (and the gap between frames) at which a test can start something.
enum class Phase { BetweenFrames, Task, Input, Update, Timer, ActionCallback, SceneEnter };

// Runs `start` once, in the given phase of the next frame (or now, between frames), on the
// running `scene`.
inline void runInPhase(Phase phase, Scene* scene, std::function<void()> start) {
    auto once = [start = std::move(start), done = std::make_shared<bool>(false)] {
        if (*done) return;
        *done = true;
        start();
    };
    auto& director = Director::instance();
    switch (phase) {
        case Phase::BetweenFrames:
            once();
            break;
        case Phase::Task:
            TaskQueue::instance().post(once);
            break;
        case Phase::Input: {
            auto* l = EventListenerTouchOneByOne::create();
            l->onTouchBegan = [once](Touch*) {
                once();
                return false;
            };
            director.getEventDispatcher().addEventListenerWithFixedPriority(l, -1);
            director.queueTouch(TouchPhase::Began, {1, 1});
            break;
        }
        case Phase::Update: {
            auto* n = HookNode::create();
            n->onUpdate = [once](float) { once(); };
            scene->addChild(n);
            n->scheduleUpdate();
            break;
        }
        case Phase::Timer:
            scene->scheduleOnce([once](float) { once(); }, 0, "runInPhase");
            break;
        case Phase::ActionCallback:
            scene->runAction(CallFunc::create(once));
            break;
        case Phase::SceneEnter: {
            auto* next = HookScene::create();
            next->onEnterHook = once;
            director.replaceScene(next);
            break;
        }
    }
}

}  // namespace stage::coretest
