#include "pet/overlay/overlay_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "pet/base/perf_stats.h"
#include "pet/overlay/tick_driver.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

using sprite::PetSprite;

OverlayWindow::OverlayWindow(TickDriver* driver, QScreen* screen, QWidget* parent)
    : QWidget(parent),
      screen_(screen ? screen : QGuiApplication::primaryScreen()),
      driver_(driver) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Esc must reach the window on the rare occasions it has focus.
    setFocusPolicy(Qt::StrongFocus);
    apply_window_rect();
    if (driver_) {
        driver_->attach(this);
    }
}

OverlayWindow::~OverlayWindow() {
    gone_ = true;
    disconnect_screen_watch();
    input_controller_.reset();
    for (PetSprite* sprite : sprites_) {
        sprite->set_dirty_callback({});
        sprite->set_kinetic_callback({});
    }
    for (auto& [object, watch] : destroyed_watch_) {
        QObject::disconnect(watch.connection);
    }
    if (driver_) {
        driver_->detach(this);
    }
}

bool OverlayWindow::holds_visible_sprite() const {
    return std::any_of(sprites_.begin(), sprites_.end(),
                       [](const PetSprite* sprite) { return sprite->visible(); });
}

void OverlayWindow::set_desktop_bounds(std::function<QRect()> provider) {
    desktop_bounds_ = std::move(provider);
    apply_window_rect();
}

QRect OverlayWindow::window_rect() const {
    if (desktop_bounds_) {
        const QRect bounds = desktop_bounds_();
        if (!bounds.isEmpty()) {
            return bounds;
        }
    }
    return screen_ ? screen_->geometry() : QRect();
}

void OverlayWindow::apply_window_rect() {
    const QRect rect = window_rect();
    if (!rect.isEmpty() && rect != geometry()) {
        setGeometry(rect);
    }
}

// --- sprites ------------------------------------------------------------------

void OverlayWindow::install_hooks(PetSprite* sprite) {
    const QPointer<OverlayWindow> self(this);
    sprite->set_dirty_callback([self](const QRect& old_bounds, const QRect& new_bounds) {
        // A frame in flight may arrive while a hot-plug rebuilds the windows.
        if (self && !self->gone_) {
            self->on_sprite_dirty(old_bounds, new_bounds);
        }
    });
    sprite->set_kinetic_callback([self] {
        if (self && !self->gone_) {
            self->note_kinetic();
        }
    });
}

void OverlayWindow::add_sprite(PetSprite* sprite) {
    if (!sprite || std::find(sprites_.begin(), sprites_.end(), sprite) != sprites_.end()) {
        return;
    }
    sprites_.push_back(sprite);
    destroyed_watch_[sprite] = {
        sprite, connect(sprite, &QObject::destroyed, this, &OverlayWindow::on_sprite_destroyed)};
    install_hooks(sprite);
    feed_sprite_dpr(sprite);
    if (isVisible()) {
        request_repaint(QRegion(sprite->paint_bounds()));
    }
    if (driver_) {
        driver_->note_sprite_count_changed();
    }
}

void OverlayWindow::remove_sprite(PetSprite* sprite, bool release_clip) {
    const auto found = std::find(sprites_.begin(), sprites_.end(), sprite);
    if (found == sprites_.end()) {
        return;
    }
    if (aim_ && aim_->aimed_sprite() == sprite) {
        aim_->cancel_aim();
        refresh_aim_visuals();
    }
    sprites_.erase(found);
    if (const auto watch = destroyed_watch_.find(sprite); watch != destroyed_watch_.end()) {
        QObject::disconnect(watch->second.connection);
        destroyed_watch_.erase(watch);
    }
    position_listeners_.erase(sprite);
    sprite->set_dirty_callback({});
    sprite->set_kinetic_callback({});
    // Read before close(): a closed sprite has dropped its frame.
    const QRect area = sprite->paint_bounds().united(sprite->rect());
    if (release_clip) {
        sprite->close();
    }
    const std::vector<RemovedListener> listeners = removed_listeners_;
    for (const auto& listener : listeners) {
        listener.callback(*sprite);
    }
    request_repaint(QRegion(area));
    if (driver_) {
        driver_->note_sprite_count_changed();
    }
}

void OverlayWindow::on_sprite_destroyed(QObject* object) {
    const auto watch = destroyed_watch_.find(object);
    if (watch == destroyed_watch_.end()) {
        return;
    }
    // Only the pointer value is used: the sprite is already destroyed.
    PetSprite* sprite = watch->second.sprite;
    destroyed_watch_.erase(watch);
    std::erase(sprites_, sprite);
    position_listeners_.erase(sprite);
    if (driver_) {
        driver_->note_sprite_count_changed();
    }
}

void OverlayWindow::add_sprite_removed_listener(const void* key,
                                                std::function<void(PetSprite&)> callback) {
    const bool known = std::any_of(removed_listeners_.begin(), removed_listeners_.end(),
                                   [key](const RemovedListener& l) { return l.key == key; });
    if (!known && callback) {
        removed_listeners_.push_back({key, std::move(callback)});
    }
}

void OverlayWindow::on_sprite_dirty(const QRect& old_bounds, const QRect& new_bounds) {
    QRegion region(old_bounds);
    region += new_bounds;
    if (tick_region_) {
        // Inside the advance step: one update and one kinetic notice for
        // the whole tick, not one per sprite.
        *tick_region_ += region;
        tick_kinetic_ = tick_kinetic_ || old_bounds != new_bounds;
        return;
    }
    if (driver_) {
        if (old_bounds != new_bounds) {
            driver_->note_kinetic();
        } else {
            driver_->note_frame();
        }
    }
    request_repaint(region);
}

// --- hit test ------------------------------------------------------------------

PetSprite* OverlayWindow::sprite_at(const QPointF& local) const {
    // Top of the z-order first. The sprite's own test is coarse first (paint
    // bounds, which include rotated corners) and reads the alpha mask only
    // under the point: the click-through polls this every 10 ms.
    for (auto it = sprites_.rbegin(); it != sprites_.rend(); ++it) {
        if ((*it)->hits(local)) {
            return *it;
        }
    }
    return nullptr;
}

bool OverlayWindow::is_transparent_at(const QPointF& local) {
    check_stale_press();
    return sprite_at(local) == nullptr;
}

// --- tick -----------------------------------------------------------------------

void OverlayWindow::tick_advance(double dt) {
    if (gone_) {
        return;
    }
    tick_region_ = QRegion();
    std::vector<PetSprite*> moved;
    const std::vector<PetSprite*> snapshot = sprites_;
    for (PetSprite* sprite : snapshot) {
        const auto change = sprite->advance(dt);
        if (!change) {
            continue;
        }
        *tick_region_ += change->old_bounds;
        *tick_region_ += change->new_bounds;
        if (change->old_bounds != change->new_bounds && sprite->visible() &&
            position_listeners_.contains(sprite)) {
            moved.push_back(sprite);
        }
    }
    const QRegion region = *tick_region_;
    tick_region_.reset();
    if (std::exchange(tick_kinetic_, false) && driver_) {
        driver_->note_kinetic();
    }
    for (PetSprite* sprite : moved) {
        const auto found = position_listeners_.find(sprite);
        if (found == position_listeners_.end()) {
            continue;  // removed by an earlier listener
        }
        const std::vector<PositionListener*> listeners = found->second;
        for (PositionListener* listener : listeners) {
            listener->sprite_moved(*sprite);
        }
    }
    if (!region.isEmpty()) {
        request_repaint(region);
    }
}

void OverlayWindow::start() {
    if (driver_) {
        driver_->attach(this);
        driver_->start();
    }
}

void OverlayWindow::refresh_tick_interval() {
    if (driver_) {
        driver_->refresh_tick_interval();
    }
}

void OverlayWindow::note_kinetic() {
    if (driver_ && !gone_) {
        driver_->note_kinetic();
    }
}

void OverlayWindow::note_user_input() {
    if (driver_) {
        driver_->note_user_input();
    }
    if (user_input_cb_) {
        user_input_cb_();
    }
}

// --- position listeners -----------------------------------------------------------

void OverlayWindow::add_position_listener(PetSprite* sprite, PositionListener* listener) {
    if (!sprite || !listener) {
        return;
    }
    auto& listeners = position_listeners_[sprite];
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
        listeners.push_back(listener);
    }
}

void OverlayWindow::remove_position_listener(PetSprite* sprite, PositionListener* listener) {
    const auto found = position_listeners_.find(sprite);
    if (found == position_listeners_.end()) {
        return;
    }
    std::erase(found->second, listener);
    if (found->second.empty()) {
        position_listeners_.erase(found);
    }
}

void OverlayWindow::sync_follow_now(PetSprite* sprite) {
    const auto found = position_listeners_.find(sprite);
    if (found == position_listeners_.end()) {
        return;
    }
    const std::vector<PositionListener*> listeners = found->second;
    for (PositionListener* listener : listeners) {
        // One broken follower must not keep the others behind.
        try {
            listener->follow_now(*sprite);
        } catch (const std::exception&) {
        }
    }
}

// --- window state -------------------------------------------------------------------

void OverlayWindow::apply_opacity(int percent) {
    const double opacity = std::clamp(percent, OPACITY_MIN_PERCENT, OPACITY_MAX_PERCENT) / 100.0;
    if (applied_opacity_ && std::abs(*applied_opacity_ - opacity) < 0.005) {
        return;
    }
    applied_opacity_ = opacity;
    setWindowOpacity(opacity);
}

void OverlayWindow::set_mouse_through(bool on) {
    mouse_through_ = on;
    if (through_changed_) {
        through_changed_(on);
    }
}

void OverlayWindow::set_effective_mouse_through(bool on) {
    if (std::exchange(mouse_through_, on) != on && input_controller_) {
        input_controller_->reevaluate();
    }
}

bool OverlayWindow::overlay_visible() const {
    return !gone_ && isVisible();
}

void OverlayWindow::refresh_aim_visuals() {
    const QRegion now = aim_ ? aim_->visual_region(rect()) : QRegion();
    const QRegion area = aim_region_.united(now);
    aim_region_ = now;
    if (!area.isEmpty()) {
        request_repaint(area);
    }
}

// --- projections ----------------------------------------------------------------------

void OverlayWindow::set_projection(PetSprite* sprite, const QPointF& offset, double scale) {
    if (!sprite) {
        return;
    }
    QRect previous;
    if (const auto found = projections_.find(sprite); found != projections_.end()) {
        previous = found->second.second.last_rect;
    }
    auto& entry = projections_[sprite];
    entry = {QPointer<PetSprite>(sprite), Projection{offset, scale, QRect()}};
    const QRect now = projection_rect(sprite);
    entry.second.last_rect = now;
    // Registration, update and removal all repaint, so that no half-body
    // stays behind on the neighbouring window.
    QRegion area;
    if (!previous.isNull()) {
        area += previous;
    }
    if (!now.isNull()) {
        area += now;
    }
    if (!area.isEmpty()) {
        request_repaint(area);
    }
}

bool OverlayWindow::clear_projection(PetSprite* sprite) {
    const auto found = projections_.find(sprite);
    if (found == projections_.end()) {
        return false;
    }
    const QRect last = found->second.second.last_rect;
    projections_.erase(found);
    if (!last.isNull()) {
        request_repaint(QRegion(last));
    }
    return true;
}

QRect OverlayWindow::projection_rect(PetSprite* sprite) const {
    const auto found = projections_.find(sprite);
    if (found == projections_.end() || !found->second.first) {
        return {};
    }
    const Projection& p = found->second.second;
    const QRect b = sprite->paint_bounds();
    const auto whole = [](double v) { return static_cast<int>(std::nearbyint(v)); };
    return QRect(whole(b.x() * p.scale + p.offset.x()), whole(b.y() * p.scale + p.offset.y()),
                 whole(b.width() * p.scale), whole(b.height() * p.scale));
}

// --- pixel ratio --------------------------------------------------------------------------

bool OverlayWindow::feed_sprite_dpr(PetSprite* sprite) {
    QScreen* screen = screen_of_sprite_ ? screen_of_sprite_(*sprite) : nullptr;
    if (!screen) {
        screen = screen_.data();
    }
    if (!screen) {
        return false;
    }
    const double ratio = screen->devicePixelRatio();
    if (!(ratio > 0.0) || ratio == sprite->dpr()) {
        return false;
    }
    sprite->set_dpr(ratio);
    return true;
}

bool OverlayWindow::feed_dpr() {
    bool changed = false;
    for (PetSprite* sprite : sprites_) {
        changed = feed_sprite_dpr(sprite) || changed;
    }
    // Screens repeat their signals; an unchanged ratio costs nothing.
    if (changed) {
        repaint_all();
    }
    return changed;
}

void OverlayWindow::repaint_all() {
    request_repaint(QRegion(rect()));
}

// --- screen watch ------------------------------------------------------------------------

void OverlayWindow::arm_screen_watch() {
    QWindow* handle = windowHandle();
    if (handle && handle != watched_handle_) {
        QObject::disconnect(handle_connection_);
        handle_connection_ =
            connect(handle, &QWindow::screenChanged, this, &OverlayWindow::on_screen_changed);
        watched_handle_ = handle;
    }
    QScreen* screen = screen_.data();
    if (screen == watched_screen_.data() && !screen_connections_.empty()) {
        return;
    }
    for (const auto& connection : screen_connections_) {
        QObject::disconnect(connection);
    }
    screen_connections_.clear();
    watched_screen_ = screen;
    if (!screen) {
        return;
    }
    // A change of display scaling arrives through the DPI signals.
    screen_connections_.push_back(
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &OverlayWindow::on_dpi_changed));
    screen_connections_.push_back(connect(screen, &QScreen::physicalDotsPerInchChanged, this,
                                          &OverlayWindow::on_dpi_changed));
    screen_connections_.push_back(
        connect(screen, &QScreen::geometryChanged, this, &OverlayWindow::on_geometry_changed));
    screen_connections_.push_back(connect(screen, &QScreen::availableGeometryChanged, this,
                                          &OverlayWindow::on_geometry_changed));
    screen_connections_.push_back(
        connect(screen, &QScreen::refreshRateChanged, this, &OverlayWindow::on_geometry_changed));
}

void OverlayWindow::disconnect_screen_watch() {
    QObject::disconnect(handle_connection_);
    for (const auto& connection : screen_connections_) {
        QObject::disconnect(connection);
    }
    screen_connections_.clear();
    watched_handle_.clear();
    watched_screen_.clear();
}

void OverlayWindow::on_screen_changed(QScreen* screen) {
    if (gone_) {
        return;
    }
    if (screen) {
        screen_ = screen;
        arm_screen_watch();
        refresh_tick_interval();
    }
    feed_dpr();
    repaint_all();
}

void OverlayWindow::on_dpi_changed() {
    if (gone_) {
        return;
    }
    feed_dpr();
    repaint_all();
}

void OverlayWindow::on_geometry_changed() {
    if (gone_) {
        return;
    }
    // With a provider the window keeps covering the whole desktop: falling
    // back to one screen would leave pets on the others outside it.
    apply_window_rect();
    // A refresh-rate switch at the same resolution must reach the tick.
    refresh_tick_interval();
    feed_dpr();
    repaint_all();
}

// --- events -----------------------------------------------------------------------------

void OverlayWindow::request_repaint(const QRegion& region) {
    update(region);
}

void OverlayWindow::paintEvent(QPaintEvent* event) {
    if (perfstats::ENABLED.load(std::memory_order_relaxed)) {
        perfstats::note("overlay.paint");
    }
    const QRegion& region = event->region();
    QPainter painter(this);
    for (PetSprite* sprite : sprites_) {
        // Paint bounds, not rect(): a rotated pet draws outside its frame,
        // and a region that meets only those pixels must redraw them.
        const QRect bounds = sprite->paint_bounds();
        if (!sprite->visible() || !region.intersects(bounds)) {
            continue;
        }
        // Drawn once per rectangle of the region over the pet, each time
        // under a clip of that one rectangle: under a clip of several (a pet
        // between two repainted neighbours that overlap it) the raster
        // engine leaves its plain blit for a blend it splits over worker
        // threads, and waits for them, for every frame of every pet.
        for (const QRect& piece : region.intersected(bounds)) {
            painter.save();
            painter.setClipRect(piece, Qt::IntersectClip);
            sprite->paint(painter);
            painter.restore();
        }
    }
    for (auto& [key, entry] : projections_) {
        PetSprite* sprite = entry.first.data();
        if (!sprite || !sprite->visible() || !region.intersects(projection_rect(sprite))) {
            continue;
        }
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.translate(entry.second.offset);
        painter.scale(entry.second.scale, entry.second.scale);
        sprite->paint(painter);
        painter.restore();
    }
    if (aim_) {
        aim_->paint(painter);
    }
    // The hit test reads the frames last painted: the answer under the
    // cursor is new only now.
    if (input_controller_) {
        input_controller_->note_repainted(region);
    }
}

void OverlayWindow::setVisible(bool visible) {
    if (visible && show_gate_ && !show_gate_()) {
        return;
    }
    QWidget::setVisible(visible);
}

void OverlayWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (native_show_hook_) {
        native_show_hook_(*this);
    }
    refresh_tick_interval();
    feed_dpr();
    arm_screen_watch();
    note_kinetic();
    if (shown_cb_) {
        shown_cb_();
    }
    if (visibility_cb_) {
        visibility_cb_(*this, true);
    }
    if (!input_controller_ && input_factory_) {
        input_controller_ = input_factory_(*this);
    }
    if (input_controller_) {
        input_controller_->resume();
    }
}

void OverlayWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (input_controller_) {
        input_controller_->pause();
    }
    if (visibility_cb_) {
        visibility_cb_(*this, false);
    }
}

void OverlayWindow::closeEvent(QCloseEvent* event) {
    if (driver_) {
        driver_->detach(this);
    }
    disconnect_screen_watch();
    if (input_controller_) {
        input_controller_->pause();
        input_controller_.reset();
    }
    QWidget::closeEvent(event);
}

}  // namespace pet::overlay
