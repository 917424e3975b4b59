// Whole games on the real play scene (layout file, resources, touches), headless, with a fixed
// clock and entropy: they run to a stuck board and end in the same state on every run.
#include <gtest/gtest.h>

#include <sstream>

#include "HeadlessLaunch.h"
#include "SimplePlayer.h"

using namespace stage;

namespace {

struct Launch : HeadlessLaunch {
    using HeadlessLaunch::HeadlessLaunch;

    // Score, pieces and every station's die, as text.
    std::string fingerprint(const simple_player::Result& r) const {
        std::ostringstream out;
        out << "score " << r.score << " pieces " << r.pieces << " frames " << r.frames << " board";
        GameHallLayer* layer = simple_player::playLayer();
        for (int k = 0; k <= 44; ++k) {
            if (k % 10 > 4) continue;
            Sprite* d = layer ? layer->diceOnKey(k) : nullptr;
            out << ' ' << (d ? d->getTag() : 0);
        }
        return out.str();
    }
};

}  // namespace

TEST(WholeGame, PlaysToAStuckBoardAndRepeatsExactly) {
    std::string first, second;
    {
        Launch launch(1700000000);
        ASSERT_NE(simple_player::playLayer(), nullptr) << "the play layout did not load";
        auto r = simple_player::play(launch.driver());
        EXPECT_TRUE(r.stuck) << launch.fingerprint(r);
        EXPECT_GT(r.pieces, 12);
        EXPECT_GT(r.score, 0);
        EXPECT_EQ(Settings::instance().getString("DiceInfo"), "")
            << "the dead end clears the saved game";
        first = launch.fingerprint(r);
    }
    {
        Launch launch(1700000000);
        second = launch.fingerprint(simple_player::play(launch.driver()));
    }
    EXPECT_EQ(first, second);
}

TEST(WholeGame, AnotherClockPlaysAnotherGame) {
    std::string a, b;
    {
        Launch launch(1700000000);
        a = launch.fingerprint(simple_player::play(launch.driver()));
    }
    {
        Launch launch(1800000000);
        b = launch.fingerprint(simple_player::play(launch.driver()));
    }
    EXPECT_NE(a, b);
}
