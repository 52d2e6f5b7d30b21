#include "pet/agent_link/kyv_link_switch.h"

#include <QMetaObject>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <utility>

#include "pet/agent_link/link_dialogue.h"
#include "pet/agent_link/link_surface.h"
#include "pet/agent_link/other_instances.h"
#include "pet/agent_link/pnpm_runner.h"
#include "pet/base/logging.h"
#include "pet/base/named_thread.h"
#include "pet/config/config_view.h"
#include "pet/dialogs/dialog_presenter.h"

namespace pet::agent_link {
namespace {

using json::Json;

const QString KYV = QStringLiteral("kyv");
const QString TITLE = QStringLiteral("开启 KYV 联动");

bool ask_yes_no(QWidget* parent, const QString& text) {
    dialogs::MessageBoxRequest request;
    request.parent = parent;
    request.icon = dialogs::BoxIcon::question;
    request.title = TITLE;
    request.text = text;
    request.buttons = {{QStringLiteral("是"), dialogs::ButtonRole::accept},
                       {QStringLiteral("否"), dialogs::ButtonRole::reject}};
    // Nothing is installed on a stray Enter.
    request.default_button = 1;
    request.escape_button = 1;
    return dialogs::dialog_presenter().ask(request) == 0;
}

Json name_values() {
    return Json{{"name", "KYV"}};
}

}  // namespace

struct KyvLinkSwitch::Relay {
    // The current install; a worker whose token differs drops its result.
    // Moved on under `lock`.
    std::atomic<int> token{0};
    // Held while a worker settles its result, so that the switch is not
    // destroyed between the check and the post, and a switch-off sees
    // either a worker still to settle or none.
    std::mutex lock;
    KyvLinkSwitch* target = nullptr;
    // Workers that have not settled their result yet.
    int installs_running = 0;
    // The token of a switch-off that left the plug-in's removal to the
    // running installs: owed while no switch-on came after it.
    std::optional<int> removal_owed;
    // One worker at a time adds or removes the plug-in, so that a removal
    // owed by an earlier install never falls between a later install's add
    // and its result.
    std::mutex work;
};

KyvLinkSwitch::KyvLinkSwitch(KyvLinkSwitchDeps deps, QObject* parent)
    : QObject(parent),
      surface_(*deps.surface),
      dialogue_(*deps.dialogue),
      cfg_(*deps.cfg),
      bridge_setup_(deps.bridge_setup ? std::move(deps.bridge_setup)
                                      : std::function<BridgeSetup()>(BridgeSetup::from_process)),
      turn_on_(std::move(deps.turn_on)),
      relay_(std::make_shared<Relay>()),
      self_check_([make = bridge_setup_] { return KyvBridgeInstaller(make()); }) {
    relay_->target = this;
    connect(this, &KyvLinkSwitch::install_finished, this, &KyvLinkSwitch::on_install_finished);
}

KyvLinkSwitch::~KyvLinkSwitch() {
    std::lock_guard<std::mutex> guard(relay_->lock);
    relay_->target = nullptr;
    // A worker still running is detached by its thread object; its result
    // finds no switch and is dropped.
}

BridgeSetup KyvLinkSwitch::setup() const {
    return bridge_setup_();
}

bool KyvLinkSwitch::switch_on(QWidget* parent) {
    const bool agreed =
        ask_yes_no(parent, QStringLiteral("开启联动需要向 Lorvane 安装一个桥接小插件\n"
                                          "（把 KYV 的运行状态写到本地文件给桌宠读，"
                                          "仅本地、无网络）。\n"
                                          "\n"
                                          "是否允许一键安装？（关闭联动时会自动卸载）"));
    if (!agreed || shut_down_) {
        return false;
    }
    BridgeSetup setup = this->setup();
    // The worker cannot put a box up; the download question is settled
    // here, and asked only when the install would really download.
    const bool download = pnpm_download_agreed(setup, parent);
    setup.confirm_pnpm_download = [download] { return download; };

    int token = 0;
    {
        std::lock_guard<std::mutex> guard(relay_->lock);
        token = ++relay_->token;
        ++relay_->installs_running;
    }
    pending_ = token;
    bubble("bridge.install.pending", QStringLiteral("正在安装 KYV 桥接插件…"), name_values(),
           PENDING_BUBBLE_MS);

    workers_.erase(std::remove_if(workers_.begin(), workers_.end(),
                                  [](const auto& worker) { return !worker->alive(); }),
                   workers_.end());
    auto worker = std::make_unique<NamedThread>("kyv-bridge-install");
    try {
        worker->start([relay = relay_, setup = std::move(setup), token] {
            run_install(relay, setup, token);
        });
    } catch (const std::system_error& error) {
        log::error(std::string("KYV 桥接安装线程启动失败: ") + error.what());
        std::lock_guard<std::mutex> guard(relay_->lock);
        --relay_->installs_running;
        pending_.reset();
        return false;
    }
    workers_.push_back(std::move(worker));
    return false;
}

void KyvLinkSwitch::run_install(const std::shared_ptr<Relay>& relay, const BridgeSetup& setup,
                                int token) {
    std::lock_guard<std::mutex> work(relay->work);
    const BridgeInstallResult result = KyvBridgeInstaller(setup).install_bridge();
    if (!settle(*relay, result, token)) {
        return;
    }
    // Switched off while this install ran: what it added goes again.
    if (KyvBridgeInstaller(setup).uninstall_bridge()) {
        return;
    }
    std::lock_guard<std::mutex> guard(relay->lock);
    if (KyvLinkSwitch* target = relay->target) {
        QMetaObject::invokeMethod(
            target, [target] { target->removal_failed(); }, Qt::QueuedConnection);
    }
}

bool KyvLinkSwitch::settle(Relay& relay, const BridgeInstallResult& result, int token) {
    std::lock_guard<std::mutex> guard(relay.lock);
    --relay.installs_running;
    const int current = relay.token.load();
    if (token != current) {
        log::info("KYV 桥接安装结果已过期，丢弃");
        return relay.removal_owed == current;
    }
    KyvLinkSwitch* target = relay.target;
    if (target == nullptr) {
        log::debug("KYV 桥接安装结果到达时联动管理器已销毁，丢弃");
        return false;
    }
    // Delivered on the switch's thread; dropped by Qt if the switch is
    // destroyed before.
    QMetaObject::invokeMethod(
        target,
        [target, ok = result.ok, message = QString::fromStdString(result.message), token] {
            emit target->install_finished(KYV, ok, message, token);
        },
        Qt::QueuedConnection);
    return false;
}

bool KyvLinkSwitch::pnpm_download_agreed(const BridgeSetup& setup, QWidget* parent) const {
    if (find_pnpm_cli(setup.tools) || !setup.tools.which("node") || !npm_cli(setup.tools)) {
        return false;
    }
    return ask_yes_no(parent, QString::fromUtf8(PNPM_DOWNLOAD_QUESTION));
}

void KyvLinkSwitch::on_install_finished(const QString& agent_key, bool ok, const QString& message,
                                        int token) {
    if (shut_down_) {
        return;
    }
    if (!pending_ || *pending_ != token) {
        log::info(("安装完成回调已过期，丢弃: " + agent_key).toStdString());
        return;
    }
    pending_.reset();
    if (ok) {
        turn_on_();
        bubble("bridge.install.success", QStringLiteral("KYV 桥接插件已装好，联动开启～"),
               name_values(), SUCCESS_BUBBLE_MS);
        return;
    }
    log::warning(("KYV 桥接插件安装失败: " + message).toStdString());
    Json values = name_values();
    values["detail"] = message.toStdString();
    bubble("bridge.install.failed", QStringLiteral("KYV 桥接插件安装失败：") + message, values,
           FAILURE_BUBBLE_MS);
}

void KyvLinkSwitch::switch_off() {
    pending_.reset();
    const bool keep = other_instances_use_agent(cfg_.dir(), cfg_.path(), "kyv");
    bool left_to_install = false;
    {
        std::lock_guard<std::mutex> guard(relay_->lock);
        const int token = ++relay_->token;
        if (!keep && relay_->installs_running > 0) {
            // Removing now could come before the install's add, and would
            // wait here for its pnpm run: the install removes it when done.
            relay_->removal_owed = token;
            left_to_install = true;
        }
    }
    if (keep) {
        log::info("其他实例仍在使用 KYV 联动，保留桥接插件");
        return;
    }
    if (left_to_install) {
        log::info("KYV 桥接插件将在进行中的安装结束后卸载");
        return;
    }
    if (!KyvBridgeInstaller(setup()).uninstall_bridge()) {
        removal_failed();
    }
}

void KyvLinkSwitch::removal_failed() {
    log::warning("KYV 桥接插件卸载未完全成功，Lorvane 的 profile 中可能仍留有桥接插件");
    if (shut_down_) {
        return;
    }
    bubble("bridge.uninstall.failed", QStringLiteral("KYV 桥接插件卸载未完全成功"), name_values(),
           FAILURE_BUBBLE_MS);
}

void KyvLinkSwitch::monitor_started() {
    self_check_.schedule();
}

void KyvLinkSwitch::shutdown() {
    shut_down_ = true;
    pending_.reset();
    std::lock_guard<std::mutex> guard(relay_->lock);
    // A removal left to a running install stays owed.
    const bool owed = relay_->removal_owed == relay_->token.load();
    const int token = ++relay_->token;
    if (owed) {
        relay_->removal_owed = token;
    }
}

void KyvLinkSwitch::bubble(std::string_view key, const QString& fallback, const Json& values,
                           int ms) {
    if (surface_.offers_show_bubble()) {
        surface_.show_bubble(dialogue_.say(key, fallback, {}, values), ms);
    }
}

}  // namespace pet::agent_link
