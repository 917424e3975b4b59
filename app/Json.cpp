/*
 * Converts both ways between engine values and rapidjson: writeValue streams a value into a
 * writer, recursing through arrays and dicts, and toValue builds one from a parsed document.
 * Strings and doubles go through writeString and writeNumber, so their replacements apply at every
 * depth.
 */
#include "Json.h"

#include <cmath>

#include "base/Utf8.h"

namespace pipfuse {

void writeString(JsonWriter& w, const std::string& s) {
    // What a store, a host or a file put into a text may be any bytes; what we write stays
    // valid UTF-8.
    if (stage::isValidUtf8(s)) {
        w.String(s.c_str(), rapidjson::SizeType(s.size()));
    } else {
        const std::string valid = stage::toValidUtf8(s);
        w.String(valid.c_str(), rapidjson::SizeType(valid.size()));
    }
}

void writeNumber(JsonWriter& w, double d) {
    // With its default flags the writer emits nothing for NaN or infinity, which would leave a
    // name without its value.
    if (std::isfinite(d))
        w.Double(d);
    else
        w.Null();
}

void writeValue(JsonWriter& w, const stage::Value& v) {
    using T = stage::Value::Type;
    switch (v.type()) {
        case T::Null:
            w.Null();
            break;
        case T::Bool:
            w.Bool(v.asBool());
            break;
        case T::Int:
            w.Int64(v.asInt64());
            break;
        case T::Double:
            writeNumber(w, v.asDouble());
            break;
        case T::String:
            writeString(w, v.asString());
            break;
        case T::Array:
            w.StartArray();
            for (const auto& e : v.asArray()) writeValue(w, e);
            w.EndArray();
            break;
        case T::Dict:
            w.StartObject();
            for (const auto& [k, e] : v.asDict()) {
                // Inside an object the writer takes strings in name position as names, so keys get
                // the same UTF-8 repair as values.
                writeString(w, k);
                writeValue(w, e);
            }
            w.EndObject();
            break;
    }
}

stage::Value toValue(const rapidjson::Value& v) {
    if (v.IsNull()) return {};
    if (v.IsBool()) return stage::Value(v.GetBool());
    // Tested before IsNumber(), which is true for integers too: 3 becomes Int, while 3.0 and
    // 9223372036854775808 become Double.
    if (v.IsInt64()) return stage::Value(int64_t(v.GetInt64()));
    if (v.IsNumber()) return stage::Value(v.GetDouble());
    if (v.IsString()) return stage::Value(std::string(v.GetString(), v.GetStringLength()));
    if (v.IsArray()) {
        stage::ValueVector out;
        for (const auto& e : v.GetArray()) out.push_back(toValue(e));
        return stage::Value(std::move(out));
    }
    // Only an object is left by now; with a repeated name the last member wins.
    stage::ValueMap out;
    for (const auto& m : v.GetObject())
        out[std::string(m.name.GetString(), m.name.GetStringLength())] = toValue(m.value);
    return stage::Value(std::move(out));
}

}  // namespace pipfuse
