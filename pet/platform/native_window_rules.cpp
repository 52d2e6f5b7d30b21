#include <algorithm>
#include <cctype>

#include "pet/platform/native_window_api.h"

namespace pet::platform {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string edges_text(const Edges& e) {
    return "(" + std::to_string(e.left) + "," + std::to_string(e.top) + "," +
           std::to_string(e.right) + "," + std::to_string(e.bottom) + ")";
}

}  // namespace

Edges edges_of(const QRect& rect) {
    return {rect.left(), rect.top(), rect.right(), rect.bottom()};
}

bool fullscreen_geometry_hit(int left, int top, int right, int bottom, const Edges& monitor,
                             bool has_caption, bool topmost) {
    if (has_caption && !topmost) {
        return false;
    }
    return left <= monitor.left && top <= monitor.top && right >= monitor.right &&
           bottom >= monitor.bottom;
}

FullscreenProbe fullscreen_verdict(const ForegroundFacts& facts, std::int64_t own_pid) {
    const std::string proc = lower(facts.process_name);
    const std::string& cls = facts.window_class;
    if (facts.pid == own_pid || proc.starts_with(OWN_PROCESS_PREFIX)) {
        return {false, "前台是桌宠自身 " + facts.process_name};
    }
    if (std::find(FS_SKIP_PROCS.begin(), FS_SKIP_PROCS.end(), proc) != FS_SKIP_PROCS.end()) {
        return {false, "覆盖层工具进程 " + facts.process_name};
    }
    if (std::find(FS_SKIP_CLASSES.begin(), FS_SKIP_CLASSES.end(), cls) != FS_SKIP_CLASSES.end()) {
        return {false, "shell 窗口 " + cls};
    }
    if (facts.tool_window) {
        return {false, "工具窗口 cls=" + cls + " proc=" + facts.process_name};
    }
    if (!facts.monitor_known) {
        return {false, "GetMonitorInfoW 失败 cls=" + cls};
    }
    const Edges& f = facts.frame;
    if (fullscreen_geometry_hit(f.left, f.top, f.right, f.bottom, facts.monitor, facts.has_caption,
                                facts.topmost)) {
        return {true, "几何覆盖 cls=" + cls + " proc=" + facts.process_name};
    }
    if (facts.busy.busy) {
        return {true, "SHQueryUserNotificationState=" + std::to_string(facts.busy.raw) +
                          " cls=" + cls + " proc=" + facts.process_name};
    }
    return {false, "未命中 cls=" + cls + " proc=" + facts.process_name +
                       " caption=" + (facts.has_caption ? "true" : "false") +
                       " topmost=" + (facts.topmost ? "true" : "false") + " rect=" + edges_text(f) +
                       " monitor=" + edges_text(facts.monitor) +
                       " busy=" + std::to_string(facts.busy.raw)};
}

bool ClickThroughCache::must_write(bool decision, NativeWindowId id, bool mouse_through) {
    ++refreshes_;
    return !(known_ && decision == through_ && id == id_ && mouse_through == mouse_through_ &&
             refreshes_ < RECHECK_EVERY_N_REFRESHES);
}

void ClickThroughCache::written(bool decision, NativeWindowId id, bool mouse_through) {
    known_ = true;
    through_ = decision;
    id_ = id;
    mouse_through_ = mouse_through;
    refreshes_ = 0;
}

void ClickThroughCache::forget() {
    known_ = false;
    refreshes_ = 0;
}

bool apply_click_through(NativeWindowApi& api, QWindow& window, ClickThroughCache& cache,
                         bool decision, bool mouse_through) {
    const NativeWindowId id = api.native_id(window);
    if (!cache.must_write(decision, id, mouse_through)) {
        return false;
    }
    api.set_click_through(window, decision);
    cache.written(decision, id, mouse_through);
    return true;
}

}  // namespace pet::platform
