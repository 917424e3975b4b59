// The allocator set-up: large blocks keep pages of their own (given back when freed) however
// many were freed before, and the threads share a bounded number of arenas.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define STAGE_OWN_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STAGE_OWN_MALLOC 0
#endif
#endif
#ifndef STAGE_OWN_MALLOC
#define STAGE_OWN_MALLOC 1
#endif

namespace {

using stage::kOwnPagesFrom;

#if defined(__GLIBC__) && STAGE_OWN_MALLOC

TEST(Allocator, LargeBlocksKeepPagesOfTheirOwnAfterOthersAreFreed) {
    stage::tuneAllocator();
    // A decoded picture freed, then smaller ones: with glibc's moving threshold the second
    // would be carved out of the heap and its pages kept after it is freed.
    for (size_t size :
         {size_t(4) << 20, size_t(3) << 20, size_t(1) << 20, kOwnPagesFrom, size_t(6) << 20}) {
        SCOPED_TRACE(size);
        const size_t before = mallinfo2().hblkhd;
        char* p = static_cast<char*>(std::malloc(size));
        ASSERT_NE(p, nullptr);
        std::memset(p, 1, size);
        EXPECT_GE(mallinfo2().hblkhd, before + size);
        std::free(p);
        EXPECT_EQ(mallinfo2().hblkhd, before);
    }
    // Small blocks stay in the arenas.
    const size_t before = mallinfo2().hblkhd;
    void* small = std::malloc(kOwnPagesFrom / 2);
    EXPECT_EQ(mallinfo2().hblkhd, before);
    std::free(small);
}

size_t arenasInUse() {
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    malloc_info(0, f);
    std::fclose(f);
    size_t n = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")); ++at) ++n;
    std::free(text);
    return n;
}

TEST(Allocator, ThreadsShareTheArenas) {
    // ctest runs each test in a process of its own; run alone, no thread has made an arena yet.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1)
        GTEST_SKIP() << "other tests of this process may have made arenas first";
    stage::tuneAllocator();
    constexpr int kThreads = 8;
    std::barrier all(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&all] {
            // Every thread allocates while all the others hold blocks too.
            std::vector<void*> blocks;
            for (int j = 0; j < 64; ++j) blocks.push_back(std::malloc(512));
            all.arrive_and_wait();
            for (void* b : blocks) std::free(b);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_LE(arenasInUse(), size_t(stage::kArenas));
}

#endif

}  // namespace
