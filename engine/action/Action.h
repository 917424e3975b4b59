// Actions: timed changes of a node (move, Bezier, scale, rotate, fade, progress, frame
// animation), instant ones (call-back, show/hide, place, remove self) and the combinators
// (sequence, spawn, repeat, repeat forever, exponential ease-out, targeted).
//
// Time model: an action's elapsed time starts at 0 on its first step and grows by the frame's
// dt on each later step; it is done when elapsed reaches its duration (within 1e-6 s).
// An action instance runs on one target at a time; combinators restart their children, so a
// child must not be shared between two running combinators. create() returns an autoreleased
// action; running it (Node::runAction) keeps it alive. Game thread only.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "assets/Texture.h"
#include "base/Geometry.h"
#include "base/Ref.h"

namespace stage {

class Node;
class SpriteFrame;

class Action : public Ref {
public:
    static constexpr double kEpsilon = 1e-6;
    static constexpr int kInvalidTag = -1;

    virtual void startWithTarget(Node* target);
    virtual void stop();
    // Advances by dt (ignored on the first step) and applies the state at the new time.
    virtual void step(double dt);
    // Applies the state at progress t in [0, 1].
    virtual void update(double t) {}
    virtual bool isDone() const;
    // True once stop() ran; a combinator checks it after each child, which may stop it.
    bool isStopped() const { return stopped_; }
    double getDuration() const { return duration_; }
    double getElapsed() const { return elapsed_; }

    Node* getTarget() const { return target_; }
    // The node the action was run on (a targeted action's target differs).
    Node* getOriginalTarget() const { return originalTarget_; }
    void setOriginalTarget(Node* n) { originalTarget_ = n; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Node* target_ = nullptr;
    Node* originalTarget_ = nullptr;
    double duration_ = 0;
    double elapsed_ = 0;
    bool firstTick_ = true;
    bool stopped_ = false;
    int tag_ = kInvalidTag;
};

// --- instant actions ------------------------------------------------------------------------

class CallFunc : public Action {
public:
    static CallFunc* create(std::function<void()> fn);
    void startWithTarget(Node* target) override;
    void update(double t) override;

private:
    std::function<void()> fn_;
    bool fired_ = false;
};

class Show : public Action {
public:
    static Show* create();
    void update(double t) override;
};

class Hide : public Action {
public:
    static Hide* create();
    void update(double t) override;
};

class Place : public Action {
public:
    static Place* create(const Vec2& p);
    void update(double t) override;

private:
    Vec2 pos_;
};

class RemoveSelf : public Action {
public:
    static RemoveSelf* create(bool cleanup = true);
    void update(double t) override;

private:
    bool cleanup_ = true;
    bool done_ = false;
};

// --- interval actions -----------------------------------------------------------------------

class DelayTime : public Action {
public:
    static DelayTime* create(float seconds);
};

// Moves by a vector. Concurrent moves on one node add up: each step carries over whatever
// else moved the node since the previous step.
class MoveBy : public Action {
public:
    static MoveBy* create(float seconds, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(double t) override;

protected:
    Vec2 delta_, start_, previous_;
};

// Ends exactly on its end point (plus whatever else moved the node meanwhile).
class MoveTo : public MoveBy {
public:
    static MoveTo* create(float seconds, const Vec2& end);
    void startWithTarget(Node* target) override;
    void update(double t) override;

private:
    Vec2 end_, from_;
};

struct BezierConfig {
    Vec2 endPosition;
    Vec2 controlPoint1;
    Vec2 controlPoint2;
};

// Cubic Bezier relative to the start position (control points and end are offsets).
class BezierBy : public Action {
public:
    static BezierBy* create(float seconds, const BezierConfig& c);
    void startWithTarget(Node* target) override;
    void update(double t) override;

protected:
    BezierConfig config_;
    Vec2 start_, previous_;
};

// Cubic Bezier through absolute points.
class BezierTo : public BezierBy {
public:
    static BezierTo* create(float seconds, const BezierConfig& c);
    void startWithTarget(Node* target) override;
    void update(double t) override;

private:
    BezierConfig absolute_;
    Vec2 from_;
};

class ScaleTo : public Action {
public:
    static ScaleTo* create(float seconds, float s) { return create(seconds, s, s); }
    static ScaleTo* create(float seconds, float sx, float sy);
    void startWithTarget(Node* target) override;
    void update(double t) override;

protected:
    float endX_ = 1, endY_ = 1, startX_ = 1, startY_ = 1;
};

class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float seconds, float s) { return create(seconds, s, s); }
    static ScaleBy* create(float seconds, float sx, float sy);
    void startWithTarget(Node* target) override;

private:
    float byX_ = 1, byY_ = 1;
};

// Rotates to an angle by the shorter way round.
class RotateTo : public Action {
public:
    static RotateTo* create(float seconds, float degrees);
    void startWithTarget(Node* target) override;
    void update(double t) override;

private:
    float end_ = 0, start_ = 0, diff_ = 0;
};

class RotateBy : public Action {
public:
    static RotateBy* create(float seconds, float degrees);
    void startWithTarget(Node* target) override;
    void update(double t) override;

private:
    float by_ = 0, start_ = 0;
};

class FadeTo : public Action {
public:
    static FadeTo* create(float seconds, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(double t) override;

protected:
    uint8_t to_ = 255, from_ = 255;
};

class FadeIn : public FadeTo {
public:
    static FadeIn* create(float seconds);
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float seconds);
};

// Changes a progress bar's percentage.
class ProgressTo : public Action {
public:
    static ProgressTo* create(float seconds, float percent);
    void startWithTarget(Node* target) override;
    void update(double t) override;

private:
    float to_ = 100, from_ = 0;
};

// --- combinators ----------------------------------------------------------------------------

class Sequence : public Action {
public:
    static Sequence* create(std::initializer_list<Action*> actions);
    template <class... A>
    static Sequence* create(Action* first, A*... rest) {
        return create({first, rest...});
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(double t) override;

private:
    std::vector<RefPtr<Action>> actions_;
    size_t current_ = 0;
    bool currentStarted_ = false;
};

class Spawn : public Action {
public:
    static Spawn* create(std::initializer_list<Action*> actions);
    template <class... A>
    static Spawn* create(Action* first, A*... rest) {
        return create({first, rest...});
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(double t) override;

private:
    std::vector<RefPtr<Action>> actions_;
    std::vector<bool> finished_;
};

class Repeat : public Action {
public:
    static Repeat* create(Action* action, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(double t) override;

private:
    RefPtr<Action> inner_;
    unsigned times_ = 1, done_ = 0;
};

class RepeatForever : public Action {
public:
    static RepeatForever* create(Action* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(double dt) override;
    bool isDone() const override { return false; }

private:
    RefPtr<Action> inner_;
};

// Eases its inner action: progress 1 - 2^(-10 t).
class EaseExponentialOut : public Action {
public:
    static EaseExponentialOut* create(Action* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(double t) override;

private:
    RefPtr<Action> inner_;
};

// Runs an action on another node (which it retains while running).
class TargetedAction : public Action {
public:
    static TargetedAction* create(Node* target, Action* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(double t) override;

private:
    RefPtr<Node> forced_;
    RefPtr<Action> inner_;
};

// A frame animation: frames shown in turn, each for `units` × `delayPerUnit` seconds.
class Animation : public Ref {
public:
    struct Frame {
        RefPtr<SpriteFrame> frame;
        float units = 1;
    };
    static Animation* create(std::vector<RefPtr<SpriteFrame>> frames, float delayPerUnit,
                             unsigned loops = 1);
    float getDuration() const;
    float getDelayPerUnit() const { return delayPerUnit_; }
    void setDelayPerUnit(float d) { delayPerUnit_ = d; }
    const std::vector<Frame>& getFrames() const { return frames_; }
    std::vector<Frame>& frames() { return frames_; }
    unsigned getLoops() const { return loops_; }
    bool restoreOriginalFrame = false;

private:
    std::vector<Frame> frames_;
    float delayPerUnit_ = 0;
    unsigned loops_ = 1;
};

// Plays an animation on a picture node.
class Animate : public Action {
public:
    static Animate* create(Animation* animation);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(double t) override;
    Animation* getAnimation() const { return animation_.get(); }

private:
    RefPtr<Animation> animation_;
    RefPtr<SpriteFrame> original_;
    int lastIndex_ = -1;
};

}  // namespace stage
