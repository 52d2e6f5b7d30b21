#include <gtest/gtest.h>

#include "pet/base/data_dir.h"
#include "pet/media/character_manifest.h"
#include "tests/media/pack_fixture.h"
#include "tests/support/temp_data_dir.h"

namespace pet::media {
namespace {
namespace fs = std::filesystem;
using testing::write_text;

TEST(BodyBox, ConversionTable) {
    struct Case {
        const char* box;
        std::array<int, 2> canvas;
        std::optional<BodyBox> expected;
    };
    const std::vector<Case> cases = {
        {"[200, 100, 1000, 700]", {1280, 720}, BodyBox{100, 50, 500, 350}},
        {"[200, 100, 1000, 700]", {640, 360}, std::nullopt},            // x2 > 640
        {"[2.5, 3.5, 100, 101]", {640, 360}, BodyBox{2, 4, 100, 101}},  // halves to even
        {"[\" 10 \", \"20\", 30, 40]", {640, 360}, BodyBox{10, 20, 30, 40}},
        {"[10, 20, \"wide\", 40]", {640, 360}, std::nullopt},
        {"[10, 20, 30]", {640, 360}, std::nullopt},
        {"[30, 20, 10, 40]", {640, 360}, std::nullopt},
        {"[0, 0, 1, 1]", {1280, 720}, std::nullopt},  // collapses when scaled
        {"[true, 0, 10, 10]", {640, 360}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        EXPECT_EQ(body_box_from_manifest(json::parse(c.box), c.canvas), c.expected);
    }
}

TEST(BodyBox, PackCanvasComesFromTheIndexOfTheRoot) {
    pet::testing::TempDataDir data;
    const fs::path pack = data.root() / "hd" / "1.0-a-1280x720";
    testing::write_pack(pack, {{"待机", "idle", 1}}, {1280, 720});
    write_text(pack / "manifest.json", R"({"body_box": [200, 100, 1000, 700], "name": " 小猫 "})");
    EXPECT_EQ(pack_canvas(pack), (std::array<int, 2>{1280, 720}));
    EXPECT_EQ(character_body_box("hd", pack), (BodyBox{100, 50, 500, 350}));

    const fs::path plain = data.root() / "plain" / "videos";
    write_text(plain.parent_path() / "manifest.json", R"({"body_box": [200, 100, 1000, 700]})");
    EXPECT_EQ(pack_canvas(plain), (std::array<int, 2>{640, 360}));
    EXPECT_EQ(character_body_box("plain", plain), std::nullopt);
}

TEST(Manifest, CandidatesAndDisplayName) {
    pet::testing::TempDataDir data;
    const fs::path videos = data.root() / "c" / "videos";
    fs::create_directories(videos);
    // Not an object in the asset directory: the parent's manifest is used.
    write_text(videos / "manifest.json", "[1]");
    write_text(videos.parent_path() / "manifest.json", R"({"name": "外层"})");
    EXPECT_EQ(load_character_manifest("c", videos)->at("name"), "外层");
    // Broken JSON ends the search.
    write_text(videos / "manifest.json", "{broken");
    EXPECT_EQ(load_character_manifest("c", videos), std::nullopt);
}

TEST(Manifest, DisplayNameFallsBackToTheId) {
    pet::testing::TempDataDir data;
    const fs::path videos =
        data.config_home() / app_folder_name() / "characters" / "mimi" / "videos";
    fs::create_directories(videos);
    EXPECT_EQ(character_display_name("mimi"), "mimi");
    write_text(videos.parent_path() / "manifest.json", R"({"name": "  "})");
    EXPECT_EQ(character_display_name("mimi"), "mimi");
    write_text(videos.parent_path() / "manifest.json", R"({"name": " 咪咪 "})");
    EXPECT_EQ(character_display_name("mimi"), "咪咪");
}

}  // namespace
}  // namespace pet::media
