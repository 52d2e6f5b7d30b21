#include "pet/app/app_shell.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include <QApplication>
#include <QString>
#include <QTimer>

#include "pet/app/instance_gate.h"
#include "pet/base/logging.h"
#include "pet/base/run_isolated.h"
#include "pet/config/config.h"
#include "pet/config/slot_routed_config.h"
#include "pet/config/typed_config_read.h"
#include "pet/coordination/feature_activation.h"
#include "pet/coordination/render_topology.h"
#include "pet/media/catalogue.h"
#include "pet/media/clip_library.h"
#include "pet/media/decode_fanout_hub.h"
#include "pet/media/frameseq_orchestration.h"
#include "pet/media/frameseq_prefetch.h"
#include "pet/media/media_workers.h"
#include "pet/media/movie_library.h"
#include "pet/media/session_gate.h"
#include "pet/overlay/session_watcher.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/slot0_migration.h"

namespace pet::app {
namespace {

const char* OVERLAY_RECOVERY_ADVICE =
    "修好后点托盘 / 恢复窗的「生成 / 恢复 slot0」即可恢复（重启同样有效）。";
const char* LEGACY_RECOVERY_ADVICE = "修好该文件后重启即可恢复。";

std::string format(const char* pattern, std::initializer_list<std::string_view> values) {
    QString text = QString::fromUtf8(pattern);
    for (const std::string_view value : values) {
        text = text.arg(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    }
    return text.toStdString();
}

void fill_defaults(QObject& context, AppShellDeps& deps) {
    if (!deps.services) {
        deps.services = std::make_shared<AppServices>();
    }
    if (!deps.make_overlay_shell) {
        deps.make_overlay_shell = [](AppShell&) { return std::make_unique<NullOverlayShell>(); };
    }
    if (!deps.make_pet_window) {
        deps.make_pet_window = [](PetInstance&, media::ClipLibrary&) {
            return std::make_unique<NullPetWindow>();
        };
    }
    if (!deps.make_library) {
        deps.make_library = make_movie_library;
    }
    if (!deps.schedule) {
        // A timer of the shell's own, not QTimer::singleShot: Qt keeps a
        // pending single shot, and what its step holds (the services), until
        // it fires or the event dispatcher goes, long after the shell.
        deps.schedule = [&context](int delay_ms, std::function<void()> run) {
            auto* timer = new QTimer(&context);
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, timer,
                             [timer, run = std::move(run)]() mutable {
                                 // The step may end the shell, and the timer with it.
                                 std::function<void()> step = std::move(run);
                                 timer->deleteLater();
                                 step();
                             });
            timer->start(delay_ms);
        };
    }
    if (!deps.popup_active) {
        deps.popup_active = [] { return QApplication::activePopupWidget() != nullptr; };
    }
}

}  // namespace

AppShell::AppShell(QApplication& app, std::shared_ptr<Config> config, bool enable_chat, int slot,
                   OverlayInstanceGate& gate, AppShellDeps deps)
    : app_(app),
      context_(std::make_unique<QObject>()),
      config_(std::move(config)),
      overlay_gate_(gate),
      deps_(std::move(deps)),
      chat_build_capable_(enable_chat),
      enable_chat_(enable_chat && features::is_active("chat")),
      slot_(slot),
      overlay_(topology::is_overlay_topology()) {
    fill_defaults(*context_, deps_);
    step("reminder-services");
    create_reminder_services();

    step("decode-hub");
    decode_hub_ = std::make_unique<media::DecodeFanoutHub>(
        config::read_setting(*config_, config::keys::EXPERIMENTAL_SHARED_DECODE));

    step("slot0-migration");
    migrate_slot0();

    step("active-set");
    load_active_pet_slots();

    step("main-instance");
    auto routed =
        SlotRoutedConfig::create(RoutedIdentity::plain(config_->dir(), 0), config_, /*slot=*/0);
    instances_.push_back(std::make_unique<PetInstance>(*this, std::move(routed), 0));

    step("shared-subsystems");
    services().shared_subsystems->create();
}

AppShell::~AppShell() {
    // The watcher holds callbacks into this shell: it goes first.
    if (session_watcher_ != nullptr) {
        session_watcher_->uninstall();
    }
}

void AppShell::step(std::string_view name) const {
    if (deps_.trace) {
        deps_.trace(name);
    }
}

void AppShell::create_reminder_services() {
    for (const ReminderService service :
         {ReminderService::Todo, ReminderService::VoiceChime, ReminderService::ChatReplyReader,
          ReminderService::Festival}) {
        if (services().reminders->wanted(service)) {
            services().reminders->create(service);
        }
    }
}

void AppShell::migrate_slot0() {
    const Slot0Migration migration = migrate_slot0_profile(config_->dir());
    if (migration.ok()) {
        return;
    }
    if (migration.slot_only_problem()) {
        mark_slot0_profile_unusable(status_text(migration.status), migration.reason,
                                    migration.profile_path.string());
        return;
    }
    throw Slot0MigrationFailed(migration);
}

void AppShell::mark_slot0_profile_unusable(std::string_view status, const std::string& reason,
                                           const std::string& profile_path) {
    slot0_profile_unusable_ = true;
    slot0_profile_diagnosis_ = "slot0 档案不可信（" + std::string(status) +
                               "），已跳过这只桌宠；原文件保留未改：" + profile_path + "。" +
                               (overlay_ ? OVERLAY_RECOVERY_ADVICE : LEGACY_RECOVERY_ADVICE);
    log::error(format("启动：%1（%2）", {slot0_profile_diagnosis_, reason}));
}

void AppShell::load_active_pet_slots() {
    // The result is not needed: a set that cannot be upgraded is read as it
    // is, and an untrusted one brings no pet back.
    migrate_active_set(config_->dir());
    active_pet_slots_.clear();
    for (const int slot : load_active_set(config_->dir()).slot_list) {
        // In memory only: the stored set keeps slot 0 for the run in which
        // its profile is mended.
        if (!(slot == 0 && slot0_profile_unusable_)) {
            active_pet_slots_.push_back(slot);
        }
    }
}

int AppShell::slot_id() const {
    return instances_.empty() ? slot_ : instances_.front()->slot_id();
}

PetHost& AppShell::win() {
    if (PetWindowPort* window = instance().win()) {
        return *window;
    }
    if (overlay_shell_) {
        return *overlay_shell_;
    }
    if (!empty_pet_host_) {
        empty_pet_host_ = std::make_unique<EmptyPetHost>(config_);
    }
    return *empty_pet_host_;
}

std::vector<PresentationTarget*> AppShell::presentation_targets() const {
    std::vector<PresentationTarget*> targets;
    if (overlay_shell_) {
        if (PresentationTarget* target = overlay_shell_->presentation_target()) {
            targets.push_back(target);
        }
        return targets;
    }
    for (const std::unique_ptr<PetInstance>& instance : instances_) {
        if (PetWindowPort* window = instance->win()) {
            if (PresentationTarget* target = window->presentation_target()) {
                targets.push_back(target);
            }
        }
    }
    return targets;
}

bool AppShell::has_tray() const {
    return services().tray->has_tray() || (overlay_shell_ && overlay_shell_->has_tray());
}

void AppShell::start() {
    step("quit-hook");
    if (!about_to_quit_connected_) {
        // The first connection, so the shell's quit steps run before every
        // other quit handler of the process.
        QObject::connect(&app_, &QCoreApplication::aboutToQuit, context_.get(),
                         [this] { on_about_to_quit(); });
        about_to_quit_connected_ = true;
    }

    step("character");
    log::info(format("当前形象: %1", {instance().character()}));

    step("topology");
    log::info(format("渲染拓扑: %1", {overlay_ ? "overlay(单合成窗)" : "legacy(单窗 PetWindow)"}));
    if (overlay_) {
        start_overlay();
    } else {
        start_legacy();
    }

    step("shared-start");
    services().shared_subsystems->start();
    step("dock-menu");
    services().tray->install_dock_menu();
    step("island");
    services().island->sync();
    step("balance-timer");
    services().island->apply_balance_timer();
    step("reminder-sync");
    services().reminders->sync();
    step("config-watcher");
    services().config_watcher->install();
    step("delayed-steps");
    arm_delayed_steps();
    step("session-watcher");
    install_session_watcher();
    step("hotkeys");
    services().hotkeys->install();
    step("slot0-announce");
    announce_slot0_profile_problem();
    step("worker-join-hook");
    connect_worker_join();
}

void AppShell::connect_worker_join() {
    if (worker_join_connected_) {
        return;
    }
    worker_join_connected_ = true;
    // Connected after the overlay shell's handlers and the session watcher:
    // by the time it runs every clip has been stopped and every library shut
    // down by its owner, so the join waits only for readers that are already
    // ending, never takes a decoder from under a clip that still plays.
    QObject::connect(&app_, &QCoreApplication::aboutToQuit, context_.get(), [this] {
        isolated("quit:join-workers", "退出时收口媒体线程失败", [this] { join_workers(); });
    });
}

void AppShell::start_overlay() {
    step("overlay-shell");
    overlay_shell_ = deps_.make_overlay_shell(*this);
    overlay_shell_->set_self_talk_speaker(
        [speech = deps_.services->speech](const std::string& text) {
            speech->speak_self_talk(text);
        });
    overlay_shell_->start();
    if (slot_ != 0) {
        overlay_shell_->select_slot(slot_);
    }
    step("file-interpret");
    // Without the module no controller exists: it would hold a chat service
    // and write chat sessions; a dropped file is then only eaten.
    if (!features::is_active("file_interpret")) {
        return;
    }
    try {
        if (auto offer = services().chat->make_file_interpret_offer()) {
            overlay_shell_->set_file_interpret_offer(std::move(offer));
        }
    } catch (const std::exception& error) {
        log::error(std::string("overlay: 拖文件解读接线失败: ") + error.what());
    }
}

void AppShell::start_legacy() {
    if (std::find(active_pet_slots_.begin(), active_pet_slots_.end(), 0) !=
        active_pet_slots_.end()) {
        step("main-window");
        create_ui_with_character_fallback(instance().character());
    } else {
        step("empty-pet-tray");
        services().tray->build_empty_pet_tray();
    }
    step("profile-signature");
    services().config_watcher->take_profile_signature();
}

void AppShell::create_ui_with_character_fallback(const std::string& character_id) {
    try {
        instance().build_window(character_id);
    } catch (const media::MissingAssetsError&) {
        const std::string fallback(media::DEFAULT_CHARACTER);
        if (character_id == fallback) {
            throw;
        }
        log::warning(format("角色 %1 素材缺失，回退默认角色 %2", {character_id, fallback}));
        // Nothing is recorded: the pet's profile keeps naming its own
        // character, so restored assets are picked up at the next start.
        instance().build_window(fallback);
    }
}

void AppShell::arm_delayed_steps() {
    deps_.schedule(AUTOSTART_CHECK_DELAY_MS, [this] { instance().check_autostart_wanted(); });
    deps_.schedule(AGENT_HOST_DELAY_MS,
                   [this] { services().agent_host->maybe_autostart_harness(); });
    deps_.schedule(SELF_TALK_PRECACHE_DELAY_MS, [this] {
        try {
            services().speech->precache_self_talk_voice("启动时");
        } catch (const std::exception& error) {
            log::error(std::string("启动时预缓存台词语音失败: ") + error.what());
        }
    });
}

void AppShell::announce_slot0_profile_problem() {
    if (slot0_profile_diagnosis_.empty()) {
        return;
    }
    if (overlay_shell_) {
        try {
            if (overlay_shell_->announce_slot0_profile_problem(slot0_profile_diagnosis_)) {
                return;
            }
        } catch (const std::exception& error) {
            log::error(std::string("提示 slot0 档案降级失败（overlay）: ") + error.what());
        }
    }
    if (PetWindowPort* window = instance().win()) {
        try {
            window->show_bubble(
                slot0_profile_diagnosis_ + "\n可用托盘/恢复窗的「生成 / 恢复 slot0」再试。",
                NOTICE_BUBBLE_MS);
            return;
        } catch (const std::exception& error) {
            log::error(std::string("提示 slot0 档案降级失败（窗口）: ") + error.what());
        }
    }
    log::warning("slot0 档案降级提示无法上屏（无可见桌宠/托盘）：" + slot0_profile_diagnosis_);
}

bool AppShell::offer_bubble(const std::string& text, const char* failure_log) {
    PetHost* hosts[] = {overlay_shell_.get(), instance().win()};
    for (PetHost* host : hosts) {
        if (host == nullptr) {
            continue;
        }
        try {
            if (host->show_bubble(text, NOTICE_BUBBLE_MS)) {
                return true;
            }
        } catch (const std::exception& error) {
            log::error(std::string(failure_log) + ": " + error.what());
        }
    }
    return false;
}

bool AppShell::save_active_set(const std::string& action) {
    const ProfileResult result = pet::save_active_set(config_->dir(), json::Json(active_pet_slots_),
                                                      OnBroken::BackupOverwrite);
    const std::string path = result.path.value_or(active_set_path(config_->dir())).string();
    if (!result.ok()) {
        log::error(format("%1：活跃集合落盘失败（%2）：%3 → %4",
                          {action, status_text(result.status), result.reason, path}));
        notify_active_set_write_failed(action, path);
        return false;
    }
    if (result.backup_path) {
        log::warning(format("%1：原活跃集合文件不可信，已备份到 %2 后重建",
                            {action, result.backup_path->string()}));
    }
    return true;
}

void AppShell::notify_active_set_write_failed(const std::string& action, const std::string& path) {
    offer_bubble(action + "没能记住：活跃状态文件写入失败，重启后这次改动会丢失。\n文件：" + path,
                 "提示活跃集合落盘失败时冒泡失败");
}

bool AppShell::notify_slot0_profile_unusable(const std::string& action) {
    const std::string text = action + " 失败：" + slot0_profile_diagnosis_;
    if (offer_bubble(text, "提示 slot0 档案不可用时冒泡失败")) {
        return true;
    }
    if (!config::read_setting(*config_, config::keys::SYSTEM_NOTIFICATIONS_ENABLED)) {
        log::warning("slot0 档案不可用，且系统通知已关闭，无法可见提示：" + text);
        return false;
    }
    try {
        services().tray->system_notify("无法恢复桌宠", text);
        return true;
    } catch (const std::exception& error) {
        log::error(std::string("提示 slot0 档案不可用时发通知失败: ") + error.what());
        log::warning("slot0 档案不可用：" + text);
        return false;
    }
}

void AppShell::schedule_music_player_warm() {
    if (!features::is_active("music")) {
        return;
    }
    deps_.schedule(MUSIC_PLAYER_WARM_DELAY_MS, [services = deps_.services] {
        // The players the menu shows first; the rest warm when it is built.
        services->music->warm_player_paths("netease");
        services->music->warm_player_paths("qqmusic");
    });
}

// --- configuration changed elsewhere ---------------------------------------

void AppShell::apply_external_config_change() {
    isolated("external-config-hotkeys", "外部配置变更：重新注册热键失败",
             [this] { services().hotkeys->install(); });
    if (overlay_shell_) {
        isolated("external-config-overlay", "外部配置变更：刷新桌宠设置失败",
                 [this] { overlay_shell_->refresh_settings(); });
    }
    isolated("external-config-shared", "外部配置变更：共享子系统重读配置失败",
             [this] { services().shared_subsystems->rewire(); });
    isolated("external-config-island", "外部配置变更：灵动岛同步失败",
             [this] { services().island->sync(); });
    isolated("external-config-balance-timer", "外部配置变更：余额定时器重设失败",
             [this] { services().island->apply_balance_timer(); });
    isolated("external-config-agent-host", "外部配置变更：停止不再需要的 kyv 服务失败",
             [this] { services().agent_host->config_changed(); });
    isolated("external-config-reminders", "外部配置变更：提醒服务同步失败",
             [this] { services().reminders->sync(); });
    isolated("external-config-voice", "外部配置变更：语音预缓存失败",
             [this] { services().speech->precache_self_talk_voice("外部保存设置后"); });
}

// --- the end of the process -----------------------------------------------

void AppShell::isolated(std::string_view name, const char* failure_log,
                        const std::function<void()>& work, bool quiet) const {
    step(name);
    run_isolated(failure_log, work, quiet ? log::Level::Debug : log::Level::Error);
}

void AppShell::install_session_watcher() {
    if (session_watcher_ != nullptr) {
        return;
    }
    try {
        overlay::SessionWatcherHooks hooks;
        hooks.prepare_session_end = [this] { prepare_session_end(); };
        hooks.on_session_end = [this] { on_session_end(); };
        // Connected after the quit hook: on an ordinary quit the quit steps
        // run first and the session-end steps find them begun.
        session_watcher_ =
            overlay::install_session_watcher(&app_, std::move(hooks), context_.get());
    } catch (const std::exception& error) {
        log::error(std::string("安装会话结束探测器失败: ") + error.what());
    }
}

void AppShell::mark_session_ending() {
    quitting_ = true;
    try {
        media::set_session_ending(true);
    } catch (const std::exception& error) {
        log::error(std::string("置位会话结束闸门失败: ") + error.what());
    }
}

void AppShell::release_overlay_gate() {
    overlay_gate_.release();
}

void AppShell::on_about_to_quit() {
    log::info("退出收口开始");
    step("quit:plain");
    plain_about_to_quit_ = true;
    isolated("quit:session-ending", "置位会话结束闸门失败", [this] { mark_session_ending(); });
    isolated("quit:chat-memory", "退出时冲刷对话记忆命中失败", [this] {
        if (chat_build_capable_) {
            services().chat->flush_memory_hits(QUIT_MEMORY_FLUSH_S);
        }
    });
    // The overlay topology's main instance has no window: what its chats
    // handed to their writers is flushed with the writers below.
    for (const auto& instance : instances_) {
        quit_window_steps(*instance);
    }
    isolated("quit:island-collision", "退出时停止灵动岛碰撞体失败",
             [this] { services().island->stop_collision(); });
    isolated("quit:chat-listener", "退出时注销全局聊天订阅失败", [this] {
        if (chat_build_capable_) {
            services().chat->remove_reply_listener();
        }
    });
    isolated("quit:island-chat-bubble", "退出时关闭灵动岛对话气泡失败",
             [this] { services().island->close_chat_bubble(); });
    const std::pair<ReminderService, const char*> reminders[] = {
        {ReminderService::Todo, "quit:todo"},
        {ReminderService::ChatReplyReader, "quit:reply-reader"},
        {ReminderService::VoiceChime, "quit:voice-chime"},
        {ReminderService::Festival, "quit:festival"},
    };
    for (const auto& [service, name] : reminders) {
        isolated(name, "退出时停止提醒服务失败",
                 [this, service = service] { services().reminders->stop(service); });
    }
    isolated("quit:agent-host", "退出时停止 Agent 宿主失败", [this] {
        // Inside an ended desktop session no process may start, and
        // stopping the host may start one.
        if (!session_end_done_) {
            services().agent_host->stop_own();
        }
    });
    // Its turns go to the writers that close below.
    isolated("quit:quick-chat-session", "退出前保存快速对话会话失败", [this] {
        if (OverlayShellPort* overlay = overlay_shell()) {
            overlay->save_quick_chat();
        }
    });
    // An extraction merges into memory.json under its lock: it ends before
    // the writers close, so no half-distilled turn outlives the process.
    isolated("quit:memory-extraction", "退出时停止记忆提炼失败", [this] {
        if (chat_build_capable_ &&
            !services().chat->stop_memory_extraction(QUIT_MEMORY_EXTRACTION_S)) {
            log::warning("退出时记忆提炼线程未在时限内结束");
        }
    });
    isolated("quit:session-writers", "退出时关闭会话写盘 worker 失败", [this] {
        if (!chat_build_capable_) {
            log::info("退出收口：本构建没有 chat 模块，跳过会话写盘收口");
        } else if (!services().chat->close_session_writers(QUIT_SESSION_WRITERS_S)) {
            log::warning("退出时会话写盘 worker 未干净关闭");
        }
    });
    isolated(
        "quit:hotkeys", "退出时注销全局热键失败", [this] { services().hotkeys->unregister(); },
        /*quiet=*/true);
    isolated("quit:shared-subsystems", "退出时关闭共享子系统失败",
             [this] { services().shared_subsystems->stop(); });
    isolated("quit:decode-hub", "退出时关闭共享解码 hub 失败", [this] { decode_hub_->stop_all(); });
    isolated("quit:fps-capture", "退出时收口游戏帧率采集失败",
             [this] { services().fps_capture->teardown(/*terminate_session=*/true); });
    isolated("quit:config-watcher", "退出时拆除配置监视失败",
             [this] { services().config_watcher->teardown(); });
    log::info("退出收口完成");
}

void AppShell::quit_window_steps(PetInstance& instance) {
    PetWindowPort* window = instance.win();
    if (window == nullptr) {
        return;
    }
    auto* library = dynamic_cast<media::MovieLibrary*>(instance.library());
    isolated("quit:save-position", "退出时保存位置失败", [window] { window->save_position(); });
    isolated("quit:pause-warm", "退出时暂停预热失败", [library] {
        if (library != nullptr) {
            library->pause_warm();
        }
    });
    isolated("quit:cancel-provision", "退出时取消帧序列供给线程失败", [library] {
        if (library != nullptr) {
            library->cancel_frameseq_provision(media::PROVISION_CANCEL_WAIT_MS);
        }
    });
    isolated("quit:agent-link", "退出时关闭 Agent 失败",
             [window] { window->shutdown_agent_link(); });
    isolated("quit:chat-sessions", "退出前保存会话失败",
             [window] { window->save_chat_sessions(); });
}

void AppShell::join_workers() {
    // The libraries, the media workers (clip readers and their decoder
    // children, metadata probes, the sprite prewarm) and the prefetch
    // threads end here, each within its own bound, while the application
    // object still exists: nothing of them runs into its destruction.
    for (const auto& instance : instances_) {
        if (auto* library = dynamic_cast<media::MovieLibrary*>(instance->library())) {
            library->shutdown();
        }
    }
    media::shutdown_shared_prefetch();
    media::join_provision_orphans();
    const std::size_t left = media::MediaWorkers::instance().stop_all(media::WORKERS_EXIT_JOIN_S);
    if (left > 0) {
        log::warning(format("退出时仍有 %1 个媒体线程未在时限内结束", {std::to_string(left)}));
    }
}

void AppShell::prepare_session_end() {
    for (const auto& instance : instances_) {
        if (PetWindowPort* window = instance->win()) {
            isolated("prepare:save-position", "会话结束前保存位置失败",
                     [window] { window->save_position(); });
        }
    }
}

void AppShell::on_session_end() {
    if (session_end_done_) {
        return;
    }
    // Inside an ordinary quit the quit steps already ran, and were allowed
    // to start processes: nothing is recorded then.
    if (!plain_about_to_quit_) {
        session_end_done_ = true;
        // Before any other session-end step: a host start racing with the
        // end must not go on.
        run_isolated(
            "会话结束：通知 Agent 宿主失败", [this] { services().agent_host->session_ending(); },
            log::Level::Error);
    }
    isolated("session-end:session-ending", "置位会话结束闸门失败",
             [this] { mark_session_ending(); });
    isolated("session-end:release-gate", "释放桌宠单实例进程门失败",
             [this] { release_overlay_gate(); });
    int stopped = 0;
    for (const auto& instance : instances_) {
        PetWindowPort* window = instance->win();
        if (window == nullptr) {
            continue;
        }
        isolated("session-end:freeze-window", "会话结束时冻结窗口失败",
                 [window] { window->match_shutdown(); });
        isolated("session-end:stop-clips", "会话结束时停止素材库 clip 失败", [&instance, &stopped] {
            if (auto* library = dynamic_cast<media::MovieLibrary*>(instance->library())) {
                library->stop_all_clips();
                ++stopped;
            }
        });
    }
    log::info(format("会话结束：已停止全部 ffmpeg reader（%1 个素材库收口），进入静默退出",
                     {std::to_string(stopped)}));
    isolated("session-end:fps-capture", "退出时收口游戏帧率采集失败",
             [this] { services().fps_capture->teardown(/*terminate_session=*/false); });
}

}  // namespace pet::app
