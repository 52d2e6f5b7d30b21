// How the bubble lays out its content: text columns, pages and label sizes
// for the standard shape, the canvas and text box of the breath shape, and
// image boxes.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "pet/base/text_chars.h"
#include "pet/bubble/bubble_breath_layout.h"
#include "pet/bubble/bubble_paging.h"
#include "pet/bubble/bubble_text_chars.h"
#include "pet/bubble/bubble_text_constants.h"
#include "pet/bubble/bubble_text_metrics.h"
#include "pet/bubble/bubble_text_normalize.h"
#include "pet/bubble/bubble_text_wrap.h"
#include "pet/bubble/pet_speech_bubble.h"

namespace pet::bubble {

namespace {

constexpr int SELF_TALK_IMAGE_BOX_W = 220;
constexpr int SELF_TALK_IMAGE_BOX_H = 140;

int line_count(const QString& page) {
    return int(page.count(QLatin1Char('\n'))) + 1;
}

}  // namespace

void PetSpeechBubble::reset_size_limits() {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void PetSpeechBubble::take_layout_size() {
    if (breath_layout_active()) {
        // The breath layout fixed the canvas.
        resize(minimumSize());
        return;
    }
    reset_size_limits();
    layout_->setContentsMargins(13, 10, 13, 17);
    layout_->activate();
    adjustSize();
    if (breath_shape()) {
        fit_breath_button_canvas();
    }
}

void PetSpeechBubble::fit_breath_button_canvas() {
    // The breath outline follows the bubble's own width and height; the
    // content takes the same share of it as a breath text box does, so the
    // text and buttons stay inside the outline.
    const QSize content = size() - QSize(13 + 13, 10 + 17);
    const int width = int(std::ceil(content.width() * 240.0 / (240 - 28 - 52))) + 2;
    const int height = int(std::ceil(content.height() * 195.0 / (195 - 56 - 44))) + 2;
    const double sx = width / 240.0;
    const double sy = height / 195.0;
    layout_->setContentsMargins(round_even(28 * sx), round_even(56 * sy), round_even(52 * sx),
                                round_even(44 * sy));
    resize(width, height);
}

int PetSpeechBubble::column_for_text(const QString& text, const QRect& anchor) const {
    int column = bubble_column_for_text(text, text_scale_);
    if (const std::optional<QRect> area = available_geometry(anchor)) {
        const QMargins m = layout_->contentsMargins();
        column = std::min(column, area->width() - m.left() - m.right() - 8);
    }
    return std::max(1, column);
}

int PetSpeechBubble::layout_text_content(const QRect& anchor, bool sticky, int duration_ms,
                                         bool preserve_paging) {
    body_->ensurePolished();
    const QtBubbleTextMetrics metrics(body_->font());
    if (breath_shape() && !interactive_active_) {
        configure_breath_content(anchor);
        page_indicator_->hide();
        return duration_ms;
    }
    // Button bubbles of the breath style lay out like the standard shape.
    layout_->setContentsMargins(13, 10, 13, 17);
    subtitle_->setContentsMargins(0, 0, 0, 0);
    const int slack = std::max(1, round_even(BUBBLE_TEXT_SLACK * text_scale_));
    const int base_column = round_even(BUBBLE_TEXT_COLUMN * text_scale_);
    const bool fixed_column = sticky || interactive_active_;
    int column = fixed_column ? BUBBLE_TEXT_COLUMN : column_for_text(raw_text_, anchor);
    if (title_first_) {
        if (!(width_locked_ && locked_column_)) {
            const QString title = subtitle_->text();
            const QString& longer =
                text::char_count(title) > text::char_count(raw_text_) ? title : raw_text_;
            locked_column_ = std::max(column_for_text(longer, anchor), base_column);
            locked_line_count_.reset();
        }
        column = *locked_column_;
    }

    const QStringList pages =
        paginate_bubble_text(metrics, raw_text_, bubble_wrap_width(column, slack),
                             bubble_max_lines(raw_text_, keep_breaks_), keep_breaks_);
    const int index =
        preserve_paging && !pages.isEmpty() ? std::min(page_index_, int(pages.size()) - 1) : 0;
    const QString page_text = pages.isEmpty() ? QString() : pages[index];

    int duration = duration_ms;
    if (pages.size() > 1 && !sticky && !interactive_active_) {
        const std::vector<int> dwells = page_dwells_ms(pages);
        duration = std::max(duration, std::accumulate(dwells.begin(), dwells.end(), 0));
        std::optional<int> remaining;
        if (preserve_paging && page_timer_.isActive()) {
            remaining = page_timer_.remainingTime();
        }
        stop_fade();
        pages_ = pages;
        page_index_ = index;
        page_dwells_ = dwells;
        page_indicator_->setText(page_dots(index, int(pages.size())));
        page_indicator_->show();
        page_timer_.start(remaining ? std::max(1, *remaining) : dwells[std::size_t(index)]);
    } else {
        // A sticky or button text shows its first page only.
        reset_paging();
    }
    body_->setText(page_text);

    if (title_first_) {
        int most = 1;
        for (const QString& page : pages) {
            most = std::max(most, line_count(page));
        }
        if (!locked_line_count_ || *locked_line_count_ < most) {
            locked_line_count_ = most;
        }
        body_->setFixedSize(bubble_label_size(metrics, pages, column, slack, base_column,
                                              *locked_line_count_ * metrics.line_spacing() + 2));
    } else {
        body_->setFixedSize(bubble_label_size(metrics, pages, column, slack));
    }
    subtitle_->setMaximumWidth(std::max(body_->width(), std::min(base_column, column)));
    return duration;
}

void PetSpeechBubble::layout_image(const QRect& anchor) {
    if (breath_shape()) {
        configure_breath_content(anchor);
        return;
    }
    layout_->setContentsMargins(13, 10, 13, 17);
    const double f = image_scale_;
    const QSize box(int(SELF_TALK_IMAGE_BOX_W * f), int(SELF_TALK_IMAGE_BOX_H * f));
    QSize fitted = image_.size().scaled(box, Qt::KeepAspectRatio);
    fitted = fitted.expandedTo(QSize(int(96 * f), int(64 * f)));
    body_->clear();
    body_->setFixedSize(fitted);
    body_->show();
}

int PetSpeechBubble::subtitle_reserve(int label_width, const QSize& canvas) {
    if (subtitle_->isHidden() || subtitle_->text().isEmpty()) {
        return 0;
    }
    const auto [left, right] = breath_subtitle_side_insets(canvas);
    subtitle_->setContentsMargins(left, 0, right, 0);
    subtitle_->setMaximumWidth(std::max(label_width, round_even(BUBBLE_TEXT_COLUMN * text_scale_)));
    int height = subtitle_->heightForWidth(label_width);
    if (height < 0) {
        height = subtitle_->sizeHint().height();
    }
    return std::max(0, layout_->spacing()) + height;
}

void PetSpeechBubble::configure_breath_content(const QRect& anchor) {
    const bool image = content_ == Content::Image;
    const double factor = image ? image_scale_ : text_scale_;
    const QSize base = breath_base_canvas(anchor, pet_scale_, factor);
    QSize canvas = breath_size_for_content(
        base, factor, image ? std::optional<QSize>(image_.size()) : std::nullopt,
        budget_length(normalize_bubble_text(raw_text_)));
    const bool with_subtitle = !image && !subtitle_->isHidden() && !subtitle_->text().isEmpty();
    std::optional<int> label_height;
    if (with_subtitle) {
        const BreathTextBox box = breath_size_for_subtitle(
            canvas, text_scale_, [this](int label_width, const QSize& size) {
                return subtitle_reserve(label_width, size);
            });
        canvas = box.canvas;
        label_height = box.label_height;
    }
    BubbleMargins m = image ? breath_image_margins(canvas) : breath_text_margins(canvas);
    int label_width = breath_label_width(canvas, m);
    if (!label_height) {
        label_height = std::max(BREATH_LABEL_MIN_H, canvas.height() - m.top - m.bottom -
                                                        subtitle_reserve(label_width, canvas));
    }
    if (!image) {
        // The box's corners would lie outside the rounded outline.
        body_->ensurePolished();
        const BreathTextFit fit = breath_text_fit_inside(
            canvas, *label_height, QtBubbleTextMetrics(body_->font()).line_spacing());
        m.left = fit.margins.left;
        m.right = fit.margins.right;
        label_width = std::max(1, canvas.width() - m.left - m.right);
        label_height = fit.label_height;
    }
    layout_->setContentsMargins(m.left, m.top, m.right, m.bottom);
    subtitle_->setMaximumWidth(std::max(label_width, round_even(BUBBLE_TEXT_COLUMN * text_scale_)));
    const auto [inset_left, inset_right] = breath_subtitle_side_insets(canvas);
    subtitle_->setContentsMargins(inset_left, 0, inset_right, 0);
    body_->setFixedSize(label_width, *label_height);
    setFixedSize(canvas);
    if (image) {
        body_->clear();
        body_->hide();
        return;
    }
    body_->show();
    body_->ensurePolished();
    const QtBubbleTextMetrics metrics(body_->font());
    const QString source = pages_.isEmpty() ? raw_text_ : pages_[page_index_];
    // No more lines than the box holds: the rest would be cut in half at
    // its edges.
    const int fitting = std::max(1, *label_height / std::max(1, metrics.line_spacing()));
    body_->setText(elide_bubble_text(metrics, source, label_width,
                                     std::min(bubble_max_lines(raw_text_, keep_breaks_), fitting),
                                     keep_breaks_));
}

}  // namespace pet::bubble
