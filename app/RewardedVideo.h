// The desktop's rewarded video: when the game asks the host to show one, a placeholder "video"
// of a few seconds covers the window, with a countdown, a progress bar and a close button.
// Watched to the end, the reward arrives through the native method nativeGiveReward, on the
// game thread, as the Android host's would; closed early, nothing arrives, and the game's own
// check (1 s of game time after the video started) takes the no-reward path.
//
// While the placeholder shows, the game does not run: the window runs no frames of the
// director (as an Android app in the background while the video activity is in front) and
// gives the placeholder every input, so no touch reaches the game and no game timer runs out
// under it. The placeholder counts real seconds on its own, and its nodes are a tree of their
// own, drawn over the frozen picture of the running scene; the game's scene graph, actions and
// timers are untouched, so a recorded session replays with nothing but the reward's native
// call at its frame.
//
// Game thread only, between frames.
#pragma once

#include <functional>
#include <string>

#include "stage.h"

namespace pipfuse {

class RewardedVideo {
public:
    static constexpr double kDefaultSeconds = 5;
    // Called with the native method the placeholder called on the game ("nativeGiveReward"),
    // right after the call (the session recorder listens).
    using NativeObserver =
        std::function<void(const std::string& name, const stage::ValueVector& args)>;

    explicit RewardedVideo(double seconds = kDefaultSeconds);
    ~RewardedVideo();
    RewardedVideo(const RewardedVideo&) = delete;
    RewardedVideo& operator=(const RewardedVideo&) = delete;

    void setNativeObserver(NativeObserver o) { observer_ = std::move(o); }

    // The host was asked to show a video: the placeholder starts (and pauses the game's sound).
    // A request while one is showing is ignored (logged).
    void show();
    bool active() const { return active_; }
    double seconds() const { return seconds_; }
    double remaining() const { return active_ ? seconds_ - elapsed_ : 0; }

    // Real time passed while showing; reaching the end finishes it watched (the reward).
    void advance(double realSeconds);
    // The player closed it: finished without a reward.
    void close();
    // A press at a design point: on the close button it closes; anywhere else nothing (the
    // press is the placeholder's either way). True when it closed.
    bool press(const stage::Vec2& design);

    // What to draw over the frozen scene; null while not showing.
    stage::Node* root() const { return root_.get(); }
    stage::Rect closeButtonRect() const;

    // How many placeholders were watched to the end and closed early (for the log and tests).
    int watched() const { return watched_; }
    int closedEarly() const { return closedEarly_; }

private:
    void build();
    void refresh();
    void finish(bool watched);

    double seconds_;
    double elapsed_ = 0;
    bool active_ = false;
    int watched_ = 0, closedEarly_ = 0;
    NativeObserver observer_;
    stage::RefPtr<stage::Node> root_;
    stage::Label* count_ = nullptr;
    stage::LayerColor* fill_ = nullptr;
    stage::Node* close_ = nullptr;
    float barWidth_ = 0;
};

}  // namespace pipfuse
