// Writes a window session as control-protocol lines (docs/record-replay.md), so that
// `pipfuse --headless --control` replays it: `step` lines for the frames between inputs, and
// each input at its place: touches, lifecycle changes and the host's native answers.
//
// Where an input goes. Every touch is queued and delivered in the next frame, in the window as
// under the protocol, so a touch the window delivered in frame S is written after `step` to
// S - 1. The native answers the desktop host posts run in the drain of frame S, before its
// touches and before its time passes, exactly like a `native` line between frames S - 1 and S,
// so they go there too, before that frame's touches. Inputs handled between frames (lifecycle
// changes, the video placeholder's reward) go after `step` to the frames run so far, first.
// Within a place the window's order is kept: what came between frames, drained answers, then
// touches, each in the order it happened.
//
// Lines are written once their frame is complete (flush after each batch of frames); a touch
// still queued when the session ends was never delivered and is left out.
// Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stage.h"

namespace pipfuse {

class SessionRecorder {
public:
    using LineSink = std::function<void(const std::string& line)>;

    explicit SessionRecorder(LineSink sink) : sink_(std::move(sink)) {}
    ~SessionRecorder() = default;

    // A touch queued after `framesRun` frames (delivered in the next one).
    void touch(stage::TouchPhase phase, const stage::Vec2& design, uint64_t framesRun);
    void lifecycle(bool background, uint64_t framesRun);
    // A native answer run by the task queue's drain of frame `frame`.
    void nativeInFrame(const std::string& name, const stage::ValueVector& args, uint64_t frame);
    // A native call made between frames, after `framesRun` frames.
    void nativeBetweenFrames(const std::string& name, const stage::ValueVector& args,
                             uint64_t framesRun);

    // Writes every line whose place comes at or before `framesRun` frames.
    void flush(uint64_t framesRun);
    // The session ended after `framesRun` frames: the rest, and a last step up to there.
    void finish(uint64_t framesRun);

    uint64_t framesWritten() const { return written_; }
    size_t linesWritten() const { return lines_; }

    // The command-line options that make the replay start as the window did (`houseAds`: the
    // window's house ads were on; a window without a configuration has them off).
    static std::string replayOptions(int64_t clock, uint64_t entropy, const stage::Size& frame,
                                     bool houseAds = true);
    // Before the store opens: copies DIR/settings.db to RECORD.db, the store the replay starts
    // from (or removes a RECORD.db left from before when there is no store yet). False, logged,
    // when the copy fails.
    static bool keepStore(const std::string& dataDir, const std::string& recordPath);

private:
    enum Rank { Between = 0, Drained = 1, Delivered = 2 };
    struct Entry {
        uint64_t frame;  // written after `step` to this many frames
        uint64_t due;    // written once this many frames have run
        Rank rank;
        uint64_t seq;
        std::string line;
        bool isTouch;
    };
    void add(uint64_t frame, uint64_t due, Rank rank, std::string line, bool isTouch = false);
    void write(const std::string& line);
    void stepTo(uint64_t frame);

    LineSink sink_;
    std::vector<Entry> pending_;
    uint64_t written_ = 0;  // frames the written lines have run
    uint64_t seq_ = 0;
    size_t lines_ = 0;
    bool finished_ = false;
};

}  // namespace pipfuse
