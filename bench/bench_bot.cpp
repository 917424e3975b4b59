// Whole games of the autoplay bot, headless, as `pipfuse --headless --autoplay N --clock
// 1766400000 --entropy 5` plays them: the same host, resources, clock and entropy, so the games
// and their scores are the program's. The time is the bot's run alone (launch and loading
// aside); counters: mean score, pieces per game, milliseconds per game and per piece, and the
// look-ahead's share of them (the rest is frames, touches and the bot's looks at the scene).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "Bot.h"
#include "DesktopHost.h"
#include "HeadlessSession.h"
#include "stage.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kClock = 1766400000;
constexpr uint64_t kEntropy = 5;

void BM_BotGames(benchmark::State& state) {
    stage::Log::setLevel(stage::LogLevel::Error);
    const int games = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::string dir = (fs::temp_directory_path() / "pipfuse-bench-bot-XXXXXX").string();
        if (!mkdtemp(dir.data())) {
            state.SkipWithError("no scratch directory");
            return;
        }
        pipfuse::SessionOptions o;
        o.dataDir = dir;
        o.resourceDir = PIPFUSE_BINARY_DIR "/resources";
        o.clock = kClock;
        o.entropy = kEntropy;
        o.durableStore = false;
        auto host = std::make_shared<stage::RecordingHost>(
            std::make_shared<pipfuse::DesktopHost>(dir, false, o.entropy));
        double seconds = 0;
        {
            pipfuse::HeadlessSession session(o, host);
            if (!session.launch()) {
                state.SkipWithError("the application did not finish launching");
                return;
            }
            std::ostringstream lines;
            pipfuse::Bot bot(session, lines);
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            bot.run(games);
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.PauseTiming();
            const double n = bot.gamesPlayed() ? bot.gamesPlayed() : 1;
            const double pieces = bot.piecesPlaced() ? bot.piecesPlaced() : 1;
            state.counters["mean_score"] = bot.meanScore();
            state.counters["pieces_per_game"] = bot.piecesPlaced() / n;
            state.counters["ms_per_game"] = 1e3 * seconds / n;
            state.counters["ms_per_piece"] = 1e3 * seconds / pieces;
            state.counters["plan_ms_per_game"] = 1e3 * bot.planningSeconds() / n;
            state.counters["plan_ms_per_piece"] = 1e3 * bot.planningSeconds() / pieces;
            state.counters["rest_ms_per_game"] = 1e3 * (seconds - bot.planningSeconds()) / n;
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
        state.ResumeTiming();
    }
}
// One session per run, as the program has; games 2.. follow on from the first.
BENCHMARK(BM_BotGames)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
