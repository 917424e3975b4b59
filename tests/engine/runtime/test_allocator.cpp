// The allocator set-up: large blocks keep pages of their own (given back when freed) however
// many were freed before, the threads share a bounded number of arenas, and the pages a scene
// freed inside the heap are given back once it has gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core_test_support.h"
#include "runtime/Allocator.h"

#ifdef STAGE_GLIBC_MALLOC
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

using stage::kOwnPagesFrom;

#ifdef STAGE_GLIBC_MALLOC

// ctest runs each test in a process of its own. Run alone, the heap holds only this test's
// blocks and no thread has made an arena; after other tests it may hold their freed blocks
// (which serve a request before new pages are mapped) and their arenas.
#define SKIP_UNLESS_ALONE()                                          \
    if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1) \
    GTEST_SKIP() << "other tests of this process have used the heap first"

TEST(Allocator, LargeBlocksKeepPagesOfTheirOwnAfterOthersAreFreed) {
    SKIP_UNLESS_ALONE();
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
    SKIP_UNLESS_ALONE();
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

// The share of the pages of [from, to) that are resident.
double resident(uintptr_t from, uintptr_t to) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    from = (from + page - 1) / page * page;
    to = to / page * page;
    std::vector<unsigned char> in((to - from) / page);
    if (in.empty() || mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return -1;
    size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return double(n) / double(in.size());
}

class SceneMemory : public stage::coretest::CoreTest {};

TEST_F(SceneMemory, ThePagesTheOldSceneFreedAreGivenBackAtTheSwap) {
    SKIP_UNLESS_ALONE();
    // Nodes, strings and the like: small blocks inside the heap, freed when the scene goes.
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(8192);
    uintptr_t from = UINTPTR_MAX, to = 0;
    for (int i = 0; i < 8192; ++i) {
        blocks.emplace_back(new char[512]);
        std::memset(blocks.back().get(), 1, 512);
        from = std::min(from, uintptr_t(blocks.back().get()));
        to = std::max(to, uintptr_t(blocks.back().get()) + 512);
    }
    // Allocated last, it keeps free() from trimming the top of the heap by itself.
    auto later = std::make_unique<char[]>(512);
    ASSERT_LT(to - from, size_t(8) << 20) << "the blocks are not one run of the heap";
    auto* old = stage::coretest::HookScene::create();
    old->onExitHook = [&] { blocks.clear(); };
    director().replaceScene(old);
    step();
    EXPECT_GT(resident(from, to), 0.9);
    director().replaceScene(stage::Scene::create());
    step();
    EXPECT_TRUE(blocks.empty());
    EXPECT_LT(resident(from, to), 0.1);
}

#endif

}  // namespace
