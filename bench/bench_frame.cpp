// The engine core under a busy scene: one director frame step (tasks, input, scheduler,
// actions, render visit, pool) of a running scene of 1,000 picture nodes with 500 running
// actions, and one touch (began, moved, ended) dispatched through 100 scene-graph listeners.
//
//   bench_frame                         all cases
//   bench_frame --benchmark_filter=Frame
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "action/Action.h"
#include "assets/Texture.h"
#include "base/Ref.h"
#include "render/DrawList.h"
#include "runtime/Director.h"
#include "runtime/EventDispatcher.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

namespace {

using namespace stage;

void resetDirector() {
    Director::instance().reset();
    ReleasePool::current().drain();
}

// One atlas for every picture, as the game's sprite sheets give; sizes only (headless).
RefPtr<SpriteFrame> atlasFrame(int i) {
    static RefPtr<Texture> atlas =
        RefPtr<Texture>::adopt(new Texture("atlas", TextureData{1024, 1024, {}}));
    return RefPtr<SpriteFrame>::adopt(
        new SpriteFrame(atlas, Rect(float(i % 16) * 64, float(i / 16 % 16) * 64, 64, 64)));
}

// 10 layers of 100 pictures; every other picture runs one of four kinds of action.
Scene* buildBusyScene(int* callbacks) {
    Scene* scene = Scene::create();
    int n = 0;
    for (int layerIndex = 0; layerIndex < 10; ++layerIndex) {
        Node* layer = Node::create();
        layer->setPosition(float(layerIndex) * 5, float(layerIndex) * 7);
        scene->addChild(layer, layerIndex);
        for (int i = 0; i < 100; ++i, ++n) {
            Sprite* s = Sprite::createWithSpriteFrame(atlasFrame(n).get());
            s->setPosition(float(i % 10) * 60 + 30, float(i / 10) * 120 + 60);
            layer->addChild(s, i % 3);
            if (n % 2) continue;
            switch (n / 2 % 4) {
                case 0:
                    s->runAction(RepeatForever::create(Sequence::create(
                        MoveBy::create(0.5f, {40, 0}), MoveBy::create(0.5f, {-40, 0}))));
                    break;
                case 1:
                    s->runAction(RepeatForever::create(RotateBy::create(1.0f, 360)));
                    break;
                case 2:
                    s->runAction(RepeatForever::create(Sequence::create(
                        DelayTime::create(0.3f), CallFunc::create([callbacks] { ++*callbacks; }))));
                    break;
                case 3:
                    s->runAction(RepeatForever::create(Sequence::create(
                        ScaleTo::create(0.25f, 1.2f), ScaleTo::create(0.25f, 1.0f))));
                    break;
            }
        }
    }
    return scene;
}

// Takes the draw list as a GPU backend would, without the null renderer's hash.
class ConsumingRenderer : public Renderer {
public:
    void render(const DrawList& list) override { benchmark::DoNotOptimize(list.vertices.data()); }
};

// state.range(0): 0 headless (the null renderer skips the visit); 1 the scene visited into the
// draw list for a backend; 2 the headless draw-list check mode (the null renderer hashes it).
void BM_FrameStep(benchmark::State& state) {
    resetDirector();
    auto& d = Director::instance();
    if (state.range(0) == 1)
        d.setRenderer(std::make_shared<ConsumingRenderer>());
    else
        d.setRenderer(std::make_shared<NullRenderer>(state.range(0) == 2));
    int callbacks = 0;
    d.runWithScene(buildBusyScene(&callbacks));
    d.stepFrame();  // the pool lets go of the creation references
    if (d.getActionManager().size() != 500) state.SkipWithError("expected 500 running actions");
    for (auto _ : state) d.stepFrame();
    state.counters["actions"] = double(d.getActionManager().size());
    state.counters["quads"] = double(d.lastDrawList().vertices.size() / 6);
    state.counters["callbacks"] = double(callbacks);
    resetDirector();
    d.setRenderer(std::make_shared<NullRenderer>());
}
BENCHMARK(BM_FrameStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// 100 listening 40 x 40 nodes spread over the screen (among state.range(0) nodes in all); the
// touch lands on the back-most listener, so every began asks all 100.
void BM_TouchDispatch(benchmark::State& state) {
    resetDirector();
    auto& d = Director::instance();
    Scene* scene = Scene::create();
    d.runWithScene(scene);
    const int total = int(state.range(0));
    std::vector<Node*> listening;
    Node* holder = Node::create();
    scene->addChild(holder);
    int claimed = 0;
    Vec2 dragged;
    for (int i = 0; i < total; ++i) {
        Node* n = Node::create();
        n->setContentSize({40, 40});
        n->setPosition(float(i % 12) * 50, float(i / 12 % 27) * 50);
        holder->addChild(n, i % 5);
        if (int(listening.size()) < 100 && i % (total / 100) == 0) listening.push_back(n);
    }
    listening.front()->setPosition(600, 1340);  // alone in a corner, behind all others
    for (Node* n : listening) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(true);
        l->onTouchBegan = [n](Touch* t) {
            Vec2 p = n->convertToNodeSpace(t->getLocation());
            const Size& s = n->getContentSize();
            return p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
        };
        l->onTouchMoved = [&dragged](Touch* t) { dragged = dragged + t->getDelta(); };
        l->onTouchEnded = [&claimed](Touch*) { ++claimed; };
        d.getEventDispatcher().addEventListenerWithSceneGraphPriority(l, n);
    }
    ReleasePool::current().drain();
    auto& events = d.getEventDispatcher();
    for (auto _ : state) {
        events.dispatchTouch(TouchPhase::Began, {620, 1360});
        events.dispatchTouch(TouchPhase::Moved, {621, 1361});
        events.dispatchTouch(TouchPhase::Ended, {621, 1361});
    }
    if (claimed != int(state.iterations()))
        state.SkipWithError("the back-most listener did not get every touch");
    state.counters["listeners"] = double(events.touchListenerCount());
    resetDirector();
}
BENCHMARK(BM_TouchDispatch)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
