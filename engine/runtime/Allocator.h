// The C allocator's set-up for a long-lived game process. With its defaults glibc raises the
// size from which a block gets pages of its own each time such a block is freed, so after the
// loading scene has freed a few decoded pictures the later ones land inside the heap and the
// arenas, where a freed picture leaves a hole that is never given back; and every thread that
// allocates gets an arena of its own. tuneAllocator() fixes the threshold and caps the arenas.
//
// Call tuneAllocator() first thing in main(), before any other thread starts;
// releaseFreeMemory() from any thread. Without glibc's allocator (another C library, or a
// sanitizer's allocator) both do nothing.
#pragma once

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STAGE_SANITIZER_MALLOC 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define STAGE_SANITIZER_MALLOC 1
#endif

#if defined(__GLIBC__) && !defined(STAGE_SANITIZER_MALLOC)
#define STAGE_GLIBC_MALLOC 1
#endif

namespace stage {

// Blocks of this size and more are mapped on their own and unmapped when freed.
inline constexpr size_t kOwnPagesFrom = 128 * 1024;
// Arenas of the whole process: the game thread's and one that the workers share.
inline constexpr int kArenas = 2;

void tuneAllocator();
// Gives the free pages inside the arenas back to the system (the director does after a scene
// has gone).
void releaseFreeMemory();

}  // namespace stage
