// Kinds and their keys, JSON pointers, reporting and the typed value checks of a layout.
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

// Matches the whole name with its case, so "Sprite" is found and "sprite" is not. An unlisted name
// gives an empty result and not Kind::Node, which keeps an unknown class distinct from a plain
// node. A new kind needs an entry here as well as in kindText, inferKind and isKind.
std::optional<Kind> kindNamed(const std::string& n) {
    static const std::map<std::string, Kind> kinds = {{"Node", Kind::Node},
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

// Gives the same spelling that kindNamed accepts, so a kind turned into text and back is
// unchanged. The switch has no default case, which lets compilers that check enum switches point
// out a kind without a name here.
const char* kindText(Kind k) {
    switch (k) {
        case Kind::Node:
            return "Node";
        case Kind::Layer:
            return "Layer";
        case Kind::LayerColor:
            return "LayerColor";
        case Kind::Sprite:
            return "Sprite";
        case Kind::Label:
            return "Label";
        case Kind::Button:
            return "Button";
        case Kind::ProgressBar:
            return "ProgressBar";
        case Kind::ScrollView:
            return "ScrollView";
        case Kind::ClippingNode:
            return "ClippingNode";
        case Kind::ParticleEmitter:
            return "ParticleEmitter";
    }
    return "Node";
}

// The first cast that succeeds decides, so a class has to be tested before any class it derives
// from; otherwise the base would claim it. Keep that in mind when adding a kind. A node that
// matches none of the casts, or a null pointer, gives Kind::Node.
Kind inferKind(Node* n) {
    if (dynamic_cast<LayerColor*>(n)) return Kind::LayerColor;
    if (dynamic_cast<Layer*>(n)) return Kind::Layer;
    if (dynamic_cast<ProgressBar*>(n)) return Kind::ProgressBar;
    if (dynamic_cast<Sprite*>(n)) return Kind::Sprite;
    if (dynamic_cast<Button*>(n)) return Kind::Button;
    if (dynamic_cast<Label*>(n)) return Kind::Label;
    if (dynamic_cast<ScrollView*>(n)) return Kind::ScrollView;
    if (dynamic_cast<ClippingNode*>(n)) return Kind::ClippingNode;
    if (dynamic_cast<ParticleEmitter*>(n)) return Kind::ParticleEmitter;
    return Kind::Node;
}

// Unlike inferKind, which picks one kind, this asks whether the node can be used as k. An object
// of a derived class therefore passes for each of its listed bases too.
bool isKind(Node* n, Kind k) {
    switch (k) {
        // No cast is needed because the parameter is already a Node pointer; null passes here,
        // while it fails for the other kinds.
        case Kind::Node:
            return true;
        case Kind::Layer:
            return dynamic_cast<Layer*>(n) != nullptr;
        case Kind::LayerColor:
            return dynamic_cast<LayerColor*>(n) != nullptr;
        case Kind::Sprite:
            return dynamic_cast<Sprite*>(n) != nullptr;
        case Kind::Label:
            return dynamic_cast<Label*>(n) != nullptr;
        case Kind::Button:
            return dynamic_cast<Button*>(n) != nullptr;
        case Kind::ProgressBar:
            return dynamic_cast<ProgressBar*>(n) != nullptr;
        case Kind::ScrollView:
            return dynamic_cast<ScrollView*>(n) != nullptr;
        case Kind::ClippingNode:
            return dynamic_cast<ClippingNode*>(n) != nullptr;
        case Kind::ParticleEmitter:
            return dynamic_cast<ParticleEmitter*>(n) != nullptr;
    }
    return false;
}

// clang-format off
const Keys kCommonKeys = {
    "class", "id", "name", "tag", "z", "position", "positionType", "anchor", "size", "sizeType",
    "scale", "rotation", "opacity", "color", "visible", "ignoreAnchor", "cascadeOpacity",
    "cascadeColor", "member", "memberTarget", "children"};
// clang-format on

Keys kindKeys(Kind k, bool engine) {
    // The engine flag narrows the keys of two kinds. With engine false a Label has no "font" key
    // and a ParticleEmitter has no "definition" key, so checkKeys reports either as unknown when
    // given this list. The other kinds ignore the flag.
    static const Keys none = {};
    static const Keys sprite = {"picture", "frame", "flipX", "flipY", "blend"};
    static const Keys bar = {"bar", "percent", "vertical"};
    static const Keys labelEngine = {"font", "text", "align", "maxWidth"};
    static const Keys labelCustom = {"text", "align", "maxWidth"};
    static const Keys button = {"normal", "pressed", "disabled",        "handler",
                                "events", "enabled", "zoomOnTouchDown", "preferredSize"};
    static const Keys scroll = {"viewSize", "direction", "containerSize"};
    static const Keys clip = {"stencil", "threshold", "inverted"};
    static const Keys particleEngine = {"definition"};
    switch (k) {
        case Kind::Sprite:
            return sprite;
        case Kind::ProgressBar:
            return bar;
        case Kind::Label:
            return engine ? labelEngine : labelCustom;
        case Kind::Button:
            return button;
        case Kind::ScrollView:
            return scroll;
        case Kind::ClippingNode:
            return clip;
        case Kind::ParticleEmitter:
            return engine ? particleEngine : none;
        // Node, Layer and LayerColor add no keys of their own.
        default:
            return none;
    }
}

bool inKeys(const Keys& keys, std::string_view key) {
    // Comparing a string_view with a C string compares the characters, not the addresses, so the
    // key need not be one of the literals in the list.
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; });
}

// Escapes one key for use in a JSON pointer, where "/" separates the steps and "~" starts an
// escape. Each source character is handled once, so the "~" of an inserted "~1" is not escaped
// again: "a/b~c" becomes "a~1b~0c".
std::string token(std::string_view key) {
    if (key.find_first_of("~/") == std::string_view::npos) return std::string(key);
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

// Extends a pointer by one step: "/children" with the key "a/b" gives "/children/a~1b". ptr must
// already be escaped, since only the new key goes through token.
std::string at(const std::string& ptr, std::string_view key) {
    std::string out;
    out.reserve(ptr.size() + key.size() + 1);
    return out.append(ptr).append(1, '/').append(token(key));
}
std::string at(const std::string& ptr, size_t index) { return at(ptr, std::to_string(index)); }

// Null means that the key is absent; a key whose value is JSON null still gives a pointer. The
// result points into obj, so it must not outlive the document. obj has to be a JSON object, and
// with duplicate keys the first one is found.
const JValue* member(const JValue& obj, const char* key) {
    auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}
// --- reporting -------------------------------------------------------------------------------

std::string Builder::describe(const char* fmt, va_list args) {
    // Holds 511 characters and the terminator; vsnprintf cuts off a longer message, such as a long
    // list of names from choice.
    char buf[512];
    vsnprintf(buf, sizeof buf, fmt, args);
    return buf;
}

bool Builder::fail(const std::string& ptr, const char* fmt, ...) {
    // The result is false on this path too, so a check can end with "return fail(...)" and its
    // callers can pass the false upwards without adding log lines.
    if (failed_) return false;  // only the first fault is reported
    failed_ = true;
    va_list args;
    va_start(args, fmt);
    std::string what = describe(fmt, args);
    va_end(args);
    STAGE_LOGE("layout \"%s\" at \"%s\": %s; the layout is not loaded", file_.c_str(), ptr.c_str(),
               what.c_str());
    return false;
}

void Builder::warn(const std::string& ptr, const char* fmt, ...) {
    // Leaves failed_ alone, so a warning neither stops the load nor hides a later fault.
    va_list args;
    va_start(args, fmt);
    std::string what = describe(fmt, args);
    va_end(args);
    STAGE_LOGW("layout \"%s\" at \"%s\": %s", file_.c_str(), ptr.c_str(), what.c_str());
}

// --- typed values ----------------------------------------------------------------------------

bool Builder::number(const JValue& v, const std::string& ptr, double& out) {
    if (!v.IsNumber()) return fail(ptr, "expected a number");
    out = v.GetDouble();
    return true;
}

bool Builder::number(const JValue& v, const std::string& ptr, float& out) {
    double d = 0;
    // The type check and its message come from the double overload; out keeps its old value when
    // that fails.
    if (!number(v, ptr, d)) return false;
    out = float(d);
    return true;
}

bool Builder::nonNegative(const JValue& v, const std::string& ptr, double& out) {
    if (!number(v, ptr, out)) return false;
    // out already holds the negative number here, so callers may use it only after a true result.
    if (out < 0) return fail(ptr, "expected a number of 0 or more");
    return true;
}

bool Builder::integer(const JValue& v, const std::string& ptr, int& out) {
    // IsInt looks at how the number was parsed: 3 passes, while 3.0 and values outside the 32-bit
    // int range are faults.
    if (!v.IsInt()) return fail(ptr, "expected an integer");
    out = v.GetInt();
    return true;
}

bool Builder::byte(const JValue& v, const std::string& ptr, float& out) {
    // IsInt has to come first, because GetInt is only valid on a value that passed it. The result
    // keeps the 0 to 255 scale: 128 becomes 128.0f, not about 0.5.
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
    out.assign(v.GetString(), v.GetStringLength());
    return true;
}

bool Builder::nonEmptyText(const JValue& v, const std::string& ptr, std::string& out) {
    if (!text(v, ptr, out)) return false;
    if (out.empty()) return fail(ptr, "expected a non-empty string");
    return true;
}

bool Builder::pair(const JValue& v, const std::string& ptr, float& a, float& b) {
    // The size is tested before the elements are indexed, and both elements before either output
    // is written, so a fault leaves a and b untouched.
    if (!v.IsArray() || v.Size() != 2 || !v[0].IsNumber() || !v[1].IsNumber())
        return fail(ptr, "expected an array of two numbers");
    a = float(v[0].GetDouble());
    b = float(v[1].GetDouble());
    return true;
}

bool Builder::color(const JValue& v, const std::string& ptr, float rgb[3]) {
    if (!v.IsArray() || v.Size() != 3)
        return fail(ptr, "expected [r, g, b], integers from 0 to 255");
    // A bad component is reported at its own index: [255, 300, 0] fails at the pointer ending in
    // "/1", with rgb[0] already set to 255.
    for (rapidjson::SizeType i = 0; i < 3; ++i)
        if (!byte(v[i], at(ptr, i), rgb[i])) return false;
    return true;
}

bool Builder::scale(const JValue& v, const std::string& ptr, float& sx, float& sy) {
    // One number sets both axes, so 2 gives (2, 2), while [2, 0.5] sets them separately. Zero and
    // negative factors are accepted.
    if (v.IsNumber()) {
        sx = sy = float(v.GetDouble());
        return true;
    }
    if (v.IsArray()) return pair(v, ptr, sx, sy);
    return fail(ptr, "expected a number or an array of two numbers");
}

// The result is the position in names: with {"left", "right"}, "right" gives 1. Reordering a list
// therefore changes what its indexes mean to the caller. index is written only on a match.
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
    std::string list;
    // The separator is left out before the first name, giving "left", "right" with the quotes
    // included.
    for (const char* n : names) list += std::string(list.empty() ? "" : ", ") + "\"" + n + "\"";
    return fail(ptr, "\"%s\" is not one of %s", s.c_str(), list.c_str());
}

bool Builder::object(const JValue& v, const std::string& ptr) {
    // fail runs only when the type is wrong, and its false then becomes the result.
    return v.IsObject() || fail(ptr, "expected an object");
}

bool Builder::array(const JValue& v, const std::string& ptr) {
    return v.IsArray() || fail(ptr, "expected an array");
}

// Keys beginning with "_" are notes for people and are skipped.
bool Builder::checkKeys(const JValue& obj, const std::string& ptr, Keys a, Keys b,
                        const char* what) {
    // A key passes if it is in either list, so a caller can combine two sets without merging them.
    // Values are not looked at here. obj must already be known to be an object.
    for (auto it = obj.MemberBegin(); it != obj.MemberEnd(); ++it) {
        const std::string_view key(it->name.GetString(), it->name.GetStringLength());
        // Compares the key with those before it, as the parsed object keeps duplicates and member
        // would silently use the first. This runs before the skip below, so a repeated "_" key is
        // a fault too. The cost grows with the square of the key count.
        for (auto prev = obj.MemberBegin(); prev != it; ++prev)
            if (key == std::string_view(prev->name.GetString(), prev->name.GetStringLength()))
                return fail(at(ptr, key), "duplicate key");
        // The empty test guards key[0]; an empty key is skipped just like a note.
        if (key.empty() || key[0] == '_') continue;
        if (!inKeys(a, key) && !inKeys(b, key))
            return fail(at(ptr, key), "unknown key for %s", what);
    }
    return true;
}

}  // namespace stage::layout_detail
