// Text between UTF-8 and Java's UTF-16 and modified UTF-8: well-formed text round-trips, every
// ill-formed sequence becomes U+FFFD without swallowing the characters after it.
#include <gtest/gtest.h>

#include "host/jni/JavaText.h"

using stage::jni::modifiedUtf8ToUtf8;
using stage::jni::utf16ToUtf8;
using stage::jni::utf8ToModifiedUtf8;
using stage::jni::utf8ToUtf16;

namespace {

struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
    std::string modified;
};

}  // namespace

TEST(JavaText, WellFormedTextRoundTrips) {
    const std::vector<Case> cases = {
        {"empty", "", u"", ""},
        {"ASCII", "Play_3_10min", u"Play_3_10min", "Play_3_10min"},
        {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3),
         "a\xC0\x80"
         "b"},
        {"two-byte", "\xC3\xA9", u"\u00e9", "\xC3\xA9"},
        {"three-byte", "\xE2\x82\xAC\xE4\xB8\xAD", u"\u20ac\u4e2d", "\xE2\x82\xAC\xE4\xB8\xAD"},
        {"last BMP character", "\xEF\xBF\xBF", u"\uffff", "\xEF\xBF\xBF"},
        // U+1F600: a surrogate pair in UTF-16, two 3-byte surrogates in modified UTF-8.
        {"outside the BMP", "\xF0\x9F\x98\x80", u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},
        {"last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", "\xED\xAF\xBF\xED\xBF\xBF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.what;
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8) << c.what;
        EXPECT_EQ(utf8ToModifiedUtf8(c.utf8), c.modified) << c.what;
        EXPECT_EQ(modifiedUtf8ToUtf8(c.modified), c.utf8) << c.what;
    }
}

TEST(JavaText, IllFormedUtf8BecomesReplacementCharacters) {
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {"a\x80"
         "b",
         u"a\ufffdb"},                                      // lone continuation byte
        {"\xC0\xAF", u"\ufffd\ufffd"},                      // overlong '/': C0 is never valid
        {"\xE0\x80\xAF", u"\ufffd\ufffd\ufffd"},            // overlong three-byte
        {"\xED\xA0\x80", u"\ufffd\ufffd\ufffd"},            // an encoded surrogate is not UTF-8
        {"\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
        {"\xF5\x80", u"\ufffd\ufffd"},                      // F5 never starts a sequence
        {"\xE2\x82"
         "x",
         u"\ufffdx"},                 // truncated: one U+FFFD, 'x' kept
        {"\xF0\x9F\x98", u"\ufffd"},  // truncated at the end
        {"\xC3", u"\ufffd"},
        {std::string("\xE2\x82\x00", 3), std::u16string(u"\ufffd\0", 2)},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(utf8ToUtf16(in), want) << testing::PrintToString(in);
    // The JNI functions of modified UTF-8 would reject a 4-byte sequence; ours converts it.
    EXPECT_EQ(utf8ToModifiedUtf8("\xFF"), "\xEF\xBF\xBD");
}

TEST(JavaText, UnpairedSurrogatesFromJavaBecomeReplacementCharacters) {
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {std::u16string{char16_t(0xD800)}, "\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xDC00), u'x'}, "\xEF\xBF\xBDx"},
        {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
         "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {std::u16string{u'a', char16_t(0xD83D)}, "a\xEF\xBF\xBD"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(utf16ToUtf8(in), want);
    // Modified UTF-8 with a lone surrogate, and with a 4-byte sequence it never contains.
    EXPECT_EQ(modifiedUtf8ToUtf8("\xED\xA0\xBDx"), "\xEF\xBF\xBDx");
    EXPECT_EQ(modifiedUtf8ToUtf8("\xF0\x9F\x98\x80"),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}
