#include "pet/media/freed_frame_memory.h"

#include <atomic>
#include <chrono>

#include "pet/platform/heap_return.h"

namespace pet::media {

void return_freed_frame_memory() {
    static std::atomic<double> last_return{-FREED_FRAME_MEMORY_INTERVAL_S};
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    double last = last_return.load();
    if (now - last < FREED_FRAME_MEMORY_INTERVAL_S ||
        !last_return.compare_exchange_strong(last, now)) {
        return;
    }
    platform::return_free_heap();
}

}  // namespace pet::media
