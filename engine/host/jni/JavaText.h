// Text between the game's UTF-8 and Java's two encodings: UTF-16 (what a jstring holds, built
// with NewString and read with GetStringChars) and modified UTF-8 (what JNI takes for class,
// method and signature names: U+0000 as C0 80, supplementary characters as two 3-byte
// surrogates). JNI's own NewStringUTF/GetStringUTFChars speak modified UTF-8 only and reject
// the 4-byte sequences of real UTF-8, so game text never goes through them.
//
// Malformed input never fails: each maximal ill-formed subsequence of UTF-8 and each unpaired
// surrogate becomes U+FFFD, as the Unicode standard recommends. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Utf8.h"

namespace stage::jni {

using stage::utf16ToUtf8;
using stage::utf8ToUtf16;
std::string utf8ToModifiedUtf8(std::string_view utf8);
std::string modifiedUtf8ToUtf8(std::string_view modified);

}  // namespace stage::jni
