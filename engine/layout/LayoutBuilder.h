// Internal to the layout reader (LayoutReader.h): the two-phase builder and the helpers its
// parts share. LayoutSchema.cpp holds the kinds, their keys, JSON pointers, reporting and the
// typed value checks; LayoutNodes.cpp builds the node tree and runs the binding phase;
// LayoutSequences.cpp reads the named animation sequences; LayoutReader.cpp runs a load.
// Game thread only.
#pragma once

#include <rapidjson/document.h>

#include <cstdarg>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Ref.h"
#include "layout/LayoutReader.h"

namespace stage {

class Button;
class Node;
class Sprite;

namespace layout_detail {

using JValue = rapidjson::Value;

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

using Keys = std::initializer_list<const char*>;

// Keys every node may have, whatever its kind.
extern const Keys kCommonKeys;

std::optional<Kind> kindNamed(const std::string& n);
const char* kindText(Kind k);
// The most derived engine kind of a node a custom loader made.
Kind inferKind(Node* n);
bool isKind(Node* n, Kind k);
// Keys of each kind. Creation-time keys ("font", "definition") exist only for the engine kind
// itself, since a custom class's node is made by its loader.
Keys kindKeys(Kind k, bool engine);
bool inKeys(const Keys& keys, std::string_view key);
// RFC 6901 reference token.
std::string token(std::string_view key);
std::string at(const std::string& ptr, std::string_view key);
std::string at(const std::string& ptr, size_t index);
const JValue* member(const JValue& obj, const char* key);

// One node made in the first phase, with what the second phase does for it.
struct Built {
    RefPtr<Node> node;
    std::string ptr;
    Ref* target = nullptr;  // binding target of its member and handler
    std::string member;
    Button* button = nullptr;  // with a handler to resolve
    std::string handler;
    unsigned events = 0;
};

struct PendingCallback {
    size_t sequence, event;
    std::string ptr;
    bool toRoot;  // "target": "root", or no owner was given
};

// Nodes below the root, stencils counted: far beyond any designed screen, and low enough that the
// recursive build never runs out of stack (the house-ad check allows 24).
inline constexpr int kMaxNodeDepth = 100;

class Builder {
public:
    Builder(const std::string& file, Ref* owner, NodeLoaderLibrary& library)
        : file_(file), owner_(owner), library_(library) {}

    Node* run(const std::string& text);

private:
    // --- reporting ---------------------------------------------------------------------------
    bool fail(const std::string& ptr, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void warn(const std::string& ptr, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    std::string describe(const char* fmt, va_list args);

    // --- typed values ------------------------------------------------------------------------
    bool number(const JValue& v, const std::string& ptr, float& out);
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
    bool failed_ = false;
    int depth_ = -1;  // of the node being built; the root is 0

    RefPtr<Node> root_;
    std::vector<Built> built_;            // pre-order
    std::vector<Node*> customPostOrder_;  // innermost first
    std::map<std::string, Node*> ids_;
    std::set<const Node*> percentPositioned_;
    RefPtr<AnimationManager> animations_;
    std::vector<LayoutSequence> sequences_;
    std::vector<PendingCallback> callbacks_;
};

}  // namespace layout_detail
}  // namespace stage
