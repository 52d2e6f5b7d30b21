// How the overlay shell stops, quits and ends the session: every step
// isolated, so a failing one is logged and never keeps the later ones
// (saving positions, cancelling provisioning) from running.
#include <QCoreApplication>
#include <QKeyEvent>

#include "pet/base/logging.h"
#include "pet/base/run_isolated.h"
#include "pet/overlay/fullscreen_cursor_watcher.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/session_watcher.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

namespace {

void run_exit_step(const char* label, const std::function<void()>& step) {
    run_isolated(step, [label](const std::string& what) {
        log::error(QStringLiteral("overlay: 退出收口步骤失败（%1）：%2")
                       .arg(QString::fromUtf8(label), QString::fromStdString(what))
                       .toStdString());
    });
}

}  // namespace

void OverlayShell::install_session_watcher() {
    run_isolated(
        [this] {
            session_watcher_ =
                overlay::install_session_watcher(qApp,
                                                 {.prepare_session_end =
                                                      [this] {
                                                          persistence_->save_position();
                                                          persistence_->save_spawned_positions();
                                                      },
                                                  .on_session_end = [this] { on_session_end(); },
                                                  .on_suspend_change =
                                                      [this](bool active, const QString& label) {
                                                          on_suspend_changed(active, label);
                                                      }},
                                                 this);
        },
        [](const std::string& what) { log::error("overlay: 安装会话结束探测器失败：" + what); });
    if (driver_) {
        driver_->set_on_user_resume(
            [this] { on_suspend_changed(false, QStringLiteral("user-input")); });
    }
}

void OverlayShell::on_session_end() {
    if (session_end_done_) {
        return;
    }
    session_end_done_ = true;
    roster_->for_each_library(options_.library_ops.stop_all_clips,
                              "overlay: 会话结束停止素材库 clip 失败");
    // The last chance to write the profiles: before the driver stops and
    // before anything else ends.
    run_exit_step("关机持久化窗口位置", [this] { persistence_->save_position(); });
    run_exit_step("关机持久化子宠位置", [this] { persistence_->save_spawned_positions(); });
    persistence_->mark_session_saved();
    if (driver_) {
        driver_->stop();
    }
}

void OverlayShell::on_about_to_quit() {
    if (quit_done_) {
        return;
    }
    quit_done_ = true;
    run_exit_step("停止可见性监视器", [this] {
        if (watcher_) {
            watcher_->stop();
        }
    });
    if (session_watcher_) {
        run_exit_step("摘除会话结束原生过滤器", [this] { session_watcher_->uninstall(); });
    }
    run_exit_step("删除运行标记", [this] { persistence_->delete_runtime_marker(); });
    run_exit_step("停止投喂与看屏线程", [this] {
        stop_self_talk();
        reactions_->shutdown_workers();
    });
    run_exit_step("关闭快速对话", [this] { close_quick_chat(); });
    run_exit_step("停止唱歌轮询", [this] { music_->stop_polling(); });
    run_exit_step("摘除岛碰撞墙", [this] { island_->attach(nullptr); });
    run_exit_step("持久化窗口位置", [this] { persistence_->save_position(); });
    run_exit_step("持久化子宠位置", [this] { persistence_->save_spawned_positions(); });
    run_exit_step("停 overlay 驱动", [this] {
        if (driver_) {
            driver_->stop();
        }
    });
    // Bubbles are windows of their own: they go with the pets.
    run_exit_step("关闭气泡跟随器", [this] { alerts_->close_all(); });
    // Every library, not only the main pet's: a spawned pet's decoder child
    // must not outlive the program.
    roster_->shutdown_libraries();
    run_exit_step("取消在飞帧序列供给", [this] { roster_->cancel_frameseq_provisions(); });
}

void OverlayShell::stop() {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    started_ = false;
    run_exit_step("移除应用级事件过滤器", [this] { qApp->removeEventFilter(this); });
    run_exit_step("停止可见性监视器", [this] {
        if (watcher_) {
            watcher_->stop();
        }
    });
    run_exit_step("删除运行标记", [this] { persistence_->delete_runtime_marker(); });
    run_exit_step("停止投喂与看屏线程", [this] {
        stop_self_talk();
        reactions_->shutdown_workers();
    });
    run_exit_step("关闭快速对话", [this] { close_quick_chat(); });
    run_exit_step("停止唱歌轮询", [this] { music_->stop_polling(); });
    run_exit_step("摘除岛碰撞墙", [this] { island_->attach(nullptr); });
    run_exit_step("停 overlay 驱动", [this] {
        if (driver_) {
            driver_->stop();
        }
    });
    // Bubbles are windows of their own: they go with the pets.
    run_exit_step("关闭气泡跟随器", [this] { alerts_->close_all(); });
    run_exit_step("关闭 overlay 窗口", [this] {
        for (ScreenHost* host : topology_->hosts()) {
            run_isolated([host] { host->overlay().close(); },
                         [](const std::string& what) {
                             log::warning("overlay: 关闭宿主窗口失败：" + what);
                         });
        }
    });
    run_exit_step("取消在飞帧序列供给", [this] { roster_->cancel_frameseq_provisions(); });
    roster_->shutdown_libraries();
}

void OverlayShell::on_suspend_changed(bool active, const QString& reason) {
    log::info(QStringLiteral("overlay: 锁屏/挂起状态变化 active=%1 reason=%2")
                  .arg(active ? QStringLiteral("true") : QStringLiteral("false"), reason)
                  .toStdString());
    try {
        if (driver_) {
            driver_->set_suspended(active);
        }
    } catch (const std::exception& error) {
        log::warning(std::string("overlay: 锁屏/挂起降档失败：") + error.what());
    }
    roster_->for_each_library(
        active ? options_.library_ops.pause_warm : options_.library_ops.resume_warm,
        "overlay: 锁屏/挂起预热成对切换失败");
    // Locked time must not count as rest at an edge or toward a peek's end.
    for (HostExtras* extras : topology_->all_extras()) {
        if (active) {
            extras->peek().pause();
        } else {
            extras->peek().resume();
        }
    }
}

bool OverlayShell::eventFilter(QObject* watched, QEvent* event) {
    // Thousands of events a second pass here: everything but a key press
    // goes straight back.
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !topology_->main_host() ||
        !slingshot_.aiming()) {
        return false;
    }
    auto* owner = qobject_cast<ShellOverlayWindow*>(slingshot_.owner());
    if (!owner) {
        owner = &topology_->main_host()->overlay();
    }
    owner->cancel_slingshot(false);
    return true;
}

}  // namespace pet::overlay
