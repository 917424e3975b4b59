// The property-list value: null, bool, int, double, string, array or dictionary.
// A value type; reading a missing key or a wrong kind gives the kind's empty default,
// never an exception, so data from files degrades to defaults. Safe on any thread (no sharing).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace stage {

class Value;
using ValueVector = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;

class Value {
public:
    enum class Type { Null, Bool, Int, Double, String, Array, Dict };

    Value() = default;
    Value(bool v) : data_(v) {}
    Value(int v) : data_(int64_t(v)) {}
    Value(int64_t v) : data_(v) {}
    Value(double v) : data_(v) {}
    Value(float v) : data_(double(v)) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(ValueVector v) : data_(std::move(v)) {}
    Value(ValueMap v) : data_(std::move(v)) {}

    Type type() const { return Type(data_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isNumber() const {
        return type() == Type::Int || type() == Type::Double || type() == Type::Bool;
    }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isDict() const { return type() == Type::Dict; }

    // Conversions between numbers (and numeric text) as a property-list reader expects.
    bool asBool() const;
    int asInt() const;
    int64_t asInt64() const;
    float asFloat() const { return float(asDouble()); }
    double asDouble() const;
    std::string asString() const;

    // Empty containers when the kind differs.
    const ValueVector& asArray() const;
    const ValueMap& asDict() const;
    ValueVector& array();  // converts a non-array into an empty array
    ValueMap& dict();      // converts a non-dictionary into an empty dictionary

    // Dictionary lookup; a null value when absent or not a dictionary.
    const Value& operator[](const std::string& key) const;
    bool has(const std::string& key) const;

    bool operator==(const Value& o) const { return data_ == o.data_; }

    static const Value& null();

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, ValueVector, ValueMap> data_;
};

}  // namespace stage
