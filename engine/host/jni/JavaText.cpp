#include "host/jni/JavaText.h"

namespace stage::jni {

namespace {

std::u16string decodeModified(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    // Modified UTF-8 carries surrogates one by one, so every code point fits one unit.
    for (size_t i = 0; i < s.size();) out += char16_t(utf8::decode(s, i, true));
    return out;
}

}  // namespace

std::string utf8ToModifiedUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 4);
    for (char16_t unit : utf8ToUtf16(utf8)) {
        if (unit == 0)
            out += "\xC0\x80";
        else
            utf8::append(out, unit);  // surrogates go out one by one, as 3-byte sequences
    }
    return out;
}

std::string modifiedUtf8ToUtf8(std::string_view modified) {
    return utf16ToUtf8(decodeModified(modified));
}

}  // namespace stage::jni
