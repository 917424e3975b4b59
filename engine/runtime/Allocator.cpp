#include "runtime/Allocator.h"

#include "base/Log.h"

#ifdef STAGE_GLIBC_MALLOC
#include <malloc.h>
#endif

namespace stage {

void tuneAllocator() {
#ifdef STAGE_GLIBC_MALLOC
    // Setting the threshold also keeps glibc from moving it (and the trim threshold) later.
    if (mallopt(M_MMAP_THRESHOLD, int(kOwnPagesFrom)) != 1 || mallopt(M_ARENA_MAX, kArenas) != 1)
        STAGE_LOGW("allocator: mallopt refused a setting; the defaults stay");
#endif
}

void releaseFreeMemory() {
#ifdef STAGE_GLIBC_MALLOC
    malloc_trim(0);
#endif
}

}  // namespace stage
