#include "pet/platform/allocator_stats.h"

#include <cstdlib>  // defines __GLIBC__

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pet::platform {

std::optional<AllocatorFigures> allocator_figures() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = ::mallinfo2();
    AllocatorFigures figures;
    figures.in_use_bytes = info.uordblks + info.hblkhd;
    figures.mmapped_blocks = info.hblks;
    return figures;
#else
    return std::nullopt;
#endif
}

}  // namespace pet::platform
