// Memory freed on another thread than it was allocated on goes back to the
// system when asked.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "pet/platform/heap_return.h"

namespace pet::platform {
namespace {

long long resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

TEST(HeapReturn, FramesFreedByAnotherThreadLeaveTheProcess) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator stands in for the system's";
#endif
    // Blocks below the allocator's mapping threshold, made on a thread of
    // their own as a decoder's frames are; one small block made last keeps
    // them off the top of that thread's heap, which is shrunk anyway.
    constexpr int BLOCKS = 200;
    constexpr std::size_t BLOCK_BYTES = 100 * 1024;
    std::vector<void*> blocks;
    void* keeper = nullptr;
    std::thread maker([&] {
        for (int i = 0; i < BLOCKS; ++i) {
            void* block = std::malloc(BLOCK_BYTES);
            std::memset(block, 1, BLOCK_BYTES);
            blocks.push_back(block);
        }
        keeper = std::malloc(64);
    });
    maker.join();
    for (void* block : blocks) {
        std::free(block);
    }
    const long long kept = resident_bytes();

    if (!return_free_heap()) {
        GTEST_SKIP() << "this allocator cannot give memory back";
    }
    EXPECT_LT(resident_bytes(), kept - static_cast<long long>(BLOCKS * BLOCK_BYTES) / 2);
    std::free(keeper);
}

}  // namespace
}  // namespace pet::platform
