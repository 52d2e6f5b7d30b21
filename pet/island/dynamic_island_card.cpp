// The island's expanded card: opening and closing it, the texts and rows
// it shows, its measured size, the 1 s tick and the auto-collapse.
#include <QResizeEvent>
#include <QTextLayout>

#include <cmath>

#include "pet/island/dynamic_island.h"
#include "pet/island/island_card.h"
#include "pet/island/segments.h"

namespace pet::island {

namespace {

using json::Json;

QColor qcolor_of(const Rgba& c) {
    return QColor(c.r, c.g, c.b, c.a);
}

// Lines of the text wrapped at `width`, counted up to the card's two.
int wrapped_lines(const std::string& text, const QFont& font, int width) {
    QTextLayout layout(QString::fromStdString(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid() && lines < CARD_MESSAGE_LINES;
         line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return std::clamp(lines, 1, CARD_MESSAGE_LINES);
}

}  // namespace

void DynamicIsland::build_card() {
    card_ = new IslandCard(this);
    card_->set_dot_painter(
        [this](QPainter& painter, const QRectF& rect) { paint_status_dot(painter, rect); });
    const auto button = [this](void (IslandCard::*pressed)(), void (DynamicIsland::*signal)()) {
        connect(card_, pressed, this, [this, signal] {
            emit(this->*signal)();
            collapse_card(true);
        });
    };
    button(&IslandCard::toggle_pet_requested, &DynamicIsland::toggle_pet_requested);
    button(&IslandCard::open_chat_requested, &DynamicIsland::open_chat_requested);
    button(&IslandCard::open_settings_requested, &DynamicIsland::open_settings_requested);
    card_tick_.setInterval(CARD_TICK_MS);
    connect(&card_tick_, &QTimer::timeout, this, [this] { card_tick(); });
    auto_collapse_.setSingleShot(true);
    // A coarse timer may end the 15 s most of a second early.
    auto_collapse_.setTimerType(Qt::PreciseTimer);
    auto_collapse_.setInterval(CARD_AUTO_COLLAPSE_MS);
    connect(&auto_collapse_, &QTimer::timeout, this, [this] { collapse_card(true); });
    sync_card();
}

void DynamicIsland::expand_card() {
    if (mode_ == IslandMode::Expanded) {
        collapse_card(true);
        return;
    }
    dock_back_timer_.stop();
    mode_ = IslandMode::Expanded;
    hover_peek_ = false;
    hover_scaled_ = false;
    card_->show();
    sync_card();
    animate_to(target());
    if (!cursor_inside_) {
        auto_collapse_.start();
    }
    card_tick_.start();
    sync_sonar_ring();
    emit card_expanded();
}

void DynamicIsland::collapse_card(bool animate) {
    if (mode_ != IslandMode::Expanded) {
        return;
    }
    auto_collapse_.stop();
    card_tick_.stop();
    card_->hide();
    mode_ = dock_edge() != DockEdge::None ? IslandMode::Docked : IslandMode::Normal;
    hover_peek_ = false;
    if (animate) {
        animate_to(target());
    } else {
        geo_to_.reset();
        set_free_geometry(target());
        apply_fixed_size();
    }
    sync_sonar_ring();
}

void DynamicIsland::card_tick() {
    sync_card();
    resize_card_if_needed();
}

void DynamicIsland::resize_card_if_needed() {
    if (mode_ != IslandMode::Expanded || geo_to_) {
        return;
    }
    const QSize rest = rest_size();
    if (size() != rest) {
        set_free_geometry({x(), y(), rest.width(), rest.height()});
    }
    apply_fixed_size();
}

void DynamicIsland::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (card_) {
        card_->setGeometry(0, CAPSULE_HEIGHT, width(), std::max(0, height() - CAPSULE_HEIGHT));
    }
}

std::vector<std::string> DynamicIsland::card_metric_ids() const {
    return metric_ids();
}

std::map<std::string, std::string> DynamicIsland::card_unavailable() const {
    return metrics_ ? metrics_->unavailable_segments(metric_ids())
                    : std::map<std::string, std::string>();
}

CardSegmentContext DynamicIsland::card_context(const std::string& id) const {
    return metrics_ ? metrics_->card_context(id) : CardSegmentContext{};
}

void DynamicIsland::sync_card() {
    if (!card_) {
        return;
    }
    const IslandStyle look = style();
    const StylePalette palette = style_palette(look, opacity());
    const CardMetrics metrics{fonts_.metrics(FontLayer::Primary), fonts_.metrics(FontLayer::Value),
                              fonts_.metrics(FontLayer::Name), fonts_.metrics(FontLayer::Aux)};
    CardRowInputs inputs;
    inputs.metric_ids = card_metric_ids();
    inputs.composed = compose_row();
    inputs.unavailable = card_unavailable();
    inputs.folded = row_plan().folded;
    inputs.context = [this](const std::string& id) { return card_context(id); };
    inputs.now_s = now_s();

    CardView view;
    view.rows = card_metric_rows(inputs);
    view.geometry = card_widths(view.rows, capsule_width(), metrics);
    const std::string message = last_message_.empty() ? CARD_EMPTY_MESSAGE : last_message_;
    const int content = view.geometry.content_width;
    view.message_lines = wrapped_lines(message, fonts_.font(FontLayer::Aux), content);
    card_heights(view.geometry, view.rows.size(), view.message_lines, metrics);
    view.message = elide_to_width(message, 2 * content, metrics.aux);

    view.balance = balance_text_;
    view.tier = tier_text_;
    const DotStyle dot = status_dot_style();
    view.status = card_status_text(status_dot_state(), pet_visible_);
    view.status_color = QColor(QString::fromStdString(dot.color));
    view.pet_visible = pet_visible_;
    view.primary = qcolor_of(palette.primary);
    view.secondary = qcolor_of(palette.secondary);
    view.accent = QColor(QString::fromStdString(accent_hex()));
    view.divider = qcolor_of(divider_color(look));
    view.primary_font = fonts_.font(FontLayer::Primary);
    view.value_font = fonts_.font(FontLayer::Value);
    view.name_font = fonts_.font(FontLayer::Name);
    view.aux_font = fonts_.font(FontLayer::Aux);
    for (const CardMetricRow& row : view.rows) {
        std::optional<Rgba> alert;
        if (row.state == STATE_OK) {
            alert = alert_color(look, row.severity);
        }
        view.value_colors.push_back(alert                   ? qcolor_of(*alert)
                                    : row.state == STATE_OK ? view.primary
                                                            : view.secondary);
        view.signature += row.seg_id + '\x1e' + row.state + '\x1e' + row.note + '\x1f';
    }
    for (const FontKey& font : fonts_.fonts_key()) {
        for (const auto& entry : font) {
            view.signature += entry ? std::to_string(*entry) : "-";
            view.signature += ',';
        }
    }
    view.signature += std::to_string(view.geometry.width);
    card_->sync(view, metrics);
    card_size_ = QSize(view.geometry.width, view.geometry.height);
}

}  // namespace pet::island
