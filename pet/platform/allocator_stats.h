// Figures of the process's general-purpose allocator, for the memory
// forensics line. glibc reports bytes and chunk counts through mallinfo2();
// it keeps no count of allocated blocks.
#pragma once

#include <cstdint>
#include <optional>

namespace pet::platform {

struct AllocatorFigures {
    std::uint64_t in_use_bytes = 0;  // heap bytes handed out, mmapped blocks included
    std::uint64_t mmapped_blocks = 0;
};

// Nothing where the platform reports no figures.
std::optional<AllocatorFigures> allocator_figures();

}  // namespace pet::platform
