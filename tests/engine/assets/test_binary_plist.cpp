// Binary property lists built byte by byte: every structural fault a hostile file can hold is
// refused with a log line naming the file and the fault, before any value is built, and what a
// well-formed file holds reads back exactly.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "assets/BinaryPropertyList.h"
#include "assets/PropertyList.h"
#include "base/Log.h"

using stage::PropertyList;
using stage::Value;
using stage::ValueMap;
using stage::ValueVector;

namespace {

// Two-byte offsets and references throughout.
std::string refs(std::initializer_list<unsigned> rs) {
    std::string s;
    // High byte first, as the format stores all its numbers. A reference above 65535 would lose
    // its upper bits.
    for (unsigned r : rs) s += {char(r >> 8), char(r & 0xff)};
    return s;
}
// The length shares the marker byte with the kind, so this form is only for strings under 15
// characters. The value 15 announces a separate length object, which the tests write out by hand.
std::string ascii(const std::string& s) { return char(0x50 | s.size()) + s; }
std::string utf16(const std::u16string& s) {
    // The length counts 16-bit units, not characters or bytes: a character outside the basic plane
    // is a surrogate pair and counts as 2.
    std::string out(1, char(0x60 | s.size()));
    for (char16_t u : s) out += {char(u >> 8), char(u & 0xff)};
    return out;
}
std::string array(std::initializer_list<unsigned> rs) { return char(0xA0 | rs.size()) + refs(rs); }
// keys then values
std::string dict(std::initializer_list<unsigned> rs) {
    // The count is of pairs, so {1, 2} gives marker 0xD1 with key object 1 and value object 2.
    return char(0xD0 | (rs.size() / 2)) + refs(rs);
}
std::string int8(uint8_t v) { return std::string("\x10", 1) + char(v); }

// The defaults describe the file truthfully. A test overrides one field to make the trailer lie
// while the bytes before it stay well formed.
struct Trailer {
    int offsetSize = 2, refSize = 2;
    int64_t count = -1;  // -1: the number of objects
    uint64_t top = 0;
    int64_t table = -1;  // -1: where the table is
};

// Lays out the eight-byte header, the objects, the offset table and the 32-byte trailer. Object
// numbers are positions in the vector, and offsets count from the start of the file, so object 0
// is at 8. The table always uses two-byte entries, whatever Trailer::offsetSize claims, which
// limits the objects to the first 64 KB.
std::string bplist(const std::vector<std::string>& objects, Trailer t = {}) {
    std::string out = "bplist00";
    std::vector<size_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        out += o;
    }
    const size_t table = out.size();
    for (size_t off : offsets) out += {char(off >> 8), char(off & 0xff)};
    std::string trailer(32, '\0');
    auto put = [&](size_t at, uint64_t v) {
        // Fills eight bytes from the last to the first, lowest byte last, giving a big-endian
        // number.
        for (int i = 7; i >= 0; --i, v >>= 8) trailer[at + size_t(i)] = char(v & 0xff);
    };
    trailer[6] = char(t.offsetSize);
    trailer[7] = char(t.refSize);
    put(8, t.count < 0 ? objects.size() : uint64_t(t.count));
    put(16, t.top);
    put(24, t.table < 0 ? table : uint64_t(t.table));
    return out + trailer;
}

class BinaryPlist : public ::testing::Test {
protected:
    void SetUp() override {
        stage::Log::setSink([this](stage::LogLevel level, const std::string& line) {
            if (level >= stage::LogLevel::Warn) logged.push_back(line);
        });
    }
    // The sink holds a pointer to this fixture, so it must be replaced before the fixture is
    // destroyed.
    void TearDown() override { stage::Log::setSink({}); }
    std::vector<std::string> logged;
};

TEST_F(BinaryPlist, StructuralFaultsAreRefusedWithALogLine) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* fault;
    };
    std::vector<std::string> chain;  // 300 arrays, each holding the next
    // The last array is empty, so depth is the only thing wrong with the file.
    for (unsigned i = 0; i < 300; ++i) chain.push_back(i + 1 < 300 ? array({i + 1}) : array({}));
    std::vector<std::string> doubling;  // 30 arrays, each holding the next twice
    // Doubling 29 times over one integer gives 2^29 leaves and nearly as many arrays, about a
    // billion values from a file of under 300 bytes. It is only 30 levels deep, so the depth limit
    // does not catch it.
    for (unsigned i = 0; i < 30; ++i)
        doubling.push_back(i + 1 < 30 ? array({i + 1, i + 1}) : int8(1));
    // Strings with a zero byte pass their length explicitly, or they would end at that byte. With
    // the table moved to 9, the single entry is read from the integer's value byte and the first
    // byte of the real table, 0x01 0x00, which is offset 256 and outside the objects.
    const Case cases[] = {
        // Once an assertion inside libplist that ended the process.
        {"a UTF-16 key holding U+0000",
         bplist({dict({1, 2}), utf16(std::u16string(u"a\0b", 3)), ascii("x")}), "holds U+0000"},
        {"an ASCII key holding a NUL byte",
         bplist({dict({1, 2}), ascii(std::string("a\0b", 3)), ascii("x")}), "holds U+0000"},
        {"a key that is no string", bplist({dict({1, 1}), int8(3)}), "key is not a string"},
        {"an array that holds itself", bplist({array({0})}), "contains itself"},
        {"two arrays that hold each other", bplist({array({1}), array({0})}), "contains itself"},
        {"a dictionary that holds itself", bplist({dict({1, 0}), ascii("k")}), "contains itself"},
        {"a reference past the objects", bplist({array({7})}), "does not exist"},
        {"a string past its end", bplist({std::string("\x5F\x10\x40", 3) + "ab"}), "past its end"},
        {"a length that is no integer", bplist({std::string("\x5F\x50", 2)}), "not an integer"},
        {"an offset table past the file", bplist({int8(1)}, {.table = 100000}), "offset table"},
        {"more objects than the table holds", bplist({int8(1)}, {.count = 50}), "offset table"},
        {"no objects", bplist({int8(1)}, {.count = 0}), "offset table"},
        {"a top object past the table", bplist({int8(1)}, {.top = 1}), "top object"},
        {"impossible reference sizes", bplist({int8(1)}, {.refSize = 0}), "impossible"},
        {"an offset into the table", bplist({int8(1)}, {.table = 9}), "outside the objects"},
        {"an unsupported kind", bplist({std::string("\x70", 1)}), "marker 0x70"},
        {"a 32-byte integer", bplist({std::string("\x15", 1) + std::string(32, '\1')}),
         "marker 0x15"},
        {"too short", std::string("bplist00") + std::string(10, '\0'), "too short"},
        {"nested 300 levels", bplist(chain), "nested deeper than 256 levels"},
        {"shared objects expanding to a billion values", bplist(doubling),
         "more than 1048576 values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the count below to this case alone: exactly one line per refused file.
        logged.clear();
        EXPECT_EQ(PropertyList::parse(c.bytes, "hostile.plist"), std::nullopt);
        // An assertion that ends the test, because the next lines index logged[0].
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("hostile.plist"), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find(c.fault), std::string::npos) << logged[0];
    }
}

TEST_F(BinaryPlist, WellFormedObjectsReadBackExactly) {
    // A 16-byte integer, its upper eight bytes zero. The lower eight, read as a signed 64-bit
    // number, are -2.
    const std::string big = std::string("\x14", 1) + std::string(8, '\0') +
                            std::string("\xff\xff\xff\xff\xff\xff\xff\xfe", 8);  // 2^64 - 2
    // References are positions in this list: keys 1 to 6 pair with values 7 to 12, so "set" (3)
    // gets object 9, whose members are objects 13 and 14. The UID bytes 0x01 0x02 make 258.
    const auto bytes = bplist({
        dict({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),  // six keys, then their six values
        utf16(u"\u00e9"),
        ascii("big"),
        ascii("set"),
        ascii("uid"),
        utf16(u"\U0001F3B2"),
        ascii("long"),
        int8(7),
        big,
        std::string("\xC2", 1) + refs({13, 14}),
        std::string("\x81\x01\x02", 3),
        std::string("\x22\x3f\xc0\x00\x00", 5),                 // 1.5 as a 4-byte real
        std::string("\x5F\x10\x14", 3) + std::string(20, 'z'),  // a length of its own
        std::string("\x09", 1),
        ascii("n"),
    });
    // Keys are expected in UTF-8 even where the file stores UTF-16, and the set as a vector in
    // file order.
    const Value want(ValueMap{
        {"\xC3\xA9", Value(7)},
        {"big", Value(int64_t(-2))},  // above the int64 range it wraps
        {"set", Value(ValueVector{Value(true), Value("n")})},
        {"uid", Value(258)},
        {"\xF0\x9F\x8E\xB2", Value(1.5)},
        {"long", Value(std::string(20, 'z'))},
    });
    EXPECT_EQ(PropertyList::parse(bytes, "good.plist"), want);
    EXPECT_TRUE(logged.empty());
    // A shared object may be used many times within the bounds.
    EXPECT_EQ(PropertyList::parse(bplist({array({1, 1, 1}), ascii("same")}), "shared.plist"),
              Value(ValueVector{Value("same"), Value("same"), Value("same")}));
}

}  // namespace
