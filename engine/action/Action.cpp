/*
 * Turns frame time into node changes: Action::step adds up dt, converts it to a progress from 0 to
 * 1 and passes that to the virtual update, where subclasses apply it. startWithTarget has to come
 * first, because it resets the run state and records the starting values that interpolating
 * actions work from. Combinators keep their children in RefPtrs and start, update and stop them
 * themselves. Apart from RepeatForever, which steps its inner action, they only pass progress
 * down, so a child's own elapsed time stays at 0.
 */
#include "action/Action.h"

#include <algorithm>
#include <cmath>

#include "assets/Texture.h"
#include "scene/Node.h"
#include "scene/ProgressBar.h"
#include "scene/Sprite.h"

namespace stage {

namespace {
// Leaves the creator's reference to the autorelease pool; code that keeps the result needs a
// reference of its own, as the combinators have through RefPtr.
template <class T>
T* autoreleased(T* a) {
    a->autorelease();
    return a;
}
double clamp01(double t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }
}  // namespace

// --- Action ---------------------------------------------------------------------------------

void Action::startWithTarget(Node* target) {
    target_ = target;
    // Set only while still null, so a node given earlier through setOriginalTarget survives this
    // start and later restarts.
    if (!originalTarget_) originalTarget_ = target;
    elapsed_ = 0;
    firstTick_ = true;
    stopped_ = false;
}

// Raises the flag and leaves target_ set; combinators read the flag right after updating a child
// to learn whether that child stopped them.
void Action::stop() { stopped_ = true; }

// With a duration of 2 s, three steps of 0.5 s give progress 0, 0.25 and 0.5, since the first one
// only marks the start.
void Action::step(double dt) {
    if (firstTick_) {
        firstTick_ = false;
        elapsed_ = 0;
    } else {
        elapsed_ += dt;
    }
    // A duration of zero goes straight to progress 1, which avoids the division and lets instant
    // actions act on their first step. The tolerance keeps rounding in the summed dt from costing
    // one more frame.
    double t = (duration_ <= 0 || elapsed_ >= duration_ - kEpsilon) ? 1.0 : elapsed_ / duration_;
    update(clamp01(t));
}

// Needs one step first; otherwise a zero-length action would count as done before its update had
// run.
bool Action::isDone() const { return !firstTick_ && elapsed_ >= duration_ - kEpsilon; }

// --- instant --------------------------------------------------------------------------------

CallFunc* CallFunc::create(std::function<void()> fn) {
    auto* a = new CallFunc();
    a->fn_ = std::move(fn);
    return autoreleased(a);
}

void CallFunc::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    // Cleared on each start so that a repeated CallFunc calls its function once per round.
    fired_ = false;
}

void CallFunc::update(double t) {
    if (fired_ || t < 1) return;
    // Set before the call, so an update reached from inside fn_ cannot call it again.
    fired_ = true;
    if (fn_) fn_();
}

Show* Show::create() { return autoreleased(new Show()); }
// Ignores progress: setting the same visibility again is harmless, so no flag like CallFunc's is
// needed.
void Show::update(double) {
    if (target_) target_->setVisible(true);
}
Hide* Hide::create() { return autoreleased(new Hide()); }
void Hide::update(double) {
    if (target_) target_->setVisible(false);
}

Place* Place::create(const Vec2& p) {
    auto* a = new Place();
    a->pos_ = p;
    return autoreleased(a);
}
void Place::update(double) {
    if (target_) target_->setPosition(pos_);
}

RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* a = new RemoveSelf();
    a->cleanup_ = cleanup;
    return autoreleased(a);
}

// Waits for progress 1 and sets done_ before the removal, so a nested update does not remove the
// node twice.
void RemoveSelf::update(double t) {
    if (done_ || t < 1 || !target_) return;
    done_ = true;
    target_->removeFromParent(cleanup_);
}

// --- interval -------------------------------------------------------------------------------

DelayTime* DelayTime::create(float seconds) {
    auto* a = new DelayTime();
    a->duration_ = seconds;
    return autoreleased(a);
}

MoveBy* MoveBy::create(float seconds, const Vec2& delta) {
    auto* a = new MoveBy();
    a->duration_ = seconds;
    a->delta_ = delta;
    return autoreleased(a);
}

void MoveBy::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    start_ = previous_ = target->getPosition();
}

void MoveBy::update(double t) {
    if (!target_) return;
    // Whatever moved the node since the last update shifts the start point too. With a delta of 10
    // from x = 0, this sets 5 at half time; if other code then moves the node to 8, start_ becomes
    // 3 and the move ends at 13.
    start_ += target_->getPosition() - previous_;
    Vec2 p = start_ + delta_ * float(t);
    target_->setPosition(p);
    previous_ = p;
}

MoveTo* MoveTo::create(float seconds, const Vec2& end) {
    auto* a = new MoveTo();
    a->duration_ = seconds;
    a->end_ = end;
    return autoreleased(a);
}

void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    // from_ keeps the original start while start_ drifts with outside moves; update needs the
    // difference between them. The delta is worked out at each start, so a restart from another
    // place still leads to end_.
    from_ = target->getPosition();
    delta_ = end_ - from_;
}

void MoveTo::update(double t) {
    MoveBy::update(t);
    // start + (end - start) can miss end by a rounding step; land on end itself.
    if (t < 1 || !target_) return;
    // start_ - from_ is the sum of all outside moves. The corrected point is stored in previous_
    // as well, or a further update would take the correction for an outside move.
    previous_ = end_ + (start_ - from_);
    target_->setPosition(previous_);
}

namespace {
// Cubic Bezier for one coordinate. With a = 0, b = 0, c = 100, d = 100 and t = 0.5 the terms are
// 0, 0, 37.5 and 12.5, giving 50.
float bezierAt(float a, float b, float c, float d, float t) {
    float u = 1 - t;
    return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
}
}  // namespace

BezierBy* BezierBy::create(float seconds, const BezierConfig& c) {
    auto* a = new BezierBy();
    a->duration_ = seconds;
    a->config_ = c;
    return autoreleased(a);
}

void BezierBy::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    start_ = previous_ = target->getPosition();
}

void BezierBy::update(double t) {
    if (!target_) return;
    float ft = float(t);
    Vec2 offset(
        bezierAt(0, config_.controlPoint1.x, config_.controlPoint2.x, config_.endPosition.x, ft),
        bezierAt(0, config_.controlPoint1.y, config_.controlPoint2.y, config_.endPosition.y, ft));
    // Shifts the whole curve by outside movement since the last update, so its shape is kept.
    start_ += target_->getPosition() - previous_;
    Vec2 p = start_ + offset;
    target_->setPosition(p);
    previous_ = p;
}

BezierTo* BezierTo::create(float seconds, const BezierConfig& c) {
    auto* a = new BezierTo();
    a->duration_ = seconds;
    a->absolute_ = c;
    return autoreleased(a);
}

void BezierTo::startWithTarget(Node* target) {
    BezierBy::startWithTarget(target);
    Vec2 s = target->getPosition();
    from_ = s;
    // Turns the absolute points into the offsets BezierBy expects. The order follows the fields of
    // BezierConfig: end position first, then the two control points.
    config_ = {absolute_.endPosition - s, absolute_.controlPoint1 - s, absolute_.controlPoint2 - s};
}

void BezierTo::update(double t) {
    BezierBy::update(t);
    if (t < 1 || !target_) return;  // as MoveTo: end on the end point itself
    previous_ = absolute_.endPosition + (start_ - from_);
    target_->setPosition(previous_);
}

ScaleTo* ScaleTo::create(float seconds, float sx, float sy) {
    auto* a = new ScaleTo();
    a->duration_ = seconds;
    a->endX_ = sx;
    a->endY_ = sy;
    return autoreleased(a);
}

void ScaleTo::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}

// Writes values computed from the recorded start, so unlike MoveBy it overwrites scale changes
// made by other code during the run.
void ScaleTo::update(double t) {
    if (!target_) return;
    target_->setScaleX(startX_ + (endX_ - startX_) * float(t));
    target_->setScaleY(startY_ + (endY_ - startY_) * float(t));
}

ScaleBy* ScaleBy::create(float seconds, float sx, float sy) {
    auto* a = new ScaleBy();
    a->duration_ = seconds;
    a->byX_ = sx;
    a->byY_ = sy;
    return autoreleased(a);
}

void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    // Derived from the scale at each start, so repeats compound: a factor of 1.5 takes 2 to 3, and
    // the next round takes 3 to 4.5.
    endX_ = startX_ * byX_;
    endY_ = startY_ * byY_;
}

RotateTo* RotateTo::create(float seconds, float degrees) {
    auto* a = new RotateTo();
    a->duration_ = seconds;
    a->end_ = degrees;
    return autoreleased(a);
}

void RotateTo::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    start_ = target->getRotation();
    // Brought into -180 to 180 for the shorter way. From 350 to 10 the difference is -340, which
    // becomes 20, so the node ends at 370 degrees, the same direction as 10.
    diff_ = end_ - start_;
    while (diff_ > 180) diff_ -= 360;
    while (diff_ < -180) diff_ += 360;
}

void RotateTo::update(double t) {
    if (target_) target_->setRotation(t >= 1 ? start_ + diff_ : start_ + diff_ * float(t));
}

RotateBy* RotateBy::create(float seconds, float degrees) {
    auto* a = new RotateBy();
    a->duration_ = seconds;
    a->by_ = degrees;
    return autoreleased(a);
}

void RotateBy::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    start_ = target->getRotation();
}

void RotateBy::update(double t) {
    // The angle is not reduced, so 720 degrees makes two full turns.
    if (target_) target_->setRotation(start_ + by_ * float(t));
}

FadeTo* FadeTo::create(float seconds, uint8_t opacity) {
    auto* a = new FadeTo();
    a->duration_ = seconds;
    a->to_ = opacity;
    return autoreleased(a);
}

void FadeTo::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    from_ = target->getOpacity();
}

void FadeTo::update(double t) {
    if (!target_) return;
    double v = from_ + (double(to_) - from_) * t;
    // Rounds to nearest instead of cutting off: 255 to 0 at half time is 127.5, stored as 128. The
    // clamp keeps the value in range for the uint8_t cast.
    target_->setOpacity(uint8_t(std::lround(std::clamp(v, 0.0, 255.0))));
}

// Fades from the opacity the node has at the start, not from 0; a node already at 255 shows no
// change.
FadeIn* FadeIn::create(float seconds) {
    auto* a = new FadeIn();
    a->duration_ = seconds;
    a->to_ = 255;
    return autoreleased(a);
}

FadeOut* FadeOut::create(float seconds) {
    auto* a = new FadeOut();
    a->duration_ = seconds;
    a->to_ = 0;
    return autoreleased(a);
}

ProgressTo* ProgressTo::create(float seconds, float percent) {
    auto* a = new ProgressTo();
    a->duration_ = seconds;
    a->to_ = percent;
    return autoreleased(a);
}

void ProgressTo::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    // On a target that is not a ProgressBar the action changes nothing but still takes its full
    // duration.
    auto* bar = dynamic_cast<ProgressBar*>(target);
    from_ = bar ? bar->getPercentage() : 0;
}

void ProgressTo::update(double t) {
    if (auto* bar = dynamic_cast<ProgressBar*>(target_))
        bar->setPercentage(from_ + (to_ - from_) * float(t));
}

// --- combinators ----------------------------------------------------------------------------

Sequence* Sequence::create(std::initializer_list<Action*> actions) {
    auto* s = new Sequence();
    for (Action* a : actions) {
        // Null entries are skipped and add no time, so callers may pass optional actions.
        if (!a) continue;
        s->actions_.emplace_back(a);
        s->duration_ += a->getDuration();
    }
    return autoreleased(s);
}

void Sequence::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    current_ = 0;
    currentStarted_ = false;
}

void Sequence::stop() {
    // Children before current_ were already stopped by update, and later ones have not started.
    if (current_ < actions_.size() && currentStarted_) actions_[current_]->stop();
    Action::stop();
}

// Converts progress back to seconds and runs each child that this time reaches. For children of 1
// s and 2 s, t = 0.5 is 1.5 s: the first is finished, then the second starts and gets 0.5 / 2 =
// 0.25. Instant children therefore run in the same update that ends the child before them.
void Sequence::update(double t) {
    double now = t >= 1 ? duration_ : t * duration_;
    double start = 0;
    for (size_t i = 0; i < current_; ++i) start += actions_[i]->getDuration();
    while (current_ < actions_.size() && !stopped_) {
        Action* a = actions_[current_].get();
        if (!currentStarted_) {
            a->startWithTarget(target_);
            currentStarted_ = true;
        }
        double d = a->getDuration();
        double local = now - start;
        // At t = 1 the remaining children are all completed, even if rounding in the summed
        // durations leaves one just short.
        if (local >= d - kEpsilon || t >= 1) {
            a->update(1);
            // stop() has already stopped this child through current_, so neither the child nor the
            // index may be touched again.
            if (stopped_) return;  // the child stopped this sequence
            a->stop();
            start += d;
            ++current_;
            currentStarted_ = false;
            continue;
        }
        a->update(d > 0 ? clamp01(local / d) : 1);
        break;
    }
}

Spawn* Spawn::create(std::initializer_list<Action*> actions) {
    auto* s = new Spawn();
    for (Action* a : actions) {
        if (!a) continue;
        s->actions_.emplace_back(a);
        // Lasts as long as its longest child.
        s->duration_ = std::max(s->duration_, a->getDuration());
    }
    return autoreleased(s);
}

void Spawn::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    // Sized here, so startWithTarget has to run before update or stop reads it.
    finished_.assign(actions_.size(), false);
    for (auto& a : actions_) a->startWithTarget(target);
}

void Spawn::stop() {
    for (size_t i = 0; i < actions_.size(); ++i)
        if (!finished_[i]) actions_[i]->stop();
    Action::stop();
}

void Spawn::update(double t) {
    double now = t >= 1 ? duration_ : t * duration_;
    for (size_t i = 0; i < actions_.size() && !stopped_; ++i) {
        if (finished_[i]) continue;
        double d = actions_[i]->getDuration();
        // A zero-length child is done at once, which also keeps the division below from seeing d =
        // 0.
        bool done = t >= 1 || now >= d - kEpsilon;
        actions_[i]->update(done ? 1 : clamp01(now / d));
        // When a child stopped the spawn, stop() has already stopped it along with the other
        // unfinished ones.
        if (done && !stopped_) {
            finished_[i] = true;
            actions_[i]->stop();
        }
    }
}

Repeat* Repeat::create(Action* action, unsigned times) {
    auto* r = new Repeat();
    r->inner_ = action;
    r->times_ = times;
    // Reads the inner duration once, so action must not be null and later changes to its length
    // are not picked up.
    r->duration_ = action->getDuration() * times;
    return autoreleased(r);
}

void Repeat::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    done_ = 0;
    if (times_ > 0) inner_->startWithTarget(target);
}

void Repeat::stop() {
    // After the last round the inner action has already been stopped.
    if (done_ < times_) inner_->stop();
    Action::stop();
}

void Repeat::update(double t) {
    double d = inner_->getDuration();
    double now = t >= 1 ? duration_ : t * duration_;
    // One long step may finish several rounds, each brought to its end state before the next
    // starts. With d = 0.5 and three rounds, 0.75 s ends the first and gives the second (0.75 -
    // 0.5) / 0.5 = 0.5.
    while (done_ < times_ && (t >= 1 || now >= (done_ + 1) * d - kEpsilon)) {
        inner_->update(1);
        if (stopped_) return;
        inner_->stop();
        ++done_;
        if (done_ < times_) inner_->startWithTarget(target_);
    }
    if (done_ < times_ && d > 0) inner_->update(clamp01((now - done_ * d) / d));
}

RepeatForever* RepeatForever::create(Action* action) {
    auto* r = new RepeatForever();
    r->inner_ = action;
    return autoreleased(r);
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    inner_->stop();
    Action::stop();
}

void RepeatForever::step(double dt) {
    firstTick_ = false;
    inner_->step(dt);
    // Zero-length inner actions restart once per frame, never in a loop.
    for (int guard = 0; guard < 64 && !stopped_ && inner_->isDone(); ++guard) {
        // Time past the end goes into the next round, so the loop does not drift: an inner action
        // of 1 s at 1.25 s carries 0.25 s. If the limit of 64 rounds is reached, the rest stays in
        // the inner elapsed time for the next step.
        double carry = inner_->getElapsed() - inner_->getDuration();
        inner_->stop();
        inner_->startWithTarget(target_);
        // A zero-length inner action has run for this step; its restart runs at the next one.
        if (inner_->getDuration() <= 0) break;
        // Uses up the first step, which ignores dt; without it the carried time would be lost.
        inner_->step(0);
        if (carry > kEpsilon) inner_->step(carry);
    }
}

EaseExponentialOut* EaseExponentialOut::create(Action* action) {
    auto* e = new EaseExponentialOut();
    e->inner_ = action;
    e->duration_ = action->getDuration();
    return autoreleased(e);
}

void EaseExponentialOut::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void EaseExponentialOut::stop() {
    inner_->stop();
    Action::stop();
}

void EaseExponentialOut::update(double t) {
    // Half time gives 1 - 2^-5 = 0.96875. The formula reaches only about 0.999 at t = 1, so the
    // end is set to exactly 1.
    inner_->update(t >= 1 ? 1.0 : 1.0 - std::pow(2.0, -10.0 * t));
}

TargetedAction* TargetedAction::create(Node* target, Action* action) {
    auto* a = new TargetedAction();
    a->forced_ = target;
    a->inner_ = action;
    a->duration_ = action->getDuration();
    return autoreleased(a);
}

void TargetedAction::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    // The inner action works on forced_, while this action's own target_ remains the node it was
    // run on.
    inner_->startWithTarget(forced_.get());
}

void TargetedAction::stop() {
    inner_->stop();
    Action::stop();
}

void TargetedAction::update(double t) { inner_->update(t); }

// --- frame animation ------------------------------------------------------------------------

Animation* Animation::create(std::vector<RefPtr<SpriteFrame>> frames, float delayPerUnit,
                             unsigned loops) {
    auto* a = new Animation();
    for (auto& f : frames)
        if (f) a->frames_.push_back({f, 1});
    a->delayPerUnit_ = delayPerUnit;
    // Zero loops count as one, so the duration is not multiplied by 0.
    a->loops_ = loops == 0 ? 1 : loops;
    return autoreleased(a);
}

// Length of a single pass; Animate multiplies it by the loop count.
float Animation::getDuration() const {
    float units = 0;
    for (const auto& f : frames_) units += f.units;
    return units * delayPerUnit_;
}

Animate* Animate::create(Animation* animation) {
    auto* a = new Animate();
    a->animation_ = animation;
    // Fixed at creation: a later setDelayPerUnit on the animation does not change how long this
    // action runs.
    a->duration_ = double(animation->getDuration()) * animation->getLoops();
    return autoreleased(a);
}

void Animate::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    // No frame has index -1, so the first update of each run sets a picture.
    lastIndex_ = -1;
    auto* sprite = dynamic_cast<Sprite*>(target);
    // Held in a RefPtr so it is still there when stop() restores it, if restoreOriginalFrame is
    // set.
    original_ = sprite ? sprite->getSpriteFrame() : nullptr;
}

void Animate::stop() {
    if (animation_->restoreOriginalFrame && original_)
        if (auto* sprite = dynamic_cast<Sprite*>(target_)) sprite->setSpriteFrame(original_.get());
    Action::stop();
}

void Animate::update(double t) {
    auto* sprite = dynamic_cast<Sprite*>(target_);
    const auto& frames = animation_->getFrames();
    if (!sprite || frames.empty()) return;
    double loops = animation_->getLoops();
    // The whole part counts finished loops and the fraction is the place in the current one. With
    // two loops of four one-unit frames, t = 0.75 gives 1.5, so local is 0.5, at is 2 and frame
    // index 2 is shown.
    double local = t * loops;
    // A loop that ends within the tolerance has ended: the next one starts at its first frame.
    if (t < 1)
        local = std::max(0.0, local - std::floor(local + kEpsilon));
    else
        local = 1;
    double total = 0;
    for (const auto& f : frames) total += f.units;
    double at = local * total;
    int index = 0;
    double acc = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        // The last frame whose start is not after the current position wins; the tolerance lets a
        // frame begin on time despite rounding.
        if (at + kEpsilon >= acc) index = int(i);
        acc += frames[i].units;
    }
    if (t >= 1) index = int(frames.size()) - 1;
    // Touches the sprite only when the frame changes, not on each update.
    if (index != lastIndex_) {
        sprite->setSpriteFrame(frames[size_t(index)].frame.get());
        lastIndex_ = index;
    }
}

}  // namespace stage
