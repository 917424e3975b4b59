// JSON for the program's own channels (the control protocol, the analytics log): writing the
// engine's property-list values and reading request arguments. Values with no JSON form (a
// double that is not finite) are written as null. Any thread; no shared state.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "base/Value.h"

namespace pipfuse {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void writeValue(JsonWriter& w, const stage::Value& v);
// Ill-formed UTF-8 in `s` is written as U+FFFD.
void writeString(JsonWriter& w, const std::string& s);
// A finite double, or null.
void writeNumber(JsonWriter& w, double d);

// The JSON value as an engine value: integers that fit 64 bits as Int, other numbers as Double.
stage::Value toValue(const rapidjson::Value& v);

}  // namespace pipfuse
