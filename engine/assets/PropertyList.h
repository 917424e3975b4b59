// Property lists (XML and binary) read into Values with libplist. Any thread.
// A missing, unreadable or malformed file yields nullopt and a log line naming the file.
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
    // Writes XML (tools and tests).
    static std::string toXml(const Value& value);
};

}  // namespace stage
