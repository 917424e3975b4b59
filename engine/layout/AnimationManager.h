// The named animation sequences of one loaded layout ("in", "out", "play", ...) and their
// playback. The layout reader fills one manager per load; a screen runs a sequence by name.
//
// Playback is engine actions: each track is an action on its node, and a driver action on
// the layout's root fires the call-backs and sounds at their times, reports completion and
// chains "next". So a sequence runs headless at exact frame times (time t of a sequence
// started at director time T applies in the frame whose time is T + t: started in frame F, a
// keyframe at 0.5 s applies in frame F + 30), pauses while the root is out of the running
// scene, and ends (without completion) when the root is cleaned up. One sequence runs at a
// time: starting one stops the one running, which then does not complete.
//
// Lifetime: the manager lives as long as its root node (LayoutAnimations keeps it, keyed by a
// weak handle of the root, and drops it after the root is gone), and never keeps the root or
// any node alive. Game thread only; completion and call-backs run inside the frame's action
// step.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Ref.h"

namespace stage {

class Action;
class Node;

enum class TrackProperty { Position, Scale, Rotation, Opacity, Visible, Color, Frame };

// How a keyframe is reached from the one before it. Instant: the earlier value holds and this
// one is set at its own time. The first keyframe of a track is set at its time.
enum class Easing { Linear, In, Out, InOut, Instant };

struct KeyframeValue {
    // position and scale: x, y; rotation and opacity: x; colour: x, y, z (0..255).
    float x = 0, y = 0, z = 0;
    bool on = false;   // visible
    std::string text;  // frame: a sprite-frame name, else a picture file
};

struct Keyframe {
    double time = 0;
    KeyframeValue value;
    Easing easing = Easing::Linear;
};

struct SequenceTrack {
    WeakPtr<Node> node;
    TrackProperty property = TrackProperty::Position;
    bool percentPosition = false;     // position values in percent of the parent's size
    std::vector<Keyframe> keyframes;  // non-empty, times non-decreasing
};

struct SequenceEvent {
    enum class Kind { Callback, Sound };
    double time = 0;
    Kind kind = Kind::Callback;
    std::string name;                // handler name, or sound file
    std::function<void()> callback;  // none when the handler was not resolved
    float volume = 1;
};

struct LayoutSequence {
    std::string name;
    double duration = 0;
    std::vector<std::shared_ptr<const SequenceTrack>> tracks;
    std::vector<SequenceEvent> events;  // by time; equal times in file order
    std::string next;                   // the sequence chained at the end, or empty
};

namespace detail {
class SequenceDriver;
}

class AnimationManager : public Ref {
public:
    using CompletedCallback = std::function<void(const std::string& sequenceName)>;

    // `file` names the layout in log lines.
    static AnimationManager* create(Node* root, const std::string& file);

    // Stops the running sequence and starts `name` from time 0; records
    // {"kind":"timeline","name":name} in the trace. False (logged, nothing changes) when the
    // layout has no such sequence or its root is gone.
    bool runAnimationsForSequenceNamed(const std::string& name);
    // Stops the running sequence (it does not complete). Nodes keep their current values.
    void stopRunningSequence();
    // Empty when none runs.
    const std::string& getRunningSequenceName() const { return running_; }
    bool isRunning() const { return !running_.empty(); }

    // Called at the end of each sequence's duration, before "next" is chained; a sequence it
    // starts replaces the chained one.
    void setAnimationCompletedCallback(CompletedCallback cb) { completed_ = std::move(cb); }
    const std::string& getLastCompletedSequenceName() const { return lastCompleted_; }

    bool hasSequence(const std::string& name) const { return find(name) != nullptr; }
    // Seconds; -1 for an unknown name.
    double getSequenceDuration(const std::string& name) const;
    std::vector<std::string> getSequenceNames() const;
    const std::string& getAutoPlaySequenceName() const { return autoPlay_; }
    Node* getRootNode() const;
    const std::string& getFileName() const { return file_; }

    // For the reader, while it builds the layout.
    void addSequence(LayoutSequence sequence) { sequences_.push_back(std::move(sequence)); }
    void setAutoPlaySequenceName(const std::string& name) { autoPlay_ = name; }
    const LayoutSequence* find(const std::string& name) const;

private:
    friend class detail::SequenceDriver;
    void sequenceEnded(uint64_t run);
    void sequenceInterrupted(uint64_t run);

    WeakPtr<Node> root_;
    std::string file_;
    std::vector<LayoutSequence> sequences_;
    std::string autoPlay_, running_, lastCompleted_;
    CompletedCallback completed_;
    std::vector<RefPtr<Action>> active_;  // the running sequence's track and driver actions
    const LayoutSequence* runningSequence_ = nullptr;
    uint64_t run_ = 0;  // counts starts and stops, so a stale driver is recognised
};

// Finds the animation manager of a loaded layout.
class LayoutAnimations {
public:
    // The manager of the nearest layout root at or above `node`; null when none.
    static AnimationManager* of(const Node* node);
    // Keeps `manager` for as long as `root` lives (the reader calls it for every load).
    static void attach(Node* root, AnimationManager* manager);
    // Managers kept for live roots (for tests and diagnostics).
    static size_t count();
};

}  // namespace stage
