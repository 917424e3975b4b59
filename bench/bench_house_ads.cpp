// The game-thread work of one house-ad archive: the desktop host's SHA-256 check runs inside
// the download completion, and every downloaded layout is checked before the reader sees it
// (each icon again when its cell refreshes). Archives are bounded at 16 MiB, layouts at 256 KiB.
#include <benchmark/benchmark.h>

#include <string>

#include "HouseAdLayout.h"
#include "Sha256.h"

namespace {

void BM_Sha256(benchmark::State& state) {
    std::string data(size_t(state.range(0)), '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 131 + (i >> 8));
    for (auto _ : state) {
        Sha256 h;
        h.update(data);
        benchmark::DoNotOptimize(h.finish());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(64 << 10)->Arg(4 << 20);

// An interstitial of 60 nodes with a sequence, about the size of a real one.
void BM_HouseAdLayoutCheck(benchmark::State& state) {
    std::string nodes;
    for (int i = 0; i < 60; ++i)
        nodes += std::string(i ? "," : "") + R"({"class": "Sprite", "id": "s)" + std::to_string(i) +
                 R"(", "picture": "ad_interstitial.png", "position": [320, 760], "scale": 0.5})";
    const std::string text =
        R"({"root": {"class": "InterLayer", "children": [)" + nodes +
        R"(]}, "sequences": [{"name": "close", "duration": 0.4, "tracks": [{"node": "s1",
        "property": "opacity", "keyframes": [{"time": 0, "value": 255}, {"time": 0.4, "value": 0}]}]}]})";
    for (auto _ : state) benchmark::DoNotOptimize(HouseAdLayout::isAcceptable(text, "InterLayer"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_HouseAdLayoutCheck);

}  // namespace
