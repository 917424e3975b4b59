// The play scene headless: one frame of a full board with running effects (spinning sevens,
// score chips, the paper-plane timer, swaying decorations), without and with its draw list, and
// one whole game played by the simple placement loop through real touches.
#include <benchmark/benchmark.h>

#include "SpecialEfficiency.h"
#include "game/HeadlessLaunch.h"
#include "game/PlayFrameBatches.h"
#include "game/SimplePlayer.h"

using namespace stage;

namespace {

// Fills every free station, sevens spinning on a third of them.
void fullBoard(GameHallLayer* layer) {
    int n = 0;
    for (auto& w : layer->stations) {
        Station* st = w.get();
        if (!st || st->getStationType()) continue;
        int v = (n++ % 3 == 0) ? 7 : 1 + n % 6;
        Sprite* d = SpecialEfficiency::instance()->createDiceWithShadow(v);
        d->setPosition(st->getPosition());
        d->setTag(v);
        d->setName(BoardModel::keyText(st->getTag()));
        if (v == 7)
            d->runAction(RepeatForever::create(SpecialEfficiency::instance()->shaiziFunc()));
        layer->addChild(d, 55 - st->getTag());
        st->setStationType(true);
    }
}

void BM_PlaySceneFrameFullBoard(benchmark::State& state) {
    Log::setLevel(LogLevel::Error);
    HeadlessLaunch s(1700000000);
    GameHallLayer* layer = simple_player::playLayer();
    if (!layer) {
        state.SkipWithError("play layout did not load");
        return;
    }
    fullBoard(layer);
    layer->lastMergePosition = {320, 720};
    layer->addScore(4, 3);
    for (auto _ : state) s.driver().step(1);
    state.counters["actions"] = double(Director::instance().getActionManager().size());
}
BENCHMARK(BM_PlaySceneFrameFullBoard);

// One frame of the same full board visited into a draw list (what a window's renderer gets);
// counters: its draw calls as the GL renderer issues them, vertices, and the textures it binds
// with their size in megapixels.
void BM_PlaySceneDrawListFullBoard(benchmark::State& state) {
    Log::setLevel(LogLevel::Error);
    HeadlessLaunch s(1700000000);
    GameHallLayer* layer = simple_player::playLayer();
    if (!layer) {
        state.SkipWithError("play layout did not load");
        return;
    }
    fullBoard(layer);
    auto keep = std::make_shared<playframe::KeepingRenderer>();
    Director::instance().setRenderer(keep);
    for (auto _ : state) s.driver().step(1);
    const playframe::Batches b = playframe::batchesOf(keep->last);
    double mpx = 0;
    for (const Texture* t : b.textures) mpx += double(t->width()) * t->height() / 1e6;
    state.counters["draw_calls"] = b.drawCalls;
    state.counters["vertices"] = double(keep->last.vertices.size());
    state.counters["textures"] = double(b.textures.size());
    state.counters["texture_mpx"] = mpx;
    Director::instance().setRenderer(std::make_shared<NullRenderer>());
}
BENCHMARK(BM_PlaySceneDrawListFullBoard);

void BM_WholeGameSimplePlayer(benchmark::State& state) {
    int64_t clock = 1700000000;
    int pieces = 0, games = 0;
    for (auto _ : state) {
        HeadlessLaunch s(clock++);
        auto r = simple_player::play(s.driver());
        pieces += r.pieces;
        ++games;
    }
    state.counters["pieces/game"] = games ? double(pieces) / games : 0;
}
BENCHMARK(BM_WholeGameSimplePlayer)->Unit(benchmark::kMillisecond);

}  // namespace
