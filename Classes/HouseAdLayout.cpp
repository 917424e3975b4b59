/*
 * Decides whether the text of a layout may reach the layout reader, and loads it when it may. load
 * resolves and reads the file, isAcceptable bounds its size and parses it, and Check walks the
 * parsed document: first its values, for depth, numbers and texts, then the node tree and the
 * sequences, for classes and file names. The first refusal ends the walk, and its reason travels
 * through Check::why to the log.
 */
#include "HouseAdLayout.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstring>

#include "LoadccbInstance.h"
#include "base/JsonReader.h"
#include "layout/NodeLoaderLibrary.h"
#include "stage.h"

using namespace stage;
using JValue = rapidjson::Value;

namespace {

// A level of nodes costs two JSON levels, the child object and the array around it: the root sits
// at depth 1, a node 24 levels down at 49. The limit is 2 * 24 + 16 = 64, which leaves 15 levels
// for what that deepest node holds.
constexpr int kMaxJsonDepth = 2 * HouseAdLayout::kMaxDepth + 16;  // node objects and their arrays

// Node keys whose text names a file. A new key of that kind must be added here to be held to bare
// names; "stencil" is handled in node(), because it may also hold a whole node.
const char* const kResourceKeys[] = {"picture", "frame",   "bar",      "font",
                                     "normal",  "pressed", "disabled", "definition"};

// Serves one document: nodes_ counts up through the whole walk and is not reset.
class Check {
public:
    explicit Check(std::string rootClass) : rootClass_(std::move(rootClass)) {}

    bool document(const JValue& doc) {
        // Runs before the other walks because they build on it: once it passes, no text value
        // holds a NUL byte, so comparing one as a C string sees all of it.
        if (!values(doc, 0)) return false;
        if (!doc.IsObject()) return fail("the document is not an object");
        auto root = doc.FindMember("root");
        if (root == doc.MemberEnd()) return fail("there is no \"root\"");
        if (!node(root->value, 0, true)) return false;
        auto seqs = doc.FindMember("sequences");
        if (seqs != doc.MemberEnd() && seqs->value.IsArray())
            for (const JValue& s : seqs->value.GetArray())
                if (!sequence(s)) return false;
        return true;
    }

    std::string why;

private:
    bool fail(const std::string& what) {
        why = what;
        return false;
    }

    // Every value of the document: bounded depth, numbers and texts.
    bool values(const JValue& v, int depth) {
        if (depth > kMaxJsonDepth)
            return fail("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        if (v.IsNumber()) {
            // Integers are compared as doubles too, so one limit covers all numbers: 100000
            // passes, 100001 does not. The finite test is separate because a NaN compares false
            // with any limit.
            const double d = v.GetDouble();
            if (!std::isfinite(d) || std::fabs(d) > HouseAdLayout::kMaxMagnitude)
                return fail("the number " + std::to_string(d) + " is out of bounds");
        } else if (v.IsString()) {
            if (v.GetStringLength() > HouseAdLayout::kMaxText)
                return fail("a text is longer than " + std::to_string(HouseAdLayout::kMaxText) +
                            " bytes");
            if (std::memchr(v.GetString(), 0, v.GetStringLength()))
                return fail("a text holds a NUL byte");
        } else if (v.IsArray()) {
            for (const JValue& e : v.GetArray())
                if (!values(e, depth + 1)) return false;
        } else if (v.IsObject()) {
            for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it)
                if (!values(it->value, depth + 1)) return false;
        }
        return true;
    }

    bool bare(const JValue& v, const char* key) {
        if (!v.IsString()) return true;  // the reader refuses the wrong type
        const std::string name(v.GetString(), v.GetStringLength());
        if (!HouseAdLayout::isBareName(name))
            return fail(std::string("\"") + key + "\" names \"" + name +
                        "\", which is not a bare file name");
        return true;
    }

    bool node(const JValue& v, int depth, bool isRoot) {
        if (!v.IsObject()) return fail("a node is not an object");
        // Counts stencil nodes as well as children, over the whole tree and not per branch: the
        // 400th node passes, the 401st is refused.
        if (++nodes_ > HouseAdLayout::kMaxNodes)
            return fail("more than " + std::to_string(HouseAdLayout::kMaxNodes) + " nodes");
        if (depth > HouseAdLayout::kMaxDepth)
            return fail("nodes nested deeper than " + std::to_string(HouseAdLayout::kMaxDepth) +
                        " levels");
        auto cls = v.FindMember("class");
        if (cls == v.MemberEnd() || !cls->value.IsString()) return fail("a node has no class");
        const std::string name(cls->value.GetString(), cls->value.GetStringLength());
        if (isRoot && name != rootClass_)
            return fail("the root is a \"" + name + "\", not a \"" + rootClass_ + "\"");
        if (!isRoot && !NodeLoaderLibrary::isEngineKind(name))
            return fail("class \"" + name +
                        "\" is not an engine kind (only the root may be a game class)");
        for (const char* key : kResourceKeys) {
            auto it = v.FindMember(key);
            if (it != v.MemberEnd() && !bare(it->value, key)) return false;
        }
        auto stencil = v.FindMember("stencil");
        if (stencil != v.MemberEnd()) {
            // A stencil given as an object is a node like a child: it counts towards the node
            // limit, lies one level deeper and must be an engine kind. Otherwise it is taken as a
            // file name.
            if (stencil->value.IsObject()) {
                if (!node(stencil->value, depth + 1, false)) return false;
            } else if (!bare(stencil->value, "stencil")) {
                return false;
            }
        }
        auto children = v.FindMember("children");
        if (children != v.MemberEnd() && children->value.IsArray())
            for (const JValue& c : children->value.GetArray())
                if (!node(c, depth + 1, false)) return false;
        return true;
    }

    // Looks at the two places where a sequence names files: the keyframes of "frame" tracks and
    // the sounds. Parts of another shape are passed over here and do not cause a refusal.
    bool sequence(const JValue& s) {
        if (!s.IsObject()) return true;
        auto tracks = s.FindMember("tracks");
        if (tracks != s.MemberEnd() && tracks->value.IsArray()) {
            for (const JValue& t : tracks->value.GetArray()) {
                if (!t.IsObject()) continue;
                auto prop = t.FindMember("property");
                auto keys = t.FindMember("keyframes");
                if (prop == t.MemberEnd() || !prop->value.IsString() ||
                    std::strcmp(prop->value.GetString(), "frame") != 0 || keys == t.MemberEnd() ||
                    !keys->value.IsArray())
                    continue;
                for (const JValue& k : keys->value.GetArray()) {
                    if (!k.IsObject()) continue;
                    auto value = k.FindMember("value");
                    if (value != k.MemberEnd() && !bare(value->value, "frame")) return false;
                }
            }
        }
        auto sounds = s.FindMember("sounds");
        if (sounds != s.MemberEnd() && sounds->value.IsArray()) {
            for (const JValue& so : sounds->value.GetArray()) {
                if (!so.IsObject()) continue;
                auto file = so.FindMember("file");
                if (file != so.MemberEnd() && !bare(file->value, "file")) return false;
            }
        }
        return true;
    }

    std::string rootClass_;
    int nodes_ = 0;
};

}  // namespace

// Accepts "icon.png"; refuses "img/icon.png", "c:icon.png" and also "a..b.png", since ".." is
// refused wherever it stands. An empty name is refused too, so a layout with an empty "picture"
// text does not load.
bool HouseAdLayout::isBareName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name.find("..") != std::string::npos)
        return false;
    // The bytes are read as unsigned so that those of UTF-8 letters, 0x80 and up, pass; as signed
    // values they would be negative and fall under the 0x20 test.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

bool HouseAdLayout::isAcceptable(const std::string& text, const std::string& rootClass,
                                 std::string* why) {
    auto refuse = [why](const std::string& w) {
        if (why) *why = w;
        return false;
    };
    // Comes before parsing, so an oversized text costs no parse; exactly 262144 bytes still pass.
    if (text.size() > kMaxBytes)
        return refuse("larger than " + std::to_string(kMaxBytes) + " bytes");
    rapidjson::Document doc;
    std::string fault;
    if (!parseJson(text, doc, &fault)) return refuse("not JSON (" + fault + ")");
    Check check(rootClass);
    if (!check.document(doc)) return refuse(check.why);
    return true;
}

Node* HouseAdLayout::load(const std::string& file, const std::string& rootClass) {
    FileUtils& files = FileUtils::instance();
    const std::string path = files.fullPathForFilename(file);
    std::optional<std::string> text;
    // A file that is missing and one that cannot be read both leave text unset and end in the same
    // warning. An empty file does give a text, and goes on to the check.
    if (!path.empty() && files.isFileExist(path)) text = files.readText(path);
    if (!text) {
        STAGE_LOGW("house ads: layout \"%s\" cannot be found or read", file.c_str());
        return nullptr;
    }
    std::string why;
    if (!isAcceptable(*text, rootClass, &why)) {
        STAGE_LOGW("house ads: layout \"%s\" is refused: %s", file.c_str(), why.c_str());
        return nullptr;
    }
    Node* root = LoadccbInstance::getInstance()->loadFromCCB(file, nullptr);
    if (!root) STAGE_LOGW("house ads: layout \"%s\" did not load", file.c_str());
    return root;
}
