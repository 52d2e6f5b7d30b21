#include "pet/chat_windows/chat_background.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include "tests/support/scoped_env.h"

namespace pet::chat_windows {
namespace {

namespace fs = std::filesystem;

class BackgroundFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString();
        fs::create_directories(assets() / "chat");
        write_image(assets() / "chat" / "whale.jpg", 64, 36);
        write_image(root_ / "mine.png", 20, 10);
        std::ofstream(root_ / "broken.png") << "not a picture";
    }

    static void write_image(const fs::path& file, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor("#4a5fa8"));
        ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
    }

    fs::path assets() const { return root_ / "assets"; }

    QTemporaryDir dir_;
    fs::path root_;
};

TEST_F(BackgroundFiles, ResolvesBuiltinThemesAndImagePaths) {
    EXPECT_EQ(resolve_background_pixmap_in(assets(), "builtin:whale").size(), QSize(64, 36));
    EXPECT_EQ(resolve_background_pixmap_in(assets(), "  builtin:whale \n").size(), QSize(64, 36));
    EXPECT_EQ(resolve_background_pixmap_in(assets(), (root_ / "mine.png").string()).size(),
              QSize(20, 10));
    for (const std::string& value :
         {std::string(), std::string("   "), std::string("builtin:"), std::string("builtin:orca"),
          // a theme whose file is missing
          std::string("builtin:harbor"), (root_ / "broken.png").string(),
          (root_ / "missing.png").string(), root_.string()}) {
        SCOPED_TRACE(value);
        EXPECT_TRUE(resolve_background_pixmap_in(assets(), value).isNull());
    }
}

TEST_F(BackgroundFiles, ExpandsTheHomeFolder) {
    const pet::testing::ScopedEnv home("HOME", root_.string());
    EXPECT_EQ(resolve_background_pixmap_in(assets(), "~/mine.png").size(), QSize(20, 10));
}

}  // namespace
}  // namespace pet::chat_windows
