// The island's sampling slots: network, device (CPU/memory and GPU),
// installed components and frame rate, each deciding whether its source samples, idles or is torn
// down, and the metric segments built from what they read. What cannot be
// seen is not sampled: an id not listed, folded into the chip, in a
// capsule without its info part, or in a window docked as a strip costs no
// measurement; a hidden window keeps its subscriptions but stops threads
// and timers. A segment that comes back shows "--" until a fresh reading.
// The timers only read the sources' snapshots; all measuring happens on
// the sources' own threads.
#pragma once

#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/island/card_rows.h"
#include "pet/island/extension_sampler.h"
#include "pet/island/island_components.h"
#include "pet/island/metric_sources.h"
#include "pet/island/row_layout.h"

namespace pet::island {

inline constexpr int MIN_READ_TIMER_MS = 200;
inline constexpr int FPS_TICK_MS = 1000;
inline constexpr const char* GPU_NO_REASON = "GPU 采集在当前平台不可用";
inline constexpr const char* DECLARATIONS_FAILED = "灵动岛组件声明清单读取失败";

// What the slots ask of their window.
struct MetricSlotsHost {
    std::function<std::vector<std::string>()> metric_ids;
    // The info part is shown and the window is not docked as a strip.
    std::function<bool()> content_shown;
    std::function<bool()> visible;
    // A top-level configuration key; null when absent.
    std::function<json::Json(const char* key)> setting;
    std::function<void()> repaint;
    std::function<void()> resize;
    // Builds the component sampler; empty builds the real one.
    std::function<std::unique_ptr<ExtensionSampler>(double interval)> make_extension_sampler;
};

// The ordered metric ids of `island_metrics`: non-empty texts at their
// first occurrence; anything but a list gives none.
std::vector<std::string> metric_ids_of(const json::Json& value);

class MetricSlots {
  public:
    MetricSlots(std::shared_ptr<MetricSources> sources, MetricSlotsHost host);
    ~MetricSlots();
    MetricSlots(const MetricSlots&) = delete;
    MetricSlots& operator=(const MetricSlots&) = delete;

    // The four syncs (network, device, components, frame rate).
    void sync();
    // The window hides.
    void pause();
    // The window closes; idempotent.
    void close();
    // A new row plan folded `folded`; re-syncs when the set changed.
    void set_folded(const std::vector<std::string>& folded);
    const std::set<std::string>& folded() const { return folded_; }
    // Reads the component manifests again (with their thresholds).
    void reload_declarations();
    // One round of every read timer's work, as the timers run it.
    void tick();
    bool any_timer_active() const;
    // The component sampler once made (kept while its slot idles).
    const ExtensionSampler* extension_sampler() const { return ext_.get(); }

    // The metric segments of `ids`, unavailable ones left out.
    std::vector<InfoSeg> compose(const std::vector<std::string>& ids) const;
    // Known ids the machine cannot provide now → reason.
    std::map<std::string, std::string> unavailable_segments(
        const std::vector<std::string>& ids) const;
    std::string gpu_unavailable_reason() const;
    // Component ids of `segments` (after the first) to fold first.
    std::vector<std::string> oversize_extension_ids(const std::vector<InfoSeg>& segments,
                                                    const TextMetrics& value_metrics) const;
    std::string alert(const std::string& id) const;
    // What the card tells of `id` beside its value: where and when it was
    // read, or why it was not.
    CardSegmentContext card_context(const std::string& id) const;

  private:
    // The first reason a reading of `id` failed: its own sample's, then the
    // one held when sampling stopped.
    std::string failure_reason(const std::string& id) const;

    bool listed(const std::vector<std::string>& ids, const std::string& id) const;
    bool shown(const std::vector<std::string>& ids, const std::string& id) const;

    void sync_network(const std::vector<std::string>& ids);
    void sync_device(const std::vector<std::string>& ids);
    void sync_fps(const std::vector<std::string>& ids);
    std::vector<std::string> enabled_extension_ids(const std::vector<std::string>& ids) const;
    void sync_extension(const std::vector<std::string>& ids);
    void extension_off();
    void pause_extension();
    void tick_extension();
    void device_off(const std::vector<std::string>& ids);
    bool fps_active(const std::vector<std::string>& ids) const;
    void pause_network();
    void pause_device();
    void pause_fps();
    void tick_network();
    void tick_device();
    void tick_fps();
    bool tick_device_half();
    bool tick_gpu_half();
    void update_device_alerts();

    InfoSeg network_segment() const;
    InfoSeg device_segment(const std::string& id) const;
    InfoSeg gpu_segment() const;
    InfoSeg component_segment(const std::string& id, const std::string& label,
                              const std::string& max_text, const std::string& unit) const;
    // A registered segment, else a manifest component; its executable flag.
    bool extension_declared(const std::string& id, bool* executable) const;

    std::shared_ptr<MetricSources> sources_;
    MetricSlotsHost host_;
    bool closed_ = false;
    std::set<std::string> folded_;
    std::map<std::string, std::string> alerts_;

    std::unique_ptr<NetSource> net_;
    Snapshot<NetSample> net_sample_;
    QTimer net_timer_;

    std::unique_ptr<DeviceSource> sys_;
    Snapshot<SysSample> sys_sample_;
    Snapshot<GpuSample> gpu_sample_;
    std::set<std::string> sys_shadow_;
    bool gpu_shadow_ = false;
    std::set<std::string> sys_pending_;
    Snapshot<SysSample> sys_barrier_;
    Snapshot<GpuSample> gpu_barrier_;
    std::map<std::string, std::string> sys_hold_;
    std::map<std::string, std::string> gpu_hold_;
    QTimer sys_timer_;

    std::unique_ptr<FrameRateSlot> fps_;
    QTimer fps_timer_;

    std::map<std::string, ComponentDeclaration> declarations_;
    std::set<std::string> seeded_;
    std::unique_ptr<ExtensionSampler> ext_;
    std::map<std::string, ExtensionSample> ext_samples_;
    std::set<std::string> ext_shadow_;
    std::set<std::string> ext_pending_;
    std::map<std::string, std::string> ext_hold_;
    std::optional<long> ext_epoch_;
    QTimer ext_timer_;
};

}  // namespace pet::island
