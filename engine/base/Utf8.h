// UTF-8 as the engine handles text from outside: checking it, repairing it, and converting it to
// and from UTF-16 (Java strings, UTF-16 property-list strings).
//
// Malformed input never fails: each maximal ill-formed subsequence of UTF-8 and each unpaired
// surrogate becomes U+FFFD, as the Unicode standard recommends. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace stage {

bool isValidUtf8(std::string_view s);
// `s` with every ill-formed subsequence replaced by U+FFFD; `s` itself when it is valid.
std::string toValidUtf8(std::string_view s);
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

namespace utf8 {
inline constexpr char32_t kReplacement = 0xFFFD;
// Decodes the code point at s[i] and advances i past it, or past the maximal subpart of an
// ill-formed sequence (giving kReplacement), so the next character is not swallowed. With
// `modified` (JNI's form), C0 80 decodes to U+0000 and 3-byte surrogates stand for themselves.
char32_t decode(std::string_view s, size_t& i, bool modified = false);
void append(std::string& out, char32_t cp);
}  // namespace utf8

}  // namespace stage
