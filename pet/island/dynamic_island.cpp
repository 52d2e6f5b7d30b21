#include "pet/island/dynamic_island.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "pet/base/logging.h"
#include "pet/base/text_chars.h"
#include "pet/platform/native_window_api.h"

namespace pet::island {

namespace {

using json::Json;

IRect to_irect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

QRect to_qrect(const IRect& rect) {
    return {rect.x, rect.y, rect.w, rect.h};
}

std::optional<IRect> qt_screen_area(int x, int y) {
    QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return std::nullopt;
    }
    return to_irect(screen->availableGeometry());
}

std::string local_clock() {
    const QTime now = QTime::currentTime();
    return clock_text(now.hour(), now.minute());
}

}  // namespace

double ease_out_cubic(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return 1.0 - std::pow(1.0 - t, 3.0);
}

DynamicIsland::DynamicIsland(std::shared_ptr<IslandConfig> config,
                             platform::NativeWindowApi* native, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      config_(std::move(config)),
      native_(native),
      screen_areas_(qt_screen_area),
      clock_(local_clock) {
    setObjectName("dynamic-island");
    setWindowTitle(QStringLiteral("灵动岛"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    const Json stored = config_->get("dynamic_island", Json::object());
    group_ = stored.is_object() ? stored : Json::object();
    fonts_.set_base(font());
    clock_s_.start();
    make_metric_slots(nullptr);
    metrics_->reload_declarations();

    anim_timer_.setInterval(ANIM_TICK_MS);
    connect(&anim_timer_, &QTimer::timeout, this, [this] { anim_tick(); });
    dock_back_timer_.setSingleShot(true);
    dock_back_timer_.setInterval(DOCK_BACK_MS);
    connect(&dock_back_timer_, &QTimer::timeout, this, [this] { dock_back(); });
    // The heartbeat runs only while shown: a hidden island runs no timer.
    heartbeat_.setInterval(INFO_REFRESH_MS);
    connect(&heartbeat_, &QTimer::timeout, this, [this] { refresh(); });
    done_timer_.setSingleShot(true);
    connect(&done_timer_, &QTimer::timeout, this, [this] {
        stop_done_dot();
        sync_card();
        update();
    });
    tier_timer_.setSingleShot(true);
    // A coarse timer may fire minutes early on a two-hour wait: the bounce
    // belongs to the switch itself.
    tier_timer_.setTimerType(Qt::PreciseTimer);
    connect(&tier_timer_, &QTimer::timeout, this, [this] {
        refresh();
        notify_event("tier");
        schedule_tier_refresh();
    });
    build_card();

    if (QCoreApplication* core = QCoreApplication::instance()) {
        // Samplers end with the application, not at its last destructor.
        connect(core, &QCoreApplication::aboutToQuit, this, [this] { metrics_->close(); });
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (window) {
                reassert_topmost();
            }
        });
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive) {
                        reassert_topmost();
                    }
                });
    }
    apply_position();
    metrics_->sync();
}

DynamicIsland::~DynamicIsland() {
    // The base class still lives after this body: a focus change while it
    // tears the native window down must not reach members already gone.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        disconnect(app, nullptr, this, nullptr);
    }
}

Json DynamicIsland::setting(const char* key, const Json& fallback) const {
    return group_.contains(key) ? group_.at(key) : fallback;
}

DockEdge DynamicIsland::dock_edge() const {
    const Json edge_dock = setting("edge_dock", true);
    if (edge_dock.is_boolean() && !edge_dock.get<bool>()) {
        return DockEdge::None;
    }
    const Json word = setting("dock_edge", "none");
    return dock_edge_from_word(word.is_string() ? word.get<std::string>() : "none");
}

IslandStyle DynamicIsland::style() const {
    const Json word = setting("style", "dark");
    return style_from_word(word.is_string() ? word.get<std::string>() : "dark");
}

double DynamicIsland::opacity() const {
    return clean_opacity(setting("opacity", 1.0));
}

void DynamicIsland::set_screen_areas(ScreenAreas areas) {
    screen_areas_ = areas ? std::move(areas) : ScreenAreas(qt_screen_area);
    apply_position();
}

void DynamicIsland::set_clock(std::function<std::string()> clock_text_fn) {
    clock_ = clock_text_fn ? std::move(clock_text_fn) : std::function<std::string()>(local_clock);
    update();
}

bool DynamicIsland::any_timer_active() const {
    return anim_timer_.isActive() || dock_back_timer_.isActive() || heartbeat_.isActive() ||
           (fade_timer_ && fade_timer_->isActive()) || metrics_->any_timer_active();
}

std::optional<IRect> DynamicIsland::area_at(int x, int y) const {
    return screen_areas_(x, y);
}

std::optional<IRect> DynamicIsland::current_area() const {
    return area_at(x(), y());
}

QScreen* DynamicIsland::current_screen() const {
    if (QScreen* at = QGuiApplication::screenAt(pos())) {
        return at;
    }
    return screen();
}

IRect DynamicIsland::window_rect() const {
    return to_irect(geometry());
}

bool DynamicIsland::reassert_topmost() {
    if (!isVisible()) {
        return false;
    }
    bool placed = false;
    if (native_ && windowHandle()) {
        placed = native_->set_topmost(*windowHandle(), true);
        if (!placed) {
            log::debug("灵动岛原生置顶重申失败");
        }
    }
    if (!placed) {
        raise();
    }
    return true;
}

void DynamicIsland::set_icon_provider(std::function<QPixmap()> provider) {
    icon_provider_ = std::move(provider);
    clear_icon_cache();
    update();
}

void DynamicIsland::set_identity_provider(std::function<std::string()> provider) {
    identity_provider_ = std::move(provider);
}

void DynamicIsland::set_pet_visible(bool visible) {
    pet_visible_ = visible;
    if (on_pet_visibility_changed) {
        try {
            on_pet_visibility_changed(visible);
        } catch (...) {
        }
    }
    sync_sonar_ring();
    sync_card();
    update();
}

void DynamicIsland::set_balance_info(const std::string& tier_text,
                                     const std::string& balance_text) {
    tier_text_ = tier_text.empty() ? std::string(DEFAULT_TIER_TEXT) : tier_text;
    balance_text_ = balance_text.empty() ? std::string(DEFAULT_BALANCE_TEXT) : balance_text;
    sync_card();
    refresh();
}

void DynamicIsland::set_last_message(const std::string& text) {
    last_message_ = text::trimmed(text);
    sync_card();
    resize_card_if_needed();
}

QSize DynamicIsland::rest_size() {
    if (mode_ == IslandMode::Expanded) {
        const QSize card = card_size();
        return {card.width(), CAPSULE_HEIGHT + card.height()};
    }
    return {capsule_width(), CAPSULE_HEIGHT};
}

IRect DynamicIsland::target() {
    const QSize rest = rest_size();
    const DockEdge edge = dock_edge();
    TargetKind kind = TargetKind::Free;
    if (strip_hidden()) {
        kind = TargetKind::Strip;
    } else if ((mode_ == IslandMode::Docked || mode_ == IslandMode::Expanded) &&
               edge != DockEdge::None) {
        kind = TargetKind::AtEdge;
    }
    return target_rect(kind, window_rect(), rest.width(), rest.height(), edge, current_area());
}

void DynamicIsland::apply_fixed_size() {
    QSize size = rest_size();
    if (strip_hidden()) {
        const DockEdge edge = dock_edge();
        size = edge == DockEdge::Left || edge == DockEdge::Right
                   ? QSize(STRIP_THICKNESS, STRIP_SIDE)
                   : QSize(size.width(), STRIP_THICKNESS);
    }
    setFixedSize(size);
}

void DynamicIsland::set_free_geometry(const IRect& rect) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(to_qrect(rect));
    emit_geometry_changed();
}

void DynamicIsland::update_size() {
    if (dragging_) {
        return;
    }
    const QSize rest = rest_size();
    int new_x = x();
    if (mode_ == IslandMode::Normal) {
        if (const auto area = current_area()) {
            new_x = anchored_x(x(), width(), rest.width(), area->x, area->w);
        }
    }
    set_free_geometry({new_x, y(), rest.width(), rest.height()});
    apply_fixed_size();
}

void DynamicIsland::clamp_to_screen() {
    if (strip_hidden()) {
        return;
    }
    const auto area = current_area();
    if (!area) {
        return;
    }
    const IRect clamped = clamp_rect(window_rect(), *area);
    if (clamped.x != x() || clamped.y != y()) {
        move(clamped.x, clamped.y);
        emit_geometry_changed();
    }
}

void DynamicIsland::apply_position() {
    update_size();
    const auto area = current_area();
    std::optional<double> saved_x = config_->coordinate(setting("x", nullptr));
    std::optional<double> saved_y = config_->coordinate(setting("y", nullptr));
    QPoint point(DEFAULT_FREE_X, DEFAULT_FREE_Y);
    if (saved_x && saved_y) {
        point = QPoint(static_cast<int>(*saved_x), static_cast<int>(*saved_y));
    } else if (area) {
        const IRect corner = default_corner(*area, width(), height());
        point = QPoint(corner.x, corner.y);
    }
    // The saved corner is the capsule's, also when it docks again.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(QRect(point, rest_size()));
    if (const auto here = current_area()) {
        const IRect clamped = clamp_rect(window_rect(), *here);
        move(clamped.x, clamped.y);
    }
    if (dock_edge() != DockEdge::None && mode_ != IslandMode::Expanded) {
        mode_ = IslandMode::Docked;
        hover_peek_ = false;
        set_free_geometry(target());
        apply_fixed_size();
    }
}

void DynamicIsland::emit_geometry_changed() {
    sync_content_sampling();
    if (on_geometry_changed) {
        try {
            on_geometry_changed();
        } catch (...) {
        }
    }
}

void DynamicIsland::animate_to(const IRect& rect) {
    if (rect == window_rect() && !anim_timer_.isActive()) {
        set_free_geometry(rect);
        return;
    }
    tween_from_ = window_rect();
    geo_to_ = rect;
    tween_progress_ = 0;
    ensure_anim_timer();
}

void DynamicIsland::ensure_anim_timer() {
    // A tween asked for while hidden waits; the show jumps to its end.
    if (!isVisible() || anim_timer_.isActive()) {
        return;
    }
    last_tick_s_ = now_s();
    anim_timer_.start();
}

void DynamicIsland::anim_tick() {
    const double now = now_s();
    const double dt = now - last_tick_s_;
    last_tick_s_ = now;
    const bool springs = mode_ != IslandMode::Expanded;
    if (geo_to_) {
        tween_progress_ = std::min(1.0, tween_progress_ + dt / GEOMETRY_TWEEN_S);
        const double k = ease_out_cubic(tween_progress_);
        const auto lerp = [k](int from, int to) { return round_half_even(from + (to - from) * k); };
        if (tween_progress_ >= 1.0) {
            geo_to_.reset();
            set_free_geometry(target());
        } else {
            set_free_geometry({lerp(tween_from_.x, geo_to_->x), lerp(tween_from_.y, geo_to_->y),
                               lerp(tween_from_.w, geo_to_->w), lerp(tween_from_.h, geo_to_->h)});
        }
    }
    step_effects(dt);
    if (!geo_to_ && !(springs && motion_.moving(now, hover_scale_target()))) {
        motion_.come_to_rest(hover_scale_target());
        anim_timer_.stop();
    }
    update();
}

void DynamicIsland::finish_animations() {
    anim_timer_.stop();
    geo_to_.reset();
    motion_.finish();
    hover_scaled_ = false;
    set_free_geometry(target());
    update();
}

void DynamicIsland::dock_back() {
    if (mode_ != IslandMode::Docked || !hover_peek_) {
        return;
    }
    if (cursor_in_hover_zone()) {
        dock_back_timer_.start();
        return;
    }
    hover_peek_ = false;
    animate_to(target());
}

bool DynamicIsland::cursor_in_hover_zone() const {
    const QPoint pointer = QCursor::pos();
    const IRect window = window_rect();
    if (window.contains(pointer.x(), pointer.y())) {
        return true;
    }
    if (mode_ == IslandMode::Docked) {
        if (const auto area = current_area()) {
            const IRect strip = strip_rect_for(window, dock_edge(), *area);
            return strip.contains(pointer.x(), pointer.y());
        }
    }
    return false;
}

void DynamicIsland::refresh() {
    reassert_topmost();
    if (strip_hidden()) {
        update();
        return;
    }
    update_size();
    clamp_to_screen();
    update();
}

void DynamicIsland::refresh_from_config() {
    const DockEdge before = dock_edge();
    const std::string icon_before = icon_spec();
    const Json stored = config_->get("dynamic_island", Json::object());
    group_ = stored.is_object() ? stored : Json::object();
    const std::string icon_now = icon_spec();
    if (icon_now == "auto" || icon_now.rfind("img:", 0) == 0 || icon_now != icon_before) {
        clear_icon_cache();
    }
    const DockEdge now = dock_edge();
    if (now != before) {
        // A window still docked when its edge went to none from outside
        // becomes a free capsule at the saved position.
        if (now == DockEdge::None && mode_ == IslandMode::Docked) {
            mode_ = IslandMode::Normal;
            hover_peek_ = false;
            dock_back_timer_.stop();
        }
        apply_position();
    }
    metrics_->reload_declarations();
    metrics_->sync();
    schedule_tier_refresh();
    sync_sonar_ring();
    sync_card();
    resize_card_if_needed();
    refresh();
}

void DynamicIsland::save_group_keys(const Json& changes) {
    Json copy = group_;
    for (const auto& [key, value] : changes.items()) {
        copy[key] = value;
    }
    group_ = copy;
    config_->set("dynamic_island", copy);
    if (!config_->save()) {
        // The position holds for this run.
        log::warning("灵动岛位置保存失败，本次运行仍按新位置：" + config_->file_name());
    }
}

void DynamicIsland::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    finish_animations();
    heartbeat_.start();
    metrics_->reload_declarations();
    metrics_->sync();
    if (mode_ == IslandMode::Expanded) {
        card_tick_.start();
        sync_card();
        if (!cursor_inside_) {
            auto_collapse_.start();
        }
    }
    schedule_tier_refresh();
    sync_sonar_ring();
    refresh();
    QTimer::singleShot(0, this, [this] { reassert_topmost(); });
}

void DynamicIsland::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    heartbeat_.stop();
    anim_timer_.stop();
    dock_back_timer_.stop();
    stop_content_fade();
    cursor_inside_ = false;
    metrics_->pause();
    tier_timer_.stop();
    card_tick_.stop();
    auto_collapse_.stop();
    stop_done_dot();
    sync_sonar_ring();
}

void DynamicIsland::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    cursor_inside_ = true;
    hover_scaled_ = mode_ != IslandMode::Expanded;
    if (mode_ == IslandMode::Expanded) {
        auto_collapse_.stop();
    }
    ensure_anim_timer();
    if (strip_hidden()) {
        dock_back_timer_.stop();
        hover_peek_ = true;
        animate_to(target());
    }
}

void DynamicIsland::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    cursor_inside_ = false;
    hover_scaled_ = false;
    if (mode_ == IslandMode::Expanded) {
        auto_collapse_.start();
    }
    ensure_anim_timer();
    if (mode_ == IslandMode::Docked && hover_peek_) {
        dock_back_timer_.start();
    }
}

void DynamicIsland::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    reassert_topmost();
    press_global_ = event->globalPosition().toPoint();
    drag_offset_ = *press_global_ - pos();
    dragging_ = false;
}

void DynamicIsland::mouseMoveEvent(QMouseEvent* event) {
    if (!press_global_ || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    if (!dragging_) {
        if ((global - *press_global_).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        dragging_ = true;
        stop_content_fade();
        geo_to_.reset();
        if (mode_ == IslandMode::Expanded) {
            collapse_card(false);
        }
        if (mode_ == IslandMode::Docked) {
            mode_ = IslandMode::Normal;
            hover_peek_ = false;
            dock_back_timer_.stop();
            const QSize rest = rest_size();
            // The strip grows back to the capsule under the pointer.
            drag_offset_ = QPoint(std::min(drag_offset_.x(), rest.width() - 1),
                                  std::min(drag_offset_.y(), rest.height() - 1));
            set_free_geometry({x(), y(), rest.width(), rest.height()});
            setFixedSize(rest);
        }
    }
    move(global - drag_offset_);
    emit_geometry_changed();
}

void DynamicIsland::drop(const QPoint& global) {
    const std::optional<IRect> area = area_at(global.x(), global.y());
    DockEdge edge = DockEdge::None;
    if (area) {
        const IRect clamped = clamp_rect(window_rect(), *area);
        move(clamped.x, clamped.y);
        const Json edge_dock = setting("edge_dock", true);
        if (!(edge_dock.is_boolean() && !edge_dock.get<bool>())) {
            const DockChoice choice = dock_edge_for(window_rect(), *area);
            edge = choice.edge;
            log::info(
                QString("灵动岛拖拽落点 (%1,%2)：距四边 top=%3 bottom=%4 left=%5 right=%6（阈值 "
                        "%7）→ dock=%8")
                    .arg(x())
                    .arg(y())
                    .arg(choice.top)
                    .arg(choice.bottom)
                    .arg(choice.left)
                    .arg(choice.right)
                    .arg(DOCK_THRESHOLD)
                    .arg(dock_edge_word(edge))
                    .toStdString());
        }
    }
    dragging_ = false;
    update_size();
    save_group_keys({{"dock_edge", dock_edge_word(edge)}});
    save_group_keys({{"x", x()}, {"y", y()}});
    if (edge != DockEdge::None) {
        mode_ = IslandMode::Docked;
        hover_peek_ = false;
        animate_to(target());
    }
}

void DynamicIsland::route_click() {
    if (strip_hidden()) {
        hover_peek_ = true;
        animate_to(target());
        dock_back_timer_.start();
        return;
    }
    const Json action = setting("click_action", "expand");
    if (action.is_string() && action.get<std::string>() == "toggle_pet") {
        emit clicked();
        return;
    }
    const Json hidden_chat = setting("hidden_chat", true);
    const bool chat_on = !hidden_chat.is_boolean() || hidden_chat.get<bool>();
    if (chat_on && !pet_visible_ && chat_available_) {
        emit chat_requested();
        return;
    }
    expand_card();
}

void DynamicIsland::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (press_global_) {
        if (dragging_) {
            drop(event->globalPosition().toPoint());
        } else {
            route_click();
        }
    }
    sync_sonar_ring();
    press_global_.reset();
    drag_offset_ = QPoint();
    dragging_ = false;
    emit_geometry_changed();
}

void DynamicIsland::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fonts_.set_base(font());
        plan_cache_.forget_inputs();
        content_key_.clear();
        if (mode_ == IslandMode::Expanded) {
            sync_card();
            resize_card_if_needed();
        } else if (!dragging_) {
            update_size();
        }
    }
}

}  // namespace pet::island
