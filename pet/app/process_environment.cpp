#include "pet/app/process_environment.h"

#include <cstdlib>
#include <string_view>

#include <QImageReader>
#include <QString>

#include "pet/base/logging.h"
#include "pet/base/text_chars.h"

namespace pet::app {
namespace {

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::vector<std::string> sanitize_plugin_path() {
    std::vector<std::string> removed;
    for (const char* name : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"}) {
        if (std::getenv(name) != nullptr) {
            ::unsetenv(name);
            removed.emplace_back(name);
        }
    }
    if (!removed.empty()) {
        std::string names;
        for (const auto& name : removed) {
            names += (names.empty() ? "" : ",") + name;
        }
        log::debug("已清除外部 Qt 插件路径变量（防 ABI 污染）: " + names);
    }
    return removed;
}

void default_xcb_platform_on_wayland() {
    if (std::getenv("QT_QPA_PLATFORM") != nullptr) {
        return;
    }
    if (!env_text("WAYLAND_DISPLAY").empty() || env_text("XDG_SESSION_TYPE") == "wayland") {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
}

void configure_linux_fcitx_input_method() {
    if (text::trimmed(env_text("XMODIFIERS")) == "@im=fcitx" &&
        text::trimmed(env_text("QT_IM_MODULE")).empty()) {
        ::setenv("QT_IM_MODULE", "fcitx", 1);
    }
}

int apply_image_allocation_limit(int limit_mb) {
    const int current = QImageReader::allocationLimit();
    if (current <= 0 || current >= limit_mb) {
        return current;
    }
    QImageReader::setAllocationLimit(limit_mb);
    log::debug(QString("图片解码上限：%1 MB → %2 MB").arg(current).arg(limit_mb).toStdString());
    return current;
}

}  // namespace pet::app
