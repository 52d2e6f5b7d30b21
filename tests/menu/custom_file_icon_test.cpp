#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include "pet/menu/custom_file_icon.h"
#include "pet/menu/menu_host.h"
#include "pet/menu/pet_pixmap_icon.h"
#include "tests/menu/fake_menu_host.h"

namespace pet::menu {
namespace {

namespace fs = std::filesystem;

class CustomFileIcon : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    QString write_image(const QString& name, QSize size, const QColor& colour) const {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path(name), "PNG"));
        return path(name);
    }

    QString write_bytes(const QString& name, std::size_t count, char byte = 'x') const {
        std::ofstream(path(name).toStdString(), std::ios::binary) << std::string(count, byte);
        return path(name);
    }

    QTemporaryDir dir_;
};

TEST_F(CustomFileIcon, CheckNamesTheFirstProblemInOrder) {
    const QString png = write_image("picture.PNG", QSize(8, 8), Qt::red);
    // Padded to exactly the limit: a PNG reader ignores what follows IEND.
    fs::resize_file(png.toStdString(), CUSTOM_ICON_MAX_BYTES);
    const QString too_big = path("big.png");
    fs::copy_file(png.toStdString(), too_big.toStdString());
    fs::resize_file(too_big.toStdString(), CUSTOM_ICON_MAX_BYTES + 1);
    fs::create_directory(path("folder.png").toStdString());

    struct Case {
        QString path;
        QString error;
    };
    const Case cases[] = {
        {png, ""},
        {too_big, "图片文件不能超过 5 MB"},
        {path("missing.png"), "请选择存在的图片文件"},
        {path("folder.png"), "请选择存在的图片文件"},
        {QString(), "请选择存在的图片文件"},
        {write_bytes("notes.txt", 10), "仅支持 PNG、JPG、WebP、BMP、GIF 和 TIFF 图片"},
        {write_bytes("text.png", 100), "图片内容无效或无法解码"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(custom_icon_file_error(c.path), c.error) << c.path.toStdString();
    }
}

TEST(IconPlacement, ContainFitsInsideAndCoverFillsTheSquare) {
    struct Case {
        QSize image;
        int size;
        qreal ratio;
        IconFit fit;
        QSize scaled;
        QPoint offset;
    };
    const Case cases[] = {
        {{36, 24}, 18, 1.0, IconFit::Contain, {18, 12}, {0, 3}},
        {{36, 24}, 18, 1.0, IconFit::Cover, {27, 18}, {-4, 0}},
        {{24, 36}, 18, 1.5, IconFit::Contain, {18, 27}, {3, 0}},
        {{10, 10}, 18, 1.5, IconFit::Cover, {27, 27}, {0, 0}},
    };
    for (const Case& c : cases) {
        const IconPlacement placed = place_image_in_icon(c.image, c.size, c.ratio, c.fit);
        EXPECT_EQ(placed.scaled_pixels, c.scaled) << c.image.width() << "x" << c.image.height();
        EXPECT_EQ(placed.offset, c.offset);
    }
    EXPECT_EQ(icon_fit_from_display(" Cover "), IconFit::Cover);
    EXPECT_EQ(icon_fit_from_display("stretch"), IconFit::Contain);
}

TEST_F(CustomFileIcon, DrawsTheFileAndDecodesItOncePerVersion) {
    const QString file = write_image("wide.png", QSize(36, 24), Qt::red);
    QMenu menu;
    const Json contain = {{"path", file.toStdString()}, {"display", "contain"}};
    const QImage drawn = custom_file_menu_icon(&menu, contain).pixmap(18, 18).toImage();
    ASSERT_EQ(drawn.size(), QSize(18, 18));
    EXPECT_EQ(drawn.pixelColor(9, 1).alpha(), 0);
    EXPECT_EQ(drawn.pixelColor(9, 9).name(), "#ff0000");
    const QImage covered =
        custom_file_menu_icon(&menu, Json{{"path", file.toStdString()}, {"display", "cover"}})
            .pixmap(18, 18)
            .toImage();
    EXPECT_EQ(covered.pixelColor(9, 0).name(), "#ff0000");
    EXPECT_EQ(covered.pixelColor(0, 17).name(), "#ff0000");

    // Same path, size and modification time: the cached drawing is used,
    // the file is not read again.
    const auto stamp = fs::last_write_time(file.toStdString());
    const auto bytes = fs::file_size(file.toStdString());
    write_bytes("wide.png", bytes, '\0');
    fs::last_write_time(file.toStdString(), stamp);
    EXPECT_FALSE(custom_file_menu_icon(&menu, contain).isNull());
    // A new version is checked again, and refused.
    fs::last_write_time(file.toStdString(), stamp + std::chrono::seconds(5));
    EXPECT_TRUE(custom_file_menu_icon(&menu, contain).isNull());
    EXPECT_TRUE(
        custom_file_menu_icon(&menu, Json{{"path", path("none.png").toStdString()}}).isNull());
}

TEST(PetPixmapIcon, CropsTransparentMarginsBeforeFitting) {
    QImage picture(100, 100, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(QRect(40, 30, 20, 40), Qt::blue);
    painter.end();
    EXPECT_EQ(visible_pixel_box(picture), QRect(40, 30, 20, 40));

    QMenu menu;
    menu.setProperty("menuStyle", "modern");
    QPixmap source = QPixmap::fromImage(picture);
    source.setDevicePixelRatio(2.0);  // ignored
    const QImage icon = fitted_pet_pixmap_icon(&menu, source).pixmap(18, 18).toImage();
    ASSERT_EQ(icon.size(), QSize(18, 18));
    // 20x40 scaled to 18.72 high: the body fills the slot from top to bottom.
    EXPECT_EQ(icon.pixelColor(9, 0).name(), "#0000ff");
    EXPECT_EQ(icon.pixelColor(9, 17).name(), "#0000ff");
    EXPECT_EQ(icon.pixelColor(1, 9).alpha(), 0);
    EXPECT_TRUE(fitted_pet_pixmap_icon(&menu, QPixmap()).isNull());

    // The avatar asks for twice the slot's pixels, at least 32.
    testing::FakeMenuHost host;
    EXPECT_TRUE(pet_avatar_menu_icon(&menu, host).isNull());
    std::vector<int> asked;
    host.icon_pixmap = [&](int pixels) {
        asked.push_back(pixels);
        return QPixmap::fromImage(picture);
    };
    EXPECT_FALSE(pet_avatar_menu_icon(&menu, host).isNull());
    QWidget plain;
    pet_avatar_menu_icon(&plain, host);
    EXPECT_EQ(asked, (std::vector<int>{36, 32}));
}

}  // namespace
}  // namespace pet::menu
