/*
 * Plays the named sequences of a layout, one at a time per manager, and finds the manager that
 * belongs to a node. Starting a sequence puts a TrackAction on the node of each track still
 * present, then a SequenceDriver on the root, which fires events and reports the end. The counter
 * run_ ties this together: it changes at every start and stop, so a driver or call-back from an
 * earlier run can be told apart from the current one. At the end the manager stops what is left,
 * calls the completion call-back, and starts the next sequence unless the call-back changed the
 * run.
 */
#include "layout/AnimationManager.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "action/Action.h"
#include "assets/SpriteFrameCache.h"
#include "audio/AudioEngine.h"
#include "base/Log.h"
#include "base/Trace.h"
#include "runtime/Director.h"
#include "scene/Node.h"
#include "scene/Sprite.h"

namespace stage {

namespace {

// Maps progress 0..1 to eased progress, keeping both ends. At u = 0.5, In gives 0.25 and Out gives
// 0.75. InOut joins two halves at 0.5: 0.25 gives 0.125 and 0.75 gives 0.875.
double ease(Easing e, double u) {
    switch (e) {
        case Easing::In:
            return u * u;
        case Easing::Out:
            return 1 - (1 - u) * (1 - u);
        case Easing::InOut:
            return u < 0.5 ? 2 * u * u : 1 - 2 * (1 - u) * (1 - u);
        case Easing::Instant:
        case Easing::Linear:
            break;
    }
    return u;
}

// Rounds before clamping: 254.6 becomes 255 and -3 becomes 0. Without the clamp an out-of-range
// value would wrap in the byte.
uint8_t toByte(float v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// These properties use the on flag or the text of a value, which have no in-between.
bool isDiscrete(TrackProperty p) {
    return p == TrackProperty::Visible || p == TrackProperty::Frame;
}

void apply(Node* node, const SequenceTrack& track, const KeyframeValue& v) {
    switch (track.property) {
        case TrackProperty::Position: {
            Vec2 p(v.x, v.y);
            // Percentages are worked out again at each apply, from the parent's current size or,
            // for a node without a parent, the window's: x = 50 in a parent 480 wide gives 240.
            if (track.percentPosition) {
                Size s = node->getParent() ? node->getParent()->getContentSize()
                                           : Director::instance().getWinSize();
                p = Vec2(s.width * v.x / 100, s.height * v.y / 100);
            }
            node->setPosition(p);
            break;
        }
        case TrackProperty::Scale:
            node->setScaleX(v.x);
            node->setScaleY(v.y);
            break;
        case TrackProperty::Rotation:
            node->setRotation(v.x);
            break;
        case TrackProperty::Opacity:
            node->setOpacity(toByte(v.x));
            break;
        case TrackProperty::Color:
            node->setColor({toByte(v.x), toByte(v.y), toByte(v.z)});
            break;
        case TrackProperty::Visible:
            node->setVisible(v.on);
            break;
        case TrackProperty::Frame:
            // A frame track on a node that is not a Sprite does nothing. The text is tried as a
            // sprite frame name first and otherwise used as a texture name.
            if (auto* sprite = dynamic_cast<Sprite*>(node)) {
                if (SpriteFrameCache::instance().getSpriteFrameByName(v.text))
                    sprite->setSpriteFrame(v.text);
                else
                    sprite->setTexture(v.text);
            }
            break;
    }
}

// Plays one track on its node: between keyframes it sets the eased value every frame; on a
// hold (an instant keyframe, or a visible/frame track) it sets each value once, at its time.
class TrackAction : public Action {
public:
    // The track must have at least one keyframe, in rising time order: back() gives the duration
    // here, and update searches by time.
    static TrackAction* create(std::shared_ptr<const SequenceTrack> track) {
        auto* a = new TrackAction();
        // Read before the move on the next line, which empties the pointer.
        a->duration_ = track->keyframes.back().time;
        a->track_ = std::move(track);
        a->autorelease();
        return a;
    }
    void startWithTarget(Node* target) override {
        Action::startWithTarget(target);
        // Forgets the held keyframe, so a restarted action writes its first value again.
        held_ = kNone;
    }
    void update(double t) override {
        if (!target_) return;
        const auto& keys = track_->keyframes;
        // The last step uses the exact duration, so the final keyframe is reached whatever
        // elapsed_ holds.
        const double now = t >= 1 ? duration_ : elapsed_;
        // Finds the first keyframe later than now, so the one before it is in force. With keys at
        // 0, 1 and 2 and now = 1, reached is index 2 and i is 1. kEpsilon lets a keyframe count
        // when now falls short of it by a rounding error.
        auto reached = std::upper_bound(keys.begin(), keys.end(), now + kEpsilon,
                                        [](double v, const Keyframe& k) { return v < k.time; });
        if (reached == keys.begin()) return;  // before the first keyframe the node is left alone
        const size_t i = size_t(reached - keys.begin()) - 1;
        // The easing of a stretch is stored on the keyframe that ends it. The last keyframe has no
        // successor and is therefore held.
        if (i + 1 < keys.size() && !isDiscrete(track_->property) &&
            keys[i + 1].easing != Easing::Instant) {
            const Keyframe& a = keys[i];
            const Keyframe& b = keys[i + 1];
            const double span = b.time - a.time;
            // With keys at 1 and 3 and now = 1.5, u is 0.25; In makes that 0.0625, so x going from
            // 0 to 160 stands at 10. Two keys at the same time give u = 1, and the clamp also
            // catches now lying just before a.time, which kEpsilon allows.
            const double u = std::clamp(span > 0 ? (now - a.time) / span : 1.0, 0.0, 1.0);
            const float e = float(ease(b.easing, u));
            KeyframeValue v = a.value;
            v.x = a.value.x + (b.value.x - a.value.x) * e;
            v.y = a.value.y + (b.value.y - a.value.y) * e;
            v.z = a.value.z + (b.value.z - a.value.z) * e;
            apply(target_, *track_, v);
            held_ = kNone;
        } else if (held_ != i) {
            apply(target_, *track_, keys[i].value);
            held_ = i;
        }
    }

private:
    static constexpr size_t kNone = size_t(-1);
    std::shared_ptr<const SequenceTrack> track_;
    size_t held_ = kNone;
};

}  // namespace

namespace detail {

// Runs on the layout's root for the sequence's whole duration: fires call-backs and sounds as
// their times are reached and reports the end, after the tracks' last step of that frame
// (it starts after them, and the action manager steps in start order).
class SequenceDriver : public Action {
public:
    static SequenceDriver* create(AnimationManager* manager, const LayoutSequence* sequence,
                                  uint64_t run) {
        auto* d = new SequenceDriver();
        d->manager_ = manager;
        d->sequence_ = sequence;
        d->run_ = run;
        d->duration_ = sequence->duration;
        d->autorelease();
        return d;
    }
    void startWithTarget(Node* target) override {
        Action::startWithTarget(target);
        nextEvent_ = 0;
        finished_ = false;
    }
    void update(double t) override {
        // Holds the manager through this step, since a call-back may drop its last other
        // reference, and sequence_ points into the manager.
        RefPtr<AnimationManager> manager(manager_.get());
        if (!manager || finished_) return;
        const double now = t >= 1 ? duration_ : elapsed_;
        const auto& events = sequence_->events;
        // One long step fires every event it passed, in order: a step from 0 to 0.5 fires events
        // at 0.1 and 0.3. The loop stops at the first later event, so events must be sorted by
        // time.
        while (nextEvent_ < events.size() && events[nextEvent_].time <= now + kEpsilon) {
            // The index moves on before the event fires, so an update made from within the
            // call-back would not fire it twice.
            const SequenceEvent& e = events[nextEvent_++];
            if (e.kind == SequenceEvent::Kind::Sound) {
                AudioEngine::play2d(e.name, false, e.volume);
            } else if (e.callback) {
                auto fn = e.callback;  // the call-back may stop this sequence
                fn();
            }
            // A call-back may have stopped this sequence or started another; the remaining events
            // then belong to a dead run and are dropped.
            if (isStopped() || finished_ || manager->run_ != run_) return;
        }
        if (t >= 1) {
            // Set before the report, because sequenceEnded removes this driver and a stop() during
            // that must not count as an interruption.
            finished_ = true;
            manager->sequenceEnded(run_);
        }
    }
    void stop() override {
        Action::stop();
        if (finished_) return;
        finished_ = true;
        // Reached when the driver is stopped before its end. If the manager itself did the
        // stopping, run_ has already moved on and the report is ignored.
        if (AnimationManager* m = manager_.get()) m->sequenceInterrupted(run_);
    }

private:
    WeakPtr<AnimationManager> manager_;
    const LayoutSequence* sequence_ = nullptr;  // owned by the manager, fixed after loading
    uint64_t run_ = 0;
    size_t nextEvent_ = 0;
    bool finished_ = false;
};

}  // namespace detail

AnimationManager* AnimationManager::create(Node* root, const std::string& file) {
    auto* m = new AnimationManager();
    m->root_ = root;
    m->file_ = file;
    m->autorelease();
    return m;
}

Node* AnimationManager::getRootNode() const { return root_.get(); }

const LayoutSequence* AnimationManager::find(const std::string& name) const {
    // With duplicate names the first one wins. The pointer leads into sequences_, so it holds only
    // while that vector is unchanged.
    for (const auto& s : sequences_)
        if (s.name == name) return &s;
    return nullptr;
}

double AnimationManager::getSequenceDuration(const std::string& name) const {
    const LayoutSequence* s = find(name);
    // -1 marks an unknown name, since 0 could be a real duration.
    return s ? s->duration : -1;
}

std::vector<std::string> AnimationManager::getSequenceNames() const {
    std::vector<std::string> names;
    for (const auto& s : sequences_) names.push_back(s.name);
    return names;
}

bool AnimationManager::runAnimationsForSequenceNamed(const std::string& name) {
    // The name and the root are checked before anything is stopped, so a failed request leaves the
    // running sequence playing.
    const LayoutSequence* sequence = find(name);
    if (!sequence) {
        STAGE_LOGW("layout \"%s\": no sequence named \"%s\"; nothing runs", file_.c_str(),
                   name.c_str());
        return false;
    }
    Node* root = root_.get();
    if (!root) {
        STAGE_LOGW("layout \"%s\": sequence \"%s\" not run, the layout's root is gone",
                   file_.c_str(), name.c_str());
        return false;
    }
    // Stopping and starting actions may release the last other references to the manager or the
    // root.
    RefPtr<AnimationManager> keep(this);
    RefPtr<Node> keepRoot(root);
    stopRunningSequence();
    Trace::record("timeline", {{"name", name}});
    running_ = sequence->name;
    runningSequence_ = sequence;
    // The stop above has already raised run_ once: from 4 it goes to 5, and this run becomes 6. A
    // driver still carrying 4 matches neither.
    const uint64_t run = ++run_;
    for (const auto& track : sequence->tracks) {
        Node* node = track->node.get();
        if (!node) continue;  // removed by the game since loading
        Action* a = TrackAction::create(track);
        // Remembered so that stopRunningSequence can remove just the actions this manager started,
        // not others on the same nodes.
        active_.emplace_back(a);
        node->runAction(a);
    }
    Action* driver = detail::SequenceDriver::create(this, sequence, run);
    active_.emplace_back(driver);
    root->runAction(driver);
    return true;
}

void AnimationManager::stopRunningSequence() {
    ++run_;  // first, so the drivers stopped below see themselves as stale
    running_.clear();
    runningSequence_ = nullptr;
    // The list is moved out first, so a stop() that calls back into the manager finds active_
    // empty and cannot disturb the loop below.
    auto active = std::move(active_);
    active_.clear();
    auto& actions = Director::instance().getActionManager();
    for (auto& a : active) actions.removeAction(a.get());
}

void AnimationManager::sequenceEnded(uint64_t run) {
    if (run != run_) return;
    RefPtr<AnimationManager> keep(this);
    // Both are copied now because stopRunningSequence clears them.
    const LayoutSequence* sequence = runningSequence_;
    const std::string name = running_;
    // Tracks have ended too unless their node was paused; none may outlive its sequence.
    stopRunningSequence();
    lastCompleted_ = name;
    // Taken after the stop, as the mark of "nothing started since". If run 6 ended, this is 7; a
    // call-back that starts another sequence moves run_ to 9, and one that merely stops moves it
    // to 8. Either way the chained sequence below is not started.
    const uint64_t afterEnd = run_;
    if (completed_) {
        // A copy is called, since the call-back may replace completed_ while it runs.
        auto cb = completed_;
        cb(name);
    }
    // A sequence that names itself as next loops.
    if (run_ == afterEnd && sequence && !sequence->next.empty())
        runAnimationsForSequenceNamed(sequence->next);
}

void AnimationManager::sequenceInterrupted(uint64_t run) {
    // An interrupted run stops its remaining tracks but neither calls completed_, nor sets
    // lastCompleted_, nor starts the next sequence.
    if (run != run_) return;
    RefPtr<AnimationManager> keep(this);
    stopRunningSequence();
}

// --- LayoutAnimations -------------------------------------------------------------------------

namespace {
// The weak root keeps the table from holding nodes alive, and the strong manager reference keeps
// the manager alive until its entry is erased.
struct Kept {
    WeakPtr<Node> root;
    RefPtr<AnimationManager> manager;
};
// Leaked on purpose: nodes may be destroyed during process exit, after static destructors.
std::unordered_map<const Node*, Kept>& kept() {
    static auto* k = new std::unordered_map<const Node*, Kept>();
    return *k;
}
void sweep() {
    auto& k = kept();
    for (auto it = k.begin(); it != k.end();) {
        // Erasing an entry releases its manager; erase returns the next iterator, as the old one
        // is no longer valid.
        if (it->second.root.expired())
            it = k.erase(it);
        else
            ++it;
    }
}
}  // namespace

AnimationManager* LayoutAnimations::of(const Node* node) {
    auto& k = kept();
    // Walks from the node up through its parents, so the nearest attached root wins when one
    // layout is nested in another.
    for (const Node* n = node; n; n = n->getParent()) {
        auto it = k.find(n);
        if (it == k.end()) continue;
        // A dead root's address may have been reused by the node asked about.
        if (it->second.root.get() == n) return it->second.manager.get();
        // The entry belonged to a dead node, so it is dropped and the search goes on with the
        // parent.
        k.erase(it);
    }
    return nullptr;
}

void LayoutAnimations::attach(Node* root, AnimationManager* manager) {
    if (!root || !manager) return;
    // Clears entries of dead roots at each attach, which keeps the table from growing as layouts
    // come and go. Attaching to the same root again replaces its manager.
    sweep();
    kept()[root] = Kept{WeakPtr<Node>(root), RefPtr<AnimationManager>(manager)};
}

size_t LayoutAnimations::count() {
    // Swept first so that only roots still alive are counted.
    sweep();
    return kept().size();
}

}  // namespace stage
