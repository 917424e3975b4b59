/*
 * Implements the lenient reads of the variant. Each conversion switches on type(), which is the
 * variant's index, so the Type enum and the variant's alternatives must stay in the same order.
 * Const reads fall back to zero, an empty string or shared empty objects, while the non-const
 * array() and dict() change the value itself.
 */
#include "base/Value.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace stage {

// One shared instance, so that operator[] can return a reference even when there is nothing to
// refer to.
const Value& Value::null() {
    static const Value v;
    return v;
}

bool Value::asBool() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_);
        case Type::Int:
            return std::get<int64_t>(data_) != 0;
        case Type::Double:
            return std::get<double>(data_) != 0;
        case Type::String: {
            const auto& s = std::get<std::string>(data_);
            // The comparison is exact, so "No" and "0.0" count as true. Null, arrays and
            // dictionaries give false, even when they have elements.
            return !(s.empty() || s == "0" || s == "false" || s == "no");
        }
        default:
            return false;
    }
}

int64_t Value::asInt64() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_) ? 1 : 0;
        case Type::Int:
            return std::get<int64_t>(data_);
        case Type::Double: {
            // Converting an out-of-range double is undefined; numbers from files may be anything.
            const double d = std::get<double>(data_);
            if (std::isnan(d)) return 0;
            // The literal rounds to 2^63 as a double, the first value that does not fit, hence >=
            // and not >.
            if (d >= 9223372036854775807.0) return INT64_MAX;
            if (d <= -9223372036854775808.0) return INT64_MIN;
            return int64_t(d);
        }
        case Type::String:
            // Reads the leading number and ignores the rest: "12px" gives 12, "1.9" gives 1 and
            // "abc" gives 0. Out-of-range text saturates at the int64 limits.
            return std::strtoll(std::get<std::string>(data_).c_str(), nullptr, 10);
        default:
            return 0;
    }
}

int Value::asInt() const {
    // Clamped rather than wrapped: a huge number in a file must not turn negative.
    const int64_t v = asInt64();
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

double Value::asDouble() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_) ? 1 : 0;
        case Type::Int:
            return double(std::get<int64_t>(data_));
        case Type::Double:
            return std::get<double>(data_);
        case Type::String:
            return std::strtod(std::get<std::string>(data_).c_str(), nullptr);
        default:
            return 0;
    }
}

std::string Value::asString() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_) ? "true" : "false";
        case Type::Int:
            return std::to_string(std::get<int64_t>(data_));
        case Type::Double: {
            // Shortest text that reads back as the same double ("0.1", not "0.10000000000000001").
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(data_));
            // to_chars writes no terminating zero, so the end comes from r.ptr. The longest
            // shortest-form double takes 24 characters, which fits the buffer.
            return std::string(buf, r.ptr);
        }
        case Type::String:
            return std::get<std::string>(data_);
        default:
            return {};
    }
}

const ValueVector& Value::asArray() const {
    static const ValueVector empty;
    return isArray() ? std::get<ValueVector>(data_) : empty;
}

const ValueMap& Value::asDict() const {
    static const ValueMap empty;
    return isDict() ? std::get<ValueMap>(data_) : empty;
}

ValueVector& Value::array() {
    // Any other content is discarded here. A null value thus becomes a list on first use, and
    // array().push_back(x) works on a fresh Value.
    if (!isArray()) data_ = ValueVector{};
    return std::get<ValueVector>(data_);
}

ValueMap& Value::dict() {
    if (!isDict()) data_ = ValueMap{};
    return std::get<ValueMap>(data_);
}

const Value& Value::operator[](const std::string& key) const {
    // Unlike std::map's operator[], a lookup never inserts. The reference points into this
    // dictionary, so it lasts only as long as the entry does.
    if (!isDict()) return null();
    const auto& m = std::get<ValueMap>(data_);
    auto it = m.find(key);
    return it == m.end() ? null() : it->second;
}

bool Value::has(const std::string& key) const {
    return isDict() && std::get<ValueMap>(data_).count(key) != 0;
}

}  // namespace stage
