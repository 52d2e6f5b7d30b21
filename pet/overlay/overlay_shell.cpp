#include "pet/overlay/overlay_shell.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

#include "pet/base/logging.h"
#include "pet/config_schema/typed_read.h"
#include "pet/media/catalogue.h"
#include "pet/media/clip.h"
#include "pet/motion/behavior_controller.h"
#include "pet/motion/pet_sprite.h"
#include "pet/motion/sprite_collision_world.h"
#include "pet/overlay/input_passthrough.h"
#include "pet/overlay/overlay_visibility_gate.h"
#include "pet/overlay/session_watcher.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/tick_driver.h"
#include "pet/platform/native_window_api.h"

namespace pet::overlay {

namespace {

QString slot_list(const std::vector<int>& numbers) {
    QStringList parts;
    for (int slot : numbers) {
        parts << QString::number(slot);
    }
    return QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", ")));
}

std::vector<QPointer<QScreen>> seed_screens(QScreen* home) {
    const QList<QScreen*> all = QGuiApplication::screens();
    if (home && !all.contains(home)) {
        return {home};
    }
    return {all.begin(), all.end()};
}

}  // namespace

OverlayShell::OverlayShell(OverlayShellOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      initial_screen_(options_.home_screen ? options_.home_screen
                                           : QGuiApplication::primaryScreen()),
      screen_list_(seed_screens(initial_screen_)),
      // Read once: a change applies after a restart, since the windows'
      // topology is built from it.
      cross_screen_allowed_(
          options_.cross_screen_feature &&
          config::read_setting(options_.config, config::keys::ALLOW_CROSS_SCREEN)),
      slingshot_([config = options_.config] {
          return config::read_setting(config, config::keys::SLINGSHOT_ENABLED);
      }),
      golden_spin_(options_.monotonic) {
    if (!options_.sprite_factory) {
        options_.sprite_factory = [](media::ClipLibrary* library, const QPointF& pos,
                                     double scale) {
            return std::make_unique<motion::PetSprite>(library, pos, motion::Facing::Left, scale);
        };
    }
    if (!options_.character_writer) {
        options_.character_writer = [dir = options_.config_dir](int slot) {
            return slot_character_writer(dir, slot);
        };
    }
    if (!options_.native_windows) {
        options_.native_windows = platform::desktop_native_window_api();
    }
    // Asked at the first show of any window, so the answer covers every
    // window the shell ever shows, hot-plugged ones included.
    compositor_gate_ = new CompositorGate(options_.compositor_check, this);
    connect(compositor_gate_, &CompositorGate::compositor_missing, this,
            [this](const QString& notice) {
                if (!show_notice(notice, 12000)) {
                    log::warning(QStringLiteral("overlay: 提示未能上屏（无可见气泡面）：%1")
                                     .arg(notice)
                                     .toStdString());
                }
            });
    driver_ = new TickDriver(this);
    driver_->set_post_advance([this](double) {
        // One screen, the common case: nothing to judge on every tick.
        if (screen_list_.size() >= 2) {
            // A thrown or pushed pet changes window here; a dragged one only
            // at its release.
            if (multi_mode_) {
                for (motion::PetSprite* sprite : all_sprites()) {
                    if (!sprite->dragging()) {
                        place_sprite_in_physical_screen(sprite);
                    }
                }
                sync_drag_projection();
            }
            sync_sprite_screens();
        }
    });
    multi_mode_ = wants_multi_window();
    if (initial_screen_) {
        create_host(initial_screen_);
        if (multi_mode_) {
            for (const QPointer<QScreen>& screen : screen_list_) {
                if (screen && screen != initial_screen_) {
                    create_host(screen);
                }
            }
        }
    }
    wire_screen_signals();
    if (!options_.library_ops.shutdown) {
        options_.library_ops = product_library_ops();
    }
    remembered_active_ = options_.active_slots;
    // Slot 0 first: a spawned pet's default place is beside the main pet.
    if (std::find(remembered_active_.begin(), remembered_active_.end(), 0) !=
        remembered_active_.end()) {
        build_slot(0);
    }
    for (int slot : remembered_active_) {
        if (slot == 0) {
            continue;
        }
        try {
            build_slot(slot);
        } catch (const std::exception& error) {
            // The slot stays active: it is tried again at the next start and
            // written back with the next user action, never dropped for the
            // user.
            log::warning(QStringLiteral("overlay: 恢复失败，保留活跃身份 slot=%1：%2")
                             .arg(slot)
                             .arg(QString::fromUtf8(error.what()))
                             .toStdString());
        }
    }
    watcher_ = new FullscreenCursorWatcher(this);
    announce_no_pets_if_empty();
    if (options_.watch_session) {
        install_session_watcher();
        connect(qApp, &QCoreApplication::aboutToQuit, this, &OverlayShell::on_about_to_quit);
    }
}

OverlayShell::~OverlayShell() {
    if (session_watcher_) {
        delete session_watcher_.data();
    }
    // Sprites leave their windows before the windows and hosts go.
    for (const auto& host : hosts_) {
        disconnect_host_screen(*host);
    }
    for (Pet& pet : pets_) {
        if (ScreenHost* host = host_of(pet.sprite.get())) {
            host->overlay().remove_sprite(pet.sprite.get());
        }
    }
    pets_.clear();
    hosts_.clear();
    windows_.clear();
}

std::vector<QScreen*> OverlayShell::screens() const {
    std::vector<QScreen*> out;
    for (const QPointer<QScreen>& screen : screen_list_) {
        if (screen) {
            out.push_back(screen.data());
        }
    }
    return out;
}

std::vector<ScreenFacts> OverlayShell::facts() const {
    std::vector<ScreenFacts> out;
    for (QScreen* screen : screens()) {
        out.push_back({screen->availableGeometry(), screen->devicePixelRatio()});
    }
    return out;
}

std::optional<std::size_t> OverlayShell::index_of(const QScreen* screen) const {
    const std::vector<QScreen*> list = screens();
    const auto it = std::find(list.begin(), list.end(), screen);
    if (!screen || it == list.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - list.begin());
}

bool OverlayShell::wants_multi_window() const {
    return overlay::wants_multi_window(cross_screen_allowed_, facts(), options_.macos);
}

QRect OverlayShell::desktop_bounds(const QScreen* home) const {
    return overlay::desktop_bounds(facts(), index_of(home ? home : initial_screen_.data()),
                                   wants_multi_window());
}

QRect OverlayShell::host_window_rect(const QScreen* screen) const {
    if (multi_mode_ && screen) {
        return screen->availableGeometry();
    }
    return desktop_bounds(screen);
}

std::vector<StandableRect> OverlayShell::activity_rects(bool multi) const {
    const std::vector<QScreen*> list = screens();
    const std::size_t home = index_of(initial_screen_).value_or(0);
    std::vector<StandableRect> out;
    for (const auto& [index, rect] : overlay::activity_rects(facts(), home, cross_screen_allowed_,
                                                             multi, desktop_bounds().topLeft())) {
        out.push_back({list[index], rect});
    }
    return out;
}

std::vector<StandableRect> OverlayShell::host_activity(const ScreenHost& host) const {
    if (multi_mode_) {
        return {{host.screen(), QRect(QPoint(0, 0), host.bounds().size())}};
    }
    return activity_rects(false);
}

QScreen* OverlayShell::screen_at_global(const QPointF& point) const {
    const auto index = overlay::screen_at_global(facts(), point);
    return index ? screens()[*index] : nullptr;
}

QScreen* OverlayShell::screen_of_sprite(const motion::PetSprite* sprite) const {
    ScreenHost* host = host_for_sprite(sprite);
    if (!host || !sprite) {
        return initial_screen_;
    }
    if (multi_mode_) {
        return host->screen();
    }
    const QPointF centre = QRectF(sprite->body_rect()).center();
    return screen_at_global(QPointF(host->overlay().geometry().topLeft()) + centre);
}

QRect OverlayShell::probe_bounds(const ScreenHost& host) const {
    const QRect area = virtual_work_area(facts());
    if (!multi_mode_ || area.isEmpty()) {
        return host.bounds();
    }
    return area.translated(-host.overlay().geometry().topLeft());
}

void OverlayShell::sync_sprite_screens() {
    for (const auto& host : hosts_) {
        for (motion::PetSprite* sprite : host->sprites()) {
            if (QScreen* screen = screen_of_sprite(sprite)) {
                sprite->set_home_screen(screen);
            }
        }
        host->overlay().feed_dpr();
    }
}

ScreenHost& OverlayShell::create_host(QScreen* screen) {
    if (options_.before_host_window) {
        options_.before_host_window(screen);
    }
    const std::vector<ScreenFacts> all = facts();
    if (!mixed_dpr_logged_ && mixed_dpr(all)) {
        mixed_dpr_logged_ = true;
        const bool wanted = wants_multi_window();
        const std::string notice = mixed_dpr_notice(distinct_dprs(all), wanted).toStdString();
        if (wanted) {
            log::info(notice);
        } else {
            log::warning(notice);
        }
    }
    const QRect desktop = host_window_rect(screen);
    auto window = std::make_unique<ShellOverlayWindow>(driver_, screen);
    QPointer<QScreen> guarded = screen;
    window->set_desktop_bounds([this, guarded] { return host_window_rect(guarded); });
    window->set_screen_of_sprite(
        [this](const motion::PetSprite& sprite) { return screen_of_sprite(&sprite); });
    window->setGeometry(desktop);
    equip_native_window(*window);
    window->set_slingshot(&slingshot_);
    window->set_window_of_sprite([this](motion::PetSprite& sprite) -> QWidget* {
        ScreenHost* holder = host_for_sprite(&sprite);
        return holder ? &holder->overlay() : nullptr;
    });
    auto host = std::make_unique<ScreenHost>(screen, *window, QRect(QPoint(0, 0), desktop.size()));
    ScreenHost& out = *host;
    windows_.push_back(std::move(window));
    hosts_.push_back(std::move(host));
    out.set_activity(host_activity(out));
    wire_host(out);
    ShellOverlayWindow& made = out.overlay();
    made.set_drag_committed_callback(
        [this](motion::PetSprite& sprite) { on_drag_committed(sprite); });
    made.set_handover_callback([this](motion::PetSprite& sprite, const QPoint& global) {
        hand_over_drag(sprite, global);
    });
    made.set_grab_finished_callback([this] { on_grab_finished(); });
    connect_host_screen(out);
    remember_applied_screen_rect(screen, &out);
    return out;
}

void OverlayShell::equip_native_window(OverlayWindow& window) {
    window.set_show_gate(
        [gate = compositor_gate_] { return !gate || gate->translucent_show_allowed(); });
    // The cursor probe runs only while some window is visible.
    window.set_visibility_callback(
        [](OverlayWindow& shown, bool visible) { note_overlay_visibility(&shown, visible); });
    if (options_.native_windows) {
        install_native_window_layer(window, *options_.native_windows);
    }
}

void OverlayShell::wire_host(ScreenHost& host) {
    host.collision().add_collision_listener([&host](const motion::CollisionEvent& event) {
        for (motion::PetSprite* sprite : sprites_named(host, event)) {
            sprite->squash();
        }
    });
    host_extras_[&host] = std::make_unique<HostExtras>(
        host, HostExtrasOptions{.enabled =
                                    [config = options_.config] {
                                        return config::read_setting(
                                            config, config::keys::EDGE_PROBE_ENABLED);
                                    },
                                .probe_bounds = [this, &host] { return probe_bounds(host); },
                                .clock = options_.monotonic});
    ShellOverlayWindow& window = host.overlay();
    window.set_click_route_spin(
        [this](motion::PetSprite& sprite) { return route_click_golden_spin(sprite); });
    // Keyed by the shell: a window rebuilt over the same object is not
    // subscribed twice, and a window the shell outlives asks nothing of it.
    window.add_sprite_removed_listener(
        this, [shell = QPointer<OverlayShell>(this)](motion::PetSprite& sprite) {
            if (shell) {
                shell->golden_spin_.forget(sprite);
            }
        });
}

HostExtras* OverlayShell::extras_of(const ScreenHost* host) const {
    const auto found = host_extras_.find(host);
    return found == host_extras_.end() ? nullptr : found->second.get();
}

bool OverlayShell::route_click_golden_spin(motion::PetSprite& sprite) {
    ScreenHost* host = host_for_sprite(&sprite);
    const HostExtras* extras = extras_of(host);
    if ((extras && extras->busy()) ||
        !config::read_setting(options_.config, config::keys::GOLDEN_SPIN_ON_CLICK)) {
        return false;
    }
    // A spin that waits for the click animation needs that animation's end
    // to release it; until then such a click stays an ordinary one.
    if (!config::read_setting(options_.config, config::keys::GOLDEN_SPIN_DIRECT) && host &&
        sprite.library() && !host->behavior().categories(*sprite.library()).clicks.empty()) {
        return false;
    }
    golden_spin_.set_target(&sprite);
    golden_spin_.controller().cancel_pending();
    golden_spin_.controller().spin_direct();
    return true;
}

std::vector<ScreenHost*> OverlayShell::hosts() const {
    std::vector<ScreenHost*> out;
    for (const auto& host : hosts_) {
        out.push_back(host.get());
    }
    return out;
}

ScreenHost* OverlayShell::main_host() const {
    return hosts_.empty() ? nullptr : hosts_.front().get();
}

ScreenHost* OverlayShell::host_of(const motion::PetSprite* sprite) const {
    if (!sprite) {
        return nullptr;
    }
    for (const auto& host : hosts_) {
        const auto& held = host->overlay().sprites();
        if (std::find(held.begin(), held.end(), sprite) != held.end()) {
            return host.get();
        }
    }
    return nullptr;
}

ScreenHost* OverlayShell::host_for_sprite(const motion::PetSprite* sprite) const {
    ScreenHost* host = host_of(sprite);
    return host ? host : main_host();
}

ScreenHost* OverlayShell::host_for_screen(const QScreen* screen) const {
    if (!index_of(screen)) {
        return nullptr;
    }
    if (!multi_mode_) {
        return main_host();
    }
    for (const auto& host : hosts_) {
        if (host->screen() == screen) {
            return host.get();
        }
    }
    return nullptr;
}

std::vector<motion::PetSprite*> OverlayShell::all_sprites() const {
    std::vector<motion::PetSprite*> out;
    for (const Pet& pet : pets_) {
        out.push_back(pet.sprite.get());
    }
    return out;
}

std::optional<int> OverlayShell::slot_of(const motion::PetSprite* sprite) const {
    for (const Pet& pet : pets_) {
        if (pet.sprite.get() == sprite) {
            return pet.slot;
        }
    }
    return std::nullopt;
}

media::ClipLibrary* OverlayShell::library_of(const motion::PetSprite* sprite) const {
    for (const Pet& pet : pets_) {
        if (pet.sprite.get() == sprite) {
            return pet.library.get();
        }
    }
    return nullptr;
}

bool OverlayShell::fell_back(int slot) const {
    return std::any_of(pets_.begin(), pets_.end(),
                       [slot](const Pet& pet) { return pet.slot == slot && pet.fell_back; });
}

QString OverlayShell::no_pets_reason() const {
    if (!pets_.empty()) {
        return {};
    }
    if (options_.slot0_diagnosis && !options_.slot0_diagnosis->isEmpty()) {
        return *options_.slot0_diagnosis;
    }
    if (options_.active_slots.empty()) {
        return QStringLiteral("活跃宠物清单为空（overlay-active-pets.json 里没有有效身份）");
    }
    return QStringLiteral("活跃清单 %1 里的宠物都没能建起来（原因见日志）")
        .arg(slot_list(options_.active_slots));
}

void OverlayShell::announce_no_pets_if_empty() {
    if (!pets_.empty()) {
        return;
    }
    const QString reason = no_pets_reason();
    log::warning(QStringLiteral("overlay: 启动后没有任何宠物（活跃集合=%1，配置目录=%2）：%3")
                     .arg(slot_list(options_.active_slots),
                          QString::fromStdString(options_.config_dir.string()), reason)
                     .toStdString());
    emit no_pets(reason);
}

void OverlayShell::start() {
    if (started_) {
        return;
    }
    started_ = true;
    stopped_ = false;
    qApp->installEventFilter(this);
    sync_runtime_marker();
    for (const auto& host : hosts_) {
        host->overlay().show();
        host->overlay().start();
    }
}

std::optional<QPixmap> sprite_current_pixmap(const motion::PetSprite& sprite) {
    if (!sprite.pixmap().isNull()) {
        return sprite.pixmap();
    }
    if (const media::Clip* clip = sprite.clip()) {
        const QImage image = media::clip_current_image(*clip);
        if (!image.isNull()) {
            return QPixmap::fromImage(image);
        }
    }
    return std::nullopt;
}

QPixmap crop_icon_pixmap(const QPixmap& pixmap, int size) {
    QPixmap source = pixmap;
    const QRect opaque = QRegion(pixmap.mask()).boundingRect();
    if (opaque.isValid() && !opaque.isEmpty()) {
        source = pixmap.copy(opaque);
    }
    return source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace pet::overlay
