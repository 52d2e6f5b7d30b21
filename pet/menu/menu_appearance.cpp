#include "pet/menu/menu_appearance.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QtCore/QRegularExpression>
#include <QtGui/QColor>

#include "pet/menu/settings_darkness.h"

namespace pet::menu {
namespace {

const Json* field_of(const Json& record, const char* name) {
    if (!record.is_object()) {
        return nullptr;
    }
    const auto it = record.find(name);
    return it == record.end() ? nullptr : &*it;
}

QString text_field(const Json& record, const char* name) {
    const Json* value = field_of(record, name);
    if (!value || !value->is_string()) {
        return {};
    }
    return QString::fromStdString(value->get<std::string>());
}

// A finite, non-zero number, else nothing ("missing, empty or zero").
std::optional<double> number_field(const Json& record, const char* name) {
    const Json* value = field_of(record, name);
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    const double number = value->get<double>();
    if (!std::isfinite(number) || number == 0.0) {
        return std::nullopt;
    }
    return number;
}

int clamped_whole(const Json& record, const char* name, int fallback, int low, int high) {
    const auto number = number_field(record, name);
    if (!number) {
        return fallback;
    }
    return static_cast<int>(std::nearbyint(std::clamp(*number, double(low), double(high))));
}

}  // namespace

QString menu_theme(const Json& record) {
    const QString theme = text_field(record, "theme");
    return theme.isEmpty() ? QStringLiteral("system") : theme;
}

bool menu_theme_is_dark(const QString& theme, const QPalette& palette) {
    if (theme == QLatin1String("dark")) {
        return true;
    }
    return theme == QLatin1String("system") && palette_is_dark(palette);
}

QString menu_density(const Json& record) {
    const QString density = text_field(record, "density");
    return density.isEmpty() ? QStringLiteral("standard") : density;
}

DensitySpacing density_spacing(const QString& density) {
    if (density == QLatin1String("compact")) {
        return {2, 3};
    }
    if (density == QLatin1String("spacious")) {
        return {5, 6};
    }
    return {3, 4};
}

int menu_corner_radius(const Json& record) {
    return clamped_whole(record, "corner_radius", 12, 6, 18);
}

int menu_font_size(const Json& record) {
    return clamped_whole(record, "ui_font_size", 13, 10, 18);
}

bool menu_translucent(const Json& record) {
    const Json* value = field_of(record, "translucent");
    if (!value || value->is_null()) {
        return true;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    if (value->is_number()) {
        return value->get<double>() != 0.0;
    }
    return !value->is_string() || !value->get<std::string>().empty();
}

double menu_opacity(const Json& record) {
    const auto number = number_field(record, "opacity");
    return number ? std::clamp(*number, 0.72, 1.0) : 0.94;
}

int opacity_alpha(double opacity) {
    return static_cast<int>(std::nearbyint(opacity * 255.0));
}

QString style_sheet_safe_font_family(const QString& family) {
    static const QRegularExpression unsafe(QStringLiteral("[;{}\"\\\\\\r\\n\\x{2028}\\x{2029}]"));
    QString safe = family;
    safe.remove(unsafe);
    return safe.trimmed();
}

QString menu_font_family(const Json& record) {
    const QString requested = text_field(record, "ui_font");
    if (requested.isEmpty() || requested == QLatin1String("system")) {
        return {};
    }
    return style_sheet_safe_font_family(requested);
}

QString accepted_colour_text(const Json& record, const char* field, const char* fallback) {
    const QString text = text_field(record, field).trimmed();
    if (text.isEmpty() || !QColor::fromString(text).isValid()) {
        return QString::fromLatin1(fallback);
    }
    return text;
}

QString style_sheet_colour(const QString& accepted) {
    const QColor colour = QColor::fromString(accepted);
    if (colour.alpha() == 255) {
        return colour.name(QColor::HexRgb);
    }
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QString style_sheet_colour(const Json& record, const char* field, const char* fallback) {
    return style_sheet_colour(accepted_colour_text(record, field, fallback));
}

bool is_hex_rgb_colour(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return form.match(text).hasMatch();
}

}  // namespace pet::menu
