#include "pet/menu/modern_menu_style.h"

#include <algorithm>

#include <QtCore/QJsonDocument>
#include <QtCore/QTimer>
#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include "pet/menu/menu_stylesheet.h"
#include "pet/platform/compositor_presence.h"

namespace pet::menu {
namespace {

QVariant record_variant(const Json& record) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(record.dump())).toVariant();
}

Json record_from_variant(const QVariant& value) {
    const QByteArray text = QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
    const Json record = Json::parse(text.toStdString(), nullptr, false);
    return record.is_object() ? record : Json::object();
}

bool record_is_empty(const Json& record) {
    return !record.is_object() || record.empty();
}

Json inherited_fields(const QWidget* parent) {
    const QString theme = parent->property(MODERN_THEME_PROPERTY).toString();
    const QString density = parent->property(MODERN_DENSITY_PROPERTY).toString();
    const QVariant radius = parent->property(MODERN_CORNER_RADIUS_PROPERTY);
    return Json{
        {"theme", theme.isEmpty() ? std::string("system") : theme.toStdString()},
        {"density", density.isEmpty() ? std::string("standard") : density.toStdString()},
        {"corner_radius", radius.isValid() ? radius.toInt() : 12},
    };
}

// Without a compositing manager an X11 window with an alpha channel shows
// black where it is transparent: the panel is drawn opaque instead.
bool translucency_available() {
    return platform::check_compositor().presence != platform::CompositorPresence::Missing;
}

}  // namespace

ModernHairlineBorder::ModernHairlineBorder(QMenu* menu) : QWidget(menu) {
    setObjectName(QStringLiteral("modernHairlineBorder"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void ModernHairlineBorder::paintEvent(QPaintEvent*) {
    const QWidget* menu = parentWidget();
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatioF());
    const qreal inset = 0.5 / ratio;
    const bool dark = menu && menu->property(MODERN_DARK_PROPERTY).toBool();
    const QVariant radius_value = menu ? menu->property(MODERN_CORNER_RADIUS_PROPERTY) : QVariant();
    const qreal radius = radius_value.isValid() ? radius_value.toReal() : 12.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(dark ? "#555555" : "#d8d8d8"), 1.0 / ratio));
    painter.drawRoundedRect(QRectF(inset, inset, width() - 2 * inset, height() - 2 * inset), radius,
                            radius);
}

QFont system_ui_font(int pixel_size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixel_size);
    font.setWeight(weight);
    return font;
}

void apply_modern_menu_style(QMenu* menu, const Json& appearance) {
    if (!menu) {
        return;
    }
    Json record = appearance.is_object() ? appearance : Json::object();
    if (record_is_empty(record) && menu->parentWidget()) {
        record = inherited_fields(menu->parentWidget());
    }
    const QString theme = menu_theme(record);
    const bool dark = menu_theme_is_dark(theme, menu->palette());
    const int radius = menu_corner_radius(record);

    menu->setObjectName(QLatin1String(MODERN_MENU_OBJECT_NAME));
    menu->setProperty(MENU_STYLE_PROPERTY, QStringLiteral("modern"));
    menu->setProperty(MODERN_THEME_PROPERTY, theme);
    menu->setProperty(MODERN_DENSITY_PROPERTY, menu_density(record));
    menu->setProperty(MODERN_CORNER_RADIUS_PROPERTY, radius);
    menu->setProperty(MODERN_APPEARANCE_PROPERTY, record_variant(record));
    menu->setProperty(MODERN_DARK_PROPERTY, dark);

    Json sheet_record = record;
    if (translucency_available()) {
        menu->setAttribute(Qt::WA_TranslucentBackground);
#if defined(Q_OS_WIN)
        menu->setWindowFlag(Qt::FramelessWindowHint);
#endif
    } else {
        sheet_record["translucent"] = false;
    }

    QFont font = system_ui_font(menu_font_size(record));
    const QString family = menu_font_family(record);
    if (!family.isEmpty()) {
        font.setFamily(family);
    }
    menu->setFont(font);
    menu->setStyleSheet(modern_menu_stylesheet(sheet_record, dark));

    // A menu styled twice keeps one border.
    auto* border = menu->findChild<ModernHairlineBorder*>(QString(), Qt::FindDirectChildrenOnly);
    if (!border) {
        border = new ModernHairlineBorder(menu);
        // The menu's final size is known only once it is about to show.
        QObject::connect(menu, &QMenu::aboutToShow, border, [menu, border] {
            QTimer::singleShot(0, menu, [menu, border] {
                border->setGeometry(menu->rect());
                border->show();
                border->raise();
            });
        });
    }
}

void inherit_menu_style(QWidget* parent, QMenu* submenu) {
    if (!submenu) {
        return;
    }
    Json record = Json::object();
    if (parent) {
        record = inherited_fields(parent);
        const Json parent_record = menu_appearance_of(parent);
        for (auto it = parent_record.begin(); it != parent_record.end(); ++it) {
            record[it.key()] = it.value();
        }
    } else {
        record = Json{{"theme", "system"}, {"density", "standard"}, {"corner_radius", 12}};
    }
    apply_modern_menu_style(submenu, record);
}

Json menu_appearance_of(const QWidget* menu) {
    if (!menu) {
        return Json::object();
    }
    return record_from_variant(menu->property(MODERN_APPEARANCE_PROPERTY));
}

}  // namespace pet::menu
