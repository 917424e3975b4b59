/*
 * Converts between property lists, as XML or binary bytes, and the Value tree used elsewhere. When
 * reading, parse sends binary input to its own reader; XML is first measured by xmlNesting, then
 * parsed by libplist and copied into Values by toValue. Writing goes the other way: fromValue
 * builds a libplist tree that toXml or toBinary serialises. A PlistPtr owns the root of each
 * libplist tree and frees the nodes below with it, so the recursive helpers handle borrowed
 * children when reading and give children to their parent when writing.
 */
#include "assets/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>

#include "assets/BinaryPropertyList.h"
#include "assets/FileUtils.h"
#include "base/Log.h"
#include "base/Utf8.h"

namespace stage {

namespace {

struct PlistDeleter {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Seconds from the Unix epoch to the property-list epoch (2001-01-01T00:00:00Z).
constexpr double kPlistEpoch = 978307200.0;
// Far beyond any real file; keeps a hostile one from exhausting the stack.
constexpr int kMaxDepth = 256;

// Copies a node and everything below it. One unsupported or too deep node makes the whole
// conversion fail, and out is assigned only on success, so the caller never gets a partial tree.
bool toValue(plist_t node, int depth, Value* out) {
    // The root has depth 0. With 256 nested containers the innermost is at depth 255 and its plain
    // values at 256, which still passes, so this limit agrees with the one parse applies to the
    // text.
    if (depth > kMaxDepth) return false;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            *out = Value(b != 0);
            return true;
        }
        case PLIST_UINT: {
            // Negative integers are kept in two's complement.
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            *out = Value(int64_t(u));
            return true;
        }
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            *out = Value(int64_t(u));
            return true;
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            *out = Value(d);
            return true;
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            // The result counts seconds from the Unix epoch: a stored 0 becomes 978307200. It is
            // an ordinary number from here on, so writing it back gives a real, not a date.
            plist_get_date_val(node, &sec, &usec);
            *out = Value(kPlistEpoch + double(sec) + double(usec) / 1e6);
            return true;
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            uint64_t n = 0;
            // The pointer belongs to the node, so the text is copied; a null pointer gives an
            // empty string.
            const char* p = plist_get_string_ptr(node, &n);
            *out = Value(std::string(p ? p : "", p ? size_t(n) : 0));
            return true;
        }
        case PLIST_DATA: {
            uint64_t n = 0;
            // Raw bytes become a String too. Passing the length keeps zero bytes that a C string
            // copy would stop at.
            const char* p = plist_get_data_ptr(node, &n);
            *out = Value(std::string(p ? p : "", p ? size_t(n) : 0));
            return true;
        }
        case PLIST_ARRAY: {
            ValueVector items;
            const uint32_t count = plist_array_get_size(node);
            items.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                Value v;
                if (!toValue(plist_array_get_item(node, i), depth + 1, &v)) return false;
                items.push_back(std::move(v));
            }
            *out = Value(std::move(items));
            return true;
        }
        case PLIST_DICT: {
            ValueMap entries;
            plist_dict_iter it = nullptr;
            // The iterator is a separate allocation that has to be freed here, unlike the items it
            // yields, which stay with the dictionary.
            plist_dict_new_iter(node, &it);
            bool ok = true;
            while (ok) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                // A null item marks the end of the dictionary.
                if (!item) {
                    free(key);
                    break;
                }
                Value v;
                ok = toValue(item, depth + 1, &v);
                // The key is copied into the map before its buffer is freed below.
                if (ok) entries[key ? key : ""] = std::move(v);
                free(key);
            }
            free(it);
            // Checked after the loop instead of returning from inside it, so the key and the
            // iterator are freed on failure as well.
            if (!ok) return false;
            *out = Value(std::move(entries));
            return true;
        }
        default:
            return false;
    }
}

// The deepest nesting of <dict> and <array> elements in XML text, stopping early once past
// `bound`. libplist's XML reader recurses once per level and overflows the stack on deep text,
// so this runs first. It skips what libplist skips (comments, processing instructions, CDATA);
// inside a declaration it still counts openings but no closings, so a declaration it ends too
// late (libplist's quoting rules differ) can only make the text look deeper.
int xmlNesting(std::string_view text, int bound) {
    // Matches a whole element name: "dict" is accepted before a space, a slash or a closing
    // bracket, but not as the start of "dictionary" or "dict-x". Text that ends right after the
    // name counts as a match.
    const auto named = [&](size_t at, std::string_view name) {
        if (text.compare(at, name.size(), name) != 0) return false;
        const size_t end = at + name.size();
        if (end >= text.size()) return true;
        const unsigned char c = static_cast<unsigned char>(text[end]);
        return !(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':');
    };
    // An unterminated section runs to the end of the text, which also ends the scan.
    const auto skipPast = [&](size_t from, std::string_view end) {
        const size_t at = text.find(end, from);
        return at == std::string_view::npos ? text.size() : at + end.size();
    };
    int depth = 0, deepest = 0;
    size_t declarationEnd = 0;  // closings before this offset are not counted
    // find returns npos when no tag is left, and that fails the size test. Since the scan stops as
    // soon as the bound is passed, the result is at most bound + 1, enough to refuse the text but
    // not its true depth.
    for (size_t i = text.find('<'); i < text.size() && deepest <= bound; i = text.find('<', i)) {
        if (text.compare(i, 4, "<!--") == 0) {
            i = skipPast(i + 4, "-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            i = skipPast(i + 9, "]]>");
        } else if (text.compare(i, 2, "<?") == 0) {
            i = skipPast(i + 2, "?>");
        } else if (text.compare(i, 2, "<!") == 0) {
            // The declaration ends at a '>' outside quotes and brackets.
            size_t j = i + 2;
            // A document type can hold further declarations in square brackets, and their closing
            // signs must not end the outer one. Quoted text is skipped for the same reason, as it
            // may contain brackets or a closing sign.
            int brackets = 0;
            char quote = 0;
            for (; j < text.size(); ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++brackets;
                } else if (c == ']') {
                    --brackets;
                } else if (c == '>' && brackets <= 0) {
                    break;
                }
            }
            // Declarations inside an outer one are scanned again on their own and may end sooner;
            // the maximum keeps the outer end in force.
            declarationEnd = std::max(declarationEnd, j + 1);
            // Moves past the opening only, so that elements written inside the declaration are
            // still seen and counted.
            i += 2;
        } else if (text.compare(i, 2, "</") == 0) {
            // The depth test keeps stray closings from driving the count below zero, which would
            // hide later openings.
            if (i >= declarationEnd && depth > 0 && (named(i + 2, "dict") || named(i + 2, "array")))
                --depth;
            i += 2;
        } else if (named(i + 1, "dict") || named(i + 1, "array")) {
            const size_t close = text.find('>', i);
            if (close == std::string_view::npos) break;
            // A self-closing element adds no level. An array holding an empty self-closed dict and
            // then a dict with an open array inside reaches 3: the first dict is not counted.
            if (text[close - 1] != '/') deepest = std::max(deepest, ++depth);
            i = close + 1;
        } else {
            ++i;
        }
    }
    return deepest;
}

// U+0000 is valid UTF-8 but would cut the text short where it is passed on as a C string, so it is
// tested for separately.
bool isText(const std::string& s) { return s.find('\0') == std::string::npos && isValidUtf8(s); }

// Keys are text in both forms (and the readers refuse U+0000 in one).
std::string keyText(const std::string& key) {
    if (isText(key)) return key;
    std::string out;
    // Working byte by byte is enough, since in valid UTF-8 a zero byte occurs only as U+0000
    // itself. A key of a, U+0000, b keeps both letters with the replacement character between
    // them.
    for (char c : toValidUtf8(key)) {
        if (c == '\0')
            utf8::append(out, utf8::kReplacement);
        else
            out += c;
    }
    return out;
}

// Returns a new tree that the caller owns, or null for a Null value, which has no node here.
// Containers leave such entries out, so an array of 1, Null, 2 is written with two items and the 2
// moves to index 1.
plist_t fromValue(const Value& v) {
    switch (v.type()) {
        case Value::Type::Null:
            return nullptr;
        case Value::Type::Bool:
            return plist_new_bool(v.asBool() ? 1 : 0);
        case Value::Type::Int:
            // The cast keeps the bits: -1 goes in as 18446744073709551615, and toValue casts that
            // back to -1.
            return plist_new_uint(uint64_t(v.asInt64()));
        case Value::Type::Double:
            return plist_new_real(v.asDouble());
        case Value::Type::String: {
            // A string node is text; other bytes go as data, which reads back as this String.
            const std::string& text = v.asString();
            if (isText(text)) return plist_new_string(text.c_str());
            return plist_new_data(text.data(), text.size());
        }
        case Value::Type::Array: {
            plist_t a = plist_new_array();
            for (const Value& item : v.asArray())
                if (plist_t p = fromValue(item)) plist_array_append_item(a, p);
            return a;
        }
        case Value::Type::Dict: {
            plist_t d = plist_new_dict();
            // A child added to the dictionary belongs to it, so freeing the root is enough.
            for (const auto& [key, item] : v.asDict())
                if (plist_t p = fromValue(item)) plist_dict_set_item(d, keyText(key).c_str(), p);
            return d;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<Value> PropertyList::parse(const std::string& bytes, const std::string& what) {
    if (bytes.empty()) {
        STAGE_LOGW("plist: %s is empty", what.c_str());
        return std::nullopt;
    }
    // libplist takes a 32-bit length. Without this test the cast below would wrap, and a text of
    // 4294967296 bytes would be passed on as length 0.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        STAGE_LOGW("plist: %s is too large", what.c_str());
        return std::nullopt;
    }
    // Binary lists go to our own checked reader: libplist asserts on some hostile ones.
    if (binaryplist::isBinary(bytes)) {
        std::string why;
        std::optional<Value> out = binaryplist::parse(bytes, &why);
        if (!out) STAGE_LOGW("plist: %s is refused: %s", what.c_str(), why.c_str());
        return out;
    }
    if (xmlNesting(bytes, kMaxDepth) > kMaxDepth) {
        STAGE_LOGW("plist: %s is refused: nested deeper than %d levels", what.c_str(), kMaxDepth);
        return std::nullopt;
    }
    plist_t raw = nullptr;
    plist_from_xml(bytes.data(), uint32_t(bytes.size()), &raw);
    // Takes ownership before the result is examined, so each return below frees the tree. raw
    // stays usable for toValue as long as root is in scope.
    PlistPtr root(raw);
    if (!root) {
        STAGE_LOGW("plist: %s is not a valid property list", what.c_str());
        return std::nullopt;
    }
    Value out;
    if (!toValue(raw, 0, &out)) {
        STAGE_LOGW("plist: %s holds an unsupported or too deeply nested node", what.c_str());
        return std::nullopt;
    }
    return out;
}

std::optional<Value> PropertyList::readFile(const std::string& name) {
    const FileUtils& files = FileUtils::instance();
    const std::string path = files.fullPathForFilename(name);
    if (path.empty()) {
        STAGE_LOGW("plist: %s not found", name.c_str());
        return std::nullopt;
    }
    auto bytes = files.readText(path);
    if (!bytes) return std::nullopt;  // FileUtils names the file
    return parse(*bytes, path);
}

// A file that is missing or refused gives an empty array, just as an empty list does; callers that
// must tell them apart need readFile.
ValueVector PropertyList::readArray(const std::string& name) {
    auto v = readFile(name);
    if (!v) return {};
    if (!v->isArray()) STAGE_LOGW("plist: %s is not an array", name.c_str());
    return v->asArray();
}

ValueMap PropertyList::readDict(const std::string& name) {
    auto v = readFile(name);
    if (!v) return {};
    if (!v->isDict()) STAGE_LOGW("plist: %s is not a dictionary", name.c_str());
    return v->asDict();
}

std::string PropertyList::toXml(const Value& value) {
    PlistPtr root(fromValue(value));
    // A Null value yields no tree and therefore an empty string, not an empty document.
    if (!root) return {};
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &text, &length);
    // Copied first, because the buffer belongs to libplist and goes back through its own free
    // function.
    std::string out(text ? text : "", text ? length : 0);
    plist_to_xml_free(text);
    return out;
}

std::string PropertyList::toBinary(const Value& value) {
    PlistPtr root(fromValue(value));
    if (!root) return {};
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    // The length is essential here, as binary output may contain zero bytes.
    std::string out(bytes ? bytes : "", bytes ? length : 0);
    plist_to_bin_free(bytes);
    return out;
}

}  // namespace stage
