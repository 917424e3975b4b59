/*
 * Converts text one code point at a time: decode() reads one and moves the index, append() writes
 * one as one to four bytes. Checking and repairing share validPrefix(), so repair copies the good
 * start unchanged and re-encodes from the first bad byte on. The UTF-16 conversions add the
 * splitting and joining of surrogate pairs on top of the same two functions.
 */
#include "base/Utf8.h"

namespace stage {

namespace utf8 {

namespace {
bool isTrail(unsigned char b) { return (b & 0xC0) == 0x80; }
}  // namespace

// The byte ranges of the Unicode standard's table of well-formed sequences.
char32_t decode(std::string_view s, size_t& i, bool modified) {
    const auto byte = [&](size_t k) -> unsigned char { return static_cast<unsigned char>(s[k]); };
    // Reads s[i] unchecked, so callers must pass i < s.size(). Each path advances i by at least
    // one byte, which is what ends the callers' loops.
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    if (modified && b0 == 0xC0 && i + 1 < s.size() && byte(i + 1) == 0x80) {
        i += 2;
        return 0;
    }
    int length = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        // A smaller second byte would be an overlong form: E0 80 80 would spell U+0000 in three
        // bytes.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED && !modified) hi = 0x9F;  // surrogates are not characters in UTF-8
    } else if (b0 >= 0xF0 && b0 <= 0xF4 && !modified) {
        length = 4;
        // F0 needs 90 or more to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++i;
        return kReplacement;
    }
    // Strips the length marker from the lead byte: the mask is 1F for two bytes, 0F for three and
    // 07 for four.
    char32_t cp = b0 & (0xFF >> (length + 1));
    size_t k = i + 1;
    for (int n = 1; n < length; ++n, ++k) {
        if (k >= s.size()) {
            i = k;
            return kReplacement;
        }
        const unsigned char b = byte(k);
        const bool ok = n == 1 ? (b >= lo && b <= hi) : isTrail(b);
        if (!ok) {
            // Stops at the offending byte without consuming it: E2 41 gives U+FFFD, then "A" on
            // the next call.
            i = k;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i = k;
    return cp;
}

// Does not reject surrogates, and the modified UTF-8 writer relies on that. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace utf8

namespace {

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        // U+1F600 leaves F600 here; its upper ten bits give D83D and its lower ten DE00.
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    }
}

// The end of the valid prefix of `s`.
size_t validPrefix(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t next = i;
        // A real U+FFFD in the input decodes to the same value as an error, so the bytes decide
        // which it was.
        if (utf8::decode(s, next) == utf8::kReplacement && s.substr(i, next - i) != "\xEF\xBF\xBD")
            return i;
        i = next;
    }
    return i;
}

}  // namespace

bool isValidUtf8(std::string_view s) { return validPrefix(s) == s.size(); }

std::string toValidUtf8(std::string_view s) {
    size_t i = validPrefix(s);
    std::string out(s.substr(0, i));
    if (i == s.size()) return out;
    out.reserve(s.size() + 8);
    while (i < s.size()) utf8::append(out, utf8::decode(s, i));
    return out;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) appendUtf16(out, utf8::decode(utf8, i));
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        if (isHighSurrogate(u) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
            // The reverse of the split: D83D DE00 gives 10000 + F400 + 200 = 1F600 in hex.
            u = 0x10000 + ((u - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
            ++i;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            u = utf8::kReplacement;
        }
        utf8::append(out, u);
    }
    return out;
}

}  // namespace stage
