// The process-wide registry of WebM clips whose retired readers or
// first-frame decoders are not yet confirmed dead. A single-shot 500 ms
// timer on the GUI thread sweeps them until everything is confirmed, also
// after the clip object itself is gone: the registry shares the clip's core.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include <QPointer>
#include <QTimer>

namespace pet::media {

class WebMCore;

inline constexpr int SWEEP_DELAY_MS = 500;
inline constexpr int LEAK_ATTEMPTS = 6;

class OrphanClipRegistry {
  public:
    static OrphanClipRegistry& instance();

    // Any thread. Arms the sweep (through the GUI thread's event loop when
    // called elsewhere); without an application object nothing sweeps.
    void register_core(std::shared_ptr<WebMCore> core);
    void unregister_core(const WebMCore* core);
    bool contains(const WebMCore* core) const;
    std::size_t size() const;

    // One sweep (GUI thread; the timer runs it).
    void reap();

  private:
    struct Entry {
        std::shared_ptr<WebMCore> core;
        int sweeps = 0;
        bool leak_reported = false;
    };
    void arm();
    void arm_on_gui();

    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    bool reaping_ = false;
    QPointer<QTimer> timer_;  // GUI thread only
};

}  // namespace pet::media
