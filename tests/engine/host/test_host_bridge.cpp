// The host bridge: Java defaults by signature, the installed host, and the recording decorator
// that the control protocol and the desktop host put in front of the real host.
#include <gtest/gtest.h>

#include "base/Trace.h"
#include "host/HostBridge.h"

using stage::RecordingHost;
using stage::Trace;
using stage::Value;
using stage::ValueMap;
using stage::ValueVector;

namespace {

// A host that has exactly one method and counts the calls that reach it.
class OneMethodHost : public stage::HostBridge {
public:
    Value callStatic(const std::string& classPath, const std::string& method,
                     const std::string& signature, const ValueVector& args) override {
        // Counts before choosing an answer, so calls that only get a default count as having
        // reached this host.
        ++calls;
        if (classPath == "qvinter/InitDataUtil" && method == "getZipIsComplete") return Value(true);
        return defaultFor(signature);
    }
    int calls = 0;
};

// Inside this namespace the fixture's name hides the bridge class, which is why the tests spell
// the latter as stage::HostBridge.
class HostBridge : public ::testing::Test {
protected:
    void SetUp() override {
        Trace::setEnabled(true);
        // Throws away entries left from before, so the tests can count entries from zero.
        Trace::take();
    }
    void TearDown() override {
        Trace::take();
        Trace::setEnabled(false);
        // The installed host is shared by the whole process; putting the null host back keeps one
        // test's host out of the next.
        stage::HostBridge::install(nullptr);
    }
};

TEST_F(HostBridge, DefaultForFollowsTheReturnType) {
    // Only what follows the closing parenthesis decides the value. Integer types give 0, floating
    // ones 0.0, Z gives false, and void, objects and arrays give null. A signature without a
    // closing parenthesis or without a return type also gives null.
    const std::pair<const char*, Value> cases[] = {
        {"()V", Value()},
        {"(Ljava/lang/String;)V", Value()},
        {"(Ljava/lang/String;Ljava/lang/String;)Z", Value(false)},
        {"()B", Value(0)},
        {"()C", Value(0)},
        {"()S", Value(0)},
        {"(I)I", Value(0)},
        {"()J", Value(0)},
        {"()F", Value(0.0)},
        {"(D)D", Value(0.0)},
        {"()Ljava/lang/String;", Value()},  // null; read as "" by asString
        {"()[Ljava/lang/String;", Value()},
        {"()[I", Value()},
        {"()Ljava/lang/Object;", Value()},
        {"", Value()},
        {"(I", Value()},
        {"()", Value()},
    };
    for (const auto& [signature, want] : cases) {
        EXPECT_EQ(stage::HostBridge::defaultFor(signature), want) << signature;
        // The kind matters as much as the number: an int method must give Value(0) and a double
        // method Value(0.0), which are not interchangeable.
        EXPECT_EQ(stage::HostBridge::defaultFor(signature).type(), want.type()) << signature;
    }
    EXPECT_EQ(stage::HostBridge::defaultFor("()Ljava/lang/String;").asString(), "");
}

TEST_F(HostBridge, CurrentIsTheNullHostUntilOneIsInstalled) {
    stage::HostBridge::install(nullptr);
    EXPECT_EQ(stage::HostBridge::current().callStatic("AppActivity", "jumpGp",
                                                      "(Ljava/lang/String;)V", {"x"}),
              Value());
    EXPECT_EQ(stage::HostBridge::current().callStatic("qvinter/InitDataUtil", "getZipIsComplete",
                                                      "(Ljava/lang/String;Ljava/lang/String;)Z",
                                                      {"a", "b"}),
              Value(false));
    auto host = std::make_shared<OneMethodHost>();
    stage::HostBridge::install(host);
    EXPECT_EQ(&stage::HostBridge::current(), host.get());
    stage::HostBridge::install(nullptr);
    // The local shared pointer still owns the host here, so its address cannot have been reused
    // and the comparison is meaningful.
    EXPECT_NE(&stage::HostBridge::current(), host.get());
    EXPECT_EQ(stage::HostBridge::current().callStatic("qvinter/InitDataUtil", "getZipIsComplete",
                                                      "(Ljava/lang/String;Ljava/lang/String;)Z",
                                                      {"a", "b"}),
              Value(false));
}

TEST_F(HostBridge, RecordsEveryCallWithItsArguments) {
    auto inner = std::make_shared<OneMethodHost>();
    RecordingHost host(inner);
    const ValueVector strings = {Value("http://a/0.zip"), Value("http://a/1.zip")};
    host.callStatic("qvinter/InitDataUtil", "getFromhttp", "(Ljava/lang/String;)V", {"qvInter"});
    host.callStatic("utils/FireBaseLoggerUtils", "loggerIntEvent", "(Ljava/lang/String;I)V",
                    {"play", 3});
    // A string array travels as one argument holding a nested vector, so this call records two
    // arguments, not three.
    host.callStatic("NoSuch/Class", "flag", "(Z[Ljava/lang/String;)V", {true, Value(strings)});
    host.callStatic("irBidding/IrVideoAd", "showAd", "()V", {});
    const std::vector<Value> entries = Trace::take();
    const std::vector<ValueMap> expected = {
        {{"kind", "host"},
         {"class", "qvinter/InitDataUtil"},
         {"method", "getFromhttp"},
         {"args", ValueVector{"qvInter"}}},
        {{"kind", "host"},
         {"class", "utils/FireBaseLoggerUtils"},
         {"method", "loggerIntEvent"},
         {"args", ValueVector{"play", 3}}},
        {{"kind", "host"},
         {"class", "NoSuch/Class"},
         {"method", "flag"},
         {"args", ValueVector{true, Value(strings)}}},
        {{"kind", "host"},
         {"class", "irBidding/IrVideoAd"},
         {"method", "showAd"},
         {"args", ValueVector{}}},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        ValueMap got = entries[i].asDict();
        // The recorder adds a "t" key that the expected maps leave out. It is checked for presence
        // and erased, so the rest can be compared exactly.
        EXPECT_TRUE(got.count("t"));
        got.erase("t");
        EXPECT_EQ(got, expected[i]) << "entry " << i;
    }
    // Recording does not stand in for the call: each of the four also reached the inner host.
    EXPECT_EQ(inner->calls, 4);
}

TEST_F(HostBridge, AnswersWinOverTheInnerHost) {
    auto inner = std::make_shared<OneMethodHost>();
    RecordingHost host(inner);
    const std::string check = "(Ljava/lang/String;Ljava/lang/String;)Z";
    EXPECT_EQ(host.callStatic("qvinter/InitDataUtil", "getZipIsComplete", check, {"a", "b"}),
              Value(true));
    // With no answer set, both calls go through. The inner host does not know this method and
    // falls back to the signature's default, yet its counter rises to 2.
    EXPECT_EQ(host.callStatic("qvinter/InitDataUtil", "other", "()I", {}), Value(0));
    EXPECT_EQ(inner->calls, 2);

    host.answer("qvinter/InitDataUtil", "getZipIsComplete", false);
    // Answers are converted to the return type in the signature, as the cases below show: "17"
    // becomes the int 17, 2 becomes 2.0, and the 5 given for a void method becomes null.
    host.answer("qvinter/InitDataUtil", "count", "17");  // text answer to an int method
    host.answer("qvinter/InitDataUtil", "ratio", 2);     // int answer to a double method
    host.answer("qvinter/InitDataUtil", "name", "pipfuse");
    host.answer("qvinter/InitDataUtil", "ping", 5);  // void methods return nothing
    // Drops the two entries recorded above, so that the count after the loop covers just its five
    // calls.
    Trace::take();
    struct Case {
        const char* method;
        // Borrowed pointer; for the first case it points into check, which lives until the test
        // ends.
        const char* signature;
        Value want;
    } cases[] = {
        {"getZipIsComplete", check.c_str(), Value(false)},
        {"count", "()I", Value(17)},
        {"ratio", "()D", Value(2.0)},
        {"name", "()Ljava/lang/String;", Value("pipfuse")},
        {"ping", "()V", Value()},
    };
    for (const auto& c : cases) {
        const Value got = host.callStatic("qvinter/InitDataUtil", c.method, c.signature, {});
        EXPECT_EQ(got, c.want) << c.method;
        EXPECT_EQ(got.type(), c.want.type()) << c.method;
    }
    EXPECT_EQ(inner->calls, 2) << "an answered call must not reach the inner host";
    EXPECT_EQ(Trace::take().size(), 5u) << "answered calls are recorded too";

    // The answer is per (class, method): the same method of another class is the host's.
    EXPECT_EQ(host.callStatic("other/Class", "getZipIsComplete", check, {}), Value(false));
    EXPECT_EQ(inner->calls, 3);
    // The latest answer wins.
    host.answer("qvinter/InitDataUtil", "getZipIsComplete", true);
    EXPECT_EQ(host.callStatic("qvinter/InitDataUtil", "getZipIsComplete", check, {}), Value(true));
}

TEST_F(HostBridge, WithoutAnInnerHostGivesDefaults) {
    // A null inner host is allowed: calls are still recorded and the result comes from the
    // signature alone.
    RecordingHost host(nullptr);
    EXPECT_EQ(host.callStatic("AppActivity", "vibrate", "()V", {}), Value());
    EXPECT_EQ(host.callStatic("qvinter/InitDataUtil", "getZipIsComplete",
                              "(Ljava/lang/String;Ljava/lang/String;)Z", {"a", "b"}),
              Value(false));
    EXPECT_EQ(Trace::take().size(), 2u);
}

}  // namespace
