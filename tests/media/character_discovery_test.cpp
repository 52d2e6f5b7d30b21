#include <gtest/gtest.h>

#include "pet/base/data_dir.h"
#include "pet/base/logging.h"
#include "pet/base/program_assets.h"
#include "pet/media/catalogue.h"
#include "pet/media/character_discovery.h"
#include "pet/media/character_roots.h"
#include "pet/media/frameseq_location.h"
#include "pet/media/install_journal.h"
#include "pet/media/pack_checks.h"
#include "tests/media/pack_fixture.h"
#include "tests/support/own_character.h"
#include "tests/support/temp_data_dir.h"

namespace pet::media {
namespace {
namespace fs = std::filesystem;
using testing::write_text;

class CharacterDiscovery : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        previous_sink_ = log::set_sink([this](log::Level level, std::string_view message) {
            if (level == log::Level::Warning) {
                warnings_.emplace_back(message);
            }
        });
    }
    void TearDown() override { log::set_sink(previous_sink_); }

    fs::path user_root() const { return data_.config_home() / app_folder_name() / "characters"; }

    std::vector<std::string> warnings_;
    log::Sink previous_sink_;
};

TEST_F(CharacterDiscovery, UserRootFollowsXdgConfigHome) {
    EXPECT_EQ(user_characters_dir(), user_root());
    const auto roots = external_character_dirs();
    ASSERT_EQ(roots.size(), 3u);  // this build carries a variant name
    EXPECT_EQ(roots[1], user_root());
    EXPECT_EQ(roots[2], data_.config_home() / SHARED_APP_DIR_NAME / "characters");
}

TEST_F(CharacterDiscovery, BrokenActivePointersFallBackWithTheirWarning) {
    const fs::path folder = user_root() / "cat";
    testing::write_pack(folder / "1.0-a-640x360", testing::core_clips());
    fs::create_directories(folder / "videos");
    // The same pack with one core frame gone.
    testing::write_pack(folder / "2.0-a-640x360", testing::core_clips());
    fs::remove(folder / "2.0-a-640x360" / "clips" / "c1" / frame_file_name(2));

    struct Case {
        std::string pointer;
        std::string warning;  // empty: the pointer is accepted
    };
    const std::vector<Case> cases = {
        {R"({"use": ".."})", "活动包指针内容非法: '..'"},
        {R"({"use": "1.0-a-640x360/x"})", "活动包指针内容非法: '1.0-a-640x360/x'"},
        {R"({"use": "a\\b"})", "活动包指针内容非法: 'a\\\\b'"},
        {R"(["1.0-a-640x360"])", "活动包指针内容非法: None"},
        {R"({"use": )", "活动包指针不可读: " + (folder / "active.json").string()},
        {R"({"use": "9.9-none"})",
         "活动包指向的目录不存在或没有索引: " + (folder / "9.9-none").string()},
        {R"({"use": "2.0-a-640x360"})",
         "活动包不通过 core 闭包复核: " + (folder / "2.0-a-640x360").string()},
        {R"({"use": "1.0-a-640x360"})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        warnings_.clear();
        write_text(folder / "active.json", c.pointer);
        if (c.warning.empty()) {
            EXPECT_EQ(character_pack_active("cat"), folder / "1.0-a-640x360");
            EXPECT_EQ(resolve_character_video_dir("cat"), folder / "1.0-a-640x360");
            EXPECT_TRUE(warnings_.empty());
        } else {
            EXPECT_EQ(character_pack_active("cat"), std::nullopt);
            EXPECT_EQ(resolve_character_video_dir("cat"), folder / "videos");
            ASSERT_FALSE(warnings_.empty());
            EXPECT_EQ(warnings_.front(), c.warning);
        }
    }
}

TEST_F(CharacterDiscovery, SetActiveRefusesIncompleteCore) {
    const fs::path folder = user_root() / "cat";
    testing::write_pack(folder / "1.0-a-640x360", testing::core_clips());
    testing::write_pack(folder / "1.1-a-640x360", {{"待机", "idle"}});
    EXPECT_FALSE(set_active(folder / "1.1-a-640x360"));
    EXPECT_FALSE(fs::exists(folder / "active.json"));
    EXPECT_TRUE(set_active(folder / "1.0-a-640x360"));
    EXPECT_EQ(pet::testing::read_file(folder / "active.json"),
              "{\n  \"use\": \"1.0-a-640x360\"\n}");
    EXPECT_EQ(character_pack_active("cat"), folder / "1.0-a-640x360");
}

TEST_F(CharacterDiscovery, PackVersionOrder) {
    struct Case {
        std::string name;
        std::array<long long, 4> key;
    };
    const std::vector<Case> keys = {
        {"1.0-a-640x360", {1, 0, 0, 0}}, {"1.0.0-a-640x360", {1, 0, 0, 0}},
        {"2-x", {2, 0, 0, 0}},           {"1.10-x", {1, 10, 0, 0}},
        {"1.2.3.4.5-x", {1, 2, 3, 4}},   {"v1.x2-y", {0, 0, 0, 0}},
    };
    for (const Case& c : keys) {
        EXPECT_EQ(pack_version_key(c.name), c.key) << c.name;
    }

    const fs::path folder = user_root() / "cat";
    for (const char* name : {"1.0-a-640x360", "2-x", "1.0.0-a-640x360", "1.10-x", "3-no-journal"}) {
        fs::create_directories(folder / name);
        if (std::string(name) != "3-no-journal") {
            write_text(folder / name / JOURNAL_NAME, "{}");
        }
    }
    const std::vector<fs::path> expected = {folder / "2-x", folder / "1.10-x",
                                            folder / "1.0.0-a-640x360", folder / "1.0-a-640x360"};
    EXPECT_EQ(character_pack_pending_dirs("cat"), expected);
}

TEST_F(CharacterDiscovery, AvailableCharactersListsPlayableFoldersOnce) {
    write_text(user_root() / "zed" / "videos" / "idle" / "a.webm", "x");
    testing::write_pack(user_root() / "packed" / "1.0-a-640x360", testing::core_clips());
    fs::create_directories(user_root() / "empty" / "videos");
    write_text(user_root() / std::string(DEFAULT_CHARACTER) / "videos" / "b.gif", "x");
    write_text(
        data_.config_home() / SHARED_APP_DIR_NAME / "characters" / "old" / "videos" / "c.webm",
        "x");
    const std::vector<std::string> expected = {std::string(DEFAULT_CHARACTER), "packed", "zed",
                                               "old"};
    EXPECT_EQ(list_available_characters(), expected);
}

TEST_F(CharacterDiscovery, MissingEverywhereGivesTheBuiltInPath) {
    EXPECT_EQ(resolve_character_video_dir("nobody"), character_video_dir("nobody"));
    EXPECT_EQ(character_video_dir("nobody"), characters_dir() / "nobody" / "videos");
}

// A test that runs the built-in character gets a copy of its own: its
// frame sequences are converted beside the copy, never read from or
// written beside the checkout's videos, where other runs convert theirs.
TEST_F(CharacterDiscovery, AnOwnCopyOfTheBuiltInCharacterKeepsItsSequencesInTheTest) {
    const fs::path copy = pet::testing::own_builtin_character(data_);
    EXPECT_EQ(copy, user_root() / std::string(DEFAULT_CHARACTER));
    const fs::path videos = resolve_character_video_dir(DEFAULT_CHARACTER);
    EXPECT_EQ(videos, copy / "videos");
    EXPECT_FALSE(fs::exists(copy / "frameseq")) << "nothing converted elsewhere comes along";
    EXPECT_EQ(frameseq_root_for(videos), copy / "frameseq");
    std::size_t clips = 0;
    for (const auto& entry : fs::recursive_directory_iterator(videos)) {
        if (entry.path().extension() == ".webm") {
            // A symbolic link out of the character's folder would be refused.
            EXPECT_TRUE(!entry.is_symlink() && entry.is_regular_file()) << entry.path();
            ++clips;
        }
    }
    EXPECT_GT(clips, 0u);
    EXPECT_EQ(pet::testing::own_builtin_character(data_), copy) << "a second call adds nothing";

    // Removing a test's folder leaves the shipped files as they were.
    const fs::path shipped =
        pet::program_assets_dir() / "characters" / std::string(DEFAULT_CHARACTER) / "manifest.json";
    const fs::perms before = fs::status(shipped).permissions();
    {
        const pet::testing::TempDataDir other;
        pet::testing::own_builtin_character(other);
    }
    EXPECT_EQ(fs::status(shipped).permissions(), before);
}

}  // namespace
}  // namespace pet::media
