// The one reader of JSON text that comes from outside (saved games, protocol lines, layouts,
// house-ad configurations and HTTP bodies): strict JSON, UTF-8 checked, parsed without recursion
// and refused when nested deeper than kMaxJsonDepth. Any thread; no shared state.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace stage {

// Arrays and objects inside one another. Far above anything the game writes or ships (a saved
// game nests 3 levels, a layout about 2 per node level), and low enough that every walk of the
// parsed document may recurse.
inline constexpr unsigned kMaxJsonDepth = 256;

// Parses `text` into `doc`. On failure `doc` is null and, when `why` is given, it says what is
// wrong and at which byte ("nested deeper than 256 levels at byte 256").
bool parseJson(std::string_view text, rapidjson::Document& doc, std::string* why = nullptr);

}  // namespace stage
