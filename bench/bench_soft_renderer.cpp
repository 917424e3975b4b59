// The software compositor's cost of the frame that first draws a sprite sheet: the sheet's
// decoded pixels are converted in place on the game thread, then one of its frames is drawn;
// against the same frame drawn from a sheet converted before. Sizes are those of the largest
// effect sheet (suikuai, 1992 x 894), the throw-in sheet (diu, 649 x 735) and the play atlas
// (2007 x 1620), drawn into a window of the default size (425 x 921).
#include <benchmark/benchmark.h>

#include "assets/Texture.h"
#include "base/Ref.h"
#include "render/soft/SoftRenderer.h"
#include "scene/Node.h"
#include "scene/Sprite.h"

using namespace stage;

namespace {

RefPtr<Texture> sheet(int w, int h) {
    TextureData d;
    d.width = w;
    d.height = h;
    d.rgba.resize(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < d.rgba.size(); ++i) d.rgba[i] = uint8_t(i * 7);
    return RefPtr<Texture>::adopt(new Texture("sheet.png", std::move(d)));
}

// A frame of 180 x 180 texels of `t`, drawn at the middle of the design area.
RefPtr<Node> frameOf(Texture* t) {
    RefPtr<Node> root(Node::create());
    auto* frame = new SpriteFrame(RefPtr<Texture>(t), Rect(0, 0, 180, 180));
    Sprite* s = Sprite::createWithSpriteFrame(frame);
    frame->release();
    s->setPosition(320, 694);
    root->addChild(s);
    return root;
}

// Arguments: texture width, height, first (1: a fresh sheet each frame, converted in it).
void BM_SoftFrameDrawingASheet(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const bool first = state.range(2) != 0;
    SoftRenderer r;
    r.useOwnTarget(425, 921);
    Viewport v;
    v.drawableWidth = 425;
    v.drawableHeight = 921;
    v.scale = 425.0f / 640.0f;
    v.design = {640, 1388};
    r.setViewport(v);
    RefPtr<Texture> steady = sheet(w, h);
    for (auto _ : state) {
        state.PauseTiming();
        RefPtr<Texture> t = first ? sheet(w, h) : steady;
        RefPtr<Node> root = frameOf(t.get());
        DrawList list;
        root->visit(list, AffineTransform::identity());
        r.invalidate();
        state.ResumeTiming();
        r.render(list);
        state.PauseTiming();
        root.reset();
        t.reset();
        r.collectTextures();
        state.ResumeTiming();
    }
    state.counters["mpx"] = double(w) * h / 1e6;
}
BENCHMARK(BM_SoftFrameDrawingASheet)
    ->Args({1992, 894, 1})
    ->Args({1992, 894, 0})
    ->Args({649, 735, 1})
    ->Args({2007, 1620, 1})
    ->ArgNames({"w", "h", "first"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
