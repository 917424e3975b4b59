// Draw calls of the play screen: its pictures, dice, chips and fonts share one atlas, so a
// frame of it, fresh or with a full board, takes few draw calls (counted from the frame's draw
// list as the GL renderer issues them).
#include <gtest/gtest.h>

#include "HeadlessLaunch.h"
#include "PlayFrameBatches.h"
#include "SimplePlayer.h"

using namespace stage;

namespace {

TEST(PlayDrawCalls, APlayFrameTakesAtMostFiveDrawCalls) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full board" : "fresh game");
        HeadlessLaunch s(1700000000);
        auto keep = std::make_shared<playframe::KeepingRenderer>();
        Director::instance().setRenderer(keep);
        GameHallLayer* layer = simple_player::playLayer();
        ASSERT_NE(layer, nullptr);
        if (full) playframe::fillBoard(layer);
        s.driver().step(120);
        const playframe::Batches b = playframe::batchesOf(keep->last);
        EXPECT_GT(b.drawCalls, 0u);
        EXPECT_LE(b.drawCalls, 5u) << b.listing;
        Director::instance().setRenderer(std::make_shared<NullRenderer>());
    }
}

}  // namespace
