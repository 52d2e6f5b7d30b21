#include <gtest/gtest.h>

#include <map>

#include "pet/app/overlay_shell_adapter.h"
#include "pet/media/catalogue.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/temp_data_dir.h"

namespace pet::app {
namespace {

class OverlayPortTest : public testing::DataDirTest {
  protected:
    std::map<const media::ClipLibrary*, int> shutdowns;

    std::unique_ptr<OverlayShellAdapter> make_port() {
        overlay::OverlayShellOptions options;
        options.config_dir = data_.config_home();
        options.active_slots = {0};
        options.load_library = [](const std::string& id) {
            auto library = std::make_unique<testing::FakeClipLibrary>(id);
            library->add("idle", {QImage(media::CANVAS_W, media::CANVAS_H, QImage::Format_ARGB32)});
            return library;
        };
        options.library_ops.shutdown = [this](media::ClipLibrary& library) {
            ++shutdowns[&library];
        };
        return std::make_unique<OverlayShellAdapter>(
            std::make_unique<overlay::OverlayShell>(std::move(options)));
    }
};

TEST_F(OverlayPortTest, ThePortDrivesTheShellsPetsAndItsQuitRunsOnce) {
    ASSERT_TRUE(write_profile_settings(data_.config_home(), 0, {{"scale", 0.2}}).ok());
    auto port = make_port();
    OverlayShellPort& shell = *port;
    EXPECT_FALSE(shell.is_visible());
    shell.start();
    EXPECT_TRUE(shell.is_visible());
    EXPECT_FALSE(shell.visible_content_rect().isEmpty());
    EXPECT_DOUBLE_EQ(shell.scale(), 0.2);

    shell.spawn_pet();
    EXPECT_EQ(load_active_set(data_.config_home()).slot_list, (std::vector<int>{0, 1}));
    // The application's quit steps call the port, and aboutToQuit reaches the
    // shell's own handler as well: the work is done once.
    shell.on_about_to_quit();
    shell.on_about_to_quit();
    ASSERT_EQ(shutdowns.size(), 2u);
    for (const auto& [library, n] : shutdowns) {
        EXPECT_EQ(n, 1);
    }
    EXPECT_TRUE(read_slot_profile(data_.config_home(), 1).data.contains("rx"));
}

}  // namespace
}  // namespace pet::app
