/*
 * Turns queued input, tasks and scene requests into frames. A requested scene waits in next_ until
 * swapScene() puts it in running_, at once if nothing is running and otherwise late in
 * stepFrame(). Touches gather in input_ until a step takes them, and the services share the one
 * clock that stepFrame() moves.
 */
#include "runtime/Director.h"

#include "base/Trace.h"
#include "runtime/Allocator.h"
#include "runtime/TaskQueue.h"
#include "scene/Scene.h"

namespace stage {

Director& Director::instance() {
    static Director* d = new Director();  // lives for the process; nodes reach it in destructors
    return *d;
}

Director::Director()
    : view_(std::make_shared<View>()), renderer_(std::make_shared<NullRenderer>()) {}

Size Director::getWinSize() const { return view_ ? view_->getDesignResolutionSize() : Size(); }
Size Director::getVisibleSize() const { return view_ ? view_->getVisibleSize() : getWinSize(); }
Vec2 Director::getVisibleOrigin() const { return view_ ? view_->getVisibleOrigin() : Vec2(); }

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (!running_) {
        next_ = scene;
        swapScene();
    } else {
        replaceScene(scene);
    }
}

void Director::replaceScene(Scene* scene) {
    if (scene) next_ = scene;
}

void Director::swapScene() {
    if (!next_) return;
    swapped_ = true;
    // This reference keeps the old scene alive through its exit calls, during which
    // getRunningScene() already returns the new one.
    RefPtr<Scene> old = running_;
    running_ = next_;
    // Cleared before the exit and enter calls, so a replacement they request survives and waits
    // for the next swap.
    next_.reset();
    Trace::record("scene", {{"name", std::string(running_->kindName())}});
    if (old) {
        old->onExitTree();
        old->cleanup();
    }
    running_->onEnterTree();
}

void Director::queueTouch(TouchPhase phase, const Vec2& p) { input_.push_back({phase, p}); }

void Director::stepFrame() {
    ++frame_;
    TaskQueue::instance().drain();
    // The queue is taken whole, so a touch queued by a handler waits for the next frame.
    auto input = std::move(input_);
    input_.clear();
    for (auto& t : input) {
        const bool claimed = events_.dispatchTouch(t.phase, t.point);
        if (t.phase == TouchPhase::Began) lastBeganClaimed_ = claimed;
    }
    // Time passes only here: what the tasks and the input started counts this interval, what
    // the steps below start counts from the next one.
    totalTime_ = double(frame_) * interval_;
    Trace::setTime(totalTime_);
    actions_.timePasses();
    scheduler_.update(interval_);
    actions_.update(interval_);
    swapScene();
    if (renderer_ && renderer_->wantsDrawList() && running_) {
        drawList_.clear();
        running_->visit(drawList_, AffineTransform::identity());
        renderer_->render(drawList_);
    }
    // Must come before releaseFreeMemory(): what the pool still holds has not been freed yet and
    // could not be given back.
    ReleasePool::current().drain();
    // What the scene that went freed is given back now, before the new one settles in.
    if (swapped_) releaseFreeMemory();
    swapped_ = false;
}

void Director::skipFrame() { ReleasePool::current().drain(); }

double Director::secondsUntilDue() const {
    if (!input_.empty() || next_ || actions_.size() > 0 || TaskQueue::instance().pending() > 0)
        return interval_;
    return scheduler_.secondsUntilDue(interval_);
}

void Director::reset() {
    // The scene leaves while the services are still filled, so its exit code can unregister from
    // them as usual.
    if (running_) {
        running_->onExitTree();
        running_->cleanup();
    }
    running_.reset();
    next_.reset();
    input_.clear();
    ReleasePool::current().drain();
    scheduler_.clear();
    actions_.clear();
    events_.clear();
    frame_ = 0;
    totalTime_ = 0;
    lastBeganClaimed_ = false;
    animating_ = true;
    Trace::setTime(0);
}

}  // namespace stage
