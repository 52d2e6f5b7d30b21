#include <gtest/gtest.h>

#include "pet/media/catalogue.h"
#include "pet/media/categories.h"

namespace pet::media {
namespace {

using Names = std::vector<std::string>;

Names builtin_names() {
    Names names;
    for (const AnimFile& file : anim_files()) {
        names.push_back(file.name);
    }
    return names;
}

// The recommended layout: each core pool in its folder, the rest in random.
FolderFiles recommended_folders() {
    FolderFiles folders = {{"idle", {std::string(IDLE)}},
                           {"turn", {std::string(TURN)}},
                           {"move", Names(MOVES.begin(), MOVES.end())},
                           {"click", Names(CLICKS.begin(), CLICKS.end())},
                           {"drag", {std::string(DRAG)}},
                           {"random", act_names()}};
    return folders;
}

TEST(BuildCategories, BuiltInNamesInRecommendedFolders) {
    const Categories c =
        build_categories(builtin_names(), std::nullopt, std::nullopt, recommended_folders());
    EXPECT_EQ(c.idle, "待机呼吸休闲");
    EXPECT_EQ(c.turn, "东张西望");
    EXPECT_EQ(c.moves, Names(MOVES.begin(), MOVES.end()));
    EXPECT_EQ(c.clicks, Names(CLICKS.begin(), CLICKS.end()));
    EXPECT_EQ(c.drag, "被鼠标拖拽悬空反馈");
    EXPECT_EQ(c.acts, act_names());
}

TEST(BuildCategories, FlatFolderTakesCorePoolsFromBuiltInsAndKeepsAllAsActs) {
    const Names names = builtin_names();
    const Categories c =
        build_categories(names, std::nullopt, std::nullopt, FolderFiles{{"", names}});
    EXPECT_EQ(c.idle, std::string(IDLE));
    EXPECT_EQ(c.turn, std::string(TURN));
    EXPECT_EQ(c.drag, std::string(DRAG));
    EXPECT_EQ(c.moves.size(), 3u);
    EXPECT_EQ(c.acts, names);  // core names included
}

TEST(BuildCategories, KeywordsManifestHintsAndInPlaceMoves) {
    const Names names = {"sit", "原地踏步", "快跑", "点击 A", "散步走"};
    // Keyword moves: "原地踏步" is set aside as an act.
    Categories c = build_categories(names);
    EXPECT_EQ(c.moves, (Names{"快跑", "散步走"}));
    EXPECT_EQ(c.acts.back(), "原地踏步");
    EXPECT_EQ(c.clicks, (Names{"点击 A"}));
    EXPECT_EQ(c.idle, "sit");  // no idle match: any one name

    // A manifest path resolves through its stem.
    const json::Json manifest = {{"clicks", "click/点击回应 - 开心跃动.webm"},
                                 {"idle", "sit"},
                                 {"moves", {"快跑", "nope", "快跑"}}};
    c = build_categories({"sit", "快跑", "点击回应 - 开心跃动"}, manifest);
    EXPECT_EQ(c.clicks, (Names{"点击回应 - 开心跃动"}));
    EXPECT_EQ(c.moves, (Names{"快跑"}));
    EXPECT_EQ(c.idle, "sit");
}

TEST(BuildCategories, NameToFolderMapAndLegacyIdleTurnFolder) {
    const FolderMap map = {{"呼吸", "idle_turn"}, {"看看", "idle_turn"}, {"x", "random"}};
    const Categories c = build_categories({"呼吸", "看看", "x"}, std::nullopt, map);
    EXPECT_EQ(c.idle, "呼吸");
    EXPECT_EQ(c.turn, "看看");  // the first other name of idle_turn
    EXPECT_EQ(c.acts, (Names{"x"}));
}

TEST(BuildCategories, NoNamesGivesTheEmptyRecord) {
    const Categories c = build_categories({});
    EXPECT_FALSE(c.idle || c.turn || c.drag);
    EXPECT_TRUE(c.idles.empty() && c.moves.empty() && c.acts.empty());
}

}  // namespace
}  // namespace pet::media
