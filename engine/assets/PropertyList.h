// Property lists read into Values: XML with libplist, binary with our own checked reader
// (BinaryPropertyList.h). Any thread; every call completes before it returns.
// A missing, unreadable or malformed file yields nullopt and a log line naming the file; so does
// one nested deeper than 256 levels of dictionaries and arrays.
//
// Node kinds map onto Values: dict, array, string, boolean and real as themselves; integer as
// Int (a value above the int64 range wraps); date as Double seconds since the Unix epoch; data
// as a String holding its bytes; uid as Int.
#pragma once

#include <optional>
#include <string>

#include "base/Value.h"

namespace stage {

class PropertyList {
public:
    // Reads a resolved or searchable name (through FileUtils).
    static std::optional<Value> readFile(const std::string& name);
    // Parses XML or binary property-list bytes; `what` names the source in log lines.
    static std::optional<Value> parse(const std::string& bytes, const std::string& what);
    // Convenience forms used by the game: the root as an array or dictionary, empty otherwise.
    static ValueVector readArray(const std::string& name);
    static ValueMap readDict(const std::string& name);
    // Writes XML or binary (tools and tests). A property list has no null: null entries of
    // arrays and dictionaries are left out, and a null root gives empty text. A String that is
    // not UTF-8 text (ill-formed, or holding NUL) is written as data, so it reads back the same;
    // in keys such bytes become U+FFFD (keys that then coincide keep the last value).
    static std::string toXml(const Value& value);
    static std::string toBinary(const Value& value);
};

}  // namespace stage
