// The window's side of its metric slots: what they ask of it, and when it
// makes them look again at what can be seen.
#include <QCloseEvent>

#include "pet/island/dynamic_island.h"

namespace pet::island {

std::vector<std::string> DynamicIsland::metric_ids() const {
    return metric_ids_of(config_->get("island_metrics", json::Json::array()));
}

bool DynamicIsland::metric_content_shown() const {
    return parts().info && !strip_hidden();
}

void DynamicIsland::make_metric_slots(std::shared_ptr<MetricSources> sources) {
    MetricSlotsHost host;
    host.metric_ids = [this] { return metric_ids(); };
    host.content_shown = [this] { return metric_content_shown(); };
    host.visible = [this] { return isVisible(); };
    host.setting = [this](const char* key) { return config_->get(key, json::Json()); };
    host.repaint = [this] { update(); };
    host.resize = [this] { refresh(); };
    metrics_ = std::make_unique<MetricSlots>(std::move(sources), std::move(host));
    sampled_as_strip_ = strip_hidden();
}

void DynamicIsland::set_metric_sources(std::shared_ptr<MetricSources> sources) {
    metrics_->close();
    make_metric_slots(std::move(sources));
    metrics_->reload_declarations();
    metrics_->sync();
    refresh();
}

void DynamicIsland::refresh_segments() {
    metrics_->reload_declarations();
    metrics_->sync();
    plan_cache_.forget_inputs();
    refresh();
    sync_card();
}

void DynamicIsland::sync_content_sampling() {
    if (!metrics_ || strip_hidden() == sampled_as_strip_) {
        return;
    }
    sampled_as_strip_ = strip_hidden();
    metrics_->sync();
}

void DynamicIsland::closeEvent(QCloseEvent* event) {
    metrics_->close();
    QWidget::closeEvent(event);
}

}  // namespace pet::island
