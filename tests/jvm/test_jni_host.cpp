// The JNI host's signature reading and its behaviour without a VM (a JVM runs it for real in
// the jvm.* tests).
#include <gtest/gtest.h>

#include "host/jni/JniEnv.h"
#include "host/jni/JniHost.h"

using stage::Value;
using stage::jni::parseSignature;

// Parameters come back as descriptors in their written form: a class keeps its L and ';', an array
// its brackets, and primitives follow each other without a separator, so "[[IJD" gives "[[I", "J"
// and "D".
TEST(JniHost, ReadsSignatures) {
    struct Case {
        const char* signature;
        bool ok;
        std::vector<std::string> params;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"()V", true, {}, "V"},
        {"(Ljava/lang/String;Ljava/lang/String;I)V",
         true,
         {"Ljava/lang/String;", "Ljava/lang/String;", "I"},
         "V"},
        {"([Ljava/lang/String;[[IJD)Z", true, {"[Ljava/lang/String;", "[[I", "J", "D"}, "Z"},
        {"(Ljava/lang/String;Ljava/lang/String;)Z",
         true,
         {"Ljava/lang/String;", "Ljava/lang/String;"},
         "Z"},
        {"()Ljava/lang/String;", true, {}, "Ljava/lang/String;"},
        {"", false, {}, ""},
        {"V", false, {}, ""},
        {"(I", false, {}, ""},
        {"(Ljava/lang/String)V", false, {}, ""},  // no ';'
        {"(L;)V", false, {}, ""},
        {"(Q)V", false, {}, ""},
        {"()", false, {}, ""},
        {"()VV", false, {}, ""},
        {"([)V", false, {}, ""},
    };
    for (const Case& c : cases) {
        const auto sig = parseSignature(c.signature);
        EXPECT_EQ(sig.ok, c.ok) << c.signature;
        // For a malformed signature only the ok flag is checked; the empty params and result in
        // those rows are fillers.
        if (!c.ok) continue;
        EXPECT_EQ(sig.params, c.params) << c.signature;
        EXPECT_EQ(sig.result, c.result) << c.signature;
    }
}

// Each call yields the default of the signature's return type: false for Z, 0 for I, null for an
// object.
TEST(JniHost, WithoutAVmEveryCallGivesTheJavaDefault) {
    // Fatal on purpose, since the expectations below hold only while no VM is registered in this
    // process.
    ASSERT_EQ(stage::jni::javaVM(), nullptr);
    stage::jni::JniHost host("org/pipfuse");
    // The root was given without a final slash; the host adds it, so class names can be appended
    // directly.
    EXPECT_EQ(host.packageRoot(), "org/pipfuse/");
    EXPECT_EQ(host.callStatic("qvinter/InitDataUtil", "getZipIsComplete",
                              "(Ljava/lang/String;Ljava/lang/String;)Z", {"a.zip", "c"}),
              Value(false));
    EXPECT_EQ(host.callStatic("testing/Echo", "twice", "(I)I", {Value(2)}), Value(0));
    EXPECT_TRUE(
        host.callStatic("testing/Echo", "echo", "(Ljava/lang/String;)Ljava/lang/String;", {"x"})
            .isNull());
    // Arguments that do not fit the signature never reach a VM either.
    EXPECT_EQ(host.callStatic("testing/Echo", "twice", "(I)I", {}), Value(0));
}
