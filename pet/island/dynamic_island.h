// The dynamic island: one small always-on-top capsule per pet process
// that never takes the focus. It can be dragged anywhere, docks as a thin
// strip at a screen edge (sliding out while hovered) and keeps its place
// and dock edge in the configuration. What it shows comes from the row
// plan; all painting is its own.
#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pet/base/json_dialect.h"
#include "pet/island/island_config.h"
#include "pet/island/island_fonts.h"
#include "pet/island/island_geometry.h"
#include "pet/island/island_palette.h"
#include "pet/island/island_row.h"

namespace pet::platform {
class NativeWindowApi;
}

namespace pet::island {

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
    // The card comes later; until then a routed click changes nothing.
    void expand_card() {}

    // Tests and other screens' layouts.
    void set_screen_areas(ScreenAreas areas);
    void set_clock(std::function<std::string()> clock_text);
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
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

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

    // Row and painting.
    std::vector<InfoSeg> compose_row();
    const ShrinkPlan& row_plan();
    std::string character_name() const;
    RowFonts row_fonts();
    int shrink_budget() const;
    void paint_capsule(QPainter& painter);
    void paint_strip(QPainter& painter);
    void paint_status_dot(QPainter& painter, const QRectF& rect);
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
};

}  // namespace pet::island
