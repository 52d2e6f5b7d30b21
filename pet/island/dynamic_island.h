// The dynamic island: one small always-on-top capsule per pet process
// that never takes the focus. It can be dragged anywhere, docks as a thin
// strip at a screen edge (sliding out while hovered) and keeps its place
// and dock edge in the configuration. What it shows comes from the row
// plan; all painting is its own.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "pet/base/json_dialect.h"
#include "pet/island/agent_status.h"
#include "pet/island/card_rows.h"
#include "pet/island/island_config.h"
#include "pet/island/island_fonts.h"
#include "pet/island/island_geometry.h"
#include "pet/island/island_motion.h"
#include "pet/island/island_palette.h"
#include "pet/island/island_row.h"
#include "pet/island/metric_slots.h"

namespace pet::platform {
class NativeWindowApi;
}

namespace pet::island {

class IslandCard;

inline constexpr int DOCK_BACK_MS = 800;
inline constexpr int ANIM_TICK_MS = 16;
inline constexpr double GEOMETRY_TWEEN_S = 0.18;
inline constexpr int INFO_REFRESH_MS = 30000;

enum class IslandMode { Normal, Expanded, Docked };

double ease_out_cubic(double t);

class DynamicIsland : public QWidget {
    Q_OBJECT

  public:
    // The available area of the screen at a global point, else the
    // primary screen's; nothing without any screen.
    using ScreenAreas = std::function<std::optional<IRect>(int x, int y)>;

    DynamicIsland(std::shared_ptr<IslandConfig> config, platform::NativeWindowApi* native,
                  QWidget* parent = nullptr);
    ~DynamicIsland() override;

    IslandMode mode() const { return mode_; }
    DockEdge dock_edge() const;
    bool hover_peek() const { return hover_peek_; }
    bool dragging() const { return dragging_; }
    // Docked and not slid out: a thin strip, no capsule.
    bool strip_hidden() const { return mode_ == IslandMode::Docked && !hover_peek_; }
    // A size or position tween is running.
    bool geometry_animating() const { return geo_to_.has_value(); }
    // The screen the island clamps and docks to, else its window's.
    QScreen* current_screen() const;

    bool reassert_topmost();
    void set_icon_provider(std::function<QPixmap()> provider);
    void set_identity_provider(std::function<std::string()> provider);
    void set_pet_visible(bool visible);
    bool pet_visible() const { return pet_visible_; }
    void set_chat_available(bool available) { chat_available_ = available; }
    bool chat_available() const { return chat_available_; }
    void set_balance_info(const std::string& tier_text, const std::string& balance_text);
    void set_last_message(const std::string& text);
    void refresh_from_config();
    // The samplers behind the metric segments; until they are handed in
    // the segments show "--".
    void set_metric_sources(std::shared_ptr<MetricSources> sources);
    // After a component was installed, removed, registered or unregistered.
    void refresh_segments();
    const MetricSlots& metric_slots() const { return *metrics_; }
    // One round of the metric read timers' work.
    void tick_metrics() { metrics_->tick(); }
    // Opens the card, or closes it when it is open.
    void expand_card();
    void collapse_card(bool animate = true);
    IslandCard* card() const { return card_; }
    // The open card's 1 s refresh: texts, styles, and its size re-fixed.
    void card_tick();

    // The agent host's state word and the coarse busy flag: the status
    // dot, its sonar ring while working, a bounce when work begins.
    void set_kyv_state(const std::string& state);
    void set_agent_active(bool active);
    // "reply", "balance", "tier" or anything else: a bounce.
    void notify_event(const std::string& kind = "generic");
    // A pet hit the island with `strength` towards (dir_x, dir_y).
    void bump(double strength = 1.0, double dir_x = 0.0, double dir_y = 0.0);
    // Whether do-not-disturb holds, given `quiet_also_on_fullscreen`;
    // none: never.
    void set_quiet_check(std::function<bool(bool also_on_fullscreen)> check);
    DotState status_dot_state() const;
    DotStyle status_dot_style() const;
    void paint_status_dot(QPainter& painter, const QRectF& rect) const;
    const IslandMotion& motion() const { return motion_; }
    bool sonar_running() const { return sonar_timer_ != nullptr; }
    // The capsule's text in the info mode `balance_tier`: "空闲 → 明天 09:00".
    std::string balance_tier_display_text() const;
    // Remaining time of the tier timer; -1 while it does not run.
    int tier_timer_remaining_ms() const;

    // Tests and other screens' layouts.
    void set_screen_areas(ScreenAreas areas);
    void set_clock(std::function<std::string()> clock_text);
    // Monotonic seconds of the effects and the card, and the wall clock of
    // the pricing tier.
    void set_monotonic_clock(std::function<double()> clock);
    void set_wall_clock(std::function<QDateTime()> clock);
    // Whether any of the island's own timers runs.
    bool any_timer_active() const;
    bool fading() const { return fade_timer_ && fade_timer_->isActive(); }
    // The content layer alone, as the capsule draws it.
    QPixmap content_layer();
    int capsule_width();

    // Called after the island changes its own geometry.
    std::function<void()> on_geometry_changed;
    std::function<void(bool)> on_pet_visibility_changed;

  signals:
    void clicked();
    void toggle_pet_requested();
    void open_chat_requested();
    void open_settings_requested();
    void card_expanded();
    void chat_requested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    json::Json group() const { return group_; }
    json::Json setting(const char* key, const json::Json& fallback) const;
    IslandStyle style() const;
    double opacity() const;
    VisibleParts parts() const { return visible_parts(group_); }

    std::optional<IRect> area_at(int x, int y) const;
    std::optional<IRect> current_area() const;
    IRect window_rect() const;
    QSize rest_size();
    IRect target();
    void apply_position();
    void apply_fixed_size();
    void update_size();
    void set_free_geometry(const IRect& rect);
    void clamp_to_screen();
    void animate_to(const IRect& rect);
    void ensure_anim_timer();
    void anim_tick();
    void finish_animations();
    void dock_back();
    bool cursor_in_hover_zone() const;
    void refresh();
    void emit_geometry_changed();
    void save_group_keys(const json::Json& changes);
    void drop(const QPoint& global);
    void route_click();

    // Metric slots.
    std::vector<std::string> metric_ids() const;
    bool metric_content_shown() const;
    void make_metric_slots(std::shared_ptr<MetricSources> sources);
    void sync_content_sampling();

    // Row and painting.
    std::vector<InfoSeg> compose_row();
    const ShrinkPlan& row_plan();
    std::string character_name() const;
    RowFonts row_fonts();
    int shrink_budget() const;
    void paint_capsule(QPainter& painter);
    void paint_strip(QPainter& painter);
    void paint_card_panel(QPainter& painter);
    QPixmap build_content_layer(const std::string& key, const std::vector<InfoSeg>& row,
                                const ShrinkPlan& plan);
    std::string content_key(const std::vector<InfoSeg>& row, const ShrinkPlan& plan);
    void track_structure(const QPixmap& layer);
    void stop_content_fade();
    QPixmap masked_fade_source(const QPixmap& next);
    QPixmap icon_pixmap();
    QPixmap icon_scaled(int logical_px);
    void clear_icon_cache();
    std::string icon_spec() const;

    std::shared_ptr<IslandConfig> config_;
    platform::NativeWindowApi* native_ = nullptr;
    json::Json group_ = json::Json::object();
    ScreenAreas screen_areas_;
    std::function<std::string()> clock_;
    std::function<QPixmap()> icon_provider_;
    std::function<std::string()> identity_provider_;

    IslandMode mode_ = IslandMode::Normal;
    bool hover_peek_ = false;
    bool dragging_ = false;
    bool cursor_inside_ = false;
    std::optional<QPoint> press_global_;
    QPoint drag_offset_;
    bool pet_visible_ = true;
    bool chat_available_ = true;
    std::string last_message_;
    std::string tier_text_ = DEFAULT_TIER_TEXT;
    std::string balance_text_ = DEFAULT_BALANCE_TEXT;

    QTimer anim_timer_;
    QTimer dock_back_timer_;
    QTimer heartbeat_;
    QElapsedTimer clock_s_;
    double last_tick_s_ = 0;
    IRect tween_from_;
    std::optional<IRect> geo_to_;
    double tween_progress_ = 0;

    std::unique_ptr<MetricSlots> metrics_;
    // Whether the metric slots last saw the window docked as a strip.
    bool sampled_as_strip_ = false;

    FontLayers fonts_;
    RowPlanCache plan_cache_;

    QPixmap content_;
    std::string content_key_;
    QPixmap previous_layer_;
    std::optional<std::string> painted_structure_;
    QPixmap fade_source_;
    QPixmap fade_masked_;
    std::pair<qint64, qint64> fade_masked_for_{0, 0};
    double fade_t_ = 1.0;
    std::unique_ptr<QTimer> fade_timer_;
    double fade_last_s_ = 0;
    QPixmap icon_;
    bool icon_failed_ = false;
    int icon_generation_ = 0;
    std::optional<QRectF> dot_rect_;

    // Motion effects, the status dot and the tier timer.
    double now_s() const;
    QDateTime wall_now() const;
    // "#rrggbb" of the configured accent.
    std::string accent_hex() const;
    bool effects_enabled() const;
    bool quiet() const;
    double hover_scale_target() const;
    void step_effects(double dt);
    void sync_sonar_ring();
    bool sonar_eligible() const;
    void paint_sonar_ring(QPainter& painter) const;
    void apply_motion_transform(QPainter& painter) const;
    void arm_done_timer();
    void stop_done_dot();
    void schedule_tier_refresh();
    QColor info_color(const QColor& fallback) const;
    std::function<double()> monotonic_;
    std::function<QDateTime()> wall_clock_;
    std::function<bool(bool)> quiet_check_;
    IslandMotion motion_;
    AgentStatus agent_;
    bool hover_scaled_ = false;
    QTimer done_timer_;
    std::unique_ptr<QTimer> sonar_timer_;
    double sonar_origin_s_ = 0;
    QTimer tier_timer_;

    // The card.
    void build_card();
    void sync_card();
    void resize_card_if_needed();
    QSize card_size() const { return card_size_; }
    std::vector<std::string> card_metric_ids() const;
    std::map<std::string, std::string> card_unavailable() const;
    CardSegmentContext card_context(const std::string& id) const;
    IslandCard* card_ = nullptr;
    QSize card_size_{CARD_WIDTH, 0};
    QTimer card_tick_;
    QTimer auto_collapse_;
};

}  // namespace pet::island
