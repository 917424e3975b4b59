#include "runtime/Allocator.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "base/Log.h"

namespace stage {

void tuneAllocator() {
#ifdef __GLIBC__
    // Setting the threshold also keeps glibc from moving it (and the trim threshold) later.
    if (mallopt(M_MMAP_THRESHOLD, int(kOwnPagesFrom)) != 1 || mallopt(M_ARENA_MAX, kArenas) != 1)
        STAGE_LOGW("allocator: mallopt refused a setting; the defaults stay");
#endif
}

}  // namespace stage
