// The play scene headless: one frame of a full board with running effects (spinning sevens,
// score chips, the paper-plane timer, swaying decorations), and one whole game played by the
// simple placement loop through real touches.
#include <benchmark/benchmark.h>

#include "SpecialEfficiency.h"
#include "game/HeadlessLaunch.h"
#include "game/SimplePlayer.h"

using namespace stage;

namespace {

void BM_PlaySceneFrameFullBoard(benchmark::State& state) {
    Log::setLevel(LogLevel::Error);
    HeadlessLaunch s(1700000000);
    GameHallLayer* layer = simple_player::playLayer();
    if (!layer) {
        state.SkipWithError("play layout did not load");
        return;
    }
    // Fill every free station, sevens spinning on a third of them.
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
    layer->lastMergePosition = {320, 720};
    layer->addScore(4, 3);
    for (auto _ : state) s.driver().step(1);
    state.counters["actions"] = double(Director::instance().getActionManager().size());
}
BENCHMARK(BM_PlaySceneFrameFullBoard);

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
