// The look-ahead on the board model alone: whole games with pieces drawn by the game's odds
// (no items, no duck), to weigh the planner's speed and the scores its choices reach apart
// from the play scene. Counters: mean score and pieces per game.
#include <benchmark/benchmark.h>

#include <random>

#include "BoardModel.h"
#include "LookAhead.h"
#include "PieceOdds.h"

namespace {

struct ModelGame {
    int score = 0, pieces = 0;
};

int drawValue(std::mt19937& rng, int score) {
    const auto odds = PieceOdds::valueOdds(score);
    std::uniform_real_distribution<double> u(0, 1);
    double r = u(rng);
    for (int v = 1; v <= 7; ++v) {
        r -= odds[size_t(v)];
        if (r <= 0) return v;
    }
    return 1;
}

ModelGame playModelGame(uint32_t seed, int breadth) {
    std::mt19937 rng(seed);
    BoardModel b = BoardModel::standard();
    ModelGame g;
    int hints = 3;
    for (int guard = 0; guard < 3000; ++guard) {
        const int kind = b.classify();
        if (kind == 0) break;
        LookAhead::Piece p;
        std::uniform_real_distribution<double> u(0, 1);
        if (kind == 1 && hints > 0) {
            --hints;
            if (const int h = b.deadEndHint()) p = {1, h, 0};
        }
        if (p.a == 1 && p.kind == 1) p.a = drawValue(rng, g.score);
        if (kind == 2 && u(rng) < PieceOdds::pairChance(g.score, b.freeCount() < 7)) {
            p.kind = 2;
            p.b = p.a;
            while (p.b == p.a) p.b = drawValue(rng, g.score);
        }
        const LookAhead::Placement m =
            LookAhead::best(b, p, {1, -10, -1, 10}, {g.score, hints}, {breadth, {}});
        if (!m.found()) break;
        g.score += p.kind == 2 ? b.placePair(m.key, m.offset, p.a, p.b) : b.placeSingle(m.key, p.a);
        ++g.pieces;
    }
    return g;
}

void ModelGames(benchmark::State& state) {
    double score = 0, pieces = 0, games = 0;
    uint32_t seed = 1;
    for (auto _ : state) {
        ModelGame g = playModelGame(seed++, int(state.range(0)));
        score += g.score;
        pieces += g.pieces;
        ++games;
    }
    state.counters["mean_score"] = score / games;
    state.counters["pieces"] = pieces / games;
}
BENCHMARK(ModelGames)->Arg(0)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelGames)->Arg(3)->Arg(8)->Arg(16)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
