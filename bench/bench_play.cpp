// The play scene headless: one frame of a full board with running effects (spinning sevens,
// score chips, the paper-plane timer, swaying decorations), without and with its draw list, and
// one whole game played by the simple placement loop through real touches.
#include <benchmark/benchmark.h>

#include "game/HeadlessLaunch.h"
#include "game/PlayFrameBatches.h"
#include "game/SimplePlayer.h"

using namespace stage;

namespace {

// The play scene with every station filled; null (and the benchmark skipped) when its layout
// did not load.
GameHallLayer* fullBoardScene(benchmark::State& state) {
    GameHallLayer* layer = simple_player::playLayer();
    if (!layer) {
        state.SkipWithError("play layout did not load");
        return nullptr;
    }
    playframe::fillBoard(layer);
    return layer;
}

void BM_PlaySceneFrameFullBoard(benchmark::State& state) {
    Log::setLevel(LogLevel::Error);
    HeadlessLaunch s(1700000000);
    GameHallLayer* layer = fullBoardScene(state);
    if (!layer) return;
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
    if (!fullBoardScene(state)) return;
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
