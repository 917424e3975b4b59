/*
 * Turns a JSON layout into a tree of scene nodes with keyframe sequences, and ties names in it to
 * C++ objects. The first phase walks the document, makes the nodes, reads the sequences and stops
 * at the first fault, which yields a null result. The second phase begins when the whole document
 * has been accepted: it resolves members, button handlers and call-backs on their targets, hands
 * the sequences to the animation manager, starts the auto-play one and then notifies the load
 * listeners. One Builder carries the state both phases share for a single load. Pictures, frames,
 * fonts and particle definitions that cannot be found bring a warning, not a failure.
 */
#include "layout/LayoutReader.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "assets/FileUtils.h"
#include "assets/ParticleDefinition.h"
#include "assets/SpriteFrameCache.h"
#include "base/Log.h"
#include "base/Trace.h"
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

namespace stage {

namespace {

using JValue = rapidjson::Value;

// The engine kinds a layout node can rest on. The kind picks the keys a node may have and the
// setters applied to it. A new kind needs an entry in kindNamed, kindText, inferKind, isKind and
// kindKeys, and a case in makeEngineNode.
enum class Kind {
    Node,
    Layer,
    LayerColor,
    Sprite,
    Label,
    Button,
    ProgressBar,
    ScrollView,
    ClippingNode,
    ParticleEmitter
};

// The match is exact and case-sensitive, and an unknown name gives nullopt. buildNode takes the
// value directly, so the engine class names and the baseKind names held by the loader library have
// to be spelled as in this map.
std::optional<Kind> kindNamed(const std::string& n) {
    static const std::map<std::string, Kind> kinds = {
        {"Node", Kind::Node},
        {"Layer", Kind::Layer},
        {"LayerColor", Kind::LayerColor},
        {"Sprite", Kind::Sprite},
        {"Label", Kind::Label},
        {"Button", Kind::Button},
        {"ProgressBar", Kind::ProgressBar},
        {"ScrollView", Kind::ScrollView},
        {"ClippingNode", Kind::ClippingNode},
        {"ParticleEmitter", Kind::ParticleEmitter}};
    auto it = kinds.find(n);
    if (it == kinds.end()) return std::nullopt;
    return it->second;
}

// The inverse of kindNamed, used for the wording of messages.
const char* kindText(Kind k) {
    switch (k) {
        case Kind::Node: return "Node";
        case Kind::Layer: return "Layer";
        case Kind::LayerColor: return "LayerColor";
        case Kind::Sprite: return "Sprite";
        case Kind::Label: return "Label";
        case Kind::Button: return "Button";
        case Kind::ProgressBar: return "ProgressBar";
        case Kind::ScrollView: return "ScrollView";
        case Kind::ClippingNode: return "ClippingNode";
        case Kind::ParticleEmitter: return "ParticleEmitter";
    }
    // Reached only by a value that is none of the enumerators.
    return "Node";
}

// The most derived engine kind of a node a custom loader made.
Kind inferKind(Node* n) {
    // The first match wins, so a derived class has to be tested before its base. Tested the other
    // way round, a node of the derived class would be taken for the base and lose its own keys.
    if (dynamic_cast<LayerColor*>(n)) return Kind::LayerColor;
    if (dynamic_cast<Layer*>(n)) return Kind::Layer;
    // A ProgressBar is also a Sprite (applyKind passes one to setPicture), so it must come before
    // the Sprite test. Otherwise a bar made by a custom loader would have "percent" refused as an
    // unknown key.
    if (dynamic_cast<ProgressBar*>(n)) return Kind::ProgressBar;
    if (dynamic_cast<Sprite*>(n)) return Kind::Sprite;
    if (dynamic_cast<Button*>(n)) return Kind::Button;
    if (dynamic_cast<Label*>(n)) return Kind::Label;
    if (dynamic_cast<ScrollView*>(n)) return Kind::ScrollView;
    if (dynamic_cast<ClippingNode*>(n)) return Kind::ClippingNode;
    if (dynamic_cast<ParticleEmitter*>(n)) return Kind::ParticleEmitter;
    return Kind::Node;
}

// Accepts subclasses too. A loader that declares the base kind Sprite may return a ProgressBar,
// but the node is then handled as a Sprite and takes the Sprite keys, not "bar" or "percent".
// buildNode relies on this test before applyKind uses static_cast.
bool isKind(Node* n, Kind k) {
    switch (k) {
        case Kind::Node: return true;
        case Kind::Layer: return dynamic_cast<Layer*>(n) != nullptr;
        case Kind::LayerColor: return dynamic_cast<LayerColor*>(n) != nullptr;
        case Kind::Sprite: return dynamic_cast<Sprite*>(n) != nullptr;
        case Kind::Label: return dynamic_cast<Label*>(n) != nullptr;
        case Kind::Button: return dynamic_cast<Button*>(n) != nullptr;
        case Kind::ProgressBar: return dynamic_cast<ProgressBar*>(n) != nullptr;
        case Kind::ScrollView: return dynamic_cast<ScrollView*>(n) != nullptr;
        case Kind::ClippingNode: return dynamic_cast<ClippingNode*>(n) != nullptr;
        case Kind::ParticleEmitter: return dynamic_cast<ParticleEmitter*>(n) != nullptr;
    }
    return false;
}

using Keys = std::initializer_list<const char*>;

// Keys accepted on a node of any kind. Listing a key here merely stops checkKeys from refusing it;
// the reading is done elsewhere. "class", "member", "memberTarget" and "children" are read in
// buildNode, the others in applyCommon, so a new key needs a change there as well.
const Keys kCommonKeys = {"class",       "id",         "name",     "tag",      "z",
                          "position",    "positionType", "anchor", "size",     "sizeType",
                          "scale",       "rotation",   "opacity",  "color",    "visible",
                          "ignoreAnchor", "cascadeOpacity", "cascadeColor", "member",
                          "memberTarget", "children"};

// Keys of each kind. Creation-time keys ("font", "definition") exist only for the engine kind
// itself, since a custom class's node is made by its loader.
Keys kindKeys(Kind k, bool engine) {
    // These lists are static because an initializer_list does not own its elements: a copy refers
    // to the same array, which lives as long as the list it initialised. With plain locals the
    // returned list would refer to an array that is gone.
    static const Keys none = {};
    static const Keys sprite = {"picture", "frame", "flipX", "flipY", "blend"};
    static const Keys bar = {"bar", "percent", "vertical"};
    static const Keys labelEngine = {"font", "text", "align", "maxWidth"};
    static const Keys labelCustom = {"text", "align", "maxWidth"};
    static const Keys button = {"normal",  "pressed",         "disabled",     "handler",
                                "events",  "enabled",         "zoomOnTouchDown", "preferredSize"};
    // "viewSize" is listed for both uses: makeEngineNode needs it to create an engine ScrollView,
    // and applyKind sets it on one made by a custom loader.
    static const Keys scroll = {"viewSize", "direction", "containerSize"};
    static const Keys clip = {"stencil", "threshold", "inverted"};
    static const Keys particleEngine = {"definition"};
    switch (k) {
        case Kind::Sprite: return sprite;
        case Kind::ProgressBar: return bar;
        case Kind::Label: return engine ? labelEngine : labelCustom;
        case Kind::Button: return button;
        case Kind::ScrollView: return scroll;
        case Kind::ClippingNode: return clip;
        case Kind::ParticleEmitter: return engine ? particleEngine : none;
        // Node, Layer and LayerColor have no keys beyond the common ones.
        default: return none;
    }
}

bool inKeys(const Keys& keys, const char* key) {
    return std::any_of(keys.begin(), keys.end(),
                       [&](const char* k) { return std::strcmp(k, key) == 0; });
}

// RFC 6901 reference token.
std::string token(const std::string& key) {
    // Escapes one character at a time, so the "~" of an escape just written is not escaped again:
    // "a/b~c" becomes "a~1b~0c".
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// Pointers are built up on the way down, so a message can name the exact place: at("/root",
// "children") gives "/root/children", and the index overload then gives "/root/children/2".
std::string at(const std::string& ptr, const char* key) { return ptr + "/" + token(key); }
std::string at(const std::string& ptr, size_t index) { return ptr + "/" + std::to_string(index); }

// Null means that the key is absent. A key whose value is JSON null is present, gives a non-null
// pointer and then fails the type check of its reader. The value must already be known to be an
// object, and the pointer refers into the document, so it is good only while the document lives
// unchanged.
const JValue* member(const JValue& obj, const char* key) {
    auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

// One node made in the first phase, with what the second phase does for it.
struct Built {
    // A counted reference, so the node lasts until the Builder goes, even if it is not attached to
    // a parent.
    RefPtr<Node> node;
    // JSON pointer of the node, kept because bind() still needs it for its warnings after the walk
    // is over.
    std::string ptr;
    bool custom = false;
    Ref* target = nullptr;  // binding target of its member and handler
    // Empty when the node has no "member" key, and bind() then skips the binding.
    std::string member;
    Button* button = nullptr;  // with a handler to resolve
    // The name to resolve; it has a meaning only while button is set.
    std::string handler;
    // ControlEvent bits or-ed together, the mask the resolved handler is added with.
    unsigned events = 0;
};

// A sequence call-back whose handler is looked up in the second phase. It refers to its event by
// index, since sequences_ and the event lists grow while the document is read and growth may move
// their elements.
struct PendingCallback {
    // Position in sequences_, and position in that sequence's events in the order they were read.
    // The second index is right only until run() sorts the events, so bind() has to come first.
    size_t sequence, event;
    std::string ptr;
    bool toRoot;  // "target": "root", or no owner was given
};

// State for one load. Nothing here is reset, so a second text needs a new Builder. The readers
// that return bool share one convention: false means fail() has already reported the fault, and
// the caller just returns false in turn.
class Builder {
public:
    // The owner may be null. It and the library are held without ownership, so both must outlive
    // the call to run().
    Builder(const std::string& file, Ref* owner, NodeLoaderLibrary& library)
        : file_(file), owner_(owner), library_(library) {}

    Node* run(const std::string& text);

private:
    // --- reporting ---------------------------------------------------------------------------
    bool fail(const std::string& ptr, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    // The format attribute counts the hidden this as argument 1, so the format string is argument
    // 3 and the values start at 4. It lets the compiler check the arguments of callers against
    // their format.
    void warn(const std::string& ptr, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    std::string describe(const char* fmt, va_list args);

    // --- typed values ------------------------------------------------------------------------
    bool number(const JValue& v, const std::string& ptr, float& out);
    // Times are read through this overload, so that comparisons between keyframes and durations
    // are made in double.
    bool number(const JValue& v, const std::string& ptr, double& out);
    bool nonNegative(const JValue& v, const std::string& ptr, double& out);
    bool integer(const JValue& v, const std::string& ptr, int& out);
    bool byte(const JValue& v, const std::string& ptr, float& out);
    bool boolean(const JValue& v, const std::string& ptr, bool& out);
    bool text(const JValue& v, const std::string& ptr, std::string& out);
    bool nonEmptyText(const JValue& v, const std::string& ptr, std::string& out);
    bool pair(const JValue& v, const std::string& ptr, float& a, float& b);
    bool color(const JValue& v, const std::string& ptr, float rgb[3]);
    bool scale(const JValue& v, const std::string& ptr, float& sx, float& sy);
    bool choice(const JValue& v, const std::string& ptr, Keys names, size_t& index);
    bool object(const JValue& v, const std::string& ptr);
    bool array(const JValue& v, const std::string& ptr);
    bool checkKeys(const JValue& obj, const std::string& ptr, Keys a, Keys b, const char* what);

    // --- the tree ----------------------------------------------------------------------------
    bool buildNode(const JValue& v, const std::string& ptr, Node* parent, bool attach,
                   Node* enclosingCustom, Node** out);
    bool makeEngineNode(Kind kind, const JValue& v, const std::string& ptr, Node** out);
    bool applyKind(Kind kind, bool engine, const JValue& v, const std::string& ptr, Node* node,
                   Built& built, Node* enclosingCustom);
    bool applyCommon(const JValue& v, const std::string& ptr, Node* node, Node* parent);
    Ref* bindingTarget(const std::string& memberTarget, Node* node, Node* enclosingCustom) const;
    void setPicture(Sprite* s, const std::string& picture, const std::string& ptr);

    // --- sequences ---------------------------------------------------------------------------
    bool readSequences(const JValue& doc);
    bool readTrack(const JValue& v, const std::string& ptr, double& latest,
                   std::shared_ptr<SequenceTrack>& out);
    bool readKeyframeValue(TrackProperty p, const JValue& v, const std::string& ptr,
                           KeyframeValue& out);
    Node* findNode(const std::string& address) const;

    // --- second phase ------------------------------------------------------------------------
    void bind();

    std::string file_;
    Ref* owner_;
    NodeLoaderLibrary& library_;
    // Set by the first fail() and not cleared again, so later faults stay silent.
    bool failed_ = false;

    // Set by buildNode as soon as the first node exists, before its keys and children are read,
    // because bindings further down may name the root as their target.
    RefPtr<Node> root_;
    std::vector<Built> built_;             // pre-order
    // Custom nodes, each added after its children are done; run() notifies listeners in this
    // order.
    std::vector<Node*> customPostOrder_;  // innermost first
    // Ids are unique over the whole layout, stencils included. They are used while sequences are
    // read, to find the node of a track.
    std::map<std::string, Node*> ids_;
    // Nodes with "positionType": "percent", so that a position track on one of them can be marked
    // as holding percentages too.
    std::set<const Node*> percentPositioned_;
    // Created between the tree and the sequences: it needs the root, and readSequences stores the
    // auto-play name in it.
    RefPtr<AnimationManager> animations_;
    // Sequences wait here until the document has been accepted and bind() has filled in their
    // call-backs; run() then moves them to the manager.
    std::vector<LayoutSequence> sequences_;
    std::vector<PendingCallback> callbacks_;
};

// --- reporting -------------------------------------------------------------------------------

std::string Builder::describe(const char* fmt, va_list args) {
    // vsnprintf cuts longer text to 511 characters and the terminator, so a long list of choices
    // shortens the message but cannot overrun the buffer.
    char buf[512];
    vsnprintf(buf, sizeof buf, fmt, args);
    return buf;
}

// Returns false on each path, so a caller can write "return fail(...)". It does not stop the walk
// itself; that depends on callers passing the false up.
bool Builder::fail(const std::string& ptr, const char* fmt, ...) {
    if (failed_) return false;  // only the first fault is reported
    failed_ = true;
    va_list args;
    va_start(args, fmt);
    std::string what = describe(fmt, args);
    va_end(args);
    STAGE_LOGE("layout \"%s\" at \"%s\": %s; the layout is not loaded", file_.c_str(),
               ptr.c_str(), what.c_str());
    return false;
}

// Leaves failed_ alone, so the load goes on. A warning from the first phase may therefore be
// followed by a fault that rejects the layout.
void Builder::warn(const std::string& ptr, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string what = describe(fmt, args);
    va_end(args);
    STAGE_LOGW("layout \"%s\" at \"%s\": %s", file_.c_str(), ptr.c_str(), what.c_str());
}

// --- typed values ----------------------------------------------------------------------------

bool Builder::number(const JValue& v, const std::string& ptr, double& out) {
    // Whole numbers pass as well as fractions, so both 3 and 3.5 are good.
    if (!v.IsNumber()) return fail(ptr, "expected a number");
    out = v.GetDouble();
    return true;
}

bool Builder::number(const JValue& v, const std::string& ptr, float& out) {
    double d = 0;
    // The double argument selects the other overload, which does the type check and the reporting.
    if (!number(v, ptr, d)) return false;
    out = float(d);
    return true;
}

// Zero is allowed. On a negative number out has already been overwritten, so callers must not use
// it after a false.
bool Builder::nonNegative(const JValue& v, const std::string& ptr, double& out) {
    if (!number(v, ptr, out)) return false;
    if (out < 0) return fail(ptr, "expected a number of 0 or more");
    return true;
}

// IsInt holds only for numbers written as integers that fit an int: 3.0 is refused, and so is
// 3000000000.
bool Builder::integer(const JValue& v, const std::string& ptr, int& out) {
    if (!v.IsInt()) return fail(ptr, "expected an integer");
    out = v.GetInt();
    return true;
}

// The result is a float because colour channels and opacity share the float fields of a keyframe
// value. Whole numbers from 0 to 255 are exact in a float, so casting back to uint8_t loses
// nothing.
bool Builder::byte(const JValue& v, const std::string& ptr, float& out) {
    if (!v.IsInt() || v.GetInt() < 0 || v.GetInt() > 255)
        return fail(ptr, "expected an integer from 0 to 255");
    out = float(v.GetInt());
    return true;
}

bool Builder::boolean(const JValue& v, const std::string& ptr, bool& out) {
    if (!v.IsBool()) return fail(ptr, "expected true or false");
    out = v.GetBool();
    return true;
}

bool Builder::text(const JValue& v, const std::string& ptr, std::string& out) {
    if (!v.IsString()) return fail(ptr, "expected a string");
    // The length is passed along, so an escaped zero character inside the string does not cut it
    // short.
    out.assign(v.GetString(), v.GetStringLength());
    return true;
}

bool Builder::nonEmptyText(const JValue& v, const std::string& ptr, std::string& out) {
    if (!text(v, ptr, out)) return false;
    if (out.empty()) return fail(ptr, "expected a non-empty string");
    return true;
}

bool Builder::pair(const JValue& v, const std::string& ptr, float& a, float& b) {
    // The size is tested before the elements are touched; the order matters, since indexing past
    // the end of a RapidJSON array is not allowed.
    if (!v.IsArray() || v.Size() != 2 || !v[0].IsNumber() || !v[1].IsNumber())
        return fail(ptr, "expected an array of two numbers");
    a = float(v[0].GetDouble());
    b = float(v[1].GetDouble());
    return true;
}

// A bad channel is reported at its own index, for example ".../color/1" for green. Channels before
// it have then already been written to rgb.
bool Builder::color(const JValue& v, const std::string& ptr, float rgb[3]) {
    if (!v.IsArray() || v.Size() != 3) return fail(ptr, "expected [r, g, b], integers from 0 to 255");
    for (rapidjson::SizeType i = 0; i < 3; ++i)
        if (!byte(v[i], at(ptr, i), rgb[i])) return false;
    return true;
}

// A single number is a uniform scale: 2 sets sx and sy to 2, while [2, 1] sets them apart.
bool Builder::scale(const JValue& v, const std::string& ptr, float& sx, float& sy) {
    if (v.IsNumber()) {
        sx = sy = float(v.GetDouble());
        return true;
    }
    if (v.IsArray()) return pair(v, ptr, sx, sy);
    return fail(ptr, "expected a number or an array of two numbers");
}

// Gives the position of the string in names, which callers turn into an enum value or look up in a
// parallel table. The order of names is therefore part of the contract: with {"left", "center",
// "right"}, "right" gives 2. On failure index keeps its value.
bool Builder::choice(const JValue& v, const std::string& ptr, Keys names, size_t& index) {
    std::string s;
    if (!v.IsString()) return fail(ptr, "expected a string");
    s.assign(v.GetString(), v.GetStringLength());
    size_t i = 0;
    for (const char* n : names) {
        if (s == n) {
            index = i;
            return true;
        }
        ++i;
    }
    // Builds the quoted, comma-separated list of accepted names, so the message tells the writer
    // of the layout what would have been valid.
    std::string list;
    for (const char* n : names) list += std::string(list.empty() ? "" : ", ") + "\"" + n + "\"";
    return fail(ptr, "\"%s\" is not one of %s", s.c_str(), list.c_str());
}

// The short-circuit means fail() runs, and reports, only when the value is not an object.
bool Builder::object(const JValue& v, const std::string& ptr) {
    return v.IsObject() || fail(ptr, "expected an object");
}

bool Builder::array(const JValue& v, const std::string& ptr) {
    return v.IsArray() || fail(ptr, "expected an array");
}

// Keys beginning with "_" are notes for people and are skipped.
bool Builder::checkKeys(const JValue& obj, const std::string& ptr, Keys a, Keys b,
                        const char* what) {
    // The value must be an object, so callers test that first. A key passes when it is in either
    // list; callers with one list give an empty second one.
    std::set<std::string> seen;
    for (auto it = obj.MemberBegin(); it != obj.MemberEnd(); ++it) {
        std::string key(it->name.GetString(), it->name.GetStringLength());
        // RapidJSON keeps repeated members and FindMember returns the first, so without this test
        // a second value would be dropped silently. The test comes before the "_" rule, so two
        // notes with the same name are refused as well.
        if (!seen.insert(key).second) return fail(at(ptr, key.c_str()), "duplicate key");
        // An empty key is skipped in the same way as a note.
        if (key.empty() || key[0] == '_') continue;
        if (!inKeys(a, key.c_str()) && !inKeys(b, key.c_str()))
            return fail(at(ptr, key.c_str()), "unknown key for %s", what);
    }
    return true;
}

// --- the tree --------------------------------------------------------------------------------

void Builder::setPicture(Sprite* s, const std::string& picture, const std::string& ptr) {
    // Here ptr already points at the key that named the picture, not at the node.
    if (!s->setTexture(picture)) warn(ptr, "picture \"%s\" not found; the node stays empty", picture.c_str());
}

// Makes a node of an engine kind, reading just the keys its factory needs as arguments; the
// remaining keys follow in applyKind and applyCommon. The node comes back unattached.
bool Builder::makeEngineNode(Kind kind, const JValue& v, const std::string& ptr, Node** out) {
    switch (kind) {
        case Kind::Node: *out = Node::create(); break;
        case Kind::Layer: *out = Layer::create(); break;
        // Starts as {0, 0, 0, 255}; "color" and "opacity" are applied later by applyCommon.
        case Kind::LayerColor: *out = LayerColor::create({0, 0, 0, 255}); break;
        case Kind::Sprite: *out = Sprite::create(); break;
        case Kind::Button: *out = Button::create(); break;
        case Kind::ProgressBar: *out = makeAutoreleased<ProgressBar>(); break;
        case Kind::ClippingNode: *out = ClippingNode::create(); break;
        // The factory takes font, text, alignment and width together, so all four are read before
        // the node is made. Only "font" is required; the others fall back to empty text, index 0
        // (left) and a width of 0.
        case Kind::Label: {
            std::string font, content;
            size_t align = 0;
            float maxWidth = 0;
            const JValue* f = member(v, "font");
            if (!f) return fail(ptr, "a Label needs \"font\"");
            if (!nonEmptyText(*f, at(ptr, "font"), font)) return false;
            // The pattern for an optional key: when it is absent the condition is false and the
            // default stays, and when it is present but of the wrong type the load fails.
            if (const JValue* t = member(v, "text"); t && !text(*t, at(ptr, "text"), content))
                return false;
            if (const JValue* a = member(v, "align");
                a && !choice(*a, at(ptr, "align"), {"left", "center", "right"}, align))
                return false;
            if (const JValue* w = member(v, "maxWidth"); w && !number(*w, at(ptr, "maxWidth"), maxWidth))
                return false;
            if (!FileUtils::instance().isFileExist(font))
                warn(at(ptr, "font"), "font \"%s\" not found; the label draws nothing", font.c_str());
            *out = Label::createWithBMFont(font, content, TextAlignment(align), maxWidth);
            break;
        }
        case Kind::ScrollView: {
            Size view;
            const JValue* s = member(v, "viewSize");
            if (!s) return fail(ptr, "a ScrollView needs \"viewSize\"");
            if (!pair(*s, at(ptr, "viewSize"), view.width, view.height)) return false;
            *out = ScrollView::create(view);
            break;
        }
        case Kind::ParticleEmitter: {
            std::string def;
            const JValue* d = member(v, "definition");
            if (!d) return fail(ptr, "a ParticleEmitter needs \"definition\"");
            if (!nonEmptyText(*d, at(ptr, "definition"), def)) return false;
            *out = ParticleEmitter::create(def);
            // A definition that cannot be read must not reach the null check at the end, which
            // would reject the layout. An empty emitter takes its place, so ids, tracks and
            // members that name this node still find one.
            if (!*out) {
                warn(at(ptr, "definition"), "particle definition \"%s\" not read; the emitter stays empty",
                     def.c_str());
                ParticleDefinition empty;
                // No room for particles and no emission rate.
                empty.maxParticles = 0;
                empty.rate = 0;
                *out = ParticleEmitter::createWithDefinition(empty);
            }
            break;
        }
    }
    // The shared check for the factories above. A null here is a fault, since the steps that
    // follow use the node.
    if (!*out) return fail(ptr, "the engine could not create a %s", kindText(kind));
    return true;
}

// Applies the keys that belong to the kind. The node must really be of that kind, as the
// static_casts depend on it: buildNode ensures this by making the node itself, by isKind or by
// inferKind. Handler details of a button go into built for the second phase. An absent key leaves
// the node's current setting as it is.
bool Builder::applyKind(Kind kind, bool engine, const JValue& v, const std::string& ptr,
                        Node* node, Built& built, Node* enclosingCustom) {
    switch (kind) {
        case Kind::Sprite: {
            auto* s = static_cast<Sprite*>(node);
            const JValue* picture = member(v, "picture");
            const JValue* frame = member(v, "frame");
            std::string name;
            // Both keys would set what the sprite shows, so giving the two is a fault, reported at
            // "frame".
            if (picture && frame) return fail(at(ptr, "frame"), "give \"picture\" or \"frame\", not both");
            if (picture) {
                if (!nonEmptyText(*picture, at(ptr, "picture"), name)) return false;
                setPicture(s, name, at(ptr, "picture"));
            }
            if (frame) {
                if (!nonEmptyText(*frame, at(ptr, "frame"), name)) return false;
                if (!s->setSpriteFrame(name))
                    warn(at(ptr, "frame"), "sprite frame \"%s\" not loaded; the node stays empty", name.c_str());
            }
            bool flag = false;
            if (const JValue* f = member(v, "flipX")) {
                if (!boolean(*f, at(ptr, "flipX"), flag)) return false;
                s->setFlippedX(flag);
            }
            if (const JValue* f = member(v, "flipY")) {
                if (!boolean(*f, at(ptr, "flipY"), flag)) return false;
                s->setFlippedY(flag);
            }
            if (const JValue* b = member(v, "blend")) {
                size_t i = 0;
                if (!choice(*b, at(ptr, "blend"), {"normal", "additive"}, i)) return false;
                // Index 0 is "normal" and 1 is "additive", following the list given to choice().
                s->setBlendMode(i == 0 ? BlendMode::Normal : BlendMode::Additive);
            }
            return true;
        }
        case Kind::ProgressBar: {
            auto* p = static_cast<ProgressBar*>(node);
            std::string name;
            if (const JValue* b = member(v, "bar")) {
                if (!nonEmptyText(*b, at(ptr, "bar"), name)) return false;
                // The bar itself is the sprite that receives the picture.
                setPicture(p, name, at(ptr, "bar"));
            }
            if (const JValue* pc = member(v, "percent")) {
                float percent = 0;
                if (!number(*pc, at(ptr, "percent"), percent)) return false;
                // Both ends are allowed, so 0 and 100 pass.
                if (percent < 0 || percent > 100)
                    return fail(at(ptr, "percent"), "expected a number from 0 to 100");
                p->setPercentage(percent);
            }
            if (const JValue* vert = member(v, "vertical")) {
                bool flag = false;
                if (!boolean(*vert, at(ptr, "vertical"), flag)) return false;
                p->setVertical(flag);
            }
            return true;
        }
        case Kind::Label: {
            if (engine) return true;  // made with its text, alignment and width
            auto* l = static_cast<Label*>(node);
            std::string content;
            if (const JValue* t = member(v, "text")) {
                if (!text(*t, at(ptr, "text"), content)) return false;
                l->setString(content);
            }
            if (const JValue* a = member(v, "align")) {
                size_t i = 0;
                if (!choice(*a, at(ptr, "align"), {"left", "center", "right"}, i)) return false;
                // The index is cast straight to TextAlignment, so the list must follow the order
                // of that enum, here and in makeEngineNode.
                l->setAlignment(TextAlignment(i));
            }
            if (const JValue* w = member(v, "maxWidth")) {
                float width = 0;
                if (!number(*w, at(ptr, "maxWidth"), width)) return false;
                l->setMaxWidth(width);
            }
            return true;
        }
        case Kind::Button: {
            auto* b = static_cast<Button*>(node);
            static const std::pair<const char*, ControlState> states[] = {
                {"normal", ControlState::Normal},
                {"pressed", ControlState::Pressed},
                {"disabled", ControlState::Disabled}};
            // The key serves both as the name to look up and as the last step of the pointer in
            // messages.
            for (const auto& [key, state] : states) {
                const JValue* pic = member(v, key);
                if (!pic) continue;
                std::string name;
                if (!nonEmptyText(*pic, at(ptr, key), name)) return false;
                // The lookup serves only to warn. The name is set on the button either way, so a
                // missing picture does not reject the layout.
                if (!SpriteFrameCache::instance().frameForPicture(name))
                    warn(at(ptr, key), "picture \"%s\" not found; that state shows nothing", name.c_str());
                b->setBackgroundPictureForState(name, state);
            }
            if (const JValue* s = member(v, "preferredSize")) {
                Size size;
                if (!pair(*s, at(ptr, "preferredSize"), size.width, size.height)) return false;
                b->setPreferredSize(size);
            }
            bool flag = false;
            if (const JValue* e = member(v, "enabled")) {
                if (!boolean(*e, at(ptr, "enabled"), flag)) return false;
                b->setEnabled(flag);
            }
            if (const JValue* z = member(v, "zoomOnTouchDown")) {
                if (!boolean(*z, at(ptr, "zoomOnTouchDown"), flag)) return false;
                b->setZoomOnTouchDown(flag);
            }
            const JValue* h = member(v, "handler");
            const JValue* ev = member(v, "events");
            // Events without a handler would have nothing to call, so they are a fault. A handler
            // without events is fine and keeps the default mask below.
            if (ev && !h) return fail(at(ptr, "events"), "\"events\" needs a \"handler\"");
            if (!h) return true;
            if (!nonEmptyText(*h, at(ptr, "handler"), built.handler)) return false;
            unsigned mask = unsigned(ControlEvent::TouchDown);  // the game's buttons act on touch down
            if (ev) {
                static const Keys names = {"down", "upInside", "upOutside", "cancel"};
                // Parallel to names: the index from choice() picks the event, so both lists must
                // keep the same order.
                static const ControlEvent events[] = {ControlEvent::TouchDown, ControlEvent::TouchUpInside,
                                                      ControlEvent::TouchUpOutside, ControlEvent::TouchCancel};
                const std::string eptr = at(ptr, "events");
                // Clears the default so that a list means exactly what it says: ["upInside",
                // "cancel"] gives the TouchUpInside and TouchCancel bits without TouchDown.
                mask = 0;
                size_t i = 0;
                if (ev->IsString()) {
                    if (!choice(*ev, eptr, names, i)) return false;
                    mask = unsigned(events[i]);
                } else if (ev->IsArray() && !ev->Empty()) {
                    for (rapidjson::SizeType k = 0; k < ev->Size(); ++k) {
                        if (!choice((*ev)[k], at(eptr, k), names, i)) return false;
                        // Naming an event twice sets the same bit again and changes nothing.
                        mask |= unsigned(events[i]);
                    }
                } else {
                    return fail(eptr, "expected an event name or a non-empty array of them");
                }
            }
            // Set only when there is a handler; bind() takes a non-null button as the sign that
            // there is one to resolve.
            built.button = b;
            built.events = mask;
            // The button also gets the plain name and mask. The function to call is added in
            // bind(), once the layout has been accepted.
            b->setHandlerName(built.handler);
            b->setHandlerEvents(mask);
            return true;
        }
        case Kind::ScrollView: {
            auto* s = static_cast<ScrollView*>(node);
            // An engine ScrollView was created with this size, so it is set here only on a node
            // made by a custom loader.
            if (const JValue* vs = member(v, "viewSize"); vs && !engine) {
                Size view;
                if (!pair(*vs, at(ptr, "viewSize"), view.width, view.height)) return false;
                s->setViewSize(view);
            }
            if (const JValue* d = member(v, "direction")) {
                size_t i = 0;
                if (!choice(*d, at(ptr, "direction"), {"horizontal", "vertical", "both"}, i)) return false;
                s->setDirection(ScrollView::Direction(i));
            }
            if (const JValue* cs = member(v, "containerSize")) {
                Size size;
                if (!pair(*cs, at(ptr, "containerSize"), size.width, size.height)) return false;
                // The size goes to the container, not to the scroll view. Children are built
                // later, so percentages in them are taken from this size.
                if (s->getContainer()) s->getContainer()->setContentSize(size);
            }
            return true;
        }
        case Kind::ClippingNode: {
            auto* c = static_cast<ClippingNode*>(node);
            if (const JValue* st = member(v, "stencil")) {
                const std::string sptr = at(ptr, "stencil");
                // A plain string is a short form for a Sprite with that picture. Such a stencil
                // has no entry in built_ and no id.
                if (st->IsString()) {
                    std::string picture(st->GetString(), st->GetStringLength());
                    if (picture.empty()) return fail(sptr, "expected a non-empty string");
                    Sprite* s = Sprite::create();
                    setPicture(s, picture, sptr);
                    c->setStencil(s);
                } else if (st->IsObject()) {
                    Node* stencil = nullptr;
                    // With attach false the node is built like any other but not added as a child;
                    // setStencil receives it instead.
                    if (!buildNode(*st, sptr, c, false, enclosingCustom, &stencil)) return false;
                    c->setStencil(stencil);
                } else {
                    return fail(sptr, "expected a picture name or a node object");
                }
            }
            if (const JValue* t = member(v, "threshold")) {
                float threshold = 0;
                if (!number(*t, at(ptr, "threshold"), threshold)) return false;
                // 0 and 1 themselves are allowed.
                if (threshold < 0 || threshold > 1)
                    return fail(at(ptr, "threshold"), "expected a number from 0 to 1");
                c->setAlphaThreshold(threshold);
            }
            if (const JValue* i = member(v, "inverted")) {
                bool flag = false;
                if (!boolean(*i, at(ptr, "inverted"), flag)) return false;
                c->setInverted(flag);
            }
            return true;
        }
        default: return true;
    }
}

// Applies the keys shared by all kinds, after applyKind, so an explicit value here has the last
// word over what the kind's setters did.
bool Builder::applyCommon(const JValue& v, const std::string& ptr, Node* node, Node* parent) {
    // The root has no parent, so its percentages are taken from the window.
    const Size parentSize = parent ? parent->getContentSize() : Director::instance().getWinSize();
    std::string s;
    if (const JValue* id = member(v, "id")) {
        if (!nonEmptyText(*id, at(ptr, "id"), s)) return false;
        // emplace does not replace an existing entry, so the first node keeps the id and the
        // second is reported.
        if (!ids_.emplace(s, node).second) return fail(at(ptr, "id"), "a second node with id \"%s\"", s.c_str());
    }
    if (const JValue* name = member(v, "name")) {
        if (!text(*name, at(ptr, "name"), s)) return false;
        node->setName(s);
    }
    int i = 0;
    if (const JValue* tag = member(v, "tag")) {
        if (!integer(*tag, at(ptr, "tag"), i)) return false;
        node->setTag(i);
    }
    if (const JValue* z = member(v, "z")) {
        if (!integer(*z, at(ptr, "z"), i)) return false;
        node->setLocalZOrder(i);
    }
    bool flag = false;
    if (const JValue* ia = member(v, "ignoreAnchor")) {
        if (!boolean(*ia, at(ptr, "ignoreAnchor"), flag)) return false;
        node->setIgnoreAnchorPointForPosition(flag);
    }
    size_t sizePercent = 0;
    // The type is checked even when there is no "size", so a misspelt value does not pass
    // unnoticed.
    if (const JValue* st = member(v, "sizeType"); st && !choice(*st, at(ptr, "sizeType"), {"absolute", "percent"}, sizePercent))
        return false;
    if (const JValue* sz = member(v, "size")) {
        Size size;
        if (!pair(*sz, at(ptr, "size"), size.width, size.height)) return false;
        if (size.width < 0 || size.height < 0) return fail(at(ptr, "size"), "a size cannot be negative");
        // Percentages are of the parent's size: a width of 50 in a parent 960 wide gives 960 * 50
        // / 100 = 480.
        if (sizePercent) size = Size(parentSize.width * size.width / 100, parentSize.height * size.height / 100);
        node->setContentSize(size);
    }
    // Scratch values shared by the keys below; each reader fills them before they are used.
    float x = 0, y = 0;
    if (const JValue* a = member(v, "anchor")) {
        if (!pair(*a, at(ptr, "anchor"), x, y)) return false;
        node->setAnchorPoint({x, y});
    }
    size_t posPercent = 0;
    if (const JValue* pt = member(v, "positionType"); pt && !choice(*pt, at(ptr, "positionType"), {"absolute", "percent"}, posPercent))
        return false;
    // Recorded even without a "position" key, because a position track on this node needs to know
    // it as well.
    if (posPercent) percentPositioned_.insert(node);
    if (const JValue* p = member(v, "position")) {
        if (!pair(*p, at(ptr, "position"), x, y)) return false;
        if (posPercent) {
            // With a parent 640 high, a y of 25 gives 640 * 25 / 100 = 160.
            x = parentSize.width * x / 100;
            y = parentSize.height * y / 100;
        }
        node->setPosition(x, y);
    }
    if (const JValue* sc = member(v, "scale")) {
        if (!scale(*sc, at(ptr, "scale"), x, y)) return false;
        node->setScaleX(x);
        node->setScaleY(y);
    }
    if (const JValue* r = member(v, "rotation")) {
        if (!number(*r, at(ptr, "rotation"), x)) return false;
        node->setRotation(x);
    }
    if (const JValue* o = member(v, "opacity")) {
        if (!byte(*o, at(ptr, "opacity"), x)) return false;
        // byte() has limited the value to 0 to 255, so the cast is exact.
        node->setOpacity(uint8_t(x));
    }
    if (const JValue* c = member(v, "color")) {
        float rgb[3];
        if (!color(*c, at(ptr, "color"), rgb)) return false;
        node->setColor({uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2])});
    }
    if (const JValue* vis = member(v, "visible")) {
        if (!boolean(*vis, at(ptr, "visible"), flag)) return false;
        node->setVisible(flag);
    }
    if (const JValue* co = member(v, "cascadeOpacity")) {
        if (!boolean(*co, at(ptr, "cascadeOpacity"), flag)) return false;
        node->setCascadeOpacityEnabled(flag);
    }
    if (const JValue* cc = member(v, "cascadeColor")) {
        if (!boolean(*cc, at(ptr, "cascadeColor"), flag)) return false;
        node->setCascadeColorEnabled(flag);
    }
    return true;
}

// Chooses the object that receives a node's member and handler. "root" and "owner" name it
// outright; with neither, it is the nearest custom node above, or else the root. A custom node
// therefore binds to the custom node around it rather than to itself, except at the root, which
// has none above it and is its own target.
Ref* Builder::bindingTarget(const std::string& memberTarget, Node* node, Node* enclosingCustom) const {
    if (memberTarget == "root") return root_.get();
    // Without an owner, "owner" bindings go where the layout's own classes take them.
    if (memberTarget == "owner" && owner_) return owner_;
    if (enclosingCustom) return enclosingCustom;
    return root_ ? root_.get() : node;
}

// Builds one node and, by recursion, what lies below it. The order is fixed: make the node, record
// it, apply its kind keys and then the common ones, choose its target, attach it, build its
// children. The children depend on the node already having its size. When attach is false, parent
// serves only as the size reference.
bool Builder::buildNode(const JValue& v, const std::string& ptr, Node* parent, bool attach,
                        Node* enclosingCustom, Node** out) {
    if (!v.IsObject()) return fail(ptr, "a node must be an object");
    const JValue* cls = member(v, "class");
    if (!cls) return fail(ptr, "a node needs \"class\"");
    std::string className;
    if (!nonEmptyText(*cls, at(ptr, "class"), className)) return false;
    const NodeLoader* loader = library_.find(className);
    if (!loader)
        return fail(at(ptr, "class"), "unknown class \"%s\" (neither an engine kind nor a registered class)",
                    className.c_str());

    Node* node = nullptr;
    Kind kind = Kind::Node;
    const bool engine = loader->isEngineKind();
    if (engine) {
        kind = *kindNamed(className);
        // Creation-time properties are checked before the keys so their faults read naturally.
        if (!checkKeys(v, ptr, kCommonKeys, kindKeys(kind, true), ("a " + className + " node").c_str()))
            return false;
        // The keys have been checked by now, so a misspelt "font" is reported as an unknown key
        // rather than as a missing font.
        if (!makeEngineNode(kind, v, ptr, &node)) return false;
    } else {
        // A custom node is made before its keys are checked, because without a declared base kind
        // the accepted keys are known only from the node itself.
        node = loader->create();
        if (!node) return fail(at(ptr, "class"), "the loader of \"%s\" made no node", className.c_str());
        if (!loader->baseKind.empty()) {
            kind = *kindNamed(loader->baseKind);
            // applyKind will static_cast to the declared kind, so a loader that made something
            // else has to be stopped here.
            if (!isKind(node, kind))
                return fail(at(ptr, "class"), "the loader of \"%s\" made a %s, not a %s", className.c_str(),
                            node->kindName(), loader->baseKind.c_str());
        } else {
            kind = inferKind(node);
        }
        const std::string what = "class \"" + className + "\" (built on " + kindText(kind) + ")";
        if (!checkKeys(v, ptr, kCommonKeys, kindKeys(kind, false), what.c_str())) return false;
    }
    // Holds the node from the moment it exists; built_ then shares the reference.
    RefPtr<Node> keep(node);
    // The first node built is the root. This must come before applyKind, since a stencil built
    // there may already need the root as its target.
    if (!root_) root_ = node;

    // An index, not a reference: building a stencil or a child appends to built_, which may move
    // its elements.
    const size_t index = built_.size();
    built_.emplace_back();
    built_.back().node = keep;
    built_.back().ptr = ptr;
    built_.back().custom = !engine;
    // For the same reason applyKind writes to a local, which is copied into the entry once no
    // nested build can be running.
    Built self;
    if (!applyKind(kind, engine, v, ptr, node, self, enclosingCustom)) return false;
    if (!applyCommon(v, ptr, node, parent)) return false;

    std::string memberTarget;
    if (const JValue* m = member(v, "member")) {
        if (!nonEmptyText(*m, at(ptr, "member"), built_[index].member)) return false;
    }
    if (const JValue* mt = member(v, "memberTarget")) {
        size_t i = 0;
        if (!choice(*mt, at(ptr, "memberTarget"), {"root", "owner"}, i)) return false;
        memberTarget = i == 0 ? "root" : "owner";
    }
    // Chosen before the children are built and kept for bind(); nothing is called on the target
    // yet.
    built_[index].target = bindingTarget(memberTarget, node, enclosingCustom);
    built_[index].button = self.button;
    built_[index].handler = self.handler;
    built_[index].events = self.events;

    if (attach && parent) {
        Node* into = parent;
        // Children of a scroll view belong in its container. The recursion below already passes
        // the container as parent, in which case the cast finds no scroll view and the node goes
        // straight into it.
        if (auto* sv = dynamic_cast<ScrollView*>(parent); sv && sv->getContainer()) into = sv->getContainer();
        into->addChild(node);
    }

    if (const JValue* children = member(v, "children")) {
        const std::string cptr = at(ptr, "children");
        if (!array(*children, cptr)) return false;
        // A custom node becomes the enclosing one for its children, while an engine node passes on
        // the one it was given.
        Node* inner = engine ? enclosingCustom : node;
        // Percentages in children of a scroll view are taken from the scrolled container, not from
        // the visible window.
        Node* sizeParent = node;
        if (auto* sv = dynamic_cast<ScrollView*>(node); sv && sv->getContainer()) sizeParent = sv->getContainer();
        for (rapidjson::SizeType i = 0; i < children->Size(); ++i) {
            Node* child = nullptr;
            if (!buildNode((*children)[i], at(cptr, i), sizeParent, true, inner, &child)) return false;
        }
    }
    // Comes after the recursion, so a custom node is listed after the custom nodes among its
    // children.
    if (!engine) customPostOrder_.push_back(node);
    *out = node;
    return true;
}

// --- sequences -------------------------------------------------------------------------------

Node* Builder::findNode(const std::string& address) const {
    // An id wins over a name path of the same text.
    if (auto it = ids_.find(address); it != ids_.end()) return it->second;
    // A path starts below the root: "panel/title" looks for a child "panel" and then for its child
    // "title". An empty address takes no step and means the root itself.
    Node* n = root_.get();
    size_t start = 0;
    while (n && start < address.size()) {
        size_t slash = address.find('/', start);
        std::string step = address.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Past the last step start becomes the length, which ends the loop. In "panel/title" it
        // goes from 0 to 6 and then to 11.
        start = slash == std::string::npos ? address.size() : slash + 1;
        // Leading and doubled slashes are ignored, so "/panel//title" is the same path as
        // "panel/title".
        if (step.empty()) continue;
        Node* from = n;
        // Children of a scroll view were put in its container, so the search has to go there too;
        // the path does not mention the container.
        if (auto* sv = dynamic_cast<ScrollView*>(n); sv && sv->getContainer()) from = sv->getContainer();
        n = from->getChildByName(step);
    }
    return n;
}

// The property decides which fields are filled: x and y for position and scale, x alone for
// rotation and opacity, x, y and z for the colour channels, on for visibility and text for a frame
// name. A position is stored as written, even when it is a percentage.
bool Builder::readKeyframeValue(TrackProperty p, const JValue& v, const std::string& ptr,
                                KeyframeValue& out) {
    switch (p) {
        case TrackProperty::Position: return pair(v, ptr, out.x, out.y);
        case TrackProperty::Scale: return scale(v, ptr, out.x, out.y);
        case TrackProperty::Rotation: return number(v, ptr, out.x);
        case TrackProperty::Opacity: return byte(v, ptr, out.x);
        case TrackProperty::Visible: return boolean(v, ptr, out.on);
        case TrackProperty::Frame: return nonEmptyText(v, ptr, out.text);
        case TrackProperty::Color: {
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

// Reads one track and raises latest to its last keyframe time. The tree must be complete, since
// the node is looked up in it. The track is handed out only when all of it was good.
bool Builder::readTrack(const JValue& v, const std::string& ptr, double& latest,
                        std::shared_ptr<SequenceTrack>& out) {
    // The object test must come first, as checkKeys walks the members. Readers below repeat this
    // pair.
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
    if (!node) return fail(at(ptr, "node"), "no node has the id or name path \"%s\"", address.c_str());
    size_t pi = 0;
    if (!choice(*property, at(ptr, "property"),
                {"position", "scale", "rotation", "opacity", "visible", "color", "frame"}, pi))
        return false;
    // The index is cast to TrackProperty, so the list above must follow the order of the enum;
    // "opacity", for instance, gives 3.
    track->property = TrackProperty(pi);
    // Frame names make sense only for a Sprite or a class derived from it.
    if (track->property == TrackProperty::Frame && !dynamic_cast<Sprite*>(node))
        return fail(at(ptr, "property"), "a \"frame\" track needs a Sprite node, not a %s", node->kindName());
    track->node = node;
    // Marks the values as percentages, in line with how the node's own position was given.
    track->percentPosition = track->property == TrackProperty::Position && percentPositioned_.count(node);

    const std::string kptr = at(ptr, "keyframes");
    if (!keyframes->IsArray() || keyframes->Empty()) return fail(kptr, "expected a non-empty array of keyframes");
    for (rapidjson::SizeType i = 0; i < keyframes->Size(); ++i) {
        const JValue& k = (*keyframes)[i];
        const std::string p = at(kptr, i);
        if (!object(k, p) || !checkKeys(k, p, {"time", "value", "easing"}, {}, "a keyframe")) return false;
        Keyframe key;
        const JValue* time = member(k, "time");
        const JValue* value = member(k, "value");
        if (!time) return fail(p, "a keyframe needs \"time\"");
        if (!value) return fail(p, "a keyframe needs \"value\"");
        if (!nonNegative(*time, at(p, "time"), key.time)) return false;
        // Equal times are accepted; only a step back is a fault.
        if (!track->keyframes.empty() && key.time < track->keyframes.back().time)
            return fail(at(p, "time"), "keyframe times must not decrease (%g after %g)", key.time,
                        track->keyframes.back().time);
        if (!readKeyframeValue(track->property, *value, at(p, "value"), key.value)) return false;
        if (const JValue* e = member(k, "easing")) {
            size_t ei = 0;
            if (!choice(*e, at(p, "easing"), {"linear", "in", "out", "inOut", "instant"}, ei)) return false;
            // Cast from the index again, so this list must match the order of Easing. Without the
            // key the keyframe keeps its default.
            key.easing = Easing(ei);
        }
        latest = std::max(latest, key.time);
        track->keyframes.push_back(std::move(key));
    }
    out = std::move(track);
    return true;
}

// Reads the optional "sequences" and "autoPlay". Names are resolved after the whole list is in, so
// "next" may point to a sequence further down. Nothing reaches the manager here except the
// auto-play name.
bool Builder::readSequences(const JValue& doc) {
    if (const JValue* seqs = member(doc, "sequences")) {
        if (!array(*seqs, "/sequences")) return false;
        // Runs parallel to sequences_, so a "next" that fails later can still be reported at its
        // own place.
        std::vector<std::string> nextPtrs;
        for (rapidjson::SizeType si = 0; si < seqs->Size(); ++si) {
            const JValue& s = (*seqs)[si];
            const std::string ptr = at("/sequences", si);
            if (!object(s, ptr) ||
                !checkKeys(s, ptr, {"name", "duration", "tracks", "callbacks", "sounds", "next"}, {}, "a sequence"))
                return false;
            LayoutSequence seq;
            const JValue* name = member(s, "name");
            if (!name) return fail(ptr, "a sequence needs \"name\"");
            if (!nonEmptyText(*name, at(ptr, "name"), seq.name)) return false;
            for (const auto& other : sequences_)
                if (other.name == seq.name)
                    return fail(at(ptr, "name"), "a second sequence named \"%s\"", seq.name.c_str());
            // The latest time seen in tracks, call-backs and sounds; it becomes the duration if
            // none is given.
            double latest = 0;
            std::vector<std::pair<std::string, double>> times;  // (pointer, time) to check against the duration
            if (const JValue* tracks = member(s, "tracks")) {
                const std::string tptr = at(ptr, "tracks");
                if (!array(*tracks, tptr)) return false;
                for (rapidjson::SizeType ti = 0; ti < tracks->Size(); ++ti) {
                    std::shared_ptr<SequenceTrack> track;
                    double trackLatest = 0;
                    if (!readTrack((*tracks)[ti], at(tptr, ti), trackLatest, track)) return false;
                    // Keyframe times do not decrease, so the last keyframe is the one that sets
                    // trackLatest and the one to blame if it lies past the end. readTrack refuses
                    // an empty list, so size() - 1 cannot wrap round.
                    const std::string last = at(at(at(tptr, ti), "keyframes"), track->keyframes.size() - 1);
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
                    if (!object(c, p) || !checkKeys(c, p, {"time", "handler", "target"}, {}, "a call-back"))
                        return false;
                    SequenceEvent e;
                    e.kind = SequenceEvent::Kind::Callback;
                    const JValue* time = member(c, "time");
                    const JValue* handler = member(c, "handler");
                    if (!time) return fail(p, "a call-back needs \"time\"");
                    if (!handler) return fail(p, "a call-back needs \"handler\"");
                    if (!nonNegative(*time, at(p, "time"), e.time)) return false;
                    if (!nonEmptyText(*handler, at(p, "handler"), e.name)) return false;
                    // Index 1 is "owner", the target when the key is absent.
                    size_t target = 1;
                    if (const JValue* t = member(c, "target"); t && !choice(*t, at(p, "target"), {"root", "owner"}, target))
                        return false;
                    // The sequence and the event are both appended further down, so the present
                    // sizes are the indices they will get. Keep this line ahead of both
                    // push_backs. Without an owner the call-back goes to the root.
                    callbacks_.push_back({sequences_.size(), seq.events.size(), at(p, "handler"),
                                          target == 0 || !owner_});
                    times.emplace_back(at(p, "time"), e.time);
                    latest = std::max(latest, e.time);
                    seq.events.push_back(std::move(e));
                }
            }
            if (const JValue* sounds = member(s, "sounds")) {
                const std::string sptr = at(ptr, "sounds");
                if (!array(*sounds, sptr)) return false;
                for (rapidjson::SizeType k = 0; k < sounds->Size(); ++k) {
                    const JValue& so = (*sounds)[k];
                    const std::string p = at(sptr, k);
                    if (!object(so, p) || !checkKeys(so, p, {"time", "file", "volume"}, {}, "a sound")) return false;
                    SequenceEvent e;
                    e.kind = SequenceEvent::Kind::Sound;
                    const JValue* time = member(so, "time");
                    const JValue* f = member(so, "file");
                    if (!time) return fail(p, "a sound needs \"time\"");
                    if (!f) return fail(p, "a sound needs \"file\"");
                    if (!nonNegative(*time, at(p, "time"), e.time)) return false;
                    if (!nonEmptyText(*f, at(p, "file"), e.name)) return false;
                    if (const JValue* vol = member(so, "volume")) {
                        if (!number(*vol, at(p, "volume"), e.volume)) return false;
                        // A sound without "volume" keeps the default of SequenceEvent.
                        if (e.volume < 0 || e.volume > 1) return fail(at(p, "volume"), "expected a number from 0 to 1");
                    }
                    times.emplace_back(at(p, "time"), e.time);
                    latest = std::max(latest, e.time);
                    seq.events.push_back(std::move(e));
                }
            }
            // Without "duration" the sequence ends at its last event or keyframe, or at 0 if it
            // has none.
            seq.duration = latest;
            if (const JValue* d = member(s, "duration")) {
                // A given duration may be longer than the content, which leaves a pause at the
                // end, but not shorter.
                if (!nonNegative(*d, at(ptr, "duration"), seq.duration)) return false;
                // The small tolerance lets a time equal to the end pass in spite of rounding. With
                // a duration of 1, a sound at 1.5 is a fault, reported at that sound's "time".
                for (const auto& [p, t] : times)
                    if (t > seq.duration + Action::kEpsilon)
                        return fail(p, "%g s is after the end of the sequence (%g s)", t, seq.duration);
            }
            // Pushed for each sequence, with or without "next", to keep the indices in step with
            // sequences_.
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
            auto target = std::find_if(sequences_.begin(), sequences_.end(),
                                       [&](const LayoutSequence& s) { return s.name == next; });
            if (target == sequences_.end())
                return fail(nextPtrs[i], "no sequence named \"%s\"", next.c_str());
            // A chain of zero-length sequences that comes back on itself would never let a frame end.
            size_t cur = i, steps = 0;
            while (sequences_[cur].duration <= Action::kEpsilon && !sequences_[cur].next.empty() &&
                   steps <= sequences_.size()) {
                const std::string& n = sequences_[cur].next;
                cur = size_t(std::find_if(sequences_.begin(), sequences_.end(),
                                          [&](const LayoutSequence& s) { return s.name == n; }) -
                             sequences_.begin());
                ++steps;
            }
            // More steps than there are sequences means that one was visited twice. Two sequences
            // of no duration that name each other reach 3 steps, which is more than 2.
            if (steps > sequences_.size())
                return fail(nextPtrs[i], "sequences of no duration chain round in a loop");
        }
    }
    if (const JValue* autoPlay = member(doc, "autoPlay")) {
        std::string name;
        if (!nonEmptyText(*autoPlay, "/autoPlay", name)) return false;
        if (std::none_of(sequences_.begin(), sequences_.end(),
                         [&](const LayoutSequence& s) { return s.name == name; }))
            return fail("/autoPlay", "no sequence named \"%s\"", name.c_str());
        // Only the name is stored here; run() starts the sequence after it has been added to the
        // manager.
        animations_->setAutoPlaySequenceName(name);
    }
    return true;
}

// --- second phase ----------------------------------------------------------------------------

std::string targetText(Ref* target, Ref* owner) {
    // Tested first, so an owner that is itself a node is still called the owner.
    if (target == owner) return "the owner";
    if (auto* n = dynamic_cast<Node*>(target)) return std::string("the ") + n->kindName() + " node";
    return "the target";
}

// Second phase: asks the targets for what the layout names. The layout is already accepted, so a
// name that nobody answers to brings a warning and the load goes on. Nodes are taken in pre-order,
// a node's member before its handler, and sequence call-backs come last.
void Builder::bind() {
    for (Built& b : built_) {
        if (!b.member.empty()) {
            // A target takes part by also implementing the binder interface. One that does not is
            // treated like one that refuses the name.
            auto* binder = dynamic_cast<LayoutMemberBinder*>(b.target);
            if (!binder || !binder->bindMember(b.target, b.member, b.node.get()))
                warn(at(b.ptr, "member"), "member \"%s\" was not bound by %s", b.member.c_str(),
                     targetText(b.target, owner_).c_str());
        }
        if (b.button) {
            auto* resolver = dynamic_cast<LayoutHandlerResolver*>(b.target);
            Button::Handler handler;
            if (resolver) {
                handler = resolver->resolveButtonHandler(b.target, b.handler);
                if (!handler) {
                    // A target may know the name only as a menu-item handler, which takes just the
                    // sender. The wrapper drops the event and captures the handler by value, since
                    // it outlives this scope.
                    if (auto menu = resolver->resolveMenuItemHandler(b.target, b.handler))
                        handler = [menu](Ref* sender, ControlEvent) { menu(sender); };
                }
            }
            if (handler)
                b.button->addHandler(std::move(handler), b.events);
            else
                warn(at(b.ptr, "handler"), "handler \"%s\" was not resolved by %s", b.handler.c_str(),
                     targetText(b.target, owner_).c_str());
        }
    }
    for (const PendingCallback& c : callbacks_) {
        Ref* target = c.toRoot ? static_cast<Ref*>(root_.get()) : owner_;
        // Found by index, which holds because the events are still in the order they were read.
        SequenceEvent& e = sequences_[c.sequence].events[c.event];
        if (auto* resolver = dynamic_cast<LayoutHandlerResolver*>(target))
            e.callback = resolver->resolveCallbackHandler(target, e.name);
        // The event stays in its sequence with an empty call-back.
        if (!e.callback)
            warn(c.ptr, "call-back \"%s\" was not resolved by %s; it does nothing", e.name.c_str(),
                 targetText(target, owner_).c_str());
    }
}

// Runs the load from text to finished tree. Each return of null up to the second phase comes after
// a reported fault, and at that point no target has been asked to bind and no listener called,
// though custom loaders may already have made nodes.
Node* Builder::run(const std::string& textIn) {
    rapidjson::Document doc;
    // The flag makes the parser reject text that is not valid UTF-8, so strings taken from the
    // document can be passed on as they are.
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(textIn.data(), textIn.size());
    if (doc.HasParseError()) {
        // An empty pointer refers to the whole document.
        fail("", "not JSON (%s at byte %zu)", rapidjson::GetParseError_En(doc.GetParseError()),
             doc.GetErrorOffset());
        return nullptr;
    }
    if (!doc.IsObject()) {
        fail("", "the document must be an object");
        return nullptr;
    }
    if (!checkKeys(doc, "", {"root", "sequences", "autoPlay"}, {}, "a layout")) return nullptr;
    const JValue* root = member(doc, "root");
    if (!root) {
        fail("", "a layout needs \"root\"");
        return nullptr;
    }
    Node* top = nullptr;
    // The root has no parent, is not attached to anything and has no custom node around it.
    if (!buildNode(*root, "/root", nullptr, false, nullptr, &top)) return nullptr;
    animations_ = AnimationManager::create(root_.get(), file_);
    if (!readSequences(doc)) return nullptr;

    // Everything checked: from here on the layout is accepted and the targets hear of it.
    bind();
    for (auto& s : sequences_) {
        // Sorting must wait until bind() has used the event indices. The sort is stable, so events
        // at the same time keep their reading order: a call-back at 0.5 stays ahead of a sound at
        // 0.5, because call-backs are read first.
        std::stable_sort(s.events.begin(), s.events.end(),
                         [](const SequenceEvent& a, const SequenceEvent& b) { return a.time < b.time; });
        animations_->addSequence(std::move(s));
    }
    // Done before the listeners are called, so that they find the animations already attached to
    // the root.
    LayoutAnimations::attach(root_.get(), animations_.get());
    // Needs the sequences to have been added above. Auto-play begins before the listeners hear
    // that the layout is loaded.
    if (!animations_->getAutoPlaySequenceName().empty())
        animations_->runAnimationsForSequenceNamed(animations_->getAutoPlaySequenceName());
    RefPtr<AnimationManager> animations = animations_;
    bool ownerHeard = false;
    for (Node* n : customPostOrder_) {
        // Inner custom nodes hear first, so an outer one can count on those below it having
        // finished their own set-up.
        if (auto* l = dynamic_cast<LayoutLoadListener*>(n)) l->layoutLoaded(root_.get(), animations.get());
        // The owner may itself be a custom node of this tree; noting that keeps it from being told
        // twice.
        ownerHeard = ownerHeard || n == owner_;
    }
    // An owner outside the tree hears last. With no owner the dynamic_cast of null gives null and
    // nothing is called.
    if (!ownerHeard)
        if (auto* l = dynamic_cast<LayoutLoadListener*>(owner_)) l->layoutLoaded(root_.get(), animations.get());
    return root_.get();
}

}  // namespace

Node* LayoutReader::load(const std::string& file, Ref* owner, NodeLoaderLibrary& library) {
    Trace::record("layout", {{"file", file}});
    std::optional<std::string> text;
    // For an absent file the text stays unset and the error below is logged. A file that is there
    // but empty goes on to the parser, which refuses it.
    if (FileUtils::instance().isFileExist(file)) text = FileUtils::instance().readText(file);
    if (!text) {
        // Worded like Builder::fail, which cannot be used here because no Builder exists yet.
        STAGE_LOGE("layout \"%s\" at \"\": the file cannot be found or read; the layout is not loaded",
                   file.c_str());
        return nullptr;
    }
    return loadFromText(*text, file, owner, library);
}

// Loads from text already in memory. The file name is not opened here; it serves for messages and
// is given to the animation manager. A new Builder for each call keeps loads independent of one
// another.
Node* LayoutReader::loadFromText(const std::string& text, const std::string& file, Ref* owner,
                                 NodeLoaderLibrary& library) {
    Builder builder(file, owner, library);
    return builder.run(text);
}

}  // namespace stage
