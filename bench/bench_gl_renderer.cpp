// The desktop frame under Xvfb, with each renderer (GL ES on Mesa's software GL, and the
// software compositor): a scene shaped like the play screen with a full board (background, 25
// stations, 25 dice, tray piece, score digits, the duck meter's clip, two additive particle
// bursts), visited, drawn and presented at 450 x 976, one displayed frame per iteration. The
// "whole" runs repaint the whole window every frame (the worst damage); the others repaint
// what the running particles change.
//
//   taskset -c 0,1 build/bench/bench_window_frame --benchmark_counters_tabular=true
//
// Counters: draw calls and vertices of a frame; the process's CPU time per frame, mean and
// p99 (Mesa rasterises on worker threads, so the main thread's alone says little); painted
// pixels per frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "assets/ParticleDefinition.h"
#include "assets/Texture.h"
#include "desktop/desktop_test_support.h"
#include "platform/sdl/SdlDriver.h"
#include "render/FrameRenderer.h"
#include "runtime/Application.h"
#include "runtime/Director.h"
#include "scene/ClippingNode.h"
#include "scene/ParticleEmitter.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

using namespace stage;

namespace {

class BenchApp : public Application {
public:
    Size designSize() const override { return {640, 1388}; }
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

RefPtr<Texture> gradientTexture(int w, int h) {
    TextureData d;
    d.width = w;
    d.height = h;
    d.rgba.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &d.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = uint8_t(40 + x * 60 / w);
            p[1] = uint8_t(50 + y * 80 / h);
            p[2] = 120;
            p[3] = 255;
        }
    return RefPtr<Texture>::adopt(new Texture("bench.png", std::move(d)));
}

Sprite* frameSprite(Texture* t, Rect r) {
    auto* f = new SpriteFrame(RefPtr<Texture>(t), r);
    Sprite* s = Sprite::createWithSpriteFrame(f);
    f->release();
    return s;
}

Scene* playLikeScene(Texture* background, Texture* atlas) {
    Scene* scene = Scene::create();
    Sprite* bg = frameSprite(background, Rect(0, 0, 320, 694));
    bg->setScale(2);
    bg->setPosition(320, 694);
    scene->addChild(bg);
    for (int i = 0; i < 25; ++i) {
        const Vec2 at(120 + float(i % 5) * 100, 400 + float(i / 5) * 100);
        Sprite* station = frameSprite(atlas, Rect(0, 0, 96, 96));
        station->setPosition(at);
        scene->addChild(station);
        Sprite* die = frameSprite(atlas, Rect(96 + float(i % 7) * 48, 0, 48, 48));
        die->setScale(1.7f);
        die->setPosition(at);
        scene->addChild(die);
    }
    for (int i = 0; i < 2; ++i) {
        Sprite* tray = frameSprite(atlas, Rect(96, 48, 48, 48));
        tray->setScale(1.7f);
        tray->setPosition(270 + float(i) * 100, 200);
        scene->addChild(tray);
    }
    for (int i = 0; i < 6; ++i) {
        Sprite* digit = frameSprite(atlas, Rect(float(i) * 24, 96, 24, 40));
        digit->setPosition(250 + float(i) * 26, 1250);
        scene->addChild(digit);
    }
    ClippingNode* meter = ClippingNode::create(LayerColor::create({0, 0, 0, 255}, 300, 30));
    meter->setPosition(170, 1150);
    meter->addChild(LayerColor::create({250, 200, 60, 255}, 200, 30));
    scene->addChild(meter);
    ParticleDefinition burst;
    burst.maxParticles = 120;
    burst.rate = 240;
    burst.life = 0.5f;
    burst.speed = 260;
    burst.angleVar = 180;
    burst.startSize = 24;
    burst.endSize = 4;
    burst.additive = true;
    for (int i = 0; i < 2; ++i) {
        ParticleEmitter* e = ParticleEmitter::createWithDefinition(burst);
        e->setPosition(220 + float(i) * 200, 600);
        scene->addChild(e);
    }
    return scene;
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// Arguments: software (0: GL), whole (1: the whole window repainted every frame).
void BM_PlaySceneFrame(benchmark::State& state) {
    if (!desktoptest::Xvfb::ensure()) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    BenchApp app;
    SdlDriver::Options o;
    o.hidden = true;
    o.audio = false;
    o.freeRun = true;
    o.windowSize = Size(450, 976);
    o.renderer = state.range(0) == 0 ? RendererKind::Gl : RendererKind::Software;
    const bool whole = state.range(1) != 0;
    SdlDriver driver(o);
    std::string error;
    if (!driver.open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    driver.launch(app);
    RefPtr<Texture> bg = gradientTexture(320, 694), atlas = gradientTexture(512, 256);
    Director::instance().runWithScene(playLikeScene(bg.get(), atlas.get()));
    for (int i = 0; i < 60; ++i) driver.frame();  // particles reach their steady count

    std::vector<double> wall, cpu;
    double painted = 0;
    for (auto _ : state) {
        if (whole) driver.renderer()->invalidate();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = processCpuMs();
        driver.frame();
        cpu.push_back(processCpuMs() - c0);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        painted += double(driver.renderer()->stats().paintedPixels);
    }
    auto p99 = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 99 / 100)];
    };
    double cpuSum = 0;
    for (double c : cpu) cpuSum += c;
    const auto& s = driver.renderer()->stats();
    state.SetLabel(std::string(driver.renderer()->name()) + (whole ? ", whole" : ", damage"));
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["vertices"] = s.vertices;
    state.counters["wall_p99_ms"] = p99(wall);
    state.counters["proc_cpu_ms"] = cpu.empty() ? 0 : cpuSum / double(cpu.size());
    state.counters["cpu_p99_ms"] = p99(cpu);
    state.counters["painted_kpx"] = cpu.empty() ? 0 : painted / double(cpu.size()) / 1000;
    state.counters["fps"] = benchmark::Counter(double(wall.size()), benchmark::Counter::kIsRate);
    Director::instance().reset();
}
BENCHMARK(BM_PlaySceneFrame)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"software", "whole"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace
