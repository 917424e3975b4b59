// The director: the running scene, scene replacement and the frame step, with the services
// every node uses (scheduler, action manager, event dispatcher, view, renderer).
//
// Frame order (stepFrame), relied on by the game's rules:
//   1. drain the game-thread task queue (worker completions, host calls);
//   2. deliver queued input (touches): every touch, from a window, the Java host, the control
//      protocol, the bot or a test, is queued and delivered here;
//   3. advance game time by the frame interval (exactly 1/60 s headless) and stamp the trace;
//   4. the scheduler: per-frame updates, then due timers;
//   5. the action manager: every running action;
//   6. a pending scene replacement takes effect (old scene exits, new one enters);
//   7. render: visit the running scene into the draw list, hand it to the renderer;
//   8. drain the release pool.
// Steps 1 and 2 run at the time of the last frame, as if between frames. Timers and actions
// count the time that passes after they were made: what steps 1 and 2 (or anything between
// frames) start has this frame's interval behind it; what steps 4 to 6 start counts from the
// next frame's (Scheduler.h, ActionManager.h).
// Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "action/ActionManager.h"
#include "base/Geometry.h"
#include "base/Ref.h"
#include "render/DrawList.h"
#include "runtime/EventDispatcher.h"
#include "runtime/Scheduler.h"
#include "runtime/View.h"

namespace stage {

class Scene;

class Director {
public:
    static Director& instance();

    Scene* getRunningScene() const { return running_.get(); }
    // Without a running scene the scene starts at once; otherwise the swap happens in the
    // current frame, after the actions (step 6 above).
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getNextScene() const { return next_.get(); }

    void stepFrame();
    // What a driver calls in place of a frame while the loop is stopped (paused, in the
    // background): only the release pool drains, so what commands and host calls make and drop
    // meanwhile is freed then, not held until frames run again (or lost at exit).
    void skipFrame();
    double getTotalTime() const { return totalTime_; }
    uint64_t getFrameCount() const { return frame_; }
    double getAnimationInterval() const { return interval_; }
    void setAnimationInterval(double seconds) { interval_ = seconds; }
    // The frame loop's switch; drivers run no frames while it is stopped.
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }
    // Game seconds from the last step to the next step that has anything to do (queued input
    // or tasks, a scene change, a running action, a per-frame update, a due timer): one
    // interval when the next step has, infinity when nothing waits. A window may sleep until
    // then (or until input) instead of running steps that change nothing.
    double secondsUntilDue() const;

    Scheduler& getScheduler() { return scheduler_; }
    ActionManager& getActionManager() { return actions_; }
    EventDispatcher& getEventDispatcher() { return events_; }
    View* getView() const { return view_.get(); }
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }
    Size getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;

    void setRenderer(std::shared_ptr<Renderer> r) { renderer_ = std::move(r); }
    Renderer* getRenderer() const { return renderer_.get(); }
    const DrawList& lastDrawList() const { return drawList_; }

    // Queued touches are delivered in step 3 of the next frame, in the order queued.
    void queueTouch(TouchPhase phase, const Vec2& designPoint);
    // Whether a listener claimed the last began delivered (false before any).
    bool lastBeganClaimed() const { return lastBeganClaimed_; }

    // Ends the running scene and clears every service (tests and process end).
    void reset();

private:
    Director();
    void swapScene();

    RefPtr<Scene> running_;
    RefPtr<Scene> next_;
    bool swapped_ = false;  // this frame
    Scheduler scheduler_;
    ActionManager actions_;
    EventDispatcher events_;
    std::shared_ptr<View> view_;
    std::shared_ptr<Renderer> renderer_;
    DrawList drawList_;
    struct QueuedTouch {
        TouchPhase phase;
        Vec2 point;
    };
    std::vector<QueuedTouch> input_;
    double interval_ = 1.0 / 60.0;
    double totalTime_ = 0;
    uint64_t frame_ = 0;
    bool animating_ = true;
    bool lastBeganClaimed_ = false;
};

}  // namespace stage
