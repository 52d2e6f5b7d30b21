// The pet's speech bubble: a frameless, translucent window beside the pet
// that never takes focus and lets the mouse through unless told otherwise.
// It shows a text (wrapped, paged and timed, with an optional subtitle or
// title and buttons) or an image, placed next to an anchor rectangle (the
// pet's body in global coordinates) on the pet's screen. GUI thread only.
#pragma once

#include <QFrame>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "pet/bubble/bubble_breath_geometry.h"
#include "pet/bubble/bubble_standard_geometry.h"
#include "pet/bubble/bubble_styles.h"

class QLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QVBoxLayout;
class QWidget;

namespace pet::bubble {

class FlowLayout;

struct BubbleButton {
    QString label;
    std::function<void()> callback;
};

struct BubbleTextOptions {
    std::optional<double> pet_scale;
    QString subtitle;
    // The subtitle is Qt rich text of our own making (a coloured hint),
    // never outside text.
    bool subtitle_rich = false;
    bool sticky = false;
    std::vector<BubbleButton> buttons;
    bool title_first = false;
    bool width_locked = false;
};

struct BubbleImageOptions {
    std::optional<double> pet_scale;
    double image_scale = 1.0;
    QPixmap pixmap;
};

// The words of a subtitle without its markup, for what measures it or has
// no rich text to show it with.
QString subtitle_as_plain_text(const QString& subtitle, bool rich);

class PetSpeechBubble : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString style_id READ style_id)
    Q_PROPERTY(double text_scale READ text_scale)

  public:
    static constexpr int DEFAULT_DURATION_MS = 3200;

    explicit PetSpeechBubble(QWidget* parent = nullptr,
                             const QString& style_id = QString::fromLatin1(DEFAULT_BUBBLE_STYLE));
    ~PetSpeechBubble() override;

    // Texts are plain text, never markup. A blank text is ignored; while
    // buttons are up, a text without buttons is ignored.
    void show_text(const QString& text, const QRect& anchor, int duration_ms = DEFAULT_DURATION_MS,
                   BubbleTextOptions options = {});
    // False, and nothing changed, when the image is null.
    bool show_image(const QString& path, const QRect& anchor, int duration_ms = DEFAULT_DURATION_MS,
                    BubbleImageOptions options = {});
    void dismiss();
    // Lays the content out again and re-places it without animation.
    void reflow(const QRect& anchor, std::optional<double> pet_scale = std::nullopt);
    // Re-places a visible bubble; nothing when anchor and size are unchanged.
    void reposition(const QRect& anchor);
    void set_style(const QString& style_id);
    void set_text_scale(double factor);
    void set_host_on_top(bool on);
    void set_interactive(bool on);
    // On: a plain child of the host window, so that a capture of the pet
    // window records the bubble too. Off: an independent tool window.
    void set_capture_compat(bool on, QWidget* host = nullptr);

    QString style_id() const { return preset_->id; }
    double text_scale() const { return text_scale_; }
    // A button bubble is up (hosts ignore clicks meanwhile).
    bool interactive_active() const { return interactive_active_; }
    bool clickable() const { return clickable_; }
    bool capture_compat() const { return capture_compat_; }
    bool hide_timer_active() const { return hide_timer_.isActive(); }
    // What is left of the timed hide; -1 when none runs.
    int hide_remaining_ms() const {
        return hide_timer_.isActive() ? hide_timer_.remainingTime() : -1;
    }
    // The trimmed text of the last text shown; empty after an image.
    const QString& raw_text() const { return raw_text_; }
    int page_count() const { return int(pages_.size()); }
    int page_index() const { return page_index_; }
    // The anchor of the last placement.
    QRect last_anchor() const { return last_anchor_; }
    // Where the tail points, for standard shapes; in local coordinates.
    QPointF tail_tip() const { return standard_.tip; }
    TailSide tail_side() const { return standard_.side; }
    // The standard shape's body rectangle, in local coordinates.
    QRect body_rect() const { return standard_.body; }

  signals:
    void clicked();
    // Every hide, whatever its cause.
    void hidden_signal();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    enum class Content { Text, Image };

    bool breath_shape() const { return preset_->shape == BubbleShape::Breath; }
    void apply_window_flags();
    void apply_label_styles();
    void place_subtitle(bool on_top);
    void show_and_raise();
    void set_mouse_transparent(bool transparent);
    void sync_window_input();

    // --- layout (pet_speech_bubble_layout.cpp) ---
    int layout_text_content(const QRect& anchor, bool sticky, int duration_ms,
                            bool preserve_paging);
    void layout_image(const QRect& anchor);
    void configure_breath_content(const QRect& anchor);
    int subtitle_reserve(int label_width, const QSize& canvas);
    int column_for_text(const QString& text, const QRect& anchor) const;
    void reset_size_limits();
    void take_layout_size();
    void fit_breath_button_canvas();
    // The breath shape's own layout (text outside button mode, images).
    bool breath_layout_active() const {
        return breath_shape() && (content_ == Content::Image || !interactive_active_);
    }

    // --- paging ---
    void reset_paging();
    void on_page_timeout();
    void flip_to_page(int index);
    void stop_fade();
    void show_page_text(int index);

    // --- buttons ---
    void setup_buttons(const std::vector<BubbleButton>& buttons);
    void on_interactive_click(const std::function<void()>& callback);
    void teardown_interactive();

    // --- placement and surface (pet_speech_bubble_surface.cpp) ---
    std::optional<QRect> available_geometry(const QRect& anchor) const;
    void place(const QRect& anchor, bool animate = true);
    void move_smooth(const QPoint& target);
    void update_surface_geometry(const QRect& global_rect);
    const BreathGeometry& breath_geometry_for(const QSize& size);
    QString image_content_key() const;

    QVBoxLayout* layout_ = nullptr;
    QLabel* body_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* page_indicator_ = nullptr;
    QWidget* button_row_ = nullptr;
    FlowLayout* button_layout_ = nullptr;
    std::vector<QPointer<QWidget>> buttons_;

    bool clickable_ = false;
    bool interactive_active_ = false;
    bool capture_compat_ = false;
    QPointer<QWidget> capture_host_;
    bool host_on_top_ = true;
    const BubbleStylePreset* preset_ = nullptr;
    double text_scale_ = 1.0;
    double image_scale_ = 1.0;
    Content content_ = Content::Text;
    QString raw_text_;
    bool keep_breaks_ = false;
    bool title_first_ = false;
    bool width_locked_ = false;
    std::optional<int> locked_column_;
    std::optional<int> locked_line_count_;
    QPixmap image_;
    std::optional<double> pet_scale_;
    QRect last_anchor_;
    QStringList pages_;
    int page_index_ = 0;
    std::vector<int> page_dwells_;
    std::optional<std::pair<QRect, QSize>> last_placement_key_;

    QTimer hide_timer_;
    QTimer page_timer_;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    QPointer<QPropertyAnimation> fade_;
    QPropertyAnimation* move_animation_ = nullptr;

    // Painting state, rebuilt only when its inputs change.
    StandardSurface standard_;
    QString standard_key_;
    BreathGeometry breath_;
    QString breath_key_;
};

}  // namespace pet::bubble
