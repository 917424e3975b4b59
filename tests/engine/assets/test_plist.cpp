// Property lists: XML, binary written by an independent writer (python3's plistlib), our own
// writers, malformed input and the board file's shape.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/FileUtils.h"
#include "assets/PropertyList.h"
#include "base/Log.h"

namespace fs = std::filesystem;
using stage::PropertyList;
using stage::Value;
using stage::ValueMap;
using stage::ValueVector;

namespace {

void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Gives the raw bytes of a file, or an empty string if it can't be opened. This is the test's own
// reader, apart from PropertyList::readFile, which parses.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Wraps a body in the standard header and plist element. The body is inserted unchecked, so tests
// can also pass broken markup.
std::string xmlPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>\n";
}

// What the documents below hold, as Values (a date is Unix seconds, data its bytes).
const Value& sampleValue() {
    // Built once and shared, so callers that need a variation take a copy. The same content is
    // written out again in the XML body and in the Python script below; a change here has to be
    // made in both. The blob has an explicit length because its first byte is zero, and the large
    // number does not fit in 32 bits.
    static const Value v(ValueMap{
        {"name", Value("dice ✓")},
        {"count", Value(3)},
        {"negative", Value(-7)},
        {"large", Value(int64_t(1) << 40)},
        {"ratio", Value(0.25)},
        {"on", Value(true)},
        {"off", Value(false)},
        {"items", Value(ValueVector{Value(1), Value("two"), Value(3.5)})},
        {"nested", Value(ValueMap{{"x", Value(1)}, {"empty", Value(ValueVector{})}})},
        {"none", Value(ValueMap{})},
        {"when", Value(1577836800.5)},
        {"blob", Value(std::string("\0\1\xff", 3))},
    });
    return v;
}

// The same content as sampleValue, except that the date has no half second: 2020-01-01 at midnight
// UTC is 1577836800 seconds. The large integer is 2 to the power of 40.
const char* kSampleXmlBody =
    "<dict>"
    "<key>name</key><string>dice ✓</string>"
    "<key>count</key><integer>3</integer>"
    "<key>negative</key><integer>-7</integer>"
    "<key>large</key><integer>1099511627776</integer>"
    "<key>ratio</key><real>0.25</real>"
    "<key>on</key><true/>"
    "<key>off</key><false/>"
    "<key>items</key><array><integer>1</integer><string>two</string><real>3.5</real></array>"
    "<key>nested</key><dict><key>x</key><integer>1</integer><key>empty</key><array/></dict>"
    "<key>none</key><dict/>"
    "<key>when</key><date>2020-01-01T00:00:00Z</date>"
    "<key>blob</key><data>AAH/</data>"
    "</dict>";

// Provides a temporary directory, collects warnings and errors, and puts the shared file lookup
// back as it was. Tests are free to change the resource root and search paths of the process-wide
// FileUtils, since the tear-down restores both even after a failed assertion.
class PropertyListTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pipfuse-plist-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp = tmpl;
        stage::Log::setSink([this](stage::LogLevel level, const std::string& line) {
            if (level >= stage::LogLevel::Warn) logged.push_back(line);
        });
        // readFile resolves names through the process-wide FileUtils: restore it afterwards.
        auto& files = stage::FileUtils::instance();
        savedRoot = files.resourceRoot();
        savedPaths = files.searchPaths();
    }
    void TearDown() override {
        auto& files = stage::FileUtils::instance();
        files.setResourceRoot(savedRoot);
        files.setSearchPaths(savedPaths);
        // The sink is shared by the whole process and refers to this fixture, so it must not stay
        // installed once the fixture is gone.
        stage::Log::setSink({});
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    // True if any collected line contains the text. Lines pile up during a test, so loops that
    // check one case at a time clear logged first.
    bool loggedContaining(const std::string& text) const {
        for (const auto& l : logged)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    fs::path tmp;
    std::vector<std::string> logged;
    std::string savedRoot;
    std::vector<std::string> savedPaths;
};

TEST_F(PropertyListTest, XmlReadsEveryKind) {
    auto v = PropertyList::parse(xmlPlist(kSampleXmlBody), "sample.plist");
    ASSERT_TRUE(v.has_value());
    // XML dates carry whole seconds only.
    Value expected = sampleValue();
    expected.dict()["when"] = Value(1577836800.0);
    EXPECT_EQ(*v, expected);
    EXPECT_TRUE(logged.empty());
}

TEST_F(PropertyListTest, BinaryWrittenByPlistlibReadsLikeItsXml) {
    const fs::path out = tmp / "sample.bplist";
    // The check mark is passed as a Python escape, and the 500000 microseconds give the half
    // second that the binary format can hold and the XML date can't.
    const std::string script =
        "import plistlib, datetime, sys\n"
        "value = {'name': 'dice \\u2713', 'count': 3, 'negative': -7, 'large': 1 << 40,\n"
        "         'ratio': 0.25, 'on': True, 'off': False, 'items': [1, 'two', 3.5],\n"
        "         'nested': {'x': 1, 'empty': []}, 'none': {},\n"
        "         'when': datetime.datetime(2020, 1, 1, 0, 0, 0, 500000), 'blob': "
        "b'\\x00\\x01\\xff'}\n"
        "open(sys.argv[1], 'wb').write(plistlib.dumps(value, fmt=plistlib.FMT_BINARY))\n";
    writeFile(tmp / "make.py", script);
    // The quotes keep each path a single argument for the shell that std::system starts.
    const std::string cmd = "python3 '" + (tmp / "make.py").string() + "' '" + out.string() + "'";
    // Needs python3 on the machine; without it the test fails here and shows the command.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string bytes = readFile(out);
    // Makes sure the file really is binary, because an XML file would be read just as well and
    // prove nothing about the binary reader.
    ASSERT_EQ(bytes.substr(0, 8), "bplist00");

    auto v = PropertyList::readFile(out.string());
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, sampleValue());
}

TEST_F(PropertyListTest, OwnWritersRoundTrip) {
    // Chosen for what writers tend to lose: both ends of the 64-bit range, fractions and exponents
    // that need full precision, characters that XML must escape, text outside ASCII, empty
    // strings, empty containers and an empty key.
    const Value cases[] = {
        Value(ValueMap{{"name", Value("dice")},
                       {"on", Value(true)},
                       {"off", Value(false)},
                       {"items", Value(ValueVector{Value(1), Value("two"), Value(3.5)})},
                       {"none", Value(ValueMap{})},
                       {"empty", Value(ValueVector{})}}),
        Value(ValueVector{Value(INT64_MIN), Value(INT64_MAX), Value(0), Value(-1)}),
        Value(ValueVector{Value(0.1), Value(-2.5e-7), Value(1e300), Value(0.0)}),
        Value(ValueVector{Value("<&>\"'"), Value(""), Value("ключ 🎲")}),
        Value(ValueVector{Value(ValueVector{Value(ValueVector{Value(true)})})}),
        Value(ValueMap{{"", Value("empty key")}, {"a b", Value(ValueMap{})}}),
    };
    for (const Value& v : cases) {
        const std::string xml = PropertyList::toXml(v);
        SCOPED_TRACE(xml);
        // Compares the optional result with the value directly, so a failed parse counts as a
        // mismatch and needs no check of its own.
        EXPECT_EQ(PropertyList::parse(xml, "xml"), v);
        // Nothing tells parse which format it gets; it has to recognise it from the bytes. The
        // second argument is the name used in log lines.
        EXPECT_EQ(PropertyList::parse(PropertyList::toBinary(v), "binary"), v);
    }
}

TEST_F(PropertyListTest, TextThatIsNotUtf8IsWrittenSoThatItReadsBack) {
    // Strings are kept byte for byte (written as data, which reads back as the same String);
    // keys must be text, so their ill-formed parts and NULs become U+FFFD.
    struct Case {
        const char* name;
        // What goes in and what should come back, kept apart because ill-formed keys are altered
        // on the way while strings are not.
        Value written, read;
    };
    // Different ways of not being plain UTF-8 text: a byte that can't occur, a lead byte at the
    // very end, an overlong form, a surrogate half, and a three-byte sequence broken off by a
    // space. The last two are valid UTF-8 but contain a NUL, which XML can't carry.
    const std::string bytes[] = {
        "\xff",
        "caf\xc3",
        "\xc0\xaf",
        "\xed\xa0\x80",
        "\xe2\x9c x",
        std::string("a\0b", 3),
        std::string(1, '\0'),
    };
    // In the key that is cut short, the two bytes left of a three-byte sequence become a single
    // U+FFFD, not one for each byte.
    const Case cases[] = {
        {"strings", Value(ValueVector(std::begin(bytes), std::end(bytes))),
         Value(ValueVector(std::begin(bytes), std::end(bytes)))},
        {"a string in a dictionary", Value(ValueMap{{"k", Value("\xfe\xff")}}),
         Value(ValueMap{{"k", Value("\xfe\xff")}})},
        {"keys", Value(ValueMap{{"\xff", Value(1)}, {std::string("a\0b", 3), Value(2)}}),
         Value(ValueMap{{"\uFFFD", Value(1)}, {"a\uFFFDb", Value(2)}})},
        {"a key cut short", Value(ValueMap{{"ke\xe2\x9c", Value(ValueVector{Value(true)})}}),
         Value(ValueMap{{"ke\uFFFD", Value(ValueVector{Value(true)})}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        EXPECT_EQ(PropertyList::parse(PropertyList::toBinary(c.written), "binary"), c.read);
        EXPECT_EQ(PropertyList::parse(PropertyList::toXml(c.written), "xml"), c.read);
        // Replacing bad parts of a key or storing a string as data is ordinary work for the
        // writers and must not raise a warning.
        EXPECT_TRUE(logged.empty());
    }
}

TEST_F(PropertyListTest, NullsAreLeftOut) {
    // Leaving out a null in an array closes the gap: the 1 at index 1 comes back at index 0, so
    // positions are not kept when an array holds nulls.
    const Value v(ValueMap{{"a", Value()}, {"b", Value(ValueVector{Value(), Value(1)})}});
    auto back = PropertyList::parse(PropertyList::toXml(v), "xml");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, Value(ValueMap{{"b", Value(ValueVector{Value(1)})}}));
    // A null at the top leaves nothing to write, so the result is an empty string and not a
    // document with an empty body.
    EXPECT_EQ(PropertyList::toXml(Value()), "");
}

TEST_F(PropertyListTest, MalformedInputIsNulloptAndLogsItsName) {
    // Covers input that is no property list at all, XML that is cut short or wrongly closed, a
    // foreign root element, and binary that starts correctly. The last entry keeps only the first
    // 40 bytes and so loses the trailer at the end of the file, which a binary reader needs to
    // find the objects.
    const std::string cases[] = {
        "",
        "hello",
        "{\"json\": 1}",
        "<plist><array><string>a</string>",
        "<plist><array><integer>1</integer></dict></plist>",
        xmlPlist("<dict><key>a</key><string>b</dict>"),
        "<?xml version=\"1.0\"?><notplist/>",
        "bplist00 not really binary",
        PropertyList::toBinary(sampleValue()).substr(0, 40),  // truncated binary
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        // Cleared for each case, since they all use the same name and an earlier line would
        // otherwise pass for this one.
        logged.clear();
        EXPECT_EQ(PropertyList::parse(bytes, "broken.plist"), std::nullopt);
        EXPECT_TRUE(loggedContaining("broken.plist"));
    }
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    // Reserves the full length up front, as some callers ask for a million copies. n must not be
    // negative, because the conversion to size_t would turn it into a huge size.
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// `levels` arrays, each opened by `open`, around one <true/>.
std::string nestedArrays(int levels, const std::string& open = "<array>") {
    // Only the arrays count as levels, not the surrounding plist element. An opening may carry
    // extra text such as a comment, while the closings stay plain, so the real depth is always the
    // number passed.
    return xmlPlist(repeat(open, levels) + "<true/>" + repeat("</array>", levels));
}

TEST_F(PropertyListTest, XmlNestedDeeperThan256LevelsIsRefusedBeforeItIsParsed) {
    struct Case {
        const char* name;
        std::string text;
    };
    // libplist's XML reader recurses per level: a million levels overflowed the stack.
    const Case refused[] = {
        {"257 arrays", nestedArrays(257)},
        {"a million arrays", nestedArrays(1000000)},
        {"a million dictionaries",
         xmlPlist(repeat("<dict><key>k</key>", 1000000) + repeat("</dict>", 1000000))},
        {"openings with attributes and spaces", nestedArrays(300, "<array\n x=\"/\">")},
        // Closings that libplist skips must not hide the depth.
        {"closings in comments", nestedArrays(300, "<array><!-- </array> -->")},
        {"closings in a declaration", nestedArrays(300, "<array><!DOCTYPE x [</array>]>")},
        {"closings in processing instructions", nestedArrays(300, "<array><?x </array> ?>")},
    };
    // The 300-level texts with false closings put one such closing after each real opening. A
    // counter that believed them would fall back each time, never get near 256, and let the text
    // through to the recursive reader.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        logged.clear();
        EXPECT_EQ(PropertyList::parse(c.text, "deep.plist"), std::nullopt);
        // Checks the wording and not only the nullopt, to show that the depth limit refused the
        // text and not some ordinary parse error.
        EXPECT_TRUE(loggedContaining("deep.plist is refused: nested deeper than 256 levels"));
    }

    Value deepest(true);
    // Wraps the innermost true 256 times, which gives the value that nestedArrays(256) should
    // parse to.
    for (int i = 0; i < 256; ++i) deepest = Value(ValueVector{deepest});
    // The other side of the limit: exactly 256 real levels must pass. The empty arrays and
    // dictionaries beside each level open and close again, so they add nothing lasting: 1 outer
    // array plus 255 nested ones makes 256. The 300 openings inside the comment must not be added
    // either, or the count would reach 556.
    const Case accepted[] = {
        {"256 arrays", nestedArrays(256)},
        {"256 arrays, closings spaced",
         xmlPlist(repeat("<array>", 256) + "<true/>" + repeat("</array\n>", 256))},
        {"256 arrays beside many empty ones",
         xmlPlist("<array>" + repeat("<array/><dict/><array></array><array>", 255) + "<true/>" +
                  repeat("</array>", 256))},
        {"openings in comments and text",
         xmlPlist(repeat("<array>", 256) + "<!--" + repeat("<array>", 300) + "-->" + "<true/>" +
                  repeat("</array>", 256))},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.name);
        logged.clear();
        auto v = PropertyList::parse(c.text, "deep.plist");
        ASSERT_TRUE(v.has_value());
        EXPECT_TRUE(logged.empty());
    }
    // Goes beyond acceptance and compares the contents, so a reader that cut off the deepest
    // levels would be noticed.
    EXPECT_EQ(PropertyList::parse(nestedArrays(256), "deep.plist"), deepest);
    const std::string text =
        xmlPlist("<array>" + repeat("<string><![CDATA[<array>]]></string>", 300) + "</array>");
    // The 300 openings stand in CDATA and are therefore text. They must neither count as depth nor
    // be lost from the strings.
    auto v = PropertyList::parse(text, "cdata.plist");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->asArray().size(), 300u);
    EXPECT_EQ(v->asArray()[0], Value("<array>"));
}

TEST_F(PropertyListTest, MissingOrMalformedFileGivesEmptyContainers) {
    writeFile(tmp / "bad.plist", "<plist><array>");
    writeFile(tmp / "array.plist", xmlPlist("<array><integer>1</integer></array>"));
    EXPECT_EQ(PropertyList::readFile((tmp / "absent.plist").string()), std::nullopt);
    EXPECT_TRUE(loggedContaining("absent.plist"));
    // readArray and readDict return an empty container for a broken file or the wrong top-level
    // kind, so a caller can't tell these from a file that is really empty. Where that matters,
    // readFile gives nullopt instead.
    EXPECT_TRUE(PropertyList::readArray((tmp / "bad.plist").string()).empty());
    EXPECT_TRUE(loggedContaining("bad.plist"));
    EXPECT_TRUE(PropertyList::readDict((tmp / "array.plist").string()).empty());  // wrong kind
    EXPECT_EQ(PropertyList::readArray((tmp / "array.plist").string()), ValueVector{Value(1)});
}

TEST_F(PropertyListTest, BoardFileReadsAsRowsOfCellsThroughTheSearchPaths) {
    // 5 rows of 5 cells, x = column, y = row, z a number, as the board layout file has them.
    std::string body = "<array>";
    // Numbers the cells row by row, so each z is unique and a swapped row and column would show:
    // row 2, column 3 gives 2 * 5 + 3 = 13, written as 13.5.
    for (int row = 0; row < 5; ++row) {
        body += "<array>";
        for (int col = 0; col < 5; ++col)
            body += "<dict><key>x</key><integer>" + std::to_string(col) +
                    "</integer><key>y</key><integer>" + std::to_string(row) +
                    "</integer><key>z</key><real>" + std::to_string(row * 5 + col) +
                    ".5</real></dict>";
        body += "</array>";
    }
    body += "</array>";
    writeFile(tmp / "res" / "stationPoints.plist", xmlPlist(body));
    auto& files = stage::FileUtils::instance();
    files.setResourceRoot(tmp.string());
    // No ui1 folder is made, so the bare file name has to be found through the second entry.
    files.setSearchPaths({"ui1", "res"});

    const ValueVector rows = PropertyList::readArray("stationPoints.plist");
    // Stops on a wrong count, because the loops below index rows and cells without further checks.
    ASSERT_EQ(rows.size(), 5u);
    for (int row = 0; row < 5; ++row) {
        const ValueVector& cells = rows[row].asArray();
        ASSERT_EQ(cells.size(), 5u);
        for (int col = 0; col < 5; ++col) {
            const Value& cell = cells[col];
            ASSERT_TRUE(cell.isDict());
            EXPECT_EQ(cell["x"].asInt(), col);
            EXPECT_EQ(cell["y"].asInt(), row);
            EXPECT_DOUBLE_EQ(cell["z"].asDouble(), row * 5 + col + 0.5);
        }
    }
}

}  // namespace
