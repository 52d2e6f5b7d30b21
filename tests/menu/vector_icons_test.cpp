#include <cmath>

#include <gtest/gtest.h>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include "pet/menu/icon_surface.h"
#include "pet/menu/vector_icon_figures.h"
#include "pet/menu/vector_icons.h"
#include "tests/support/virtual_desktop.h"

namespace pet::menu {
namespace {

// The darkest opaque colour drawn: the ink of a line icon.
QColor ink_of(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
    const QImage image =
        icon.pixmap(QSize(18, 18), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() == 255) {
                return image.pixelColor(x, y);
            }
        }
    }
    return {};
}

QImage figure_image(const QString& name, int size = 18, qreal ratio = 1.0) {
    return draw_vector_icon_pixmap(name, size, ratio, Qt::black).toImage();
}

// The share of ink that differs between two drawings of one size.
double alpha_difference(const QImage& a, const QImage& b) {
    double total = 0;
    double differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const int first = a.pixelColor(x, y).alpha();
            const int second = b.pixelColor(x, y).alpha();
            total += std::max(first, second);
            differing += std::abs(first - second);
        }
    }
    return total > 0 ? differing / total : 0.0;
}

TEST(VectorIcons, TheSetHasFiftySevenNamesAndSharedFiguresMatch) {
    EXPECT_EQ(vector_icon_names().size(), 57);
    EXPECT_EQ(QSet<QString>(vector_icon_names().begin(), vector_icon_names().end()).size(), 57);
    EXPECT_EQ(figure_image("exit"), figure_image("remove"));
    EXPECT_EQ(figure_image("edit"), figure_image("rename"));
    EXPECT_EQ(figure_image("speaker"), figure_image("music"));
    EXPECT_NE(figure_image("exit"), figure_image("add"));
    for (const char* unknown : {"quit", "default", "loading"}) {
        EXPECT_EQ(figure_image(unknown), figure_image("no-such-icon")) << unknown;
    }
    EXPECT_NE(figure_image("stop"), figure_image("no-such-icon"));
    // thumbs_down is thumbs_up mirrored top to bottom (up to how edges fall
    // on pixel centres).
    EXPECT_LT(alpha_difference(figure_image("thumbs_down", 16),
                               figure_image("thumbs_up", 16).mirrored(false, true)),
              0.05);
    EXPECT_GT(alpha_difference(figure_image("thumbs_down", 16), figure_image("thumbs_up", 16)),
              0.3);
}

TEST(VectorIcons, CanvasFollowsSizeAndPixelRatio) {
    struct Case {
        int size;
        qreal ratio;
        int pixels;
    };
    const Case cases[] = {{18, 1.5, 27}, {18, 0.0, 18}, {18, 1.0, 18}, {16, 1.25, 20}, {1, 0.3, 1}};
    for (const Case& c : cases) {
        const QPixmap pixmap = draw_vector_icon_pixmap("search", c.size, c.ratio, Qt::black);
        EXPECT_EQ(pixmap.width(), c.pixels) << c.size << " " << c.ratio;
        EXPECT_EQ(pixmap.height(), c.pixels);
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.ratio > 0 ? c.ratio : 1.0);
    }
}

TEST(VectorIcons, InkFollowsTheSurfaceSignals) {
    QMenu dark_menu;
    dark_menu.setProperty("menuStyle", "modern");
    dark_menu.setProperty("modernDark", true);
    QWidget inside(&dark_menu);
    EXPECT_EQ(ink_of(vector_menu_icon(&inside, "settings")).name(), "#d6d6d6");
    EXPECT_EQ(small_icon_size(&inside), 18);

    QMenu light_menu;
    light_menu.setProperty("menuStyle", "modern");
    EXPECT_EQ(ink_of(vector_menu_icon(&light_menu, "settings")).name(), "#595959");

    QWidget plain;
    QPalette palette = plain.palette();
    palette.setColor(QPalette::WindowText, QColor("#804020"));
    plain.setPalette(palette);
    EXPECT_EQ(ink_of(vector_widget_icon(&plain, "settings")).name(), "#804020");
    EXPECT_GE(small_icon_size(&plain), 12);
}

TEST(VectorIcons, SettingsSurfaceDarknessAndStateTints) {
    QPalette saved = QApplication::palette();
    QPalette dark_system = saved;
    dark_system.setColor(QPalette::Window, QColor("#202020"));
    QApplication::setPalette(dark_system);

    QDialog settings;
    settings.setProperty("menuStyle", "modern");
    settings.setProperty("modernStyle", true);
    QPushButton button(&settings);

    // No darkness signal: the settings window follows the (dark) system.
    QIcon icon = vector_widget_icon(&button, "save");
    EXPECT_EQ(ink_of(icon).name(), "#d6d6d6");
    EXPECT_EQ(ink_of(icon, QIcon::Selected).name(), "#0a84ff");
    EXPECT_EQ(ink_of(icon, QIcon::Disabled).name(), "#7e7e82");

    button.setProperty("settingsDark", false);
    icon = vector_widget_icon(&button, "save");
    EXPECT_EQ(ink_of(icon).name(), "#595959");
    EXPECT_EQ(ink_of(icon, QIcon::Selected).name(), "#0a7ae8");
    EXPECT_EQ(ink_of(icon, QIcon::Disabled).name(), "#a6a8ac");

    // modernDark true on the same widget is looked at first.
    button.setProperty("modernDark", true);
    EXPECT_EQ(ink_of(vector_widget_icon(&button, "save")).name(), "#d6d6d6");
    QApplication::setPalette(saved);

    // Outside the settings window a menu gets no state tints.
    QMenu menu;
    menu.setProperty("menuStyle", "modern");
    EXPECT_TRUE(vector_menu_icon(&menu, "save").availableSizes(QIcon::Selected).isEmpty());
    EXPECT_FALSE(vector_widget_icon(&button, "save").availableSizes(QIcon::Selected).isEmpty());
}

TEST(VectorIcons, RequestsAreRecordedOnWidgetsThatTakeIcons) {
    QDialog dialog;
    QPushButton button(&dialog);
    QLineEdit field(&dialog);
    QMenu menu;
    vector_widget_icon(&button, "add", 20);
    vector_menu_icon(&field, "search");
    vector_menu_icon(&menu, "search");
    vector_widget_icon(&dialog, "search");
    EXPECT_EQ(button.property(THEMED_ICON_REQUEST).toList(), (QVariantList{"add", 20}));
    EXPECT_EQ(field.property(THEMED_ICON_REQUEST).toList(),
              (QVariantList{"search", small_icon_size(&field)}));
    EXPECT_FALSE(menu.property(THEMED_ICON_REQUEST).isValid());
    EXPECT_FALSE(dialog.property(THEMED_ICON_REQUEST).isValid());
}

// Every figure, light and dark, at 1x and 1.5x: one sheet for a person to
// look at, and each drawing non-empty and inside its square.
TEST(VectorIcons, EveryIconDrawsInsideItsBoxOnTheIconSheet) {
    const QStringList names = vector_icon_names() + QStringList{QStringLiteral("unknown")};
    constexpr int SIZE = 18;
    constexpr int CELL = 40;
    const qreal ratios[] = {1.0, 1.5};
    const bool darks[] = {false, true};
    constexpr int LABEL = 110;
    QImage sheet(LABEL + CELL * 4, CELL * names.size(), QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter sheet_painter(&sheet);
    for (int row = 0; row < names.size(); ++row) {
        sheet_painter.drawText(QRect(4, row * CELL, LABEL - 8, CELL), Qt::AlignVCenter, names[row]);
    }
    for (int column = 0; column < 4; ++column) {
        const bool dark = darks[column / 2];
        const qreal ratio = ratios[column % 2];
        sheet_painter.fillRect(LABEL + column * CELL, 0, CELL, sheet.height(),
                               QColor(dark ? "#252525" : "#ffffff"));
        for (int row = 0; row < names.size(); ++row) {
            const QString& name = names[row];
            SCOPED_TRACE(name.toStdString() + (dark ? " dark " : " light ") +
                         std::to_string(ratio));
            const QColor ink(dark ? "#d6d6d6" : "#595959");
            const QPixmap icon = draw_vector_icon_pixmap(name, SIZE, ratio, ink);
            QImage actual = icon.toImage();
            actual.setDevicePixelRatio(1.0);  // at its real pixels
            sheet_painter.drawImage(LABEL + column * CELL + 6, row * CELL + 6, actual);

            // Drawn on a canvas with a margin, the ink stays inside the square.
            const int pixels = icon.width();
            const int margin = pixels / 2;
            QImage roomy(pixels + 2 * margin, pixels + 2 * margin, QImage::Format_ARGB32);
            roomy.fill(Qt::transparent);
            QPainter painter(&roomy);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(margin, margin);
            painter.scale(pixels / 16.0, pixels / 16.0);
            painter.setPen(QPen(ink, 1.35, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            draw_vector_icon_figure(painter, name);
            painter.end();
            QRect inked;
            for (int y = 0; y < roomy.height(); ++y) {
                for (int x = 0; x < roomy.width(); ++x) {
                    if (roomy.pixelColor(x, y).alpha() > 0) {
                        inked |= QRect(x, y, 1, 1);
                    }
                }
            }
            ASSERT_FALSE(inked.isEmpty());
            // The figures stay on the grid; only a stroke's outer half may
            // reach past it (the speaker's outer wave touches the edge).
            const int stroke = static_cast<int>(std::ceil(0.675 * pixels / 16.0)) + 1;
            EXPECT_TRUE(QRect(margin, margin, pixels, pixels)
                            .adjusted(-stroke, -stroke, stroke, stroke)
                            .contains(inked))
                << inked.x() - margin << "," << inked.y() - margin << " " << inked.width() << "x"
                << inked.height() << " in " << pixels;
        }
    }
    sheet_painter.end();
    const auto path = pet::testing::artifact_path("menu-vector-icons.png");
    EXPECT_TRUE(sheet.save(QString::fromStdString(path.string())));
}

}  // namespace
}  // namespace pet::menu
