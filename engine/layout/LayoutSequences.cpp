// Named animation sequences: tracks, keyframes, events and their chaining.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "assets/FileUtils.h"
#include "assets/ParticleDefinition.h"
#include "assets/SpriteFrameCache.h"
#include "base/Log.h"
#include "base/Trace.h"
#include "layout/LayoutBuilder.h"
#include "runtime/Director.h"
#include "scene/Button.h"
#include "scene/ClippingNode.h"
#include "scene/Label.h"
#include "scene/Node.h"
#include "scene/ParticleEmitter.h"
#include "scene/ProgressBar.h"
#include "scene/Scene.h"
#include "scene/ScrollView.h"
#include "scene/Sprite.h"

namespace stage::layout_detail {

// --- sequences -------------------------------------------------------------------------------

Node* Builder::findNode(const std::string& address) const {
    // An id match on the whole address wins; a miss is walked as a path of names from the root.
    if (auto it = ids_.find(address); it != ids_.end()) return it->second;
    Node* n = root_.get();
    size_t start = 0;
    // "panel/title" first yields "panel" and moves start to 6, then yields "title" and moves start
    // to the address length, which ends the loop. A step without a match makes n null, and null is
    // returned. An empty address skips the loop and gives the root.
    while (n && start < address.size()) {
        size_t slash = address.find('/', start);
        std::string step =
            address.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? address.size() : slash + 1;
        // Empty steps are skipped, so "/a//b" finds the same node as "a/b".
        if (step.empty()) continue;
        Node* from = n;
        // A step below a ScrollView is looked up in its container, so addresses leave the
        // container out. The switch happens only when another step follows: an address that ends
        // at the ScrollView returns the ScrollView itself.
        if (auto* sv = dynamic_cast<ScrollView*>(n); sv && sv->getContainer())
            from = sv->getContainer();
        n = from->getChildByName(step);
    }
    return n;
}

// The property decides which fields of `out` are filled: x and y for position and scale, x alone
// for rotation and opacity, x, y and z for color, `on` for visible, `text` for frame. Fields a
// property doesn't use are left as they were, so a reader of the value has to know the track's
// property.
bool Builder::readKeyframeValue(TrackProperty p, const JValue& v, const std::string& ptr,
                                KeyframeValue& out) {
    switch (p) {
        case TrackProperty::Position:
            return pair(v, ptr, out.x, out.y);
        case TrackProperty::Scale:
            return scale(v, ptr, out.x, out.y);
        case TrackProperty::Rotation:
            return number(v, ptr, out.x);
        case TrackProperty::Opacity:
            return byte(v, ptr, out.x);
        case TrackProperty::Visible:
            return boolean(v, ptr, out.on);
        case TrackProperty::Frame:
            return nonEmptyText(v, ptr, out.text);
        case TrackProperty::Color: {
            // The temporary array keeps `out` untouched when the colour is refused.
            float rgb[3];
            if (!color(v, ptr, rgb)) return false;
            out.x = rgb[0];
            out.y = rgb[1];
            out.z = rgb[2];
            return true;
        }
    }
    return false;
}

// `latest` is raised to the greatest key time seen and is not reset here, so the caller passes in
// 0. `out` is assigned only after the whole track has been read. Nodes are looked up while
// reading, so the node tree and ids_ have to be built before this runs.
bool Builder::readTrack(const JValue& v, const std::string& ptr, double& latest,
                        std::shared_ptr<SequenceTrack>& out) {
    if (!object(v, ptr) || !checkKeys(v, ptr, {"node", "property", "keyframes"}, {}, "a track"))
        return false;
    auto track = std::make_shared<SequenceTrack>();
    const JValue* nodeRef = member(v, "node");
    const JValue* property = member(v, "property");
    const JValue* keyframes = member(v, "keyframes");
    if (!nodeRef) return fail(ptr, "a track needs \"node\"");
    if (!property) return fail(ptr, "a track needs \"property\"");
    if (!keyframes) return fail(ptr, "a track needs \"keyframes\"");
    std::string address;
    if (!text(*nodeRef, at(ptr, "node"), address)) return false;
    Node* node = findNode(address);
    if (!node)
        return fail(at(ptr, "node"), "no node has the id or name path \"%s\"", address.c_str());
    size_t pi = 0;
    // The index of the matched word is cast straight to TrackProperty, so this list must keep the
    // order of the enumerators. "rotation", for example, is index 2.
    if (!choice(*property, at(ptr, "property"),
                {"position", "scale", "rotation", "opacity", "visible", "color", "frame"}, pi))
        return false;
    track->property = TrackProperty(pi);
    // The dynamic_cast also accepts classes derived from Sprite.
    if (track->property == TrackProperty::Frame && !dynamic_cast<Sprite*>(node))
        return fail(at(ptr, "property"), "a \"frame\" track needs a Sprite node, not a %s",
                    node->kindName());
    track->node = node;
    // Set only for position tracks: a rotation track on a node in percentPositioned_ keeps false.
    track->percentPosition =
        track->property == TrackProperty::Position && percentPositioned_.count(node);

    const std::string kptr = at(ptr, "keyframes");
    // readSequences relies on the array not being empty: it subtracts 1 from the keyframe count to
    // point at the last key, which would wrap round at zero.
    if (!keyframes->IsArray() || keyframes->Empty())
        return fail(kptr, "expected a non-empty array of keyframes");
    for (rapidjson::SizeType i = 0; i < keyframes->Size(); ++i) {
        const JValue& k = (*keyframes)[i];
        const std::string p = at(kptr, i);
        if (!object(k, p) || !checkKeys(k, p, {"time", "value", "easing"}, {}, "a keyframe"))
            return false;
        Keyframe key;
        const JValue* time = member(k, "time");
        const JValue* value = member(k, "value");
        if (!time) return fail(p, "a keyframe needs \"time\"");
        if (!value) return fail(p, "a keyframe needs \"value\"");
        if (!nonNegative(*time, at(p, "time"), key.time)) return false;
        // Equal times are accepted: 0, 0.5, 0.5, 1 passes, while 0, 0.5, 0.4 is refused. Keys are
        // thus stored in time order without sorting.
        if (!track->keyframes.empty() && key.time < track->keyframes.back().time)
            return fail(at(p, "time"), "keyframe times must not decrease (%g after %g)", key.time,
                        track->keyframes.back().time);
        if (!readKeyframeValue(track->property, *value, at(p, "value"), key.value)) return false;
        // A key without "easing" keeps the default of Keyframe. As with the property, the word's
        // index becomes the enumerator, so the order of the list matters.
        if (const JValue* e = member(k, "easing")) {
            size_t ei = 0;
            if (!choice(*e, at(p, "easing"), {"linear", "in", "out", "inOut", "instant"}, ei))
                return false;
            key.easing = Easing(ei);
        }
        latest = std::max(latest, key.time);
        track->keyframes.push_back(std::move(key));
    }
    out = std::move(track);
    return true;
}

// Reads in two passes, because "next" may name a sequence that comes later in the array. Sequences
// are appended to sequences_ while nextPtrs grows beside it, and the second pass uses one index
// for both, so sequences_ has to be empty on entry. On failure, the sequences already read stay in
// sequences_.
bool Builder::readSequences(const JValue& doc) {
    if (const JValue* seqs = member(doc, "sequences")) {
        if (!array(*seqs, "/sequences")) return false;
        std::vector<std::string> nextPtrs;
        for (rapidjson::SizeType si = 0; si < seqs->Size(); ++si) {
            const JValue& s = (*seqs)[si];
            const std::string ptr = at("/sequences", si);
            if (!object(s, ptr) ||
                !checkKeys(s, ptr, {"name", "duration", "tracks", "callbacks", "sounds", "next"},
                           {}, "a sequence"))
                return false;
            LayoutSequence seq;
            const JValue* name = member(s, "name");
            if (!name) return fail(ptr, "a sequence needs \"name\"");
            if (!nonEmptyText(*name, at(ptr, "name"), seq.name)) return false;
            // "next" and "autoPlay" refer to sequences by name, so a duplicate would make those
            // references ambiguous.
            for (const auto& other : sequences_)
                if (other.name == seq.name)
                    return fail(at(ptr, "name"), "a second sequence named \"%s\"",
                                seq.name.c_str());
            // The latest time of any key, call-back or sound; it becomes the duration when the
            // layout gives none.
            double latest = 0;
            std::vector<std::pair<std::string, double>>
                times;  // (pointer, time) to check against the duration
            if (const JValue* tracks = member(s, "tracks")) {
                const std::string tptr = at(ptr, "tracks");
                if (!array(*tracks, tptr)) return false;
                for (rapidjson::SizeType ti = 0; ti < tracks->Size(); ++ti) {
                    std::shared_ptr<SequenceTrack> track;
                    double trackLatest = 0;
                    if (!readTrack((*tracks)[ti], at(tptr, ti), trackLatest, track)) return false;
                    // Key times don't decrease, so the track's latest time belongs to its last
                    // key, and an error about the duration can point there. A track with three
                    // keys is reported at ".../keyframes/2/time".
                    const std::string last =
                        at(at(at(tptr, ti), "keyframes"), track->keyframes.size() - 1);
                    times.emplace_back(at(last, "time"), trackLatest);
                    latest = std::max(latest, trackLatest);
                    seq.tracks.push_back(std::move(track));
                }
            }
            if (const JValue* cbs = member(s, "callbacks")) {
                const std::string cptr = at(ptr, "callbacks");
                if (!array(*cbs, cptr)) return false;
                for (rapidjson::SizeType ci = 0; ci < cbs->Size(); ++ci) {
                    const JValue& c = (*cbs)[ci];
                    const std::string p = at(cptr, ci);
                    if (!object(c, p) ||
                        !checkKeys(c, p, {"time", "handler", "target"}, {}, "a call-back"))
                        return false;
                    SequenceEvent e;
                    e.kind = SequenceEvent::Kind::Callback;
                    const JValue* time = member(c, "time");
                    const JValue* handler = member(c, "handler");
                    if (!time) return fail(p, "a call-back needs \"time\"");
                    if (!handler) return fail(p, "a call-back needs \"handler\"");
                    if (!nonNegative(*time, at(p, "time"), e.time)) return false;
                    if (!nonEmptyText(*handler, at(p, "handler"), e.name)) return false;
                    // Index 1 is "owner", the choice when "target" is absent.
                    size_t target = 1;
                    if (const JValue* t = member(c, "target");
                        t && !choice(*t, at(p, "target"), {"root", "owner"}, target))
                        return false;
                    // Stores positions instead of pointers, since both vectors still grow. Each
                    // size is taken before the push, so it equals the index the item is about to
                    // get: the second call-back of the third sequence is recorded as 2 and 1.
                    // Reordering the events afterwards would make the index name a different one.
                    // The last field is true for the root, which also stands in when there is no
                    // owner.
                    callbacks_.push_back({sequences_.size(), seq.events.size(), at(p, "handler"),
                                          target == 0 || !owner_});
                    times.emplace_back(at(p, "time"), e.time);
                    latest = std::max(latest, e.time);
                    seq.events.push_back(std::move(e));
                }
            }
            // Sounds go into the same event list, behind the call-backs, so the list as a whole is
            // not in time order.
            if (const JValue* sounds = member(s, "sounds")) {
                const std::string sptr = at(ptr, "sounds");
                if (!array(*sounds, sptr)) return false;
                for (rapidjson::SizeType k = 0; k < sounds->Size(); ++k) {
                    const JValue& so = (*sounds)[k];
                    const std::string p = at(sptr, k);
                    if (!object(so, p) ||
                        !checkKeys(so, p, {"time", "file", "volume"}, {}, "a sound"))
                        return false;
                    SequenceEvent e;
                    e.kind = SequenceEvent::Kind::Sound;
                    const JValue* time = member(so, "time");
                    const JValue* f = member(so, "file");
                    if (!time) return fail(p, "a sound needs \"time\"");
                    if (!f) return fail(p, "a sound needs \"file\"");
                    if (!nonNegative(*time, at(p, "time"), e.time)) return false;
                    if (!nonEmptyText(*f, at(p, "file"), e.name)) return false;
                    // Without "volume" the event keeps the default of SequenceEvent.
                    if (const JValue* vol = member(so, "volume")) {
                        if (!number(*vol, at(p, "volume"), e.volume)) return false;
                        if (e.volume < 0 || e.volume > 1)
                            return fail(at(p, "volume"), "expected a number from 0 to 1");
                    }
                    times.emplace_back(at(p, "time"), e.time);
                    latest = std::max(latest, e.time);
                    seq.events.push_back(std::move(e));
                }
            }
            // With a last key at 1.2 and a sound at 1.5, the duration is 1.5 unless the layout
            // gives one.
            seq.duration = latest;
            if (const JValue* d = member(s, "duration")) {
                if (!nonNegative(*d, at(ptr, "duration"), seq.duration)) return false;
                // A given duration may be longer than the content but not shorter, apart from the
                // tolerance kEpsilon. With a duration of 1, an event at 1.5 fails, and the error
                // points at that event instead of at "duration".
                for (const auto& [p, t] : times)
                    if (t > seq.duration + Action::kEpsilon)
                        return fail(p, "%g s is after the end of the sequence (%g s)", t,
                                    seq.duration);
            }
            // An entry is added even without "next", so that nextPtrs[i] keeps belonging to
            // sequences_[i].
            nextPtrs.push_back({});
            if (const JValue* next = member(s, "next")) {
                nextPtrs.back() = at(ptr, "next");
                if (!nonEmptyText(*next, nextPtrs.back(), seq.next)) return false;
            }
            sequences_.push_back(std::move(seq));
        }
        for (size_t i = 0; i < sequences_.size(); ++i) {
            const std::string& next = sequences_[i].next;
            if (next.empty()) continue;
            // A sequence may name itself, which passes as long as its duration is above kEpsilon.
            auto target = std::find_if(sequences_.begin(), sequences_.end(),
                                       [&](const LayoutSequence& s) { return s.name == next; });
            if (target == sequences_.end())
                return fail(nextPtrs[i], "no sequence named \"%s\"", next.c_str());
            // A chain of zero-length sequences that comes back on itself would never let a frame
            // end.
            size_t cur = i, steps = 0;
            while (sequences_[cur].duration <= Action::kEpsilon && !sequences_[cur].next.empty() &&
                   steps <= sequences_.size()) {
                const std::string& n = sequences_[cur].next;
                cur = size_t(std::find_if(sequences_.begin(), sequences_.end(),
                                          [&](const LayoutSequence& s) { return s.name == n; }) -
                             sequences_.begin());
                ++steps;
            }
            // Two zero-length sequences that name each other bring steps to 3, more than the two
            // that exist, which can only come from visiting one again. A sequence with a real
            // duration stops the walk, so loops through it are allowed.
            if (steps > sequences_.size())
                return fail(nextPtrs[i], "sequences of no duration chain round in a loop");
        }
    }
    // Handled outside the "sequences" block, so "autoPlay" in a layout without sequences is
    // refused as an unknown name.
    if (const JValue* autoPlay = member(doc, "autoPlay")) {
        std::string name;
        if (!nonEmptyText(*autoPlay, "/autoPlay", name)) return false;
        if (std::none_of(sequences_.begin(), sequences_.end(),
                         [&](const LayoutSequence& s) { return s.name == name; }))
            return fail("/autoPlay", "no sequence named \"%s\"", name.c_str());
        animations_->setAutoPlaySequenceName(name);
    }
    return true;
}

}  // namespace stage::layout_detail
