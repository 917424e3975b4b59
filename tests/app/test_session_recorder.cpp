// The session recorder's placing of window inputs among control-protocol steps: a queued
// touch after the frame that delivered it, a drained host answer before that frame's
// touches, lifecycle changes and between-frame natives after the frames run so far, lines
// held back until their frame is complete, and undelivered touches left out at the end.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <string>
#include <vector>

#include "SessionRecorder.h"

using namespace stage;
using pipfuse::SessionRecorder;

namespace {

class SessionRecorderTest : public ::testing::Test {
protected:
    SessionRecorder rec{[this](const std::string& line) { lines.push_back(line); }};
    std::vector<std::string> lines;

    // The lines in short: "step N" (frames), "touch began", "native NAME", "background".
    std::vector<std::string> shortLines() const {
        std::vector<std::string> out;
        for (const std::string& l : lines) {
            rapidjson::Document d;
            d.Parse(l.c_str());
            const std::string cmd = d["cmd"].GetString();
            if (cmd == "step")
                out.push_back("step " +
                              std::to_string(std::llround(d["seconds"].GetDouble() * 60)));
            else if (cmd == "touch")
                out.push_back(std::string("touch ") + d["phase"].GetString());
            else if (cmd == "native")
                out.push_back(std::string("native ") + d["name"].GetString());
            else
                out.push_back(cmd);
        }
        return out;
    }
};

TEST_F(SessionRecorderTest, InputsGoWhereTheWindowHandledThem) {
    // Frame 10 runs; between 10 and 11: a touch is queued (delivered in 11) and the app goes to
    // the background and comes back; frame 11 drains a host answer, then delivers the touch,
    // both before its time passes, as lines between 10 and 11 would; between 11 and 12 the
    // video placeholder rewards.
    rec.touch(TouchPhase::Began, {320, 255}, 10);
    rec.lifecycle(true, 10);
    rec.lifecycle(false, 10);
    rec.nativeInFrame("nativeVideoLoaded", {}, 11);
    rec.nativeBetweenFrames("nativeGiveReward", {}, 11);
    rec.flush(11);
    EXPECT_EQ(shortLines(), (std::vector<std::string>{"step 10", "background", "foreground",
                                                      "native nativeVideoLoaded", "touch began",
                                                      "step 1", "native nativeGiveReward"}));
    EXPECT_EQ(rec.framesWritten(), 11u);
}

TEST_F(SessionRecorderTest, ALineWaitsUntilItsFrameHasRun) {
    rec.touch(TouchPhase::Began, {1, 2}, 5);
    rec.flush(5);
    EXPECT_TRUE(lines.empty()) << "delivered in frame 6, which has not run";
    rec.touch(TouchPhase::Ended, {1, 2}, 6);
    rec.flush(6);
    // Queued after frame 5 in the replay too, so that frame 6 delivers it.
    EXPECT_EQ(shortLines(), (std::vector<std::string>{"step 5", "touch began"}));
    rec.flush(7);
    EXPECT_EQ(shortLines(),
              (std::vector<std::string>{"step 5", "touch began", "step 1", "touch ended"}));
}

TEST_F(SessionRecorderTest, TheEndRunsTheLastFramesAndLeavesOutTouchesNeverDelivered) {
    rec.touch(TouchPhase::Began, {1, 2}, 3);
    rec.flush(4);
    // Closing the window after frame 9: a cancel is queued, then the background notification.
    rec.touch(TouchPhase::Cancelled, {1, 2}, 9);
    rec.lifecycle(true, 9);
    rec.finish(9);
    EXPECT_EQ(shortLines(),
              (std::vector<std::string>{"step 3", "touch began", "step 6", "background"}));
    rec.touch(TouchPhase::Began, {1, 2}, 9);
    rec.finish(12);
    EXPECT_EQ(lines.size(), 4u) << "nothing after the end";
}

TEST_F(SessionRecorderTest, TouchPointsAndStepLengthsReadBackExactly) {
    const Vec2 p{324.8999938964844f, 304.79998779296877f};
    rec.touch(TouchPhase::Moved, p, 123456);
    rec.finish(123457);
    ASSERT_EQ(lines.size(), 3u);
    rapidjson::Document step, touch;
    step.Parse(lines[0].c_str());
    touch.Parse(lines[1].c_str());
    // The protocol runs round(seconds * 60) frames and reads coordinates as floats.
    EXPECT_EQ(std::llround(step["seconds"].GetDouble() * 60.0), 123456);
    EXPECT_EQ(float(touch["x"].GetDouble()), p.x);
    EXPECT_EQ(float(touch["y"].GetDouble()), p.y);
    EXPECT_STREQ(touch["phase"].GetString(), "moved");
}

TEST_F(SessionRecorderTest, ReplayOptionsNameClockEntropyAndTheFrameInWholePixels) {
    EXPECT_EQ(SessionRecorder::replayOptions(1766400000, 7, {320, 694}),
              "--clock 1766400000 --entropy 7 --frame 320x694");
    EXPECT_EQ(SessionRecorder::replayOptions(5, 18446744073709551615ull, {449.6f, 976.2f}),
              "--clock 5 --entropy 18446744073709551615 --frame 450x976");
    EXPECT_EQ(SessionRecorder::replayOptions(5, 7, {320, 694}, false),
              "--clock 5 --entropy 7 --frame 320x694 --no-house-ads")
        << "a window without house ads replays without them";
}

}  // namespace
