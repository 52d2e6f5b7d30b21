#include "pet/bubble/bubble_breath_layout.h"

#include <algorithm>
#include <cmath>

#include "pet/bubble/bubble_breath_geometry.h"
#include "pet/bubble/bubble_placement.h"
#include "pet/bubble/bubble_styles.h"
#include "pet/bubble/bubble_text_normalize.h"

namespace pet::bubble {

namespace {

int breath_height_for(int width) {
    return round_half_up(width * double(BREATH_REFERENCE_H) / BREATH_REFERENCE_W);
}

// The text box takes 95/195 of the canvas height.
constexpr double TEXT_BOX_SHARE = 95.0 / 195.0;

}  // namespace

BubbleMargins breath_text_margins(const QSize& canvas) {
    const double s = canvas.width() / double(BREATH_REFERENCE_W);
    return {round_even(28 * s), round_even(56 * s), round_even(52 * s), round_even(44 * s)};
}

BreathTextFit breath_text_fit_inside(const QSize& canvas, int label_height, int line_spacing) {
    const BubbleMargins base = breath_text_margins(canvas);
    // Room for the outline's stroke and the glyphs' soft edges.
    const int clearance =
        round_even(BREATH_TEXT_OUTLINE_CLEARANCE * canvas.width() / double(BREATH_REFERENCE_W));
    const int spacing = std::max(1, line_spacing);
    const int centre = base.top + label_height / 2;
    BreathTextFit best{base, label_height};
    int best_area = -1;
    for (int lines = std::max(1, label_height / spacing); lines >= 1; --lines) {
        const int height = std::min(label_height, lines * spacing);
        const int top = centre - height / 2;
        BubbleMargins m = base;
        for (const int row : {top, top + height / 2, top + height - 1}) {
            const auto chord = breath_chord_at(canvas, row);
            if (!chord) {
                m.left = m.right = canvas.width();  // the row misses the shape
                break;
            }
            m.left = std::max(m.left, chord->first + clearance);
            m.right = std::max(m.right, canvas.width() - chord->second + clearance);
        }
        const int width = canvas.width() - m.left - m.right;
        if (width > 0 && lines * width > best_area) {
            best_area = lines * width;
            best = {m, height};
        }
    }
    return best;
}

BubbleMargins breath_image_margins(const QSize& canvas) {
    return {round_even(0.15 * canvas.width()), round_even(0.16 * canvas.height()),
            round_even(0.20 * canvas.width()), round_even(0.18 * canvas.height())};
}

QSize breath_base_canvas(const QRect& anchor, std::optional<double> pet_scale,
                         double content_factor) {
    QSize base = pet_scale ? breath_bubble_size_for_scale(*pet_scale)
                           : breath_bubble_size_for_anchor(anchor);
    if (content_factor != 1.0) {
        base = QSize(int(base.width() * content_factor), int(base.height() * content_factor));
    }
    return base;
}

QSize breath_size_for_content(const QSize& base, double content_factor,
                              std::optional<QSize> image_size, int text_budget_length) {
    int width = base.width();
    if (image_size) {
        const QSizeF fit = image_size->isEmpty()
                               ? QSizeF(0, 0)
                               : QSizeF(*image_size).scaled(QSizeF(150, 122), Qt::KeepAspectRatio);
        width = std::max(width, int(std::ceil(fit.width() / 0.65)));
        width = std::max(width, int(std::ceil(fit.height() / 0.53625)));
    } else if (text_budget_length > 24) {
        width += std::min(104, int(std::ceil((text_budget_length - 24) / 8.0)) * 14);
    }
    width =
        std::max(base.width(), std::min(width, round_even(BREATH_CANVAS_MAX_W * content_factor)));
    return {width, breath_height_for(width)};
}

int breath_label_width(const QSize& canvas, const BubbleMargins& margins) {
    return std::max(BREATH_LABEL_MIN_W, canvas.width() - margins.left - margins.right);
}

int breath_label_height(const QSize& canvas, int reserve) {
    const BubbleMargins m = breath_text_margins(canvas);
    return std::max(BREATH_LABEL_MIN_H, canvas.height() - m.top - m.bottom - reserve);
}

BreathTextBox breath_size_for_subtitle(const QSize& canvas, double text_factor,
                                       const SubtitleReserve& reserve) {
    QSize size = canvas;
    for (int round = 0; round < 3; ++round) {
        const BubbleMargins m = breath_text_margins(size);
        const int inner = size.height() - m.top - m.bottom;
        const int taken = reserve(breath_label_width(size, m), size);
        const int label_height = std::max(BREATH_LABEL_MIN_H, inner - taken);
        if (label_height + taken <= inner) {
            return {size, label_height};
        }
        const int needed = int(std::ceil((label_height + taken) / TEXT_BOX_SHARE));
        const int width = std::max(
            size.width(),
            std::min(round_even(BREATH_CANVAS_MAX_W * text_factor),
                     round_even(needed * double(BREATH_REFERENCE_W) / BREATH_REFERENCE_H)));
        const QSize grown(width, breath_height_for(width));
        if (grown == size) {
            return {size, label_height};
        }
        size = grown;
    }
    // The last round grew the canvas: its text box is measured for it.
    const int taken = reserve(breath_label_width(size, breath_text_margins(size)), size);
    return {size, breath_label_height(size, taken)};
}

std::pair<int, int> breath_subtitle_side_insets(const QSize& canvas) {
    const BubbleMargins m = breath_text_margins(canvas);
    const int base =
        round_even(BREATH_SUBTITLE_SIDE_INSET * canvas.width() / double(BREATH_REFERENCE_W));
    const auto chord = breath_chord_at(canvas, canvas.height() - m.bottom);
    if (!chord) {
        return {base, base};
    }
    const int left =
        std::max(base, round_even(chord->first + BREATH_SUBTITLE_SIDE_CLEARANCE - m.left));
    const int right = std::max(base, round_even(canvas.width() - m.right -
                                                (chord->second - BREATH_SUBTITLE_SIDE_CLEARANCE)));
    return {left, right};
}

}  // namespace pet::bubble
