// The proactive screen watcher: when the user has stayed a while on a
// whitelisted window whose content changed enough since the last comment,
// it grabs that window in memory, asks the vision model and shows the short
// in-persona reply in the pet's bubble, copies it into the chat session and
// remembers the activity class (never the title). The limiter keeps it
// polite across every pet process.
//
// Threads: the 8 s tick, frame handling and the presentation run on the GUI
// thread; one capture worker ("proactive-screen-worker") grabs, hashes and
// encodes; one requester ("proactive-vision-requester") waits on the
// network. Both hold only the shared block, the limiter and the memory, and
// reach the GUI thread by queued calls on the watcher, which its destructor
// stops; their results carry the generation they started under and are
// dropped once it moved on.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/named_thread.h"
#include "pet/chat/proactive_memory.h"
#include "pet/chat/proactive_settings.h"
#include "pet/config/config_view.h"
#include "pet/proactive/proactive_limiter.h"
#include "pet/proactive/proactive_ports.h"

namespace pet::proactive {

inline constexpr int PROACTIVE_TICK_MS = 8000;
inline constexpr double PROACTIVE_HOLD_BUBBLE_S = 30.0;
inline constexpr int PROACTIVE_CUE_MS = 2500;
inline constexpr char PROACTIVE_CUE_TEXT[] = "让我看看……";
// How long stop_all waits for each worker; a request still on the network
// then ends by itself and finds its generation gone.
inline constexpr double PROACTIVE_JOIN_BOUND_S = 2.0;

struct ProactiveWatcherDeps {
    // Outlives the watcher.
    ProactiveHost* host = nullptr;
    // The process's configuration: the `proactive_screen` group, the chat
    // entry and the folder of the state and memory files. GUI thread only.
    std::shared_ptr<ConfigView> config;
    // The display name of the pet whose character speaks. GUI thread.
    std::function<std::string()> pet_name;
    // Null: the system's.
    std::shared_ptr<ProactiveDesktop> desktop;
    std::shared_ptr<ProactiveVisionClient> vision;
    ProactiveLimiter::Clock clock;
    ProactiveLimiter::Today today;
    // Started by apply_config; tests drive tick() themselves.
    bool use_timer = true;
};

class ProactiveScreenWatcher : public QObject {
    Q_OBJECT
  public:
    explicit ProactiveScreenWatcher(ProactiveWatcherDeps deps);
    ~ProactiveScreenWatcher() override;

    // Re-reads the settings and starts or stops the timer.
    void apply_config();
    // Forgets the current window and drops work under way.
    void pause();
    void resume() { apply_config(); }
    // At quit: the timer stops, work under way is dropped and the workers
    // are joined within a bound.
    void stop_all();
    bool is_running() const;

    // One tick of the timer, its gates in order.
    void tick();

    bool worker_busy() const;
    bool request_in_flight() const;
    // Whether the workers have ended (for tests and the quit bound).
    bool join_workers(double seconds);
    ProactiveLimiter& limiter() { return *limiter_; }
    chat::ProactiveMemory& memory() { return *memory_; }

  signals:
    // After the frame handling of a captured frame, whatever it decided.
    void frame_handled();
    // After the requester ended and its results were posted.
    void request_finished();

  private:
    struct Shared;
    struct Frame {
        QByteArray jpeg;
        std::string app_text;
        ForegroundWindow window;
        std::uint64_t hash = 0;
        long long generation = 0;
    };
    struct RequestJob;

    chat::ProactiveConfig effective() const;
    void forget_window();
    void start_capture(const ForegroundWindow& window);
    void handle_frame(const Frame& frame);
    void start_request(RequestJob job);
    void present_reply(const QString& text, int duration_ms);
    void sync_reply(const QString& marker, const QString& reply);
    void reap_threads();

    ProactiveWatcherDeps deps_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<ProactiveLimiter> limiter_;
    std::shared_ptr<chat::ProactiveMemory> memory_;
    QTimer timer_;
    // Wanted running (the timer runs too unless tests drive the ticks).
    bool running_ = false;
    unsigned long current_window_ = 0;
    double entered_ = 0.0;
    std::optional<std::uint64_t> previous_hash_;
    std::vector<std::unique_ptr<NamedThread>> threads_;
};

}  // namespace pet::proactive
