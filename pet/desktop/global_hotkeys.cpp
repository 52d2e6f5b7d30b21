#include "pet/desktop/global_hotkeys.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTimer>

#include <exception>
#include <utility>

#include "pet/base/hotkey_text.h"
#include "pet/base/logging.h"
#include "pet/platform/hotkey_press_filter.h"
#include "pet/platform/native_window_api.h"

namespace pet::desktop {

namespace {

const HotkeyAction* action_of(std::string_view id) {
    for (const auto& action : HOTKEY_ACTIONS) {
        if (action.id == id) {
            return &action;
        }
    }
    return nullptr;
}

std::string label_of(std::string_view id) {
    const HotkeyAction* action = action_of(id);
    return std::string(action ? action->label : id);
}

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

GlobalHotkeyService::GlobalHotkeyService(platform::NativeWindowApi* api)
    : api_(api), context_(std::make_unique<QObject>()) {}

GlobalHotkeyService::~GlobalHotkeyService() {
    // The application would otherwise call into a freed filter.
    uninstall();
}

bool GlobalHotkeyService::install() {
    if (installed_) {
        return true;
    }
    if (!supported() || QCoreApplication::instance() == nullptr) {
        return false;
    }
    filter_ = std::make_unique<platform::HotkeyPressFilter>([this](int id) { dispatch(id); });
    QCoreApplication::instance()->installNativeEventFilter(filter_.get());
    installed_ = true;
    return true;
}

bool GlobalHotkeyService::uninstall() {
    clear();
    if (!installed_) {
        return false;
    }
    installed_ = false;
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
    }
    filter_.reset();
    return true;
}

void GlobalHotkeyService::unregister_id(int hotkey_id) {
    try {
        if (!api_->unregister_hotkey(hotkey_id)) {
            log::warning("全局快捷键：注销返回失败 id=" + std::to_string(hotkey_id) +
                         "（可能已被系统回收）");
        }
    } catch (const std::exception&) {
        log::warning("全局快捷键：注销失败 id=" + std::to_string(hotkey_id));
    }
}

void GlobalHotkeyService::clear() {
    if (api_ != nullptr) {
        for (const auto& [id, action] : ids_) {
            unregister_id(id);
        }
    }
    // Forgotten in every case: a failed unregistration must never block a
    // later registration under the same id.
    ids_.clear();
    active_.clear();
}

std::vector<HotkeyFailure> GlobalHotkeyService::apply(const Bindings& bindings,
                                                      Callbacks callbacks) {
    callbacks_ = std::move(callbacks);
    std::vector<HotkeyFailure> failures;
    if (!supported()) {
        clear();
        return failures;
    }
    struct Wanted {
        int id;
        std::string action;
        std::string text;
        std::optional<hotkeys::Hotkey> key;
    };
    std::vector<Wanted> wanted;
    for (size_t index = 0; index < HOTKEY_ACTIONS.size(); ++index) {
        const std::string id(HOTKEY_ACTIONS[index].id);
        const auto it = bindings.find(id);
        const std::string text = it == bindings.end() ? std::string() : trimmed(it->second);
        if (text.empty()) {
            continue;
        }
        wanted.push_back({HOTKEY_ID_BASE + static_cast<int>(index), id, text,
                          hotkeys::parse(QString::fromStdString(text))});
    }
    // Old grabs first: a changed binding never lives on under its old
    // combination, and a combination moved to another action is free again.
    Bindings kept;
    for (auto it = ids_.begin(); it != ids_.end();) {
        const auto& [id, action] = *it;
        bool unchanged = false;
        for (const auto& want : wanted) {
            if (want.id == id && want.key &&
                hotkeys::normalize(QString::fromStdString(want.text)).toStdString() ==
                    active_[action]) {
                unchanged = true;
            }
        }
        if (unchanged) {
            kept[action] = active_[action];
            ++it;
        } else {
            unregister_id(id);
            it = ids_.erase(it);
        }
    }
    active_ = kept;
    for (const auto& want : wanted) {
        if (ids_.contains(want.id)) {
            continue;
        }
        if (!want.key) {
            failures.push_back({want.action, want.text, std::string(HOTKEY_UNPARSED_REASON)});
            continue;
        }
        if (!api_->register_hotkey(want.id, want.key->modifiers | hotkeys::MOD_NOREPEAT,
                                   want.key->virtual_key)) {
            failures.push_back({want.action, want.text, std::string(HOTKEY_TAKEN_REASON)});
            continue;
        }
        ids_[want.id] = want.action;
        active_[want.action] = hotkeys::normalize(QString::fromStdString(want.text)).toStdString();
    }
    for (const auto& failure : failures) {
        log::warning("全局快捷键：" + label_of(failure.action) + "（" + failure.text + "）" +
                     failure.reason);
    }
    if (!active_.empty()) {
        std::string entries;
        for (const auto& action : HOTKEY_ACTIONS) {
            const auto it = active_.find(action.id);
            if (it == active_.end()) {
                continue;
            }
            entries += (entries.empty() ? "" : "，") + std::string(action.label) + "=" + it->second;
        }
        log::info("全局快捷键已生效：" + entries);
    }
    return failures;
}

bool GlobalHotkeyService::dispatch(int hotkey_id) {
    const auto it = ids_.find(hotkey_id);
    if (it == ids_.end()) {
        return false;
    }
    const std::string action = it->second;
    const auto callback = callbacks_.find(action);
    if (callback == callbacks_.end() || !callback->second) {
        return true;
    }
    log::info("全局快捷键触发：" + label_of(action));
    QTimer::singleShot(0, context_.get(), [run = callback->second] { run(); });
    return true;
}

GlobalHotkeys::GlobalHotkeys(platform::NativeWindowApi* api, HotkeyWiring wiring)
    : api_(api), wiring_(std::move(wiring)) {}

void GlobalHotkeys::install() {
    if (!service_) {
        try {
            service_ = std::make_unique<GlobalHotkeyService>(api_);
            service_->install();
        } catch (const std::exception& error) {
            log::warning(std::string("安装全局快捷键失败（右键菜单仍可用）: ") + error.what());
            return;
        }
    }
    if (!service_->installed()) {
        return;
    }
    const bool vision = wiring_.vision_active && wiring_.vision_active();
    GlobalHotkeyService::Bindings bindings;
    GlobalHotkeyService::Callbacks callbacks;
    for (const auto& action : HOTKEY_ACTIONS) {
        // Left out entirely: a stale binding must not keep the combination
        // from other programs.
        if (action.vision && !vision) {
            continue;
        }
        bindings[std::string(action.id)] =
            wiring_.binding ? wiring_.binding(action.config_key) : std::string();
        if (const auto it = wiring_.handlers.find(action.id); it != wiring_.handlers.end()) {
            callbacks[std::string(action.id)] = it->second;
        }
    }
    try {
        // The service has logged each failure with its reason.
        service_->apply(bindings, std::move(callbacks));
    } catch (const std::exception& error) {
        log::warning(std::string("注册全局快捷键失败（右键菜单仍可用）: ") + error.what());
    }
}

void GlobalHotkeys::unregister() {
    if (service_) {
        service_->uninstall();
    }
}

}  // namespace pet::desktop
