#include "base/JsonReader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace stage {

namespace {

// Hands every event to the document and stops the reader when the nesting passes the bound.
struct DepthBound {
    rapidjson::Document& doc;
    unsigned depth = 0;
    bool tooDeep = false;

    bool open() {
        if (++depth > kMaxJsonDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    }
    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned u) { return doc.Uint(u); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t u) { return doc.Uint64(u); }
    bool Double(double d) { return doc.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) {
        return doc.RawNumber(s, n, copy);
    }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc.Key(s, n, copy); }
    bool StartObject() { return open() && doc.StartObject(); }
    bool EndObject(rapidjson::SizeType n) {
        --depth;
        return doc.EndObject(n);
    }
    bool StartArray() { return open() && doc.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --depth;
        return doc.EndArray(n);
    }
};

// Runs the reader inside Document::Populate, which takes the root and clears the document's
// stack whatever the outcome.
struct Generator {
    std::string_view text;
    rapidjson::ParseResult result;
    bool tooDeep = false;

    bool operator()(rapidjson::Document& doc) {
        rapidjson::MemoryStream bytes(text.data(), text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(bytes);
        rapidjson::Reader reader;
        DepthBound handler{doc};
        result =
            reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
                in, handler);
        tooDeep = handler.tooDeep;
        // The reader takes a NUL byte after the root for the end of the text; the text is longer.
        if (!result.IsError() && in.Tell() != text.size())
            result.Set(rapidjson::kParseErrorDocumentRootNotSingular, in.Tell());
        return !result.IsError();
    }
};

}  // namespace

bool parseJson(std::string_view text, rapidjson::Document& doc, std::string* why) {
    doc.SetNull();
    Generator g{text, {}, false};
    doc.Populate(g);
    if (!g.result.IsError()) return true;
    doc.SetNull();
    if (why) {
        const std::string at = " at byte " + std::to_string(g.result.Offset());
        *why = g.tooDeep ? "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels" + at
                         : rapidjson::GetParseError_En(g.result.Code()) + at;
    }
    return false;
}

}  // namespace stage
