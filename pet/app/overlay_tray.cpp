#include "pet/app/overlay_tray.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "pet/app/session_notification.h"
#include "pet/base/logging.h"
#include "pet/menu/deferred_menu_commands.h"
#include "pet/menu/menu_entries.h"
#include "pet/menu/vector_icons.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::app {

namespace {

constexpr int TRAY_ICON_PX = 64;
constexpr int RECOVERY_MARGIN_PX = 24;

const QString MAIN_EXIT_TIP = QStringLiteral(
    "关闭这只桌宠：档案与位置保留，可用托盘「生成 / 恢复 slot0」再恢复；不退出应用。");
const QString SPAWNED_EXIT_TIP =
    QStringLiteral("关闭这只桌宠：它自己的档案保留，可用托盘「生小zu」再生成；不影响其它桌宠。");

// A checkable tray entry: the mark flips at once, and `apply` gets the
// final mark once the menu has closed. The effect hangs on the click, so
// setting marks by program never writes anything.
QAction* add_tray_toggle(QMenu* menu, const QString& label, bool checked,
                         std::function<void(bool)> apply) {
    QAction* action = menu->addAction(label);
    action->setCheckable(true);
    action->setChecked(checked);
    QObject::connect(action, &QAction::triggered, menu, [menu, apply = std::move(apply)](bool on) {
        menu::run_after_menu_closed(menu, [apply, on] {
            if (apply) {
                apply(on);
            }
        });
    });
    return action;
}

template <typename... Args>
menu::MenuCommand deferred(const std::function<void(Args...)>& command, Args... args) {
    return [command, args...] {
        if (command) {
            command(args...);
        }
    };
}

// The tray's placeholder: the line icon drawn for a plain widget, so no
// window style colours it.
QIcon placeholder_icon() {
    QWidget plain;
    return menu::vector_menu_icon(&plain, QStringLiteral("pet"), TRAY_ICON_PX);
}

}  // namespace

void build_tray_menu(QMenu* menu, const TrayMenuModel& model, const TrayMenuCommands& commands) {
    const bool has_main = !model.pets.empty() && model.pets.front().slot == 0;
    menu::add_tray_action(menu, QStringLiteral("显示 / 隐藏"), deferred(commands.toggle_visible));
    menu::add_tray_action(menu, QStringLiteral("回到右下角"),
                          deferred(commands.go_default_corner, -1));
    menu->addSeparator();
    QString spawn_label = QStringLiteral("生小zu");
    if (!has_main) {
        spawn_label = model.slot0_diagnosis.isEmpty()
                          ? QStringLiteral("生成 / 恢复 slot0")
                          : QStringLiteral("生成 / 恢复 slot0（档案损坏，见日志）");
    }
    menu::add_tray_action(menu, spawn_label, deferred(commands.spawn_pet));
    menu::add_tray_action(menu, QStringLiteral("退出子zu"), deferred(commands.clear_spawned_pets));
    menu->setToolTipsVisible(true);
    if (!model.pets.empty()) {
        menu->addSeparator();
        // A single pet gets its submenu too: closing a pet is not quitting.
        for (const TrayPet& pet : model.pets) {
            const QString title = pet.slot == 0 ? QStringLiteral("主zu [slot-0]")
                                                : QStringLiteral("小zu [slot-%1]").arg(pet.slot);
            QMenu* sub = menu::add_submenu(menu, title);
            sub->setToolTipsVisible(true);
            menu::add_tray_action(sub, QStringLiteral("回到右下角"),
                                  deferred(commands.go_default_corner, pet.slot));
            if (model.pets.size() > 1) {
                add_tray_toggle(sub, QStringLiteral("显示这只"), pet.visible,
                                [command = commands.set_pet_visible, slot = pet.slot](bool on) {
                                    if (command) {
                                        command(slot, on);
                                    }
                                });
            }
            QAction* exit_one = menu::add_tray_action(sub, QStringLiteral("退出这只"),
                                                      deferred(commands.exit_pet, pet.slot));
            exit_one->setToolTip(pet.slot == 0 ? MAIN_EXIT_TIP : SPAWNED_EXIT_TIP);
        }
    }
    menu->addSeparator();
    menu::add_tray_action(menu, QStringLiteral("桌宠设置"), deferred(commands.open_settings));
    add_tray_toggle(menu, QStringLiteral("鼠标穿透"), model.mouse_through,
                    commands.set_mouse_through);
    menu->addSeparator();
    add_tray_toggle(menu, QStringLiteral("开机自启"), model.autostart, commands.set_autostart);
    menu->addSeparator();
    // Quit acts at once: nothing may outlive the menu to run it.
    QAction* quit = menu->addAction(QStringLiteral("退出"));
    QObject::connect(quit, &QAction::triggered, quit, [command = commands.quit] {
        if (command) {
            command();
        }
    });
}

OverlayTray::OverlayTray(overlay::OverlayShell& shell, OverlayTrayDeps deps, QObject* parent)
    : QObject(parent), shell_(shell), deps_(std::move(deps)) {
    if (!deps_.tray_available) {
        deps_.tray_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    }
    if (!deps_.desktop_notify) {
        deps_.desktop_notify = notify_through_session_bus;
    }
    icon_poll_.setInterval(TRAY_ICON_POLL_MS);
    connect(&icon_poll_, &QTimer::timeout, this, &OverlayTray::poll_icon);
    connect(&shell_, &overlay::OverlayShell::no_pets, this, [this](const QString& reason) {
        if (tray_) {
            tray_->setToolTip(QStringLiteral("kyv-pet：没有可显示的桌宠（%1）").arg(reason));
        }
        if (recovery_label_) {
            recovery_label_->setText(reason);
            recovery_label_->setVisible(!reason.isEmpty());
        }
        ensure_recovery_entry(true);
    });
    connect(&shell_, &overlay::OverlayShell::notice_unseen, this, &OverlayTray::show_unseen_notice);
    connect(&shell_, &overlay::OverlayShell::visibility_changed, this, [this] {
        refresh_recovery_button();
        if (!pets_hidden_by_user()) {
            return;
        }
        if (deps_.tray_available()) {
            log::info("overlay: 托盘「显示 / 隐藏」可恢复");
            return;
        }
        // Without a tray the recovery window is the only way back.
        log::info("overlay: 系统没有托盘区：恢复窗「桌宠恢复」的「显示桌宠」可恢复");
        ensure_recovery_entry(true);
    });
}

OverlayTray::~OverlayTray() {
    if (recovery_) {
        delete recovery_.data();
    }
    if (tray_) {
        tray_->hide();
    }
}

void OverlayTray::start() {
    if (started_) {
        return;
    }
    started_ = true;
    if (deps_.tray_available()) {
        tray_ = new QSystemTrayIcon(placeholder_icon(), this);
        tray_->setToolTip(QString::fromUtf8(TRAY_TOOLTIP));
        menu_ = std::make_unique<QMenu>();
        // Built when it opens: the pets, the spawn label and the marks are
        // those of that moment.
        connect(menu_.get(), &QMenu::aboutToShow, this, &OverlayTray::rebuild_menu);
        rebuild_menu();
        tray_->setContextMenu(menu_.get());
        connect(tray_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::DoubleClick) {
                        shell_.toggle_pet_visible();
                    }
                });
        tray_->show();
        if (!refresh_icon_once()) {
            icon_polls_ = 0;
            icon_poll_.start();
        }
    } else {
        log::info("overlay: 系统没有托盘区，改用恢复窗");
    }
    ensure_recovery_entry(false);
    if (shell_.roster().all_sprites().empty()) {
        ensure_recovery_entry(true);
    }
}

void OverlayTray::rebuild_menu() {
    if (!menu_) {
        return;
    }
    // Submenus of the last build go with it; a command still waiting for
    // the old tree counts a destroyed menu as closed.
    for (QMenu* old : menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        old->deleteLater();
    }
    menu_->clear();
    try {
        build_tray_menu(menu_.get(), model(), commands());
    } catch (const std::exception& error) {
        log::warning(std::string("overlay: 重建托盘菜单失败（托盘保留）：") + error.what());
    }
}

TrayMenuModel OverlayTray::model() const {
    TrayMenuModel out;
    for (sprite::PetSprite* sprite : shell_.roster().all_sprites()) {
        if (const std::optional<int> slot = shell_.roster().slot_of(sprite)) {
            out.pets.push_back({*slot, sprite->visible()});
        }
    }
    if (deps_.slot0_diagnosis) {
        out.slot0_diagnosis = deps_.slot0_diagnosis();
    }
    out.mouse_through = deps_.mouse_through && deps_.mouse_through();
    out.autostart = deps_.autostart && deps_.autostart();
    return out;
}

TrayMenuCommands OverlayTray::commands() {
    QPointer<OverlayTray> self(this);
    auto pet_of = [self](int slot) -> overlay::MountedPet* {
        if (!self) {
            return nullptr;
        }
        return self->shell_.roster().pet_for_slot(slot < 0 ? 0 : slot);
    };
    TrayMenuCommands out;
    out.toggle_visible = [self] {
        if (self) {
            self->shell_.toggle_pet_visible();
        }
    };
    out.go_default_corner = [pet_of](int slot) {
        if (overlay::MountedPet* pet = pet_of(slot)) {
            pet->go_default_corner();
        }
    };
    out.spawn_pet = [self] {
        if (self) {
            self->shell_.roster().spawn_pet();
        }
    };
    out.clear_spawned_pets = [self] {
        if (self) {
            self->shell_.roster().clear_spawned_pets();
        }
    };
    out.set_pet_visible = [pet_of](int slot, bool on) {
        // A pet gone meanwhile makes it nothing.
        if (overlay::MountedPet* pet = pet_of(slot)) {
            pet->set_visible(on);
        }
    };
    out.exit_pet = [self, pet_of](int slot) {
        if (overlay::MountedPet* pet = pet_of(slot)) {
            self->shell_.roster().exit_pet(&pet->sprite());
        }
    };
    out.open_settings = [self] {
        if (self && self->deps_.open_settings) {
            self->deps_.open_settings("slot-0");
        }
    };
    out.set_mouse_through = deps_.set_mouse_through;
    out.set_autostart = deps_.set_autostart;
    out.quit = deps_.quit;
    return out;
}

bool OverlayTray::refresh_icon_once() {
    sprite::PetSprite* main = shell_.roster().main_sprite();
    if (!tray_ || !main) {
        return false;
    }
    const std::optional<QPixmap> frame = overlay::sprite_current_pixmap(*main);
    if (!frame || frame->isNull()) {
        return false;
    }
    tray_->setIcon(QIcon(overlay::crop_icon_pixmap(*frame, TRAY_ICON_PX)));
    return true;
}

void OverlayTray::poll_icon() {
    ++icon_polls_;
    if (refresh_icon_once()) {
        icon_poll_.stop();
        return;
    }
    // Never given up: a first frame can take long on a first run; the slow
    // step keeps a fast timer from running for ever.
    if (icon_polls_ >= TRAY_ICON_POLL_BUDGET && icon_poll_.interval() != TRAY_ICON_SLOW_POLL_MS) {
        icon_poll_.setInterval(TRAY_ICON_SLOW_POLL_MS);
    }
}

QWidget* OverlayTray::recovery_window() const {
    return recovery_.data();
}

void OverlayTray::ensure_recovery_entry(bool force) {
    if (!force && deps_.tray_available()) {
        return;
    }
    if (!recovery_) {
        auto* window = new QWidget();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->setWindowTitle(QString::fromUtf8(RECOVERY_WINDOW_TITLE));
        auto* layout = new QVBoxLayout(window);
        auto* label = new QLabel(window);
        label->setObjectName(QStringLiteral("recoveryDiagnosis"));
        label->setWordWrap(true);
        const QString diagnosis = deps_.slot0_diagnosis ? deps_.slot0_diagnosis() : QString();
        label->setText(diagnosis);
        label->setVisible(!diagnosis.isEmpty());
        layout->addWidget(label);
        QPointer<OverlayTray> self(this);
        auto button = [&](const QString& text, std::function<void()> act) {
            auto* b = new QPushButton(text, window);
            b->setObjectName(text);
            connect(b, &QPushButton::clicked, window, std::move(act));
            layout->addWidget(b);
            return b;
        };
        // Kept by pointer, not looked up by its label: the label changes.
        recovery_spawn_ = button(QString::fromUtf8(RECOVERY_SPAWN_LABEL), [self] {
            if (!self) {
                return;
            }
            // Asked at the click: a pet spawned into hidden windows would
            // be one more that nobody sees.
            if (self->pets_hidden_by_user()) {
                self->shell_.set_pet_visible(true);
            } else {
                self->shell_.roster().spawn_pet();
            }
        });
        button(QStringLiteral("打开配置目录"), [self] {
            if (self) {
                self->open_config_dir();
            }
        });
        button(QStringLiteral("slot0 设置"), [self] {
            if (self && self->deps_.open_settings) {
                self->deps_.open_settings("slot-0");
            }
        });
        button(QStringLiteral("退出应用"), [self] {
            if (self && self->deps_.quit) {
                self->deps_.quit();
            }
        });
        recovery_ = window;
        recovery_label_ = label;
        refresh_recovery_button();
        // Away from where pets stand (the floor), from the middle of the
        // work area and from the island's first place at the top right:
        // without a window manager nothing keeps the island above a window
        // mapped after it. A window manager may place it elsewhere.
        window->adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            window->move(area.left() + RECOVERY_MARGIN_PX, area.top() + RECOVERY_MARGIN_PX);
        }
        window->show();
    } else {
        recovery_->show();
        recovery_->raise();
    }
    log::info("overlay: 已显示恢复窗「桌宠恢复」");
}

void OverlayTray::show_unseen_notice(const QString& notice) {
    if (deps_.desktop_notify(QStringLiteral("kyv-pet"), notice)) {
        log::info("overlay: 提示已发到桌面通知：" + notice.toStdString());
        return;
    }
    ensure_recovery_entry(true);
    if (recovery_label_) {
        const QString before = recovery_label_->text();
        recovery_label_->setText(before.isEmpty() ? notice : before + "\n\n" + notice);
        recovery_label_->setVisible(true);
        recovery_->adjustSize();
    }
    log::info("overlay: 提示已写入恢复窗「桌宠恢复」：" + notice.toStdString());
}

bool OverlayTray::pets_hidden_by_user() const {
    return !shell_.roster().all_sprites().empty() && !shell_.pets_visible() &&
           !shell_.auto_hidden();
}

void OverlayTray::refresh_recovery_button() {
    if (recovery_spawn_) {
        recovery_spawn_->setText(
            QString::fromUtf8(pets_hidden_by_user() ? RECOVERY_SHOW_LABEL : RECOVERY_SPAWN_LABEL));
    }
}

bool OverlayTray::open_config_dir() const {
    if (deps_.config_dir.empty()) {
        log::warning("overlay: 打开配置目录失败（取不到 config 目录）");
        return false;
    }
    const QString dir = QString::fromStdString(deps_.config_dir.string());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(dir))) {
        log::warning(QStringLiteral("overlay: 打开配置目录失败：%1").arg(dir).toStdString());
        return false;
    }
    return true;
}

}  // namespace pet::app
