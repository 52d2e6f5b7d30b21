// Sizes of the breath style's content: the canvas grows with the text or
// image it holds and with a subtitle, always in the 240 : 195 ratio; the
// text box sits inside the outline by margins that scale with the canvas.
#pragma once

#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <utility>

namespace pet::bubble {

struct BubbleMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

BubbleMargins breath_text_margins(const QSize& canvas);
BubbleMargins breath_image_margins(const QSize& canvas);
// A text box inside the outline: the rounded shape is narrower at the top
// and bottom of the rectangular box the margins leave, so the box keeps its
// centre and takes the height (whole lines of `line_spacing`) and width
// that hold the most text with no corner outside. Only the side margins
// change; the box is centred in the height it had.
struct BreathTextFit {
    BubbleMargins margins;
    int label_height = 0;
};
BreathTextFit breath_text_fit_inside(const QSize& canvas, int label_height, int line_spacing);

// From the pet's scale when the host passed one, else from the anchor; a
// content factor other than 1.0 scales it.
QSize breath_base_canvas(const QRect& anchor, std::optional<double> pet_scale,
                         double content_factor);
// Wider for a long text (by its budget length) or a large image, at most
// round(320 x factor) and never below the base.
QSize breath_size_for_content(const QSize& base, double content_factor,
                              std::optional<QSize> image_size, int text_budget_length);

struct BreathTextBox {
    QSize canvas;
    int label_height = 0;
};
// The height a subtitle takes below a text box of a label width on a canvas.
using SubtitleReserve = std::function<int(int label_width, const QSize& canvas)>;
// The text box height of a canvas, less the subtitle's reserve.
int breath_label_height(const QSize& canvas, int reserve);
int breath_label_width(const QSize& canvas, const BubbleMargins& margins);
// Grows the canvas (in at most three rounds) until text box and subtitle
// fit its inner height.
BreathTextBox breath_size_for_subtitle(const QSize& canvas, double text_factor,
                                       const SubtitleReserve& reserve);

// Left and right insets that keep a subtitle's bottom line inside the
// outline.
std::pair<int, int> breath_subtitle_side_insets(const QSize& canvas);

}  // namespace pet::bubble
