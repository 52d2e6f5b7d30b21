// The account balance shown on request: a bubble on the pet that asked,
// answered from a 30 s cache when it can (in memory, then a file every pet
// process of the data folder shares), else by a worker thread that brings
// its result back to the GUI thread. A result for a pet that has gone, or
// one that arrives after quit, shows nothing.
#pragma once

#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/gui_delivered_worker.h"
#include "pet/base/json_dialect.h"
#include "pet/island/balance_fetch.h"
#include "pet/phrases/persona_text.h"

namespace pet::island {

// The pricing hint under a balance bubble; rich: coloured HTML.
struct BalanceSubtitle {
    std::string text;
    bool rich = false;
};

// The pet a balance answer is said on, as the balance sees it.
class BalanceSpeaker {
  public:
    virtual ~BalanceSpeaker() = default;
    virtual bool is_visible() const = 0;
    virtual bool show_bubble(const std::string& text, int duration_ms) = 0;
    // The balance itself, with the pricing hint beneath it.
    virtual bool show_balance_bubble(const std::string& text, const BalanceSubtitle& /*subtitle*/,
                                     int duration_ms) {
        return show_bubble(text, duration_ms);
    }
    // One of BALANCE_EVENT_NAMES, played by the pet's agent animations.
    virtual void request_link_anim(const std::string& /*name*/) {}
};

// Asked when a query starts and again when its answer comes: null then
// means the pet has gone.
using AskingPet = std::function<BalanceSpeaker*()>;

inline constexpr double BALANCE_CACHE_S = 30.0;
inline constexpr int BALANCE_BUBBLE_MS = 6000;
inline constexpr double BALANCE_QUIT_JOIN_S = 2.0;
inline constexpr const char* BALANCE_CACHE_FILE = "balance_cache.json";

struct BalancePayload {
    std::string text;
    BalanceInfo info;
};

// What one query needs, copied on the GUI thread: the worker never reads
// the configuration.
struct BalanceRequest {
    std::string provider_id;
    std::string base_url;
    std::string api_key;
    bool verify_ssl = true;
};

// Ties a cached balance to one provider entry and one key. The key enters
// only through a keyed hash with a secret of this installation, so the
// cache file tells nothing about the key, not even a prefix of its plain
// hash.
std::string balance_provider_key(const BalanceRequest& request, const std::string& install_salt);

// The memory and file cache. Thread-safe: workers store into it.
class BalanceCache {
  public:
    using Clock = std::chrono::steady_clock;
    explicit BalanceCache(std::filesystem::path path);
    const std::filesystem::path& path() const { return path_; }
    // Fresh memory entry, else a valid file entry (then kept in memory).
    std::optional<BalancePayload> lookup(const std::string& provider_key);
    // Memory and file; the file is replaced whole, so a reader in another
    // process sees the old or the new content. A failed write is ignored.
    void store(const BalancePayload& payload, const std::string& provider_key);
    // The secret of this installation beside the cache, made on first use.
    std::string install_salt();

  private:
    std::optional<BalancePayload> read_file(const std::string& provider_key) const;
    std::mutex lock_;
    std::filesystem::path path_;
    std::optional<std::tuple<Clock::time_point, BalancePayload, std::string>> memory_;
    std::string salt_;
};

// The dynamic island's balance card.
class BalanceCard {
  public:
    virtual ~BalanceCard() = default;
    virtual void set_balance_info(const std::string& /*tier_hint*/, const std::string& /*text*/) {}
    // "balance": the card's short bounce.
    virtual void notify_event(const std::string& /*event*/) {}
};

// Silent card queries go to the network at most once in this time.
inline constexpr double QUIET_BALANCE_GAP_S = 60.0;

struct BalanceDeps {
    std::filesystem::path cache_path;
    // Read on the GUI thread when a query starts.
    std::function<BalanceRequest()> request;
    std::function<bool()> island_active;
    // Minutes of the periodic balance bubble (0: off).
    std::function<long long()> refresh_minutes;
    // The pet a request without its own host is shown on.
    AskingPet default_host;
    // The expression style the result is said in; none: the plain text.
    SettingReader dialogue;
    int timeout_ms = BALANCE_TIMEOUT_MS;
    // The live island's card; null while there is none.
    std::function<BalanceCard*()> island_card;
    // The card's subtitle: the pricing hint with the main configuration's
    // tier labels.
    std::function<std::string()> tier_hint;
    // The balance bubble's subtitle; none: no subtitle.
    std::function<BalanceSubtitle()> bubble_hint;
    // This build has the chat engine, so a provider to ask.
    bool chat_enabled = true;
    // Monotonic seconds of the silent queries' gap; tests step it.
    std::function<double()> monotonic_s;
};

class BalanceChecks {
  public:
    explicit BalanceChecks(BalanceDeps deps);
    // Joins the running worker within its bound; a late result is dropped.
    ~BalanceChecks();
    BalanceChecks(const BalanceChecks&) = delete;
    BalanceChecks& operator=(const BalanceChecks&) = delete;

    // `host` is asked again when the answer arrives: null then means the
    // pet that asked has gone and nothing is shown.
    void show_balance(AskingPet host = {});
    void apply_timer();
    // The periodic bubble's interval; -1 while it is off.
    int timer_interval_ms() const { return timer_.isActive() ? timer_.interval() : -1; }
    // The island card opened: its balance refreshed without a bubble, from
    // the cache when it can, else from the network at most once a minute.
    void quiet_refresh();
    bool busy() const { return busy_->load(); }
    bool quiet_busy() const { return quiet_busy_->load(); }
    // Stops taking requests and joins the worker within `bound_s`.
    void shutdown(double bound_s = BALANCE_QUIT_JOIN_S);
    BalanceCache& cache() { return *cache_; }

  private:
    void deliver(const AskingPet& host, bool ok, const std::string& text,
                 const BalanceInfo& info = {});
    void deliver_quiet(bool ok, const std::string& text);
    BalanceCard* card() const;
    void set_card_text(const std::string& text);
    void update_island(const std::string& text, bool animate);
    double now_s() const;

    BalanceDeps deps_;
    std::shared_ptr<BalanceCache> cache_;
    std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
    GuiDeliveredWorker worker_;
    std::shared_ptr<std::atomic<bool>> quiet_busy_ = std::make_shared<std::atomic<bool>>(false);
    std::optional<double> quiet_last_s_;
    GuiDeliveredWorker quiet_worker_;
    QTimer timer_;
    phrases::PhrasePicker picker_;
};

}  // namespace pet::island
