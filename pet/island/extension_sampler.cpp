#include "pet/island/extension_sampler.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/base/named_thread.h"
#include "pet/island/component_providers.h"
#include "pet/island/island_components.h"

namespace pet::island {

namespace {

using json::Json;

std::string number_text(double value, const char* format) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// 2.0 → "2", 2.5 → "2.5".
std::string plain_seconds(double value) {
    return number_text(value, "%g");
}

}  // namespace

double clamp_extension_interval(const Json& value) {
    return config::float_or_default(value, EXTENSION_DEFAULT_INTERVAL_SECONDS,
                                    EXTENSION_MIN_INTERVAL_SECONDS, EXTENSION_MAX_INTERVAL_SECONDS);
}

DeclarationPtr resolve_declaration(const std::string& segment_id) {
    if (DeclarationPtr registered = get_segment(segment_id)) {
        return registered;
    }
    const std::optional<ComponentDeclaration> declaration = declaration_for(segment_id);
    if (!declaration) {
        throw ProviderUnavailable("段 '" + segment_id + "' 不是已声明的组件");
    }
    ProviderEntries entries = load_provider(*declaration);
    return std::make_shared<const SegmentDeclaration>(contract_declaration(
        *declaration, std::move(entries.read), std::move(entries.format_value)));
}

// One worker's flags, guarded by the sampler's lock.
struct WorkerFlags {
    bool stop = false;
    bool finished = false;
};

struct Worker {
    std::shared_ptr<NamedThread> thread;
    std::shared_ptr<WorkerFlags> flags;
};

struct Resolution {
    DeclarationPtr declaration;
    ProviderVersionKey key;
};

struct ExtensionSampler::Core {
    mutable std::mutex lock;
    std::atomic<double> interval{EXTENSION_DEFAULT_INTERVAL_SECONDS};
    MonotonicClock clock;
    SegmentResolver resolver;
    double budget = BLOCK_BUDGET_SECONDS;
    int limit = BLOCK_LIMIT;

    std::set<std::string> subscribed;
    std::map<std::string, ExtensionSample> samples;
    std::map<std::string, Resolution> resolved;
    std::map<std::string, long> tokens;
    std::map<std::string, int> streaks;
    std::map<std::string, std::string> fuses;
    long epoch = 0;
    std::optional<Worker> current;
    std::vector<Worker> retiring;

    std::mutex wake_lock;
    std::condition_variable wake_cv;
    bool woken = false;

    void wake() {
        {
            std::lock_guard guard(wake_lock);
            woken = true;
        }
        wake_cv.notify_all();
    }

    // Whether the worker of `flags` goes on; under the lock, so that a
    // start adopting it and its own decision to leave never cross.
    bool keep_going(const std::shared_ptr<WorkerFlags>& flags) {
        std::lock_guard guard(lock);
        if (!flags->stop && current && current->flags == flags) {
            return true;
        }
        flags->finished = true;
        return false;
    }

    void run(const std::shared_ptr<WorkerFlags>& flags) {
        while (keep_going(flags)) {
            const double began = clock();
            try {
                tick(flags);
            } catch (const std::exception& error) {
                log::error(std::string("灵动岛组件：采样异常（线程继续）") + error.what());
            } catch (...) {
                log::error("灵动岛组件：采样异常（线程继续）");
            }
            const double wait = std::max(0.05, interval.load() - (clock() - began));
            std::unique_lock guard(wake_lock);
            wake_cv.wait_for(guard, std::chrono::duration<double>(wait), [this] { return woken; });
            woken = false;
        }
    }

    void tick(const std::shared_ptr<WorkerFlags>& flags) {
        std::vector<std::string> ids;
        std::set<std::string> blocked;
        long tick_epoch = 0;
        std::map<std::string, long> tick_tokens;
        {
            std::lock_guard guard(lock);
            ids.assign(subscribed.begin(), subscribed.end());
            for (const auto& [id, reason] : fuses) {
                blocked.insert(id);
            }
            tick_epoch = epoch;
            for (const std::string& id : ids) {
                tick_tokens[id] = tokens[id];
            }
        }
        if (ids.empty()) {
            return;
        }
        const std::vector<ProviderVersionKey> keys = provider_source_keys(ids);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::string& id = ids[i];
            {
                std::lock_guard guard(lock);
                // A stopped worker, or a segment let go meanwhile, calls no
                // provider.
                if (flags->stop || !subscribed.count(id)) {
                    continue;
                }
            }
            if (blocked.count(id)) {
                continue;
            }
            publish(take_sample(id, keys[i], tick_epoch, tick_tokens[id]));
        }
    }

    DeclarationPtr resolve(const std::string& id, const ProviderVersionKey& key) {
        {
            std::lock_guard guard(lock);
            const auto found = resolved.find(id);
            if (found != resolved.end()) {
                if (found->second.key == key) {
                    return found->second.declaration;
                }
                resolved.erase(found);
            }
        }
        DeclarationPtr declaration = resolver(id);
        std::lock_guard guard(lock);
        if (subscribed.count(id)) {
            resolved[id] = {declaration, key};
        }
        return declaration;
    }

    // The streak after one read, counted only for the subscription it
    // belongs to.
    int count_read(const std::string& id, long token, bool slow) {
        std::lock_guard guard(lock);
        if (!subscribed.count(id) || tokens[id] != token) {
            return slow ? 1 : 0;
        }
        int& streak = streaks[id];
        streak = slow ? streak + 1 : 0;
        return streak;
    }

    ExtensionSample take_sample(const std::string& id, const ProviderVersionKey& key,
                                long sample_epoch, long token) {
        ExtensionSample sample;
        sample.segment_id = id;
        sample.sampled_at = clock();
        sample.epoch = sample_epoch;
        sample.token = token;
        const auto failed = [&](const char* state, std::string reason) {
            sample.state = state;
            sample.error_reason = std::move(reason);
            return sample;
        };
        DeclarationPtr declaration;
        try {
            declaration = resolve(id, key);
        } catch (const ProviderUnavailable& error) {
            return failed(STATE_UNSUPPORTED, error.what());
        } catch (const ProviderBroken& error) {
            return failed(STATE_ERROR, error.what());
        } catch (const std::exception& error) {
            return failed(STATE_ERROR, "声明解析失败 " + error_kind_text(error));
        }
        if (!declaration || !declaration->has_read()) {
            return failed(STATE_ERROR, "段未声明数据源（read）");
        }
        Json raw;
        const double read_began = clock();
        try {
            raw = declaration->read_raw();
        } catch (const ProviderKilled& error) {
            // Killed for not answering: a slow read, not a reported failure.
            const double spent = clock() - read_began;
            const int streak = count_read(id, token, true);
            if (streak >= limit) {
                return blow_fuse(sample, id, token, streak, spent);
            }
            return failed(STATE_ERROR, error_kind_text(error));
        } catch (const std::exception& error) {
            count_read(id, token, false);
            const std::string reason = error_kind_text(error);
            log::warning("灵动岛组件 " + id + " 取值失败：" + reason);
            return failed(STATE_ERROR, reason);
        }
        const double spent = clock() - read_began;
        const int streak = count_read(id, token, spent > budget);
        if (spent > budget && streak >= limit) {
            return blow_fuse(sample, id, token, streak, spent);
        }
        const SegmentSnapshot shown = declaration->snapshot(raw);
        sample.raw_value = std::move(raw);
        sample.state = shown.state;
        sample.text = shown.state == STATE_OK ? shown.text : std::string();
        if (shown.state != STATE_OK) {
            sample.error_reason = shown.detail.value("error_reason", std::string());
        }
        return sample;
    }

    ExtensionSample blow_fuse(ExtensionSample sample, const std::string& id, long token, int streak,
                              double spent) {
        const std::string reason = "取值连续 " + std::to_string(streak) + " 次超过 " +
                                   plain_seconds(budget) + " 秒（本次 " +
                                   number_text(spent, "%.1f") + " 秒），已停止采样这一段";
        log::warning("灵动岛组件 " + id + " 读取阻塞，已熔断：" + reason);
        {
            std::lock_guard guard(lock);
            if (subscribed.count(id) && tokens[id] == token) {
                fuses[id] = reason;
            }
        }
        sample.state = STATE_ERROR;
        sample.error_reason = reason;
        return sample;
    }

    void publish(ExtensionSample sample) {
        std::lock_guard guard(lock);
        const std::string& id = sample.segment_id;
        if (sample.epoch != epoch || !subscribed.count(id) || tokens[id] != sample.token) {
            return;
        }
        samples[id] = std::move(sample);
    }

    void forget(const std::string& id) {
        samples.erase(id);
        resolved.erase(id);
        streaks.erase(id);
        fuses.erase(id);
    }
};

ExtensionSampler::ExtensionSampler(const Json& interval, MonotonicClock clock,
                                   SegmentResolver resolver, double block_budget, int block_limit)
    : core_(std::make_shared<Core>()) {
    core_->interval = clamp_extension_interval(interval);
    core_->clock = clock ? std::move(clock) : MonotonicClock(monotonic_seconds);
    core_->resolver = resolver ? std::move(resolver) : SegmentResolver(resolve_declaration);
    core_->budget = block_budget;
    core_->limit = std::max(1, block_limit);
}

ExtensionSampler::~ExtensionSampler() {
    stop();
}

double ExtensionSampler::interval() const {
    return core_->interval.load();
}

bool ExtensionSampler::running() const {
    std::lock_guard guard(core_->lock);
    return core_->current && core_->current->thread->alive();
}

long ExtensionSampler::epoch() const {
    std::lock_guard guard(core_->lock);
    return core_->epoch;
}

int ExtensionSampler::subscriber_count() const {
    std::lock_guard guard(core_->lock);
    return static_cast<int>(core_->subscribed.size());
}

int ExtensionSampler::live_workers() const {
    std::lock_guard guard(core_->lock);
    int alive = core_->current && core_->current->thread->alive() ? 1 : 0;
    for (const Worker& worker : core_->retiring) {
        alive += worker.thread->alive() ? 1 : 0;
    }
    return alive;
}

std::map<std::string, ExtensionSample> ExtensionSampler::snapshot() const {
    std::lock_guard guard(core_->lock);
    return core_->samples;
}

std::string ExtensionSampler::blocked_reason(const std::string& segment_id) const {
    std::lock_guard guard(core_->lock);
    const auto found = core_->fuses.find(segment_id);
    return found == core_->fuses.end() ? std::string() : found->second;
}

double ExtensionSampler::set_interval(const Json& value) {
    const double seconds = clamp_extension_interval(value);
    core_->interval = seconds;
    core_->wake();
    return seconds;
}

int ExtensionSampler::subscribe(const std::string& segment_id) {
    std::lock_guard guard(core_->lock);
    if (core_->subscribed.insert(segment_id).second) {
        ++core_->tokens[segment_id];
    }
    // A replayed subscription lifts a blown fuse.
    core_->fuses.erase(segment_id);
    core_->streaks.erase(segment_id);
    return static_cast<int>(core_->subscribed.size());
}

int ExtensionSampler::unsubscribe(const std::string& segment_id) {
    std::lock_guard guard(core_->lock);
    core_->subscribed.erase(segment_id);
    core_->forget(segment_id);
    return static_cast<int>(core_->subscribed.size());
}

void ExtensionSampler::clear() {
    std::lock_guard guard(core_->lock);
    core_->subscribed.clear();
    core_->samples.clear();
    core_->resolved.clear();
    core_->streaks.clear();
    core_->fuses.clear();
}

bool ExtensionSampler::start() {
    std::lock_guard guard(core_->lock);
    if (core_->current && core_->current->thread->alive()) {
        return false;
    }
    std::vector<Worker> still;
    std::optional<Worker> adopted;
    for (Worker& worker : core_->retiring) {
        if (!worker.thread->alive()) {
            continue;
        }
        if (!adopted && !worker.flags->finished) {
            adopted = worker;
        } else {
            still.push_back(worker);
        }
    }
    core_->retiring = std::move(still);
    if (adopted) {
        // Still inside a provider call: it goes on instead of a second one.
        adopted->flags->stop = false;
        core_->current = adopted;
    } else {
        Worker worker{std::make_shared<NamedThread>(EXTENSION_THREAD_NAME),
                      std::make_shared<WorkerFlags>()};
        core_->current = worker;
        worker.thread->start([core = core_, flags = worker.flags] { core->run(flags); });
    }
    ++core_->epoch;
    core_->samples.clear();
    {
        std::lock_guard wake_guard(core_->wake_lock);
        core_->woken = false;
    }
    return true;
}

void ExtensionSampler::stop(bool wait, double timeout) {
    std::optional<Worker> former;
    {
        std::lock_guard guard(core_->lock);
        if (core_->current) {
            former = core_->current;
            former->flags->stop = true;
            core_->retiring.push_back(*former);
            core_->current.reset();
        }
        ++core_->epoch;
    }
    core_->wake();
    if (wait && former) {
        former->thread->join_for(timeout);
    }
}

void ExtensionSampler::close() {
    stop(true, 1.0);
    std::vector<Worker> retiring;
    {
        std::lock_guard guard(core_->lock);
        retiring = core_->retiring;
    }
    std::vector<Worker> still;
    for (Worker& worker : retiring) {
        if (worker.thread->alive() && !worker.thread->join_for(1.0)) {
            still.push_back(worker);
        }
    }
    {
        std::lock_guard guard(core_->lock);
        core_->retiring = std::move(still);
    }
    clear();
}

ExtensionSample ExtensionSampler::sample_once(const std::string& segment_id,
                                              std::optional<long> epoch) {
    long token = 0;
    long at_epoch = 0;
    {
        std::lock_guard guard(core_->lock);
        token = core_->tokens[segment_id];
        at_epoch = epoch.value_or(core_->epoch);
    }
    return core_->take_sample(segment_id, provider_source_key(segment_id), at_epoch, token);
}

}  // namespace pet::island
