// Screens that come and go, change size or pixel ratio: the host set is
// reconciled with the wanted window form and every pet keeps the fraction
// of its own screen. Fractions are taken before any rectangle changes and
// written after, because a bounds change clamps the sprites at once.

#include <QGuiApplication>

#include <algorithm>
#include <exception>

#include "pet/base/logging.h"
#include "pet/overlay/screen_ratio.h"
#include "pet/overlay/screen_topology.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/tick_driver.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

namespace {

// A form that keeps flipping (each window creation making the platform
// report new ratios) cannot run away: the rest waits for the next signal.
constexpr int TOPOLOGY_MAX_PASSES = 4;

std::vector<std::pair<const ScreenHost*, const QScreen*>> host_pairs(
    const std::vector<ScreenHost*>& hosts) {
    std::vector<std::pair<const ScreenHost*, const QScreen*>> out;
    for (const ScreenHost* host : hosts) {
        out.emplace_back(host, host->screen());
    }
    return out;
}

}  // namespace

// --- subscriptions ------------------------------------------------------------

void ScreenTopology::wire_screen_signals() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        return;
    }
    connect(app, &QGuiApplication::screenAdded, this, &ScreenTopology::handle_screen_added);
    connect(app, &QGuiApplication::screenRemoved, this, &ScreenTopology::handle_screen_removed);
    connect(app, &QGuiApplication::primaryScreenChanged, this,
            &ScreenTopology::handle_primary_screen_changed);
}

void ScreenTopology::connect_host_screen(ScreenHost& host) {
    disconnect_host_screen(host);
    // Every host follows every screen: any screen can flip the window form
    // or move the standable rectangles inside the single window, and the
    // tick follows the fastest screen.
    std::vector<QMetaObject::Connection>& connections = screen_subscriptions_[&host];
    for (QScreen* screen : screens()) {
        const auto geometry = [this] { sync_host_geometry(); };
        const auto ratio = [this] { feed_screen_dpr(); };
        connections.push_back(connect(screen, &QScreen::geometryChanged, this, geometry));
        connections.push_back(connect(screen, &QScreen::availableGeometryChanged, this, geometry));
        connections.push_back(connect(screen, &QScreen::logicalDotsPerInchChanged, this, ratio));
        connections.push_back(connect(screen, &QScreen::physicalDotsPerInchChanged, this, ratio));
        connections.push_back(connect(screen, &QScreen::refreshRateChanged, this,
                                      [this] { refresh_tick_interval(); }));
    }
}

void ScreenTopology::disconnect_host_screen(ScreenHost& host) {
    const auto it = screen_subscriptions_.find(&host);
    if (it == screen_subscriptions_.end()) {
        return;
    }
    for (const QMetaObject::Connection& connection : it->second) {
        QObject::disconnect(connection);
    }
    screen_subscriptions_.erase(it);
}

void ScreenTopology::connect_every_host_screen() {
    for (ScreenHost* host : hosts()) {
        connect_host_screen(*host);
    }
}

void ScreenTopology::refresh_tick_interval() {
    if (driver_) {
        driver_->refresh_tick_interval();
    }
}

// --- screen rectangles ----------------------------------------------------------

QRect ScreenTopology::compute_screen_rect_in_host(const QScreen* screen,
                                                  const ScreenHost& host) const {
    return screen->availableGeometry().translated(-host.overlay().geometry().topLeft());
}

QRect ScreenTopology::screen_rect_in_host(const QScreen* screen, const ScreenHost* host) const {
    if (!screen || !host) {
        return {};
    }
    for (const StandableRect& standable : host->activity()) {
        if (standable.screen == screen) {
            return standable.rect;
        }
    }
    const auto applied = applied_screen_rects_.find(screen_name(screen));
    if (applied != applied_screen_rects_.end() && applied->second.first == host &&
        !applied->second.second.isEmpty()) {
        return applied->second.second;
    }
    return compute_screen_rect_in_host(screen, *host);
}

QRect ScreenTopology::screen_rect_of(const sprite::PetSprite* sprite) const {
    return screen_rect_in_host(screen_of_sprite(sprite), host_for_sprite(sprite));
}

ScreenHost* ScreenTopology::host_of_screen(const QScreen* screen) const {
    for (const auto& host : hosts_) {
        if (host->screen() == screen) {
            return host.get();
        }
    }
    return main_host();
}

void ScreenTopology::remember_applied_screen_rect(QScreen* screen, ScreenHost* host) {
    if (!host) {
        host = host_of_screen(screen);
    }
    if (!screen || !host) {
        return;
    }
    applied_screen_rects_[screen_name(screen)] = {host, compute_screen_rect_in_host(screen, *host)};
}

// --- moving pets --------------------------------------------------------------------

bool ScreenTopology::move_sprite_to_screen(sprite::PetSprite* sprite, QScreen* screen,
                                           std::optional<QPointF> global_pos) {
    if (!sprite || !screen || !index_of(screen)) {
        return false;
    }
    if (multi_mode_) {
        ScreenHost* target = host_for_screen(screen);
        if (!target) {
            return false;
        }
        std::optional<QPointF> ratio;
        if (!global_pos) {
            ratio = body_ratio(*sprite, screen_rect_of(sprite));
        }
        if (!hand_over_sprite(sprite, target, global_pos)) {
            return false;
        }
        if (ratio) {
            place_body_ratio(*sprite, *ratio, screen_rect_in_host(screen, target));
        }
        if (hooks_.assign_screen) {
            hooks_.assign_screen(*sprite, screen);
        }
        return true;
    }
    ScreenHost* host = main_host();
    const std::vector<StandableRect>& standable =
        host ? host->activity() : std::vector<StandableRect>{};
    const bool standable_screen =
        std::any_of(standable.begin(), standable.end(),
                    [screen](const StandableRect& rect) { return rect.screen == screen; });
    if (!host || !standable_screen) {
        return false;
    }
    const QPointF before = sprite->pos();
    if (global_pos) {
        sprite->set_pos(*global_pos - QPointF(host->overlay().geometry().topLeft()));
    } else {
        remap_sprite_ratio(*sprite, screen_rect_of(sprite), screen_rect_in_host(screen, host));
    }
    sync_sprite_screens();
    if (hooks_.assign_screen) {
        hooks_.assign_screen(*sprite, screen);
    }
    return sprite->pos() != before;
}

void ScreenTopology::move_sprites_across(ScreenHost& from, ScreenHost& to, bool isolate) {
    for (sprite::PetSprite* sprite : from.sprites()) {
        const auto move = [&] {
            const std::optional<QPointF> ratio = body_ratio(*sprite, from.bounds());
            // The clip keeps playing: only the window changes.
            from.overlay().remove_sprite(sprite, false);
            to.overlay().add_sprite(sprite);
            sprite->set_bounds(QRectF(to.bounds()));
            to.apply_activity(*sprite);
            sprite->set_home_screen(to.screen());
            if (ratio) {
                place_body_ratio(*sprite, *ratio, to.bounds());
            }
            if (hooks_.rehomed) {
                hooks_.rehomed(*sprite);
            }
        };
        if (!isolate) {
            move();
            continue;
        }
        try {
            move();
        } catch (const std::exception& error) {
            log::warning(QStringLiteral("overlay: 撤宿主时交回成员失败：%1")
                             .arg(QString::fromUtf8(error.what()))
                             .toStdString());
        }
    }
}

// --- hosts at run time ----------------------------------------------------------------

bool ScreenTopology::any_host_visible() const {
    return std::any_of(hosts_.begin(), hosts_.end(),
                       [](const auto& host) { return host->overlay().isVisible(); });
}

ScreenHost& ScreenTopology::adopt_new_host(QScreen* screen, bool visible) {
    ScreenHost* made = nullptr;
    try {
        made = &create_host(screen);
        // A window made while the shell hides its windows stays hidden.
        if (visible) {
            made->overlay().show();
            made->overlay().start();
        }
        return *made;
    } catch (...) {
        ScreenHost* partial = made;
        for (const auto& host : hosts_) {
            if (!partial && host->screen() == screen) {
                partial = host.get();
            }
        }
        const auto hosts_now = hosts();
        if (partial && std::find(hosts_now.begin(), hosts_now.end(), partial) != hosts_now.end()) {
            discard_partial_host(partial);
        }
        throw;
    }
}

void ScreenTopology::remove_host(ScreenHost* host) {
    if (hooks_.host_removing) {
        hooks_.host_removing(*host);
    }
    ShellOverlayWindow* window = &host->overlay();
    disconnect_host_screen(*host);
    window->hide();
    window->close();
    if (driver_) {
        driver_->detach(window);
    }
    for (auto it = applied_screen_rects_.begin(); it != applied_screen_rects_.end();) {
        it = it->second.first == host ? applied_screen_rects_.erase(it) : std::next(it);
    }
    // The host first: its destructor still talks to the window.
    std::erase_if(hosts_, [host](const auto& owned) { return owned.get() == host; });
    host_extras_.erase(host);
    const auto owned = std::find_if(windows_.begin(), windows_.end(),
                                    [window](const auto& item) { return item.get() == window; });
    if (owned != windows_.end()) {
        // Later: the screen signal that led here may come from inside this
        // window's own event handling.
        owned->release()->deleteLater();
        windows_.erase(owned);
    }
    if (hooks_.host_removed) {
        hooks_.host_removed();
    }
}

void ScreenTopology::discard_partial_host(ScreenHost* host) {
    if (!host) {
        return;
    }
    ScreenHost* survivor = nullptr;
    for (const auto& other : hosts_) {
        if (!survivor && other.get() != host) {
            survivor = other.get();
        }
    }
    // The sprites leave before the window closes: one left in a closed
    // window could no longer be found by its host.
    if (survivor) {
        move_sprites_across(*host, *survivor, true);
    }
    remove_host(host);
}

void ScreenTopology::dismantle_host(ScreenHost* dead, QScreen* target_screen) {
    const auto listed = hosts();
    if (!dead || listed.size() < 2 ||
        std::find(listed.begin(), listed.end(), dead) == listed.end()) {
        return;
    }
    ScreenHost* target = nullptr;
    for (ScreenHost* host : listed) {
        if (host != dead && host->screen() == target_screen) {
            target = host;
        }
    }
    for (ScreenHost* host : listed) {
        if (!target && host != dead) {
            target = host;
        }
    }
    move_sprites_across(*dead, *target, false);
    remove_host(dead);
}

// --- geometry -------------------------------------------------------------------------

void ScreenTopology::sync_host_geometry() {
    if (!main_host()) {
        return;
    }
    if (!topology_txn_ && topology_needs_reconcile()) {
        reconcile_hosts_for_dpi();
        return;
    }
    apply_geometry();
}

void ScreenTopology::end_drag(ScreenHost* host) {
    ScreenHost* owner = host ? host : main_host();
    if (owner) {
        owner->overlay().end_grab();
    }
}

std::vector<ScreenTopology::PlannedRatio> ScreenTopology::geometry_plan(const ScreenHost& host,
                                                                        bool multi) const {
    const std::vector<StandableRect> next = activity_rects(multi);
    const auto new_rect_of = [&next](const QScreen* screen) -> std::optional<QRect> {
        for (const StandableRect& standable : next) {
            if (screen && standable.screen == screen) {
                return standable.rect;
            }
        }
        return std::nullopt;
    };
    const QRect fallback =
        new_rect_of(initial_screen_).value_or(QRect(QPoint(0, 0), desktop_bounds().size()));
    std::vector<PlannedRatio> plan;
    for (sprite::PetSprite* sprite : host.sprites()) {
        const QPointF centre = body_centre(*sprite);
        QRect source = host.bounds();
        QRect target = fallback;
        for (const StandableRect& standable : host.activity()) {
            if (QRectF(standable.rect).contains(centre)) {
                source = standable.rect;
                target = new_rect_of(standable.screen).value_or(fallback);
                break;
            }
        }
        if (const std::optional<QPointF> ratio = body_ratio(*sprite, source)) {
            plan.push_back({sprite, *ratio, target});
        }
    }
    return plan;
}

void ScreenTopology::apply_geometry() {
    ScreenHost* main = main_host();
    if (!main) {
        return;
    }
    // By the applied form: when a window failed to be made the wanted form
    // would measure against rectangles that do not exist.
    if (multi_mode_) {
        for (ScreenHost* host : hosts()) {
            end_drag(host);
        }
        for (ScreenHost* host : hosts()) {
            const QRect area = host->screen() ? host->screen()->availableGeometry() : QRect();
            if (area.isEmpty()) {
                continue;
            }
            std::vector<std::pair<sprite::PetSprite*, QPointF>> ratios;
            for (sprite::PetSprite* sprite : host->sprites()) {
                if (const auto ratio = body_ratio(*sprite, host->bounds())) {
                    ratios.emplace_back(sprite, *ratio);
                }
            }
            host->overlay().setGeometry(area);
            host->set_bounds(QRect(QPoint(0, 0), area.size()));
            remember_applied_screen_rect(host->screen(), host);
            host->set_activity(host_activity(*host));
            for (const auto& [sprite, ratio] : ratios) {
                place_body_ratio(*sprite, ratio, host->bounds());
            }
            host->overlay().feed_dpr();
        }
        sync_sprite_screens();
        return;
    }
    const QRect rect = desktop_bounds();
    if (rect.isEmpty()) {
        return;
    }
    const std::vector<PlannedRatio> plan = geometry_plan(*main, false);
    main->overlay().setGeometry(rect);
    main->set_bounds(QRect(QPoint(0, 0), rect.size()));
    main->set_activity(activity_rects(false));
    for (QScreen* screen : screens()) {
        remember_applied_screen_rect(screen, main);
    }
    for (const PlannedRatio& planned : plan) {
        place_body_ratio(*planned.sprite, planned.ratio, planned.target);
    }
    main->overlay().feed_dpr();
    sync_sprite_screens();
}

// --- reconcile --------------------------------------------------------------------------

bool ScreenTopology::topology_needs_reconcile() const {
    std::vector<bool> has_host;
    for (QScreen* screen : screens()) {
        has_host.push_back(std::any_of(hosts_.begin(), hosts_.end(), [screen](const auto& host) {
            return host->screen() == screen;
        }));
    }
    return overlay::topology_needs_reconcile(wants_multi_window(), multi_mode_, has_host);
}

bool ScreenTopology::geometry_save_refused() const {
    return topology_txn_ || topology_needs_reconcile();
}

void ScreenTopology::feed_screen_dpr() {
    if (hosts_.empty()) {
        return;
    }
    for (ScreenHost* host : hosts()) {
        host->overlay().feed_dpr();
    }
    reconcile_hosts_for_dpi();
}

void ScreenTopology::reconcile_hosts_for_dpi() {
    if (!main_host()) {
        return;
    }
    // A signal raised by the window system while a pass builds windows: the
    // running loop goes round again instead of nesting.
    if (topology_txn_) {
        topology_recheck_ = true;
        return;
    }
    for (int pass = 0; pass < TOPOLOGY_MAX_PASSES; ++pass) {
        if (!topology_needs_reconcile() && !topology_recheck_) {
            break;
        }
        topology_recheck_ = false;
        if (!run_topology_pass()) {
            break;
        }
    }
    if (hooks_.passes_done) {
        hooks_.passes_done();
    }
    if (topology_needs_reconcile()) {
        topology_recheck_ = true;
        log::warning(
            QStringLiteral("overlay: 屏拓扑未能对齐（宿主 %1 张 / 需要 %2），下次屏信号再试")
                .arg(hosts_.size())
                .arg(wants_multi_window() ? QStringLiteral("每屏一张") : QStringLiteral("一张"))
                .toStdString());
    }
}

bool ScreenTopology::run_topology_pass() {
    const bool wanted = wants_multi_window();
    const auto before = host_pairs(hosts());
    multi_mode_ = wanted;
    topology_txn_ = true;
    const auto settle = [this, wanted] {
        topology_txn_ = false;
        multi_mode_ = hosts_.size() > 1;
        if (multi_mode_ != wanted) {
            apply_geometry();
        }
    };
    try {
        reconcile_hosts_locked(wanted);
    } catch (...) {
        settle();
        throw;
    }
    settle();
    return host_pairs(hosts()) != before;
}

void ScreenTopology::reconcile_hosts_locked(bool want_multi) {
    const QPointer<sprite::PetSprite> relaxed =
        hooks_.dragged_sprite ? hooks_.dragged_sprite() : nullptr;
    const std::vector<RatioCapture> plan = capture_screen_ratios();
    if (want_multi) {
        const bool visible = any_host_visible();
        for (QScreen* screen : screens()) {
            const bool hosted =
                std::any_of(hosts_.begin(), hosts_.end(),
                            [screen](const auto& host) { return host->screen() == screen; });
            if (hosted) {
                continue;
            }
            try {
                adopt_new_host(screen, visible);
            } catch (const std::exception& error) {
                log::warning(QStringLiteral("overlay: 为 %1 建宿主窗失败：%2")
                                 .arg(screen_name(screen), QString::fromUtf8(error.what()))
                                 .toStdString());
            }
        }
    } else if (ScreenHost* main = main_host()) {
        for (ScreenHost* host : hosts()) {
            if (host != main) {
                dismantle_host(host, main->screen());
            }
        }
    }
    sync_host_geometry();
    restore_screen_ratios(plan);
    // Its end-of-drag save is refused while the pass runs.
    if (relaxed && hooks_.save_after_pass) {
        hooks_.save_after_pass(*relaxed);
    }
}

std::vector<ScreenTopology::RatioCapture> ScreenTopology::capture_screen_ratios() const {
    std::vector<RatioCapture> out;
    if (!hooks_.pets) {
        return out;
    }
    for (sprite::PetSprite* sprite : hooks_.pets()) {
        ScreenHost* host = host_of(sprite);
        if (!host) {
            continue;
        }
        // In the pet's own screen, never the host's bounds: the single
        // window spans the desktop and a per-screen one a screen, so a ratio
        // in host bounds means another place after a flip.
        QScreen* screen = hooks_.assigned_screen ? hooks_.assigned_screen(*sprite) : nullptr;
        if (!screen) {
            screen = screen_of_sprite(sprite);
        }
        if (!index_of(screen)) {
            continue;
        }
        if (const auto ratio = body_ratio(*sprite, screen_rect_in_host(screen, host))) {
            out.push_back({sprite, screen, *ratio});
        }
    }
    return out;
}

void ScreenTopology::restore_screen_ratios(const std::vector<RatioCapture>& plan) {
    for (const RatioCapture& captured : plan) {
        ScreenHost* target = captured.sprite ? host_for_screen(captured.screen) : nullptr;
        if (target && target != host_of(captured.sprite)) {
            move_sprite_to_screen(captured.sprite, captured.screen);
        }
    }
    for (const RatioCapture& captured : plan) {
        if (ScreenHost* target = captured.sprite ? host_for_screen(captured.screen) : nullptr) {
            place_body_ratio(*captured.sprite, captured.ratio,
                             screen_rect_in_host(captured.screen, target));
        }
    }
}

// --- hot-plug -------------------------------------------------------------------------------

QScreen* ScreenTopology::fallback_screen(const QScreen* removed) const {
    std::vector<QScreen*> rest;
    for (QScreen* screen : screens()) {
        if (screen != removed) {
            rest.push_back(screen);
        }
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    if (std::find(rest.begin(), rest.end(), primary) != rest.end()) {
        return primary;
    }
    return rest.empty() ? nullptr : rest.front();
}

void ScreenTopology::migrate_to_screen(QScreen* screen) {
    ScreenHost* main = main_host();
    if (!main || !screen || (screen == initial_screen_ && screen == main->screen())) {
        return;
    }
    // The window stays: its native window, bubbles and session
    // registration survive; only the home screen changes.
    main->set_screen(screen);
    initial_screen_ = screen;
    sync_host_geometry();
}

void ScreenTopology::handle_screen_added(QScreen* screen) {
    log::info(QStringLiteral("overlay: screen added (%1)").arg(screen_name(screen)).toStdString());
    if (!screen) {
        return;
    }
    if (!index_of(screen)) {
        screen_list_.push_back(screen);
    }
    const bool hosted = std::any_of(hosts_.begin(), hosts_.end(), [screen](const auto& host) {
        return host->screen() == screen;
    });
    if (wants_multi_window() && !hosted && main_host()) {
        try {
            adopt_new_host(screen, any_host_visible());
        } catch (const std::exception& error) {
            // The rest of this event waits for the next screen signal, which
            // finds the topology unaligned and reconciles it.
            log::warning(QStringLiteral("overlay: 为 %1 建宿主窗失败：%2")
                             .arg(screen_name(screen), QString::fromUtf8(error.what()))
                             .toStdString());
            return;
        }
    }
    connect_every_host_screen();
    sync_host_geometry();
    refresh_tick_interval();
    // Pets restored while their stored screen was away take their place now.
    if (hooks_.screen_added) {
        hooks_.screen_added();
    }
}

void ScreenTopology::handle_screen_removed(QScreen* screen) {
    log::info(
        QStringLiteral("overlay: screen removed (%1)").arg(screen_name(screen)).toStdString());
    if (!main_host()) {
        return;
    }
    // Before any window changes: a drag left running would hold a sprite in
    // a window that is about to close.
    for (ScreenHost* host : hosts()) {
        end_drag(host);
    }
    QScreen* fallback = fallback_screen(screen);
    std::erase_if(screen_list_, [screen](const QPointer<QScreen>& listed) {
        return !listed || listed == screen;
    });
    for (ScreenHost* host : hosts()) {
        if (host->screen() == screen) {
            dismantle_host(host, fallback);
            break;
        }
    }
    if (initial_screen_ == screen || !index_of(initial_screen_)) {
        migrate_to_screen(fallback);
    }
    connect_every_host_screen();
    sync_host_geometry();
    refresh_tick_interval();
}

void ScreenTopology::handle_primary_screen_changed(QScreen* screen) {
    // Which screen the system calls primary has no bearing on where the
    // pets stand.
    log::info(QStringLiteral("overlay: primary screen changed -> %1")
                  .arg(screen_name(screen))
                  .toStdString());
}

}  // namespace pet::overlay
