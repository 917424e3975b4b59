// libcurl is loaded when the first HTTP client is made, not at program start.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "net/CurlApi.h"
#include "net/HttpClient.h"

namespace {

bool curlMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libcurl") != std::string::npos;
}

TEST(CurlLoading, TheLibraryIsMappedOnlyOnceAClientExists) {
    // ctest runs each test in a process of its own; run alone, nothing has made a client yet.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1 && curlMapped())
        GTEST_SKIP() << "another test of this process made a client first";
    EXPECT_FALSE(curlMapped());
    { stage::HttpClient client; }
    EXPECT_TRUE(curlMapped());
    const char* why = nullptr;
    EXPECT_NE(stage::curlApi(&why), nullptr) << why;
}

}  // namespace
