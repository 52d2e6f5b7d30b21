#include "pet/island/metric_slots.h"

#include <algorithm>
#include <cmath>

#include "pet/base/logging.h"
#include "pet/island/segment_declaration.h"
#include "pet/island/segments.h"

namespace pet::island {

namespace {

using json::Json;

int timer_ms(double seconds) {
    return std::max(MIN_READ_TIMER_MS, static_cast<int>(std::lround(seconds * 1000.0)));
}

Json reading(const std::optional<double>& value) {
    return value ? Json(*value) : Json(nullptr);
}

std::string text_setting(const Json& value, const char* fallback) {
    return value.is_string() && !value.get<std::string>().empty() ? value.get<std::string>()
                                                                  : fallback;
}

}  // namespace

std::vector<std::string> metric_ids_of(const Json& value) {
    std::vector<std::string> ids;
    if (!value.is_array()) {
        return ids;
    }
    for (const Json& entry : value) {
        if (!entry.is_string()) {
            continue;
        }
        const std::string id = entry.get<std::string>();
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
        }
    }
    return ids;
}

MetricSlots::MetricSlots(std::shared_ptr<MetricSources> sources, MetricSlotsHost host)
    : sources_(sources ? std::move(sources) : no_metric_sources()), host_(std::move(host)) {
    fps_ = sources_->make_fps_slot();
    QObject::connect(&net_timer_, &QTimer::timeout, &net_timer_, [this] { tick_network(); });
    sys_timer_.setInterval(1000);
    QObject::connect(&sys_timer_, &QTimer::timeout, &sys_timer_, [this] { tick_device(); });
    fps_timer_.setInterval(FPS_TICK_MS);
    QObject::connect(&fps_timer_, &QTimer::timeout, &fps_timer_, [this] { tick_fps(); });
    QObject::connect(&ext_timer_, &QTimer::timeout, &ext_timer_, [this] { tick_extension(); });
    if (!host_.make_extension_sampler) {
        host_.make_extension_sampler = [](double interval) {
            return std::make_unique<ExtensionSampler>(interval);
        };
    }
}

MetricSlots::~MetricSlots() {
    close();
}

bool MetricSlots::listed(const std::vector<std::string>& ids, const std::string& id) const {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool MetricSlots::shown(const std::vector<std::string>& ids, const std::string& id) const {
    return listed(ids, id) && !folded_.count(id);
}

bool MetricSlots::any_timer_active() const {
    return net_timer_.isActive() || sys_timer_.isActive() || fps_timer_.isActive() ||
           ext_timer_.isActive();
}

std::string MetricSlots::alert(const std::string& id) const {
    const auto found = alerts_.find(id);
    return found == alerts_.end() ? std::string() : found->second;
}

void MetricSlots::sync() {
    if (closed_) {
        return;
    }
    const std::vector<std::string> ids = host_.metric_ids();
    sync_network(ids);
    sync_device(ids);
    sync_extension(ids);
    sync_fps(ids);
}

void MetricSlots::set_folded(const std::vector<std::string>& folded) {
    std::set<std::string> now(folded.begin(), folded.end());
    if (now == folded_) {
        return;
    }
    folded_ = std::move(now);
    sync();
}

void MetricSlots::pause() {
    pause_network();
    pause_device();
    pause_extension();
    pause_fps();
}

void MetricSlots::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    net_timer_.stop();
    if (net_) {
        net_->close();
        net_.reset();
    }
    sys_timer_.stop();
    if (sys_) {
        sys_->unsubscribe(CPU);
        sys_->unsubscribe(MEM);
        if (gpu_shadow_) {
            sys_->unsubscribe_gpu(GPU);
        }
        sys_->close();
        sys_.reset();
    }
    ext_timer_.stop();
    if (ext_) {
        ext_->clear();
        ext_->close();
    }
    fps_timer_.stop();
    if (fps_) {
        fps_->release();
    }
}

void MetricSlots::tick() {
    tick_network();
    tick_device();
    tick_extension();
    tick_fps();
}

// --- network ---------------------------------------------------------------

void MetricSlots::sync_network(const std::vector<std::string>& ids) {
    if (!(host_.content_shown() && shown(ids, NETWORK))) {
        net_timer_.stop();
        if (net_) {
            net_->stop();
            net_->close();
            net_.reset();
        }
        net_sample_.reset();
        return;
    }
    const Json raw = host_.setting("network_probe_interval_seconds");
    const double wanted = raw.is_number() && !raw.is_boolean() ? raw.get<double>() : NAN;
    if (!net_) {
        net_ = sources_->make_net_monitor(wanted);
    }
    const double interval = net_->set_interval(wanted);
    net_timer_.setInterval(timer_ms(interval));
    if (host_.visible()) {
        net_->start();
        net_timer_.start();
    } else {
        pause_network();
    }
}

void MetricSlots::pause_network() {
    net_timer_.stop();
    if (net_) {
        net_->stop();
    }
}

void MetricSlots::tick_network() {
    if (!net_) {
        return;
    }
    Snapshot<NetSample> sample = net_->snapshot();
    if (!sample || (net_sample_ && *sample == *net_sample_)) {
        return;
    }
    net_sample_ = std::move(sample);
    host_.repaint();
}

// --- device ----------------------------------------------------------------

void MetricSlots::device_off(const std::vector<std::string>& ids) {
    sys_timer_.stop();
    if (sys_) {
        sys_->unsubscribe(CPU);
        sys_->unsubscribe(MEM);
        // A CPU-only island never calls the GPU half.
        if (gpu_shadow_) {
            sys_->unsubscribe_gpu(GPU);
        }
        sys_->stop();
        sys_->close();
        sys_.reset();
    }
    // The failure current when sampling stopped stays visible.
    if (sys_sample_) {
        sys_hold_.clear();
        if (sys_sample_->state != STATE_OK) {
            for (const char* id : {CPU, MEM}) {
                if (listed(ids, id)) {
                    sys_hold_[id] = sys_sample_->error_reason;
                }
            }
        }
    }
    if (gpu_sample_) {
        gpu_hold_.clear();
        if (gpu_sample_->state != STATE_OK) {
            gpu_hold_[GPU] = gpu_sample_->error_reason;
        }
    }
    sys_sample_.reset();
    gpu_sample_.reset();
    sys_shadow_.clear();
    gpu_shadow_ = false;
    sys_pending_.clear();
    sys_barrier_.reset();
    gpu_barrier_.reset();
}

void MetricSlots::sync_device(const std::vector<std::string>& ids) {
    std::set<std::string> enabled;
    for (const char* id : {CPU, MEM}) {
        if (shown(ids, id)) {
            enabled.insert(id);
        }
    }
    const bool gpu_enabled = shown(ids, GPU);
    if (!host_.content_shown() || (enabled.empty() && !gpu_enabled)) {
        device_off(ids);
        return;
    }
    if (!sys_) {
        sys_ = sources_->make_sys_monitor(1.0);
    }
    for (const char* id : {CPU, MEM}) {
        if (enabled.count(id)) {
            sys_->subscribe(id);
            if (!sys_shadow_.count(id)) {
                alerts_.erase(id);
                sys_hold_.erase(id);
            }
        } else {
            sys_->unsubscribe(id);
        }
    }
    if (gpu_enabled) {
        sys_->subscribe_gpu(GPU);
        if (!gpu_shadow_) {
            alerts_.erase(GPU);
            gpu_hold_.clear();
            gpu_sample_.reset();
        }
    } else if (gpu_shadow_) {
        sys_->unsubscribe_gpu(GPU);
    }
    std::set<std::string> pending;
    for (const std::string& id : enabled) {
        if (sys_pending_.count(id) || !sys_shadow_.count(id)) {
            pending.insert(id);
        }
    }
    sys_pending_ = std::move(pending);
    sys_shadow_ = enabled;
    gpu_shadow_ = gpu_enabled;
    sys_timer_.setInterval(timer_ms(sys_->interval()));
    if (!host_.visible()) {
        pause_device();
        return;
    }
    if (sys_->start()) {
        // Nothing held before this start is shown as fresh.
        sys_barrier_ = sys_->snapshot();
        sys_pending_ = enabled;
        if (gpu_enabled) {
            gpu_barrier_ = sys_->gpu_snapshot();
            gpu_sample_.reset();
        }
    }
    sys_timer_.start();
}

void MetricSlots::pause_device() {
    sys_timer_.stop();
    if (sys_) {
        sys_->stop();
    }
}

bool MetricSlots::tick_device_half() {
    Snapshot<SysSample> sample = sys_->snapshot();
    // The object held before a (re)start, or the one already stored, is
    // no fresh reading even while an id waits for one.
    if (!sample || sample == sys_barrier_ || sample == sys_sample_) {
        return false;
    }
    if (sys_sample_ && *sample == *sys_sample_ && sys_pending_.empty()) {
        return false;
    }
    sys_barrier_.reset();
    sys_sample_ = std::move(sample);
    sys_pending_.clear();
    update_device_alerts();
    return true;
}

bool MetricSlots::tick_gpu_half() {
    if (!gpu_shadow_) {
        return false;
    }
    Snapshot<GpuSample> sample = sys_->gpu_snapshot();
    if (!sample || sample == gpu_barrier_ || sample == gpu_sample_ ||
        (gpu_sample_ && *sample == *gpu_sample_)) {
        return false;
    }
    gpu_barrier_.reset();
    const bool was_unavailable = !gpu_unavailable_reason().empty();
    gpu_sample_ = std::move(sample);
    if (gpu_sample_->state == STATE_OK) {
        alerts_[GPU] = alert_severity(GPU, reading(gpu_sample_->percent), alert(GPU));
    }
    // An unavailable GPU takes no place: only a flip changes the width.
    if (was_unavailable != !gpu_unavailable_reason().empty()) {
        host_.resize();
    }
    return true;
}

void MetricSlots::tick_device() {
    if (!sys_) {
        return;
    }
    const bool device = tick_device_half();
    const bool gpu = tick_gpu_half();
    if (device || gpu) {
        host_.repaint();
    }
}

void MetricSlots::update_device_alerts() {
    if (sys_sample_->state != STATE_OK) {
        return;
    }
    // Both advance whether shown or folded: the chip's dot follows them.
    alerts_[CPU] = alert_severity(CPU, reading(sys_sample_->cpu_percent), alert(CPU));
    alerts_[MEM] = alert_severity(MEM, reading(sys_sample_->mem_percent), alert(MEM));
}

// --- frame rate --------------------------------------------------------------

bool MetricSlots::fps_active(const std::vector<std::string>& ids) const {
    return host_.content_shown() && shown(ids, FPS);
}

void MetricSlots::sync_fps(const std::vector<std::string>& ids) {
    const bool active = fps_active(ids);
    const bool visible = host_.visible();
    fps_->sync(active, visible, text_setting(host_.setting("game_fps_target_mode"), "foreground"),
               text_setting(host_.setting("game_fps_process"), ""));
    if (active && visible) {
        fps_timer_.start();
    } else {
        fps_timer_.stop();
    }
}

void MetricSlots::pause_fps() {
    fps_timer_.stop();
    fps_->pause();
}

void MetricSlots::tick_fps() {
    if (closed_ || !fps_active(host_.metric_ids())) {
        return;
    }
    const FpsPollResult result = fps_->poll();
    if (result.occupying_changed) {
        host_.resize();
    }
    if (result.changed) {
        host_.repaint();
    }
}

// --- components ---------------------------------------------------------------

bool MetricSlots::extension_declared(const std::string& id, bool* executable) const {
    if (is_builtin_segment_id(id)) {
        return false;
    }
    if (get_segment(id)) {
        *executable = true;
        return true;
    }
    const auto found = declarations_.find(id);
    if (found == declarations_.end()) {
        return false;
    }
    *executable = found->second.provider_present;
    return true;
}

std::vector<std::string> MetricSlots::enabled_extension_ids(
    const std::vector<std::string>& ids) const {
    std::vector<std::string> enabled;
    if (!host_.content_shown()) {
        return enabled;
    }
    for (const std::string& id : ids) {
        bool executable = false;
        if (extension_declared(id, &executable) && executable && !folded_.count(id)) {
            enabled.push_back(id);
        }
    }
    return enabled;
}

void MetricSlots::extension_off() {
    ext_timer_.stop();
    if (ext_) {
        for (const std::string& id : ext_shadow_) {
            ext_->unsubscribe(id);
        }
        // The sampler stays: its worker may be inside a provider's read,
        // and the next start takes that worker up again.
        ext_->stop();
    }
    if (!ext_samples_.empty()) {
        ext_hold_.clear();
        for (const auto& [id, sample] : ext_samples_) {
            if (sample.state != STATE_OK && sample.state != STATE_SAMPLING) {
                ext_hold_[id] = sample.error_reason;
            }
        }
    }
    ext_samples_.clear();
    ext_shadow_.clear();
    ext_pending_.clear();
    ext_epoch_.reset();
}

void MetricSlots::sync_extension(const std::vector<std::string>& ids) {
    const std::vector<std::string> enabled_list = enabled_extension_ids(ids);
    if (enabled_list.empty()) {
        extension_off();
        return;
    }
    const std::set<std::string> enabled(enabled_list.begin(), enabled_list.end());
    if (!ext_) {
        ext_ = host_.make_extension_sampler(EXTENSION_DEFAULT_INTERVAL_SECONDS);
    }
    for (const std::string& id : enabled_list) {
        ext_->subscribe(id);
    }
    for (const std::string& id : ext_shadow_) {
        if (!enabled.count(id)) {
            ext_->unsubscribe(id);
            ext_samples_.erase(id);
        }
    }
    std::set<std::string> pending;
    for (const std::string& id : enabled) {
        if (!ext_shadow_.count(id)) {
            // Coming back: nothing from before counts.
            alerts_.erase(id);
            ext_hold_.erase(id);
            ext_samples_.erase(id);
            pending.insert(id);
        } else if (ext_pending_.count(id)) {
            pending.insert(id);
        }
    }
    ext_pending_ = std::move(pending);
    ext_shadow_ = enabled;
    ext_timer_.setInterval(timer_ms(ext_->interval()));
    if (!host_.visible()) {
        pause_extension();
        return;
    }
    if (ext_->start()) {
        ext_epoch_ = ext_->epoch();
        ext_samples_.clear();
        ext_pending_ = enabled;
    }
    ext_timer_.start();
}

void MetricSlots::pause_extension() {
    ext_timer_.stop();
    if (ext_) {
        ext_->stop();
    }
}

void MetricSlots::tick_extension() {
    if (!ext_ || !ext_epoch_ || ext_->epoch() != *ext_epoch_) {
        return;
    }
    std::map<std::string, ExtensionSample> kept;
    for (auto& [id, sample] : ext_->snapshot()) {
        if (sample.epoch == *ext_epoch_ && ext_shadow_.count(id)) {
            kept.emplace(id, std::move(sample));
        }
    }
    bool changed = kept.size() != ext_samples_.size();
    for (const auto& [id, sample] : kept) {
        if (ext_pending_.count(id) && sample.state != STATE_SAMPLING) {
            ext_pending_.erase(id);
            changed = true;
        }
        const auto stored = ext_samples_.find(id);
        if (stored == ext_samples_.end() || stored->second.display_key() != sample.display_key()) {
            changed = true;
        }
        if (sample.state == STATE_OK && sample.raw_value) {
            const std::string level = alert_severity(id, *sample.raw_value, alert(id));
            if (level != alert(id)) {
                changed = true;
            }
            alerts_[id] = level;
        }
    }
    ext_samples_ = std::move(kept);
    if (changed) {
        host_.repaint();
    }
}

// --- component declarations ----------------------------------------------------

void MetricSlots::reload_declarations() {
    std::map<std::string, ComponentDeclaration> loaded;
    try {
        for (ComponentDeclaration& declaration : declarations()) {
            const std::string id = declaration.segment_id;
            loaded.emplace(id, std::move(declaration));
        }
    } catch (const std::exception& error) {
        log::warning(std::string(DECLARATIONS_FAILED) + "：" + error.what());
        loaded.clear();
    }
    std::set<std::string> seeded;
    for (const auto& [id, declaration] : loaded) {
        if (declaration.thresholds) {
            seed_thresholds(
                id, Json::array({declaration.thresholds->first, declaration.thresholds->second}));
            seeded.insert(id);
        }
    }
    for (const std::string& id : seeded_) {
        if (!seeded.count(id)) {
            drop_thresholds(id);
        }
    }
    seeded_ = std::move(seeded);
    declarations_ = std::move(loaded);
}

}  // namespace pet::island
