// Value conversions as data read from files needs them: every kind into every scalar.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>

#include "base/Value.h"

using stage::Value;
using stage::ValueMap;
using stage::ValueVector;

namespace {

TEST(Value, ScalarConversions) {
    struct Case {
        const char* what;
        Value value;
        bool asBool;
        int64_t asInt64;
        double asDouble;
        std::string asString;
    };
    // Kept out of the table because NaN equals nothing, itself included, so the asDouble
    // comparison in the loop would fail.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Doubles lose their fraction towards zero, so 2.9 gives 2 and -2.9 gives -2, and those beyond
    // the int64 range stop at its ends. Text is read as a number from its start, so " 7 dice"
    // gives 7. Its truth is a separate rule: "0", "false", "no" and empty text are false, while
    // "abc" is true although its number is 0. Arrays and dicts read as false, zero and empty text,
    // even when they have elements.
    const Case cases[] = {
        {"null", Value(), false, 0, 0, ""},
        {"true", Value(true), true, 1, 1, "true"},
        {"false", Value(false), false, 0, 0, "false"},
        {"int", Value(-5), true, -5, -5, "-5"},
        {"int zero", Value(0), false, 0, 0, "0"},
        {"int64", Value(int64_t(1) << 40), true, int64_t(1) << 40, 1099511627776.0,
         "1099511627776"},
        {"double", Value(2.9), true, 2, 2.9, "2.9"},
        {"negative double", Value(-2.9), true, -2, -2.9, "-2.9"},
        {"shortest text", Value(0.1), true, 0, 0.1, "0.1"},
        {"whole double", Value(2.0), true, 2, 2, "2"},
        {"float", Value(0.5f), true, 0, 0.5, "0.5"},
        {"huge double", Value(1e30), true, INT64_MAX, 1e30, "1e+30"},
        {"huge negative double", Value(-1e30), true, INT64_MIN, -1e30, "-1e+30"},
        {"numeric text", Value("12"), true, 12, 12, "12"},
        {"decimal text", Value("2.5"), true, 2, 2.5, "2.5"},
        {"text with trailing words", Value(" 7 dice"), true, 7, 7, " 7 dice"},
        {"zero text", Value("0"), false, 0, 0, "0"},
        {"false text", Value("false"), false, 0, 0, "false"},
        {"no text", Value("no"), false, 0, 0, "no"},
        {"empty text", Value(""), false, 0, 0, ""},
        {"word text", Value("abc"), true, 0, 0, "abc"},
        {"array", Value(ValueVector{Value(1)}), false, 0, 0, ""},
        {"dict", Value(ValueMap{{"a", Value(1)}}), false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_EQ(c.value.asInt64(), c.asInt64);
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble);
        EXPECT_EQ(c.value.asString(), c.asString);
    }
    // NaN has no integer: zero rather than undefined behaviour.
    EXPECT_EQ(Value(nan).asInt64(), 0);
}

TEST(Value, AsIntClampsToTheIntRange) {
    // 3000000000 fits int64 but exceeds INT_MAX, 2147483647. A plain narrowing cast would wrap to
    // a negative number, so the result stops at the limit instead.
    EXPECT_EQ(Value(int64_t(3000000000)).asInt(), INT_MAX);
    EXPECT_EQ(Value(int64_t(-3000000000)).asInt(), INT_MIN);
    EXPECT_EQ(Value(1e30).asInt(), INT_MAX);
    EXPECT_EQ(Value("99999999999").asInt(), INT_MAX);
    EXPECT_EQ(Value(-17).asInt(), -17);
}

TEST(Value, DoubleTextReadsBackAsTheSameDouble) {
    // Includes the smallest subnormal and the largest finite double, where text with too few
    // digits would read back as another number. The comparison is therefore exact and allows no
    // rounding.
    for (double d : {0.1, 1.0 / 3.0, 123456.789, 5e-324, 1.7976931348623157e308, -0.0}) {
        SCOPED_TRACE(d);
        const Value back(Value(d).asString());
        EXPECT_EQ(back.asDouble(), d);
    }
}

TEST(Value, ContainersOfTheWrongKindReadEmpty) {
    const Value number(3);
    EXPECT_TRUE(number.asArray().empty());
    EXPECT_TRUE(number.asDict().empty());
    // Indexing something that is not a dict yields a null value, not an error. This is what lets a
    // chain such as dict["missing"]["deeper"] run through absent levels.
    EXPECT_TRUE(number["x"].isNull());
    EXPECT_FALSE(number.has("x"));

    const Value dict(ValueMap{{"x", Value(1)}, {"nested", Value(ValueMap{{"y", Value("2")}})}});
    EXPECT_EQ(dict["x"].asInt(), 1);
    EXPECT_EQ(dict["nested"]["y"].asInt(), 2);
    EXPECT_TRUE(dict["missing"]["deeper"].isNull());
    EXPECT_TRUE(dict.has("x"));
    EXPECT_FALSE(dict.has("missing"));
    EXPECT_TRUE(dict.asArray().empty());
}

TEST(Value, MutableAccessConvertsToTheAskedKind) {
    Value v("text");
    // Asking for a mutable array replaces the text with an empty array, so the size is 1 after one
    // insertion.
    v.array().emplace_back(1);
    EXPECT_EQ(v.type(), Value::Type::Array);
    EXPECT_EQ(v.asArray().size(), 1u);
    v.array().emplace_back(2);  // an array stays the same array
    EXPECT_EQ(v.asArray().size(), 2u);
    // The switch to a dict drops both array elements; the final size of 2 counts only "k" and "j".
    v.dict().emplace("k", true);
    EXPECT_EQ(v.type(), Value::Type::Dict);
    EXPECT_TRUE(v["k"].asBool());
    v.dict().emplace("j", 1);
    EXPECT_EQ(v.asDict().size(), 2u);
}

TEST(Value, EqualityComparesKindAndContent) {
    // An int and an int64 are stored as the same kind, unlike a double or a bool of the same
    // numeric value.
    EXPECT_EQ(Value(1), Value(int64_t(1)));
    EXPECT_NE(Value(1), Value(1.0));  // kinds differ
    EXPECT_NE(Value(1), Value(true));
    EXPECT_NE(Value("1"), Value(1));
    EXPECT_EQ(Value(ValueVector{Value(1), Value("a")}), Value(ValueVector{Value(1), Value("a")}));
    EXPECT_NE(Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{{"a", Value(2)}}));
    EXPECT_EQ(Value().type(), Value::Type::Null);
    EXPECT_TRUE(Value::null().isNull());
}

}  // namespace
