#include "pet/media/spawn_funnel.h"

#include <algorithm>
#include <atomic>

#include "pet/base/mem_debug.h"

namespace pet::media {

namespace {

thread_local SpawnCapture* current_capture = nullptr;
std::atomic<long long> decoder_starts{0};
std::atomic<long long> probe_starts{0};

}  // namespace

SpawnCapture::SpawnCapture(Callback on_process)
    : on_process_(std::move(on_process)), previous_(current_capture) {
    current_capture = this;
}

SpawnCapture::~SpawnCapture() {
    current_capture = previous_;
}

std::shared_ptr<platform::SpawnedProcess> SpawnCapture::process() const {
    return processes_.empty() ? nullptr : processes_.back();
}

std::shared_ptr<platform::SpawnedProcess> spawn_child(const std::vector<std::string>& argv,
                                                      const platform::SpawnOptions& options) {
    std::shared_ptr<platform::SpawnedProcess> process = platform::spawn_process(argv, options);
    const bool decoder = std::find(argv.begin(), argv.end(), "-i") != argv.end();
    (decoder ? decoder_starts : probe_starts).fetch_add(1);
    if (mem_debug::ENABLED.load(std::memory_order_relaxed)) {
        mem_debug::bump(decoder ? "ff_spawn_dec" : "ff_spawn_probe");
    }
    if (SpawnCapture* scope = current_capture) {
        scope->processes_.push_back(process);
        if (scope->on_process_) {
            try {
                scope->on_process_(process, argv);
            } catch (...) {
                // A failing callback does not fail the start.
            }
        }
    }
    return process;
}

SpawnCounts spawn_counts() {
    return {decoder_starts.load(), probe_starts.load()};
}

}  // namespace pet::media
