// Checking and repairing UTF-8: well-formed text passes untouched (U+FFFD itself included), each
// ill-formed subsequence becomes one U+FFFD and the characters after it are kept.
#include <gtest/gtest.h>

#include <string>

#include "base/Utf8.h"

namespace {

TEST(Utf8, ValidTextPassesAndIllFormedTextIsRepaired) {
    struct Case {
        const char* what;
        std::string in;
        std::string repaired;  // == in when valid
    };
    const std::string r = "\xEF\xBF\xBD";
    // The number of replacements follows the ill-formed pieces, not the sequence length. A
    // truncated but so far correct prefix gives one, while a start byte followed by a byte it
    // cannot take gives one for itself and one for each stray byte after it. The text with a NUL
    // passes its length of 3, since construction from a plain literal would stop at the NUL.
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII with a NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a replacement character is valid", "x" + r, "x" + r},
        {"last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"lone continuation byte", "a\x80z", "a" + r + "z"},
        {"invalid start bytes", "\xFF\xFE", r + r},
        {"overlong slash", "\xC0\xAF", r + r},
        {"encoded surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"truncated in the middle", "\xE2\x82x", r + "x"},
        {"truncated at the end", "ok\xF0\x9F\x98", "ok" + r},
        {"after valid text", "\xC3\xA9\xC3(", "\xC3\xA9" + r + "("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Validity needs no column of its own, because text is valid exactly when repair leaves it
        // unchanged.
        EXPECT_EQ(stage::isValidUtf8(c.in), c.in == c.repaired);
        EXPECT_EQ(stage::toValidUtf8(c.in), c.repaired);
        EXPECT_TRUE(stage::isValidUtf8(stage::toValidUtf8(c.in)));
    }
}

}  // namespace
