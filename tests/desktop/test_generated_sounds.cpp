// The generated sound effects as the mixer decodes them: each ends in silence, not in a cut,
// and none is louder than an effect may be. The background tracks loop and are left out.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "audio/sdl/SdlMixerAudio.h"
#include "runtime/TaskQueue.h"

using namespace stage;
namespace fs = std::filesystem;

namespace {

const std::set<std::string> kLoopedTracks = {"beijing.mp3", "bgm.mp3"};

double dbfs(int peak) { return peak > 0 ? 20 * std::log10(peak / 32768.0) : -200; }

struct Decoded {
    std::string name;
    std::vector<int16_t> samples;  // interleaved stereo at the mixer's rate
};

class GeneratedSounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        TaskQueue::instance().setGameThread(std::this_thread::get_id());
        audio_ = SdlMixerAudio::open();
        if (!audio_) return;
        const fs::path dir = fs::path(PIPFUSE_BINARY_DIR) / "resources" / "music";
        if (!fs::is_directory(dir)) return;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != ".mp3" || kLoopedTracks.count(name)) continue;
            Mix_Chunk* c = audio_->mixer().Mix_LoadWAV(e.path().c_str());
            ASSERT_NE(c, nullptr) << name << ": " << Mix_GetError();
            const auto* p = reinterpret_cast<const int16_t*>(c->abuf);
            sounds_.push_back({name, std::vector<int16_t>(p, p + c->alen / 2)});
            audio_->mixer().Mix_FreeChunk(c);
        }
        std::sort(sounds_.begin(), sounds_.end(),
                  [](const Decoded& a, const Decoded& b) { return a.name < b.name; });
    }
    static void TearDownTestSuite() {
        sounds_.clear();
        audio_.reset();
    }
    void SetUp() override {
        if (!audio_) GTEST_SKIP() << "no audio device";
        ASSERT_GE(sounds_.size(), 20u) << "the generated sounds are missing";
    }

    static int peak(const std::vector<int16_t>& s, size_t from, size_t to) {
        int p = 0;
        for (size_t i = from; i < to && i < s.size(); ++i) p = std::max(p, std::abs(int(s[i])));
        return p;
    }

    static std::shared_ptr<SdlMixerAudio> audio_;
    static std::vector<Decoded> sounds_;
};

std::shared_ptr<SdlMixerAudio> GeneratedSounds::audio_;
std::vector<Decoded> GeneratedSounds::sounds_;

TEST_F(GeneratedSounds, EveryEffectFadesOutBeforeItEnds) {
    const size_t last5ms = size_t(SdlMixerAudio::kRate * 0.005) * 2;
    for (const auto& s : sounds_) {
        ASSERT_GT(s.samples.size(), last5ms * 4) << s.name;
        const int tail = peak(s.samples, s.samples.size() - last5ms, s.samples.size());
        EXPECT_LT(dbfs(tail), -60.0) << s.name << " ends at " << dbfs(tail) << " dBFS";
    }
}

TEST_F(GeneratedSounds, EveryEffectLeavesHeadroomAndIsHeard) {
    // Effects stack over the music; none may take more than half of full scale, and each
    // must still be clearly audible on its own.
    for (const auto& s : sounds_) {
        const double p = dbfs(peak(s.samples, 0, s.samples.size()));
        EXPECT_LE(p, -6.0) << s.name;
        EXPECT_GE(p, -16.0) << s.name;
    }
}

}  // namespace
