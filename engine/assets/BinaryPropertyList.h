// The reader of binary property lists ("bplist00"), our own so that a hostile file (one that
// arrives in a downloaded archive) is checked before anything is built from it: the trailer, the
// offset table, every object offset, reference and length against the file's size, dictionary
// keys (strings without U+0000), objects that contain themselves, a nesting bound and a bound on
// the values that shared objects expand to. PropertyList uses it; any thread, no shared state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Value.h"

namespace stage::binaryplist {

inline constexpr int kMaxDepth = 256;
// Values built, counting a shared object each time it is used, and bytes of their texts.
inline constexpr size_t kMaxValues = size_t(1) << 20;
inline constexpr size_t kMaxTextBytes = size_t(64) << 20;

bool isBinary(std::string_view bytes);
// Kinds as PropertyList.h maps them. On a fault, nullopt and `why` says what is wrong.
std::optional<Value> parse(std::string_view bytes, std::string* why);

}  // namespace stage::binaryplist
