// The hosts of the screen topology and what they answer about screens,
// rectangles and the sprites they hold.
#include <QGuiApplication>

#include <algorithm>

#include "pet/base/logging.h"
#include "pet/overlay/screen_ratio.h"
#include "pet/overlay/screen_topology.h"
#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/sprite_collision_world.h"

#include "pet/overlay/tick_driver.h"
#include "pet/sprite/behavior_controller.h"

namespace pet::overlay {

namespace {

std::vector<QPointer<QScreen>> seed_screens(QScreen* home) {
    const QList<QScreen*> all = QGuiApplication::screens();
    if (home && !all.contains(home)) {
        return {home};
    }
    return {all.begin(), all.end()};
}

}  // namespace

ScreenTopology::ScreenTopology(ScreenTopologyOptions options, TickDriver* driver,
                               TopologyHooks hooks, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      driver_(driver),
      hooks_(std::move(hooks)),
      initial_screen_(options_.home_screen ? options_.home_screen
                                           : QGuiApplication::primaryScreen()),
      screen_list_(seed_screens(initial_screen_)) {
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
}

ScreenTopology::~ScreenTopology() {
    for (const auto& host : hosts_) {
        disconnect_host_screen(*host);
    }
    hosts_.clear();
    windows_.clear();
}

std::vector<QScreen*> ScreenTopology::screens() const {
    std::vector<QScreen*> out;
    for (const QPointer<QScreen>& screen : screen_list_) {
        if (screen) {
            out.push_back(screen.data());
        }
    }
    return out;
}

std::vector<ScreenFacts> ScreenTopology::facts() const {
    std::vector<ScreenFacts> out;
    for (QScreen* screen : screens()) {
        out.push_back({screen->availableGeometry(), screen->devicePixelRatio()});
    }
    return out;
}

std::optional<std::size_t> ScreenTopology::index_of(const QScreen* screen) const {
    const std::vector<QScreen*> list = screens();
    const auto it = std::find(list.begin(), list.end(), screen);
    if (!screen || it == list.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - list.begin());
}

bool ScreenTopology::wants_multi_window() const {
    return overlay::wants_multi_window(options_.cross_screen_allowed, facts(), options_.macos);
}

QRect ScreenTopology::desktop_bounds(const QScreen* home) const {
    return overlay::desktop_bounds(facts(), index_of(home ? home : initial_screen_.data()),
                                   wants_multi_window());
}

QRect ScreenTopology::host_window_rect(const QScreen* screen) const {
    if (multi_mode_ && screen) {
        return screen->availableGeometry();
    }
    return desktop_bounds(screen);
}

std::vector<StandableRect> ScreenTopology::activity_rects(bool multi) const {
    const std::vector<QScreen*> list = screens();
    const std::size_t home = index_of(initial_screen_).value_or(0);
    std::vector<StandableRect> out;
    for (const auto& [index, rect] : overlay::activity_rects(
             facts(), home, options_.cross_screen_allowed, multi, desktop_bounds().topLeft())) {
        out.push_back({list[index], rect});
    }
    return out;
}

std::vector<StandableRect> ScreenTopology::host_activity(const ScreenHost& host) const {
    if (multi_mode_) {
        return {{host.screen(), QRect(QPoint(0, 0), host.bounds().size())}};
    }
    return activity_rects(false);
}

QScreen* ScreenTopology::screen_at_global(const QPointF& point) const {
    const auto index = overlay::screen_at_global(facts(), point);
    return index ? screens()[*index] : nullptr;
}

QScreen* ScreenTopology::screen_of_sprite(const sprite::PetSprite* sprite) const {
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

QScreen* ScreenTopology::screen_by_name(const QString& name, QScreen* prefer) const {
    if (name.isEmpty()) {
        return nullptr;
    }
    if (prefer && prefer->name() == name) {
        return prefer;
    }
    for (QScreen* screen : screens()) {
        if (screen->name() == name) {
            return screen;
        }
    }
    return nullptr;
}

QRect ScreenTopology::probe_bounds(const ScreenHost& host) const {
    const QRect area = virtual_work_area(facts());
    if (!multi_mode_ || area.isEmpty()) {
        return host.bounds();
    }
    return area.translated(-host.overlay().geometry().topLeft());
}

void ScreenTopology::sync_sprite_screens() {
    for (const auto& host : hosts_) {
        for (sprite::PetSprite* sprite : host->sprites()) {
            if (QScreen* screen = screen_of_sprite(sprite)) {
                sprite->set_home_screen(screen);
            }
        }
        host->overlay().feed_dpr();
    }
}

QRect ScreenTopology::screen_rect_in(const ScreenHost& host, const QScreen* screen) const {
    if (!screen) {
        return host.bounds();
    }
    return screen->availableGeometry().translated(-host.overlay().geometry().topLeft());
}

QPointF ScreenTopology::pos_from_ratios(double rx, double ry, const sprite::PetSprite* sprite,
                                        std::optional<QRect> bounds) const {
    if (!sprite && hooks_.pets) {
        const std::vector<sprite::PetSprite*> pets = hooks_.pets();
        sprite = pets.empty() ? nullptr : pets.front();
    }
    if (!sprite) {
        return {};
    }
    return overlay::pos_from_ratios(*sprite, QPointF(rx, ry),
                                    bounds.value_or(screen_rect_of(sprite)));
}

ScreenHost& ScreenTopology::create_host(QScreen* screen) {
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
        [this](const sprite::PetSprite& sprite) { return screen_of_sprite(&sprite); });
    window->setGeometry(desktop);
    window->set_window_of_sprite([this](sprite::PetSprite& sprite) -> QWidget* {
        ScreenHost* holder = host_for_sprite(&sprite);
        return holder ? &holder->overlay() : nullptr;
    });
    auto host = std::make_unique<ScreenHost>(screen, *window, QRect(QPoint(0, 0), desktop.size()));
    ScreenHost& out = *host;
    windows_.push_back(std::move(window));
    hosts_.push_back(std::move(host));
    out.set_activity(host_activity(out));
    if (driver_) {
        out.behavior().set_bind_budget(&driver_->bind_budget());
    }
    wire_host(out);
    if (hooks_.host_built) {
        hooks_.host_built(out);
    }
    connect_host_screen(out);
    remember_applied_screen_rect(screen, &out);
    return out;
}

void ScreenTopology::wire_host(ScreenHost& host) {
    host.collision().add_collision_listener([&host](const sprite::CollisionEvent& event) {
        for (sprite::PetSprite* sprite : sprites_named(host, event)) {
            sprite->squash();
        }
    });
    host_extras_[&host] = std::make_unique<HostExtras>(
        host, HostExtrasOptions{.enabled = options_.edge_probe_enabled,
                                .probe_bounds = [this, &host] { return probe_bounds(host); },
                                .clock = options_.monotonic});
}

HostExtras* ScreenTopology::extras_of(const ScreenHost* host) const {
    const auto found = host_extras_.find(host);
    return found == host_extras_.end() ? nullptr : found->second.get();
}

std::vector<HostExtras*> ScreenTopology::all_extras() const {
    std::vector<HostExtras*> out;
    for (const auto& [host, extras] : host_extras_) {
        out.push_back(extras.get());
    }
    return out;
}

std::vector<ScreenHost*> ScreenTopology::hosts() const {
    std::vector<ScreenHost*> out;
    for (const auto& host : hosts_) {
        out.push_back(host.get());
    }
    return out;
}

ScreenHost* ScreenTopology::main_host() const {
    return hosts_.empty() ? nullptr : hosts_.front().get();
}

ScreenHost* ScreenTopology::host_of(const sprite::PetSprite* sprite) const {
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

ScreenHost* ScreenTopology::host_for_sprite(const sprite::PetSprite* sprite) const {
    ScreenHost* host = host_of(sprite);
    return host ? host : main_host();
}

ScreenHost* ScreenTopology::host_for_screen(const QScreen* screen) const {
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

bool ScreenTopology::hand_over_sprite(sprite::PetSprite* sprite, ScreenHost* target,
                                      std::optional<QPointF> global_pos) {
    ScreenHost* source = host_of(sprite);
    if (!source || !target) {
        return false;
    }
    if (source != target) {
        // The clip keeps playing: decoder and current frame stay.
        source->overlay().remove_sprite(sprite, false);
        target->overlay().add_sprite(sprite);
        sprite->set_bounds(QRectF(target->bounds()));
    }
    if (global_pos) {
        sprite->set_pos(*global_pos - QPointF(target->overlay().geometry().topLeft()));
    }
    target->apply_activity(*sprite);
    sprite->set_home_screen(target->screen());
    if (source != target && hooks_.rehomed) {
        hooks_.rehomed(*sprite);
    }
    return true;
}

}  // namespace pet::overlay
