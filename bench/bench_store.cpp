// The settings store on a real file: the cost of one durable write and of one read. The game
// writes a handful of keys per event and the saved game (a few KB of JSON) at each move to the
// background.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/Log.h"
#include "storage/Settings.h"

namespace {

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/pipfuse-bench-store-XXXXXX";
        if (mkdtemp(tmpl)) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void BM_StoreWriteInt(benchmark::State& state) {
    TempDir dir;
    stage::Settings store;
    if (!store.open(dir.path())) {
        state.SkipWithError("cannot open the store");
        return;
    }
    int32_t i = 0;
    for (auto _ : state) store.setInt("Qv_OpenTime", ++i);
}
BENCHMARK(BM_StoreWriteInt)->Unit(benchmark::kMicrosecond);

void BM_StoreWriteSavedGame(benchmark::State& state) {
    TempDir dir;
    stage::Settings store;
    if (!store.open(dir.path())) {
        state.SkipWithError("cannot open the store");
        return;
    }
    std::string json(size_t(state.range(0)), ' ');
    for (size_t i = 0; i < json.size(); ++i) json[i] = "{}[]0123456789,:\"abc"[i % 20];
    for (auto _ : state) {
        json[0] = char('a' + (json[0] + 1) % 26);  // a different value each time
        store.setString("DiceInfo", json);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StoreWriteSavedGame)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_StoreReadInt(benchmark::State& state) {
    TempDir dir;
    stage::Settings store;
    if (!store.open(dir.path())) {
        state.SkipWithError("cannot open the store");
        return;
    }
    for (int k = 0; k < 30; ++k) store.setInt("key" + std::to_string(k), k);
    const std::string key = "key17";
    for (auto _ : state) benchmark::DoNotOptimize(store.getInt(key));
}
BENCHMARK(BM_StoreReadInt);

}  // namespace
