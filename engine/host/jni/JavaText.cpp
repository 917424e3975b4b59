#include "host/jni/JavaText.h"

namespace stage::jni {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isTrail(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes one code point of well-formed UTF-8 at `s[i]` (the byte ranges of the Unicode
// standard's table of well-formed sequences) and advances `i`. An ill-formed sequence yields
// U+FFFD and advances past its maximal subpart only, so the next character is not swallowed.
// With `modified`, C0 80 decodes to U+0000 and 3-byte surrogates are accepted as themselves.
char32_t decodeOne(std::string_view s, size_t& i, bool modified) {
    const auto byte = [&](size_t k) -> unsigned char { return static_cast<unsigned char>(s[k]); };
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
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED && !modified) hi = 0x9F;  // surrogates are not characters in UTF-8
    } else if (b0 >= 0xF0 && b0 <= 0xF4 && !modified) {
        length = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++i;
        return kReplacement;
    }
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
            i = k;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i = k;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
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

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    }
}

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::u16string decodeToUtf16(std::string_view s, bool modified) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) appendUtf16(out, decodeOne(s, i, modified));
    return out;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view utf8) { return decodeToUtf16(utf8, false); }

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        if (isHighSurrogate(u) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
            u = 0x10000 + ((u - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
            ++i;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            u = kReplacement;
        }
        appendUtf8(out, u);
    }
    return out;
}

std::string utf8ToModifiedUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 4);
    for (char16_t unit : utf8ToUtf16(utf8)) {
        if (unit == 0)
            out += "\xC0\x80";
        else
            appendUtf8(out, unit);  // surrogates go out one by one, as 3-byte sequences
    }
    return out;
}

std::string modifiedUtf8ToUtf8(std::string_view modified) {
    return utf16ToUtf8(decodeToUtf16(modified, true));
}

}  // namespace stage::jni
