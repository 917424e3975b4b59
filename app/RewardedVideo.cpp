/*
 * Runs a timed placeholder as a small state machine around one active flag. Showing it builds a
 * node tree of its own and pauses the sound; the caller then feeds in real seconds, and each step
 * redraws the countdown and the bar. Running out of time, an explicit close and a press on the
 * close button all end in the same finishing step. That step drops the tree, resumes the sound
 * and, for a full viewing only, makes the reward call.
 */
#include "RewardedVideo.h"

#include <algorithm>
#include <cmath>

#include "NativeRegistry.h"

using namespace stage;

namespace pipfuse {

namespace {

constexpr Color4B kBackdrop{10, 14, 28, 242};
constexpr Color4B kScreen{34, 48, 86, 255};
constexpr Color4B kTrack{64, 74, 108, 255};
constexpr Color4B kFill{242, 190, 84, 255};
constexpr Size kScreenSize{560, 315};
constexpr float kBarHeight = 16;
// The close button's tap area around its picture: a forgiving target in the corner.
constexpr float kCloseSlack = 16;

Label* label(const char* font, const std::string& text, float scale, const Vec2& at, Node* parent) {
    Label* l = Label::createWithBMFont(font, text, TextAlignment::Center);
    l->setAnchorPoint({0.5f, 0.5f});
    l->setScale(scale);
    l->setPosition(at);
    parent->addChild(l, 2);
    return l;
}

}  // namespace

// Zero, a negative number or NaN falls back to the default, so the length is positive wherever
// refresh() divides by it.
RewardedVideo::RewardedVideo(double seconds) : seconds_(seconds > 0 ? seconds : kDefaultSeconds) {}

RewardedVideo::~RewardedVideo() {
    // Destroyed while showing, finish() has not run, and the sound paused by show() would stay
    // paused.
    if (active_) AudioEngine::resumeAll();
}

void RewardedVideo::show() {
    if (active_) {
        STAGE_LOGW("rewarded video: asked to show one while one is showing; ignored");
        return;
    }
    active_ = true;
    elapsed_ = 0;
    build();
    // A video has the speakers to itself, as on a device.
    AudioEngine::pauseAll();
    STAGE_LOGI(
        "rewarded video: placeholder for %.0f s (Escape or the close button ends it without a "
        "reward)",
        seconds_);
}

// The root_ reference keeps the whole tree alive, while count_, fill_ and close_ are plain
// pointers into it. They are valid only as long as root_ is held, so finish() clears them
// together.
void RewardedVideo::build() {
    Director& d = Director::instance();
    const Vec2 o = d.getVisibleOrigin();
    const Size s = d.getVisibleSize();
    const Vec2 c = o + Vec2(s.width / 2, s.height / 2);
    Node* root = Node::create();
    root_ = RefPtr<Node>(root);

    LayerColor* backdrop = LayerColor::create(kBackdrop, s.width, s.height);
    backdrop->setPosition(o);
    root->addChild(backdrop, 0);

    const Vec2 screenAt = c + Vec2(0, 110);
    LayerColor* screen = LayerColor::create(kScreen, kScreenSize.width, kScreenSize.height);
    screen->setPosition(screenAt - Vec2(kScreenSize.width / 2, kScreenSize.height / 2));
    root->addChild(screen, 1);
    label("Font1.fnt", "REWARDED VIDEO", 0.8f, screenAt + Vec2(0, 110), root);
    count_ = label("Font0.fnt", "", 1.6f, screenAt + Vec2(0, -10), root);

    barWidth_ = kScreenSize.width - 80;
    const Vec2 barAt = c + Vec2(-barWidth_ / 2, -110);
    LayerColor* track = LayerColor::create(kTrack, barWidth_, kBarHeight);
    track->setPosition(barAt);
    root->addChild(track, 1);
    // Starts with no width at the track's own left edge, so it grows to the right up to barWidth_,
    // 560 - 80 = 480.
    fill_ = LayerColor::create(kFill, 0, kBarHeight);
    fill_->setPosition(barAt);
    root->addChild(fill_, 2);
    label("Font1.fnt", "Watch to the end for your reward", 0.6f, c + Vec2(0, -170), root);
    label("Font1.fnt", "Esc: close, no reward", 0.5f, c + Vec2(0, -220), root);

    Sprite* close = Sprite::create("btn_close.png");
    close->setPosition(o + Vec2(s.width - 64, s.height - 64));
    root->addChild(close, 3);
    close_ = close;
    // Has to come last, because refresh() uses count_ and fill_ without checking them.
    refresh();
}

Rect RewardedVideo::closeButtonRect() const {
    if (!close_) return {};
    const Rect r = close_->getBoundingBox();
    return Rect(r.origin.x - kCloseSlack, r.origin.y - kCloseSlack, r.size.width + 2 * kCloseSlack,
                r.size.height + 2 * kCloseSlack);
}

void RewardedVideo::refresh() {
    if (!root_) return;
    const double left = std::max(0.0, seconds_ - elapsed_);
    // Rounding up keeps a started second on display: with 5 s in all and 0.2 s gone, 4.8 shows as
    // 5, and the bar is 0.04 * 480 = 19.2 wide.
    count_->setString(std::to_string(int(std::ceil(left))));
    const float done = float(std::clamp(elapsed_ / seconds_, 0.0, 1.0));
    fill_->setContentSize({barWidth_ * done, kBarHeight});
}

void RewardedVideo::advance(double realSeconds) {
    if (!active_) return;
    // A negative step counts as zero, so the countdown cannot run backwards.
    elapsed_ += std::max(0.0, realSeconds);
    // The small tolerance absorbs rounding in the sum: ten steps of 0.1 add up to just under 1.0
    // and still count as the full second.
    if (elapsed_ + 1e-9 >= seconds_) {
        finish(true);
        return;
    }
    refresh();
}

void RewardedVideo::close() {
    if (active_) finish(false);
}

bool RewardedVideo::press(const Vec2& design) {
    if (!active_ || !closeButtonRect().contains(design)) return false;
    close();
    return true;
}

void RewardedVideo::finish(bool watched) {
    // The state is cleared before the reward call below, so a show() made from inside that call
    // would start a new placeholder instead of being ignored.
    active_ = false;
    root_.reset();
    count_ = nullptr;
    fill_ = nullptr;
    close_ = nullptr;
    AudioEngine::resumeAll();
    if (!watched) {
        ++closedEarly_;
        STAGE_LOGI("rewarded video: closed early; no reward");
        return;
    }
    ++watched_;
    STAGE_LOGI("rewarded video: watched to the end; the reward goes to the game");
    std::string error;
    const NativeRegistry::Result r = NativeRegistry::call("nativeGiveReward", {}, &error);
    // A refused reward still counts in watched_, but the observer is not told about it.
    if (r == NativeRegistry::Result::Unknown || r == NativeRegistry::Result::BadArguments) {
        STAGE_LOGE("rewarded video: the reward was refused: %s", error.c_str());
        return;
    }
    if (observer_) observer_("nativeGiveReward", {});
}

}  // namespace pipfuse
