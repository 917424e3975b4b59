// The JSON reader every outside text goes through: strict JSON, checked UTF-8, and a nesting
// bound that refuses deep texts before they can exhaust the stack of the parse or of a walk.
#include <gtest/gtest.h>

#include <string>

#include "base/JsonReader.h"

using stage::kMaxJsonDepth;
using stage::parseJson;

namespace {

std::string nested(size_t depth, const std::string& open = "[", const std::string& close = "]",
                   const std::string& inner = "") {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += open;
    s += inner;
    for (size_t i = 0; i < depth; ++i) s += close;
    return s;
}

TEST(JsonReader, AcceptsStrictJsonUpToTheDepthBoundAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::string text;
        const char* fault;  // nullptr: accepted
    };
    const Case cases[] = {
        {"an object", R"({"a": [1, 2.5, "x", true, null, {"b": {}}]})", nullptr},
        {"a bare number", "42", nullptr},
        {"arrays at the bound", nested(kMaxJsonDepth), nullptr},
        {"objects at the bound", nested(kMaxJsonDepth - 1, "{\"k\":", "}", "{}"), nullptr},
        {"brackets inside strings do not count", "[\"" + std::string(100000, '[') + "\"]", nullptr},
        {"arrays one past the bound", nested(kMaxJsonDepth + 1),
         "nested deeper than 256 levels at byte 256"},
        {"objects one past the bound", nested(kMaxJsonDepth, "{\"k\":", "}", "{}"),
         "nested deeper than 256 levels"},
        {"a million levels, well formed", nested(1000000), "nested deeper than 256 levels"},
        {"150,000 opening brackets", std::string(150000, '['), "nested deeper than 256 levels"},
        {"empty", "", "The document is empty. at byte 0"},
        {"cut short", "{\"a\": [1,", "at byte 9"},
        {"two documents", "{} {}", "must not be followed by other values. at byte 3"},
        {"trailing comma", "[1,]", "Invalid value"},
        {"invalid UTF-8 in a string", "[\"a\xff\"]", "Invalid encoding in string. at byte 3"},
        {"an overlong encoding", "[\"\xc0\xaf\"]", "Invalid encoding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document doc;
        doc.SetObject();  // a failed parse leaves null, whatever the document held
        std::string why = "untouched";
        const bool ok = parseJson(c.text, doc, &why);
        if (!c.fault) {
            EXPECT_TRUE(ok) << why;
            EXPECT_FALSE(doc.IsNull());
            EXPECT_EQ(why, "untouched");
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(doc.IsNull());
            EXPECT_NE(why.find(c.fault), std::string::npos) << why;
        }
    }
}

TEST(JsonReader, TheParsedDocumentHoldsTheText) {
    rapidjson::Document doc;
    ASSERT_TRUE(
        parseJson(R"({"Score": 12, "DiceArray": [{"pos": "04", "color": "7"}], "é": 1})", doc));
    EXPECT_EQ(doc["Score"].GetInt(), 12);
    EXPECT_STREQ(doc["DiceArray"][0]["pos"].GetString(), "04");
    EXPECT_EQ(doc["\xc3\xa9"].GetInt(), 1);
    // The same document serves again after a refusal and after a success.
    EXPECT_FALSE(parseJson(nested(kMaxJsonDepth + 1), doc));
    ASSERT_TRUE(parseJson("[3]", doc));
    EXPECT_EQ(doc[0].GetInt(), 3);
}

TEST(JsonReader, AnEmbeddedNulIsPartOfTheText) {
    rapidjson::Document doc;
    // A text that carries on past a NUL byte is not cut short at it.
    std::string why;
    EXPECT_FALSE(parseJson(std::string("[1]\0[2]", 7), doc, &why));
    EXPECT_NE(why.find("at byte 3"), std::string::npos) << why;
    ASSERT_TRUE(parseJson(std::string("[\"a\\u0000b\"]", 12), doc));
    EXPECT_EQ(doc[0].GetStringLength(), 3u);
}

}  // namespace
