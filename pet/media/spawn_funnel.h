// The one funnel through which every FFmpeg child is started. For each
// child, at the moment it exists, the funnel counts the start for the
// diagnostics and hands the process to the capture scope of the thread that
// asked for it, so that a stop can terminate a decoder while the asking
// thread is still blocked reading its header. Kill-with-parent comes from
// the spawner (process_spawner.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pet/platform/process_spawner.h"
#include "pet/platform/spawned_process.h"

namespace pet::media {

// A per-thread scope that sees the processes its thread starts through the
// funnel. Scopes nest: leaving one restores the one entered before it.
class SpawnCapture {
  public:
    // Called on the creating thread as soon as the child exists, before
    // anything is read from it; its failures are ignored.
    using Callback = std::function<void(const std::shared_ptr<platform::SpawnedProcess>& process,
                                        const std::vector<std::string>& argv)>;

    explicit SpawnCapture(Callback on_process = {});
    ~SpawnCapture();
    SpawnCapture(const SpawnCapture&) = delete;
    SpawnCapture& operator=(const SpawnCapture&) = delete;

    // The last process started in the scope, or null.
    std::shared_ptr<platform::SpawnedProcess> process() const;
    // Every process started in the scope, in creation order.
    const std::vector<std::shared_ptr<platform::SpawnedProcess>>& processes() const {
        return processes_;
    }

  private:
    friend std::shared_ptr<platform::SpawnedProcess> spawn_child(const std::vector<std::string>&,
                                                                 const platform::SpawnOptions&);
    Callback on_process_;
    std::vector<std::shared_ptr<platform::SpawnedProcess>> processes_;
    SpawnCapture* previous_;
};

// Starts a child through the funnel (throws platform::SpawnError like platform::spawn_process).
std::shared_ptr<platform::SpawnedProcess> spawn_child(const std::vector<std::string>& argv,
                                                      const platform::SpawnOptions& options = {});

// Starts counted so far: "ff_spawn_dec" for command lines with "-i",
// "ff_spawn_probe" for the others.
struct SpawnCounts {
    long long ff_spawn_dec = 0;
    long long ff_spawn_probe = 0;
};
SpawnCounts spawn_counts();

}  // namespace pet::media
