// The island draws everything itself: the docked strip, or the capsule
// with its content layer, a cached pixmap rebuilt only when something
// that changes its pixels changes. A change of the row's structure
// cross-fades the old layer out; a new minute or reading never fades.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "pet/base/logging.h"
#include "pet/base/text_chars.h"
#include "pet/island/dynamic_island.h"
#include "pet/island/segments.h"

namespace pet::island {

namespace {

using json::Json;

constexpr int BASELINE_Y = CAPSULE_HEIGHT / 2 + static_cast<int>(BASELINE_DY);

QColor qcolor(const Rgba& c) {
    return QColor(c.r, c.g, c.b, c.a);
}

QBrush background_brush(const std::vector<GradientStop>& stops, int height) {
    if (stops.size() == 1) {
        return QBrush(qcolor(stops.front().color));
    }
    QLinearGradient gradient(0, 0, 0, height);
    for (const GradientStop& stop : stops) {
        gradient.setColorAt(stop.position, qcolor(stop.color));
    }
    return QBrush(gradient);
}

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

std::string DynamicIsland::character_name() const {
    if (identity_provider_) {
        return identity_provider_();
    }
    return config_->character_display_name();
}

RowFonts DynamicIsland::row_fonts() {
    return {fonts_.metrics(FontLayer::Primary), fonts_.metrics(FontLayer::Value),
            fonts_.metrics(FontLayer::Label), fonts_.metrics(FontLayer::Name)};
}

int DynamicIsland::shrink_budget() const {
    const auto area = current_area();
    return area ? std::max(0, area->w - 2 * EDGE_MARGIN) : 0;
}

std::vector<InfoSeg> DynamicIsland::compose_row() {
    const VisibleParts shown = parts();
    if (!shown.info) {
        return {};
    }
    PrimaryInputs inputs;
    const Json mode = setting("info_mode", "time");
    inputs.mode = mode.is_string() ? mode.get<std::string>() : "time";
    const Json custom = setting("custom_text", "");
    inputs.custom_text = custom.is_string() ? custom.get<std::string>() : "";
    inputs.balance_text = balance_text_;
    inputs.tier_text = inputs.mode == "balance_tier" ? balance_tier_display_text() : tier_text_;
    inputs.clock_text = clock_();
    std::vector<InfoSeg> row{primary_segment(inputs)};
    for (InfoSeg& seg : metrics_->compose(metric_ids())) {
        row.push_back(std::move(seg));
    }
    return row;
}

const ShrinkPlan& DynamicIsland::row_plan() {
    const VisibleParts shown = parts();
    const std::vector<InfoSeg> row = compose_row();
    const RowFonts fonts = row_fonts();
    const std::string name =
        shown.name ? elide_to_width(character_name(), NAME_MAX_PX, fonts.name) : std::string();
    const int budget = shrink_budget();
    const PlanInputs inputs =
        make_plan_inputs(shown, name, fonts.name.horizontal_advance(name), row, fonts_.fonts_key(),
                         devicePixelRatioF(), budget);
    const std::string full_name = shown.name ? character_name() : std::string();
    return plan_cache_.plan(
        inputs, dragging_,
        [&] {
            return plan_info_row(row, lead_width(shown), trail_width(shown), full_name, budget,
                                 fonts, metrics_->oversize_extension_ids(row, fonts.value));
        },
        [this](const ShrinkPlan& plan) {
            // Folded segments stop sampling.
            metrics_->set_folded(plan.folded);
        });
}

int DynamicIsland::capsule_width() {
    return row_plan().width;
}

std::string DynamicIsland::icon_spec() const {
    const Json spec = setting("icon", "auto");
    const std::string text = spec.is_string() ? text::trimmed(spec.get<std::string>()) : "";
    return text.empty() ? "auto" : text;
}

void DynamicIsland::clear_icon_cache() {
    icon_ = QPixmap();
    icon_failed_ = false;
    ++icon_generation_;
    content_ = QPixmap();
    content_key_.clear();
}

QPixmap DynamicIsland::icon_pixmap() {
    const std::string spec = icon_spec();
    if (spec.rfind("img:", 0) == 0) {
        if (!icon_.isNull() || icon_failed_) {
            return icon_;
        }
        const std::string path = text::trimmed(spec.substr(4));
        QPixmap loaded(qtext(path));
        if (loaded.isNull()) {
            icon_failed_ = true;
            log::warning("灵动岛自定义图标加载失败：" + path);
            return {};
        }
        icon_ = loaded;
        ++icon_generation_;
        return icon_;
    }
    if (spec != "auto" || !icon_provider_) {
        return {};
    }
    if (!icon_.isNull()) {
        return icon_;
    }
    QPixmap image;
    try {
        image = icon_provider_();
    } catch (...) {
        log::warning("灵动岛头像回调失败");
        return {};
    }
    if (image.isNull()) {
        return {};
    }
    icon_ = image;
    ++icon_generation_;
    return icon_;
}

QPixmap DynamicIsland::icon_scaled(int logical_px) {
    const QPixmap image = icon_pixmap();
    if (image.isNull()) {
        return {};
    }
    const qreal ratio = devicePixelRatioF();
    const int edge = std::max(1, round_half_even(logical_px * ratio));
    QPixmap scaled = image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

std::string DynamicIsland::content_key(const std::vector<InfoSeg>& row, const ShrinkPlan& plan) {
    const VisibleParts shown = parts();
    const IslandStyle look = style();
    const StylePalette palette = style_palette(look, opacity());
    std::string key;
    const auto add = [&key](const std::string& part) {
        key += part;
        key += '\x1f';
    };
    add(std::to_string(shown.icon) + std::to_string(shown.name) + std::to_string(shown.info) +
        std::to_string(shown.status));
    const std::string spec = icon_spec();
    const bool text_icon = spec != "auto" && spec.rfind("img:", 0) != 0;
    add(shown.icon && text_icon ? first_code_points(spec, 8) : "");
    add(shown.name ? plan.name : "");
    for (const InfoSeg& seg : row) {
        add(seg.seg_id + "|" + seg.label + "|" + seg.text + "|" + seg.unit + "|" + seg.state + "|" +
            seg.severity + "|" + seg.box_text + "|" + std::to_string(seg.elide_px));
    }
    const Json accent = setting("accent", "blue");
    add(shown.icon ? accent_color(accent.is_string() ? accent.get<std::string>() : "") : "");
    add(style_word(look));
    add(shown.name ? color_name(palette.primary) : "");
    add(row.empty() ? "" : color_name(palette.primary) + color_name(palette.secondary));
    add(row.size() >= 2 ? color_name(divider_color(look)) : "");
    if (shown.status) {
        const DotStyle dot = status_dot_style();
        add(std::to_string(static_cast<int>(dot.shape)) + dot.color);
    } else {
        add("");
    }
    for (const FontKey& font : fonts_.fonts_key()) {
        for (const auto& entry : font) {
            key += entry ? std::to_string(*entry) : "-";
            key += ',';
        }
    }
    add(std::to_string(devicePixelRatioF()));
    add(std::to_string(width()));
    // The image as held now: a provider with no frame yet is asked again
    // only when the layer is rebuilt, never for a key.
    if (shown.icon && !icon_.isNull()) {
        add(std::to_string(icon_generation_));
    }
    return key;
}

QPixmap DynamicIsland::build_content_layer(const std::string& key, const std::vector<InfoSeg>& row,
                                           const ShrinkPlan& plan) {
    if (key == content_key_ && !content_.isNull()) {
        return content_;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap layer(std::max(1, round_half_even(width() * ratio)),
                  std::max(1, round_half_even(CAPSULE_HEIGHT * ratio)));
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const VisibleParts shown = parts();
    const IslandStyle look = style();
    const StylePalette palette = style_palette(look, opacity());
    const QColor primary = qcolor(palette.primary);
    const QColor secondary = qcolor(palette.secondary);
    double x = CONTENT_PAD_PX;

    if (shown.icon) {
        const QRectF circle(x, 9, ICON_PX, ICON_PX);
        const Json accent = setting("accent", "blue");
        painter.setPen(Qt::NoPen);
        painter.setBrush(
            QColor(qtext(accent_color(accent.is_string() ? accent.get<std::string>() : ""))));
        painter.drawEllipse(circle);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(qcolor(icon_ring_color(look)), 1.0));
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        const std::string spec = icon_spec();
        if (spec == "auto" || spec.rfind("img:", 0) == 0) {
            const QPixmap avatar = icon_scaled(ICON_PIXMAP_PX);
            if (!avatar.isNull()) {
                QPainterPath clip;
                clip.addEllipse(QRectF(x + 2, 11, ICON_PIXMAP_PX, ICON_PIXMAP_PX));
                painter.save();
                painter.setClipPath(clip);
                const QSizeF size = avatar.deviceIndependentSize();
                painter.drawPixmap(QPointF(x + 2 + (ICON_PIXMAP_PX - size.width()) / 2,
                                           11 + (ICON_PIXMAP_PX - size.height()) / 2),
                                   avatar);
                painter.restore();
            }
        } else {
            const QFontMetrics metrics(font());
            painter.setFont(font());
            painter.setPen(QColor(255, 255, 255));
            const int line = metrics.height();
            painter.drawText(QRectF(x, (CAPSULE_HEIGHT - line) / 2 - 1, ICON_PX, line),
                             Qt::AlignCenter, qtext(first_code_points(spec, 8)));
        }
        x += ICON_PX + ICON_GAP_PX;
    }
    if (shown.name && !plan.name.empty()) {
        painter.setFont(fonts_.font(FontLayer::Name));
        painter.setPen(primary);
        painter.drawText(QPointF(x, BASELINE_Y), qtext(plan.name));
        x += plan.name_w + NAME_GAP_PX;
    }
    const RowFonts fonts = row_fonts();
    for (const SegPlacement& place : place_info_segments(row, x, fonts)) {
        if (place.divider_x) {
            QLinearGradient fade(0, 15, 0, 15 + DIVIDER_H_PX);
            QColor line = qcolor(divider_color(look));
            QColor clear = line;
            clear.setAlpha(0);
            fade.setColorAt(0.0, clear);
            fade.setColorAt(0.3, line);
            fade.setColorAt(0.7, line);
            fade.setColorAt(1.0, clear);
            painter.fillRect(QRectF(*place.divider_x, 15, DIVIDER_W_PX, DIVIDER_H_PX), fade);
        }
        const InfoSeg& seg = place.seg;
        if (seg.kind == KIND_CHIP) {
            const double top = (CAPSULE_HEIGHT - CHIP_H_PX) / 2;
            painter.setPen(QPen(qcolor(divider_color(look)), 1.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(place.box_x, top, place.box_w, CHIP_H_PX),
                                    CHIP_RADIUS_PX, CHIP_RADIUS_PX);
            const QtTextMetrics& label = fonts_.metrics(FontLayer::Label);
            painter.setFont(fonts_.font(FontLayer::Label));
            painter.setPen(secondary);
            const double baseline =
                top + (CHIP_H_PX + label.qt().ascent() - label.qt().descent()) / 2.0;
            painter.drawText(QPointF(place.text_x(), baseline), qtext(place.text));
            const auto dot = alert_color(look, seg.severity);
            if (place.alert_dot_x && dot) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(qcolor(*dot));
                painter.drawEllipse(
                    QRectF(*place.alert_dot_x, 20, CHIP_ALERT_DOT_PX, CHIP_ALERT_DOT_PX));
            }
        } else {
            if (!seg.label.empty()) {
                painter.setFont(fonts_.font(FontLayer::Label));
                painter.setPen(secondary);
                painter.drawText(QPointF(place.label_x, BASELINE_Y), qtext(seg.label));
            }
            const bool is_primary = seg.kind == KIND_PRIMARY;
            QColor value =
                seg.state == STATE_OK ? (is_primary ? info_color(primary) : primary) : secondary;
            if (seg.state == STATE_OK) {
                if (const auto alert = alert_color(look, seg.severity)) {
                    value = qcolor(*alert);
                }
            }
            painter.setFont(fonts_.font(is_primary ? FontLayer::Primary : FontLayer::Value));
            painter.setPen(value);
            painter.drawText(QPointF(place.text_x(), BASELINE_Y), qtext(place.text));
            const std::string unit = place.unit_text();
            if (!unit.empty() && place.unit_x) {
                const Rgba base{value.red(), value.green(), value.blue(), value.alpha()};
                painter.setFont(fonts_.font(FontLayer::Label));
                painter.setPen(qcolor(unit_color(base)));
                painter.drawText(QPointF(*place.unit_x, BASELINE_Y), qtext(unit));
            }
        }
        x = place.right();
    }
    if (shown.status) {
        dot_rect_ = QRectF(x + STATUS_GAP_PX, 18, STATUS_DOT_PX, STATUS_DOT_PX);
        paint_status_dot(painter, *dot_rect_);
    } else {
        dot_rect_.reset();
    }
    painter.end();
    content_ = layer;
    content_key_ = key;
    return layer;
}

QPixmap DynamicIsland::content_layer() {
    const ShrinkPlan plan = row_plan();
    const std::vector<InfoSeg> row =
        apply_shrink(plan, compose_row(), fonts_.metrics(FontLayer::Primary));
    return build_content_layer(content_key(row, plan), row, plan);
}

void DynamicIsland::stop_content_fade() {
    fade_timer_.reset();
    fade_t_ = 1.0;
    fade_source_ = QPixmap();
    fade_masked_ = QPixmap();
    fade_masked_for_ = {0, 0};
}

void DynamicIsland::track_structure(const QPixmap& layer) {
    const std::string structure = plan_cache_.structure_key();
    if (!painted_structure_) {
        painted_structure_ = structure;
        return;
    }
    if (structure != *painted_structure_ && !dragging_ && !previous_layer_.isNull()) {
        stop_content_fade();
        fade_source_ = previous_layer_;
        fade_t_ = 0.0;
        fade_last_s_ = clock_s_.elapsed() / 1000.0;
        fade_timer_ = std::make_unique<QTimer>();
        fade_timer_->setInterval(CONTENT_FADE_TICK_MS);
        connect(fade_timer_.get(), &QTimer::timeout, this, [this] {
            const double now = clock_s_.elapsed() / 1000.0;
            fade_t_ += (now - fade_last_s_) * 1000.0 / CONTENT_FADE_MS;
            fade_last_s_ = now;
            if (fade_t_ >= 1.0) {
                // Deleting the timer inside its own signal is deferred.
                fade_timer_.release()->deleteLater();
                stop_content_fade();
            }
            update();
        });
        fade_timer_->start();
    }
    painted_structure_ = structure;
    (void)layer;
}

QPixmap DynamicIsland::masked_fade_source(const QPixmap& next) {
    const std::pair<qint64, qint64> pair{fade_source_.cacheKey(), next.cacheKey()};
    if (pair == fade_masked_for_ && !fade_masked_.isNull()) {
        return fade_masked_;
    }
    // The old layer stays only where the new one is fully transparent.
    QImage old = fade_source_.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage fresh = next.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < std::min(old.height(), fresh.height()); ++row) {
        auto* out = reinterpret_cast<QRgb*>(old.scanLine(row));
        const auto* in = reinterpret_cast<const QRgb*>(fresh.constScanLine(row));
        for (int col = 0; col < std::min(old.width(), fresh.width()); ++col) {
            if (in[col] != 0) {
                out[col] = 0;
            }
        }
    }
    fade_masked_ = QPixmap::fromImage(old);
    fade_masked_.setDevicePixelRatio(fade_source_.devicePixelRatio());
    fade_masked_for_ = pair;
    return fade_masked_;
}

void DynamicIsland::paint_strip(QPainter& painter) {
    const IslandStyle look = style();
    const double op = opacity();
    const QRectF whole(0, 0, width(), height());
    const double radius = std::min(width(), height()) / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(qcolor(strip_fill(look, op)));
    painter.drawRoundedRect(whole, radius, radius);
    const Json accent_key = setting("accent", "blue");
    QColor accent(qtext(accent_color(accent_key.is_string() ? accent_key.get<std::string>() : "")));
    accent.setAlpha(220);
    painter.setBrush(accent);
    const DockEdge edge = dock_edge();
    QRectF line;
    switch (edge) {
        case DockEdge::Top:
            line = QRectF(6, 0, width() - 12, 2);
            break;
        case DockEdge::Bottom:
            line = QRectF(6, height() - 2, width() - 12, 2);
            break;
        case DockEdge::Left:
            line = QRectF(0, 6, 2, height() - 12);
            break;
        default:
            line = QRectF(width() - 2, 6, 2, height() - 12);
            break;
    }
    painter.drawRoundedRect(line, 1, 1);
    if (edge == DockEdge::Left || edge == DockEdge::Right) {
        const QPixmap avatar = icon_scaled(ICON_STRIP_PX);
        const std::string spec = icon_spec();
        if (!avatar.isNull()) {
            const QSizeF size = avatar.deviceIndependentSize();
            painter.drawPixmap(QPointF((width() - size.width()) / 2, 8), avatar);
        } else if (spec != "auto" && spec.rfind("img:", 0) != 0) {
            QFont small = font();
            small.setPixelSize(11);
            painter.setFont(small);
            painter.setPen(qcolor(style_palette(look, op).primary));
            painter.drawText(QRectF(0, 8, width(), QFontMetrics(small).height()),
                             Qt::AlignHCenter | Qt::AlignTop, qtext(first_code_points(spec, 8)));
        }
        paint_status_dot(painter, QRectF((width() - 8) / 2, height() - 16, 8, 8));
    } else {
        paint_status_dot(painter, QRectF((width() - 8) / 2.0, (height() - 8) / 2.0, 8, 8));
    }
}

void DynamicIsland::paint_capsule(QPainter& painter) {
    const IslandStyle look = style();
    const StylePalette palette = style_palette(look, opacity());
    const bool expanded = mode_ == IslandMode::Expanded;
    const RectF shape = squished_capsule_rect(width(), motion_.squish(), expanded);
    const QRectF rect(shape.x, shape.y, shape.w, shape.h);
    painter.setPen(Qt::NoPen);
    if (expanded) {
        paint_card_panel(painter);
    }
    const struct {
        double inset, drop;
        int alpha;
    } shadows[] = {{1.0, 1.0, 28}, {2.0, 2.5, 16}, {3.0, 4.0, 8}};
    for (const auto& layer : shadows) {
        if (expanded) {
            break;
        }
        painter.setBrush(QColor(0, 0, 0, layer.alpha));
        painter.drawRoundedRect(rect.adjusted(layer.inset, 1, -layer.inset, layer.drop),
                                shape.radius, shape.radius);
    }
    painter.setBrush(background_brush(palette.background, height()));
    painter.drawRoundedRect(rect, shape.radius, shape.radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(qcolor(capsule_outline_color(look)), 1.0));
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), shape.radius - 0.5,
                            shape.radius - 0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(rect, shape.radius, shape.radius);
    if (const int sheen = sheen_alpha(look); sheen != 0) {
        const QRectF band(rect.x(), rect.y() + 3, rect.width(), rect.height() * 0.42 - 3);
        QLinearGradient gradient(0, band.top(), 0, band.bottom());
        gradient.setColorAt(0, QColor(255, 255, 255, sheen));
        gradient.setColorAt(1, QColor(255, 255, 255, 0));
        painter.save();
        painter.setClipPath(capsule);
        painter.fillRect(band, gradient);
        painter.restore();
    }
    const QPixmap layer = content_layer();
    track_structure(layer);
    if (fade_t_ < 1.0 && !fade_source_.isNull()) {
        painter.save();
        painter.setClipPath(capsule);
        painter.setOpacity(1.0 - fade_t_);
        painter.drawPixmap(0, 0, masked_fade_source(layer));
        painter.restore();
    }
    painter.drawPixmap(0, 0, layer);
    previous_layer_ = layer;
    const double inset = 1.5;
    const QRectF bevel = rect.adjusted(inset, inset, -inset, -inset);
    const double bevel_radius = std::max(0.0, shape.radius - inset);
    const double half = rect.y() + rect.height() / 2;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setClipRect(QRectF(0, 0, width(), half));
    painter.setPen(QPen(qcolor(bevel_highlight(look)), 1.0));
    painter.drawRoundedRect(bevel, bevel_radius, bevel_radius);
    painter.setClipRect(QRectF(0, half, width(), height() - half));
    painter.setPen(QPen(qcolor(bevel_shadow(look)), 1.0));
    painter.drawRoundedRect(bevel, bevel_radius, bevel_radius);
    painter.restore();
    paint_sonar_ring(painter);
}

void DynamicIsland::paint_card_panel(QPainter& painter) {
    const IslandStyle look = style();
    const StylePalette palette = style_palette(look, opacity());
    const QRectF panel(0, 0, width(), height());
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawRoundedRect(panel.translated(0, 2), 18, 18);
    painter.setBrush(background_brush(readable_card_background(palette.background), height()));
    painter.drawRoundedRect(panel, 18, 18);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(qcolor(keyline_color(look)), 1.0));
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 17.5, 17.5);
    painter.restore();
}

void DynamicIsland::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    apply_motion_transform(painter);
    if (strip_hidden()) {
        paint_strip(painter);
    } else {
        paint_capsule(painter);
    }
}

}  // namespace pet::island
