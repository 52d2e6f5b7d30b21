#include <chrono>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "pet/base/cache_dir.h"
#include "pet/media/meta_cache.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_data_dir.h"

namespace pet::media {
namespace {
namespace fs = std::filesystem;
using json::Json;

// Waits for the go file, then saves its keys one after another into the
// shared cache of the per-user cache folder. The keys name an existing file
// (the first load drops members whose file is gone).
PET_TEST_CHILD(meta_saver) {
    const fs::path go = args.at(0);
    const std::string prefix = args.at(1);
    while (!fs::exists(go)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 25; ++i) {
        MetaFileCache::instance().save_entry(prefix + "|" + std::to_string(i) + "|1", 10 + i, 1.5);
    }
    return 0;
}

TEST(MetaFileCache, TwoProcessesSavingAtOnceKeepEachOthersMembers) {
    pet::testing::TempDataDir data;
    const fs::path go = data.root() / "go";
    const std::string a = data.write_file("v/a.webm", "a").string();
    const std::string b = data.write_file("v/b.webm", "b").string();
    auto first = pet::testing::ChildProcess::start("meta_saver", {go.string(), a});
    auto second = pet::testing::ChildProcess::start("meta_saver", {go.string(), b});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    data.write_file("go", "");
    ASSERT_EQ(first.wait_for(30.0), 0);
    ASSERT_EQ(second.wait_for(30.0), 0);

    const fs::path dir = cache_dir_path();
    EXPECT_EQ(dir.parent_path(), data.cache_home());
    struct stat info {};
    ASSERT_EQ(::lstat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const Json members = json::parse(pet::testing::read_file(dir / META_CACHE_FILE_NAME));
    EXPECT_EQ(members.size(), 50u);
    EXPECT_EQ(members[a + "|24|1"]["frames"], 34);
    EXPECT_EQ(members[b + "|0|1"]["duration"], 1.5);
}

TEST(MetaFileCache, LoadTrimsPrunesAndValidates) {
    pet::testing::TempDataDir data;
    const fs::path video = data.write_file("media/idle.webm", "x");
    const fs::path gone = data.root() / "media" / "gone.webm";
    const auto key = [&video](int i) { return video.string() + "|" + std::to_string(i) + "|1"; };
    // The full-size cache is loaded by meta_cache_bench.
    constexpr std::size_t LIMIT = 20;
    Json members = Json::object();
    for (int i = 0; i < static_cast<int>(LIMIT); ++i) {
        members[key(i)] = {{"frames", 1}, {"duration", 1.0}};
    }
    members[gone.string() + "|1|1"] = {{"frames", 48}, {"duration", 2.0}};
    const std::vector<Json> invalid = {
        {{"frames", 0}, {"duration", 2.0}},    {{"frames", 48}, {"duration", -1.0}},
        {{"frames", "48"}, {"duration", 2.0}}, {{"frames", 4.5}, {"duration", 2.0}},
        {{"frames", 1e12}, {"duration", 2.0}}, {{"frames", 48}},
    };
    for (std::size_t i = 0; i < invalid.size(); ++i) {
        members[key(100000 + static_cast<int>(i))] = invalid[i];
    }
    const fs::path file = data.write_file("cache/meta.json", json::dump_compact(members));

    MetaFileCache cache(file, LIMIT);
    const Json copy = cache.snapshot();
    // LIMIT + 7 members: the 7 oldest go, then the one whose file is gone.
    EXPECT_EQ(copy.size(), LIMIT - 1);
    EXPECT_FALSE(copy.contains(key(6)));
    EXPECT_EQ(cache.lookup(key(7)), (MetaPair{1, 1.0}));
    EXPECT_FALSE(copy.contains(gone.string() + "|1|1"));
    for (std::size_t i = 0; i < invalid.size(); ++i) {
        EXPECT_EQ(cache.lookup(key(100000 + static_cast<int>(i))), std::nullopt) << i;
    }

    // A save merges with the file as it is now, without the dead member,
    // on one line, within the member limit.
    cache.save_entry(video.string() + "|2|2", 24, 1.0);
    const std::string text = pet::testing::read_file(file);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const Json saved = json::parse(text);
    EXPECT_EQ(saved.size(), LIMIT);
    EXPECT_EQ(saved.begin().key(), key(7)) << "the oldest stay first";
    EXPECT_EQ(std::prev(saved.end()).key(), video.string() + "|2|2");
    EXPECT_FALSE(saved.contains(gone.string() + "|1|1"));
    EXPECT_EQ(cache.lookup(video.string() + "|2|2"), (MetaPair{24, 1.0}));
    EXPECT_TRUE(fs::exists(cache.lock_file()));
}

TEST(MetaFileCache, BrokenFileIsEmptyAndLinkedFolderIsRefused) {
    pet::testing::TempDataDir data;
    const fs::path file = data.write_file("c/meta.json", "{broken");
    MetaFileCache cache(file);
    EXPECT_TRUE(cache.snapshot().empty());
    cache.save_entry("/k", 3, 0.5);
    EXPECT_EQ(json::parse(pet::testing::read_file(file)).size(), 1u);
    // A key the file could not give back as itself is not saved.
    cache.save_entry("/k\xFF", 3, 0.5);
    EXPECT_EQ(json::parse(pet::testing::read_file(file)).size(), 1u);

    // A folder that is a link (or not ours) is not written into.
    fs::create_directories(data.root() / "real");
    fs::create_directory_symlink(data.root() / "real", data.root() / "linked");
    EXPECT_EQ(ensure_private_dir(data.root() / "linked"), std::nullopt);
    MetaFileCache linked(data.root() / "linked" / "meta.json");
    linked.save_entry("/k", 3, 0.5);
    EXPECT_FALSE(fs::exists(data.root() / "real" / "meta.json"));

    // A loose folder of ours is tightened.
    fs::create_directories(data.root() / "loose");
    fs::permissions(data.root() / "loose", fs::perms::all);
    ASSERT_TRUE(ensure_private_dir(data.root() / "loose"));
    EXPECT_EQ(fs::status(data.root() / "loose").permissions(), fs::perms::owner_all);
}

TEST(MetaMembers, KeepFileOrderAndFindEveryKeyAfterEachChange) {
    MetaMembers members(json::parse(R"({"a": 1, "b": 2, "c": 3, "a": 4})"));
    members.put("b", 20);  // a known key keeps its place
    members.put("d", 5);
    members.erase("a");
    members.erase("none");
    members.put("a", 6);  // back, now the newest
    EXPECT_EQ(json::dump_compact(members.to_json()), R"({"b": 20, "c": 3, "d": 5, "a": 6})");
    members.trim_oldest(2);
    EXPECT_EQ(json::dump_compact(members.to_json()), R"({"d": 5, "a": 6})");
    EXPECT_EQ(members.find("b"), nullptr);
    EXPECT_EQ(members.find("c"), nullptr);
    ASSERT_NE(members.find("a"), nullptr);
    EXPECT_EQ(*members.find("a"), 6);

    // Moved, the index still finds the members.
    MetaMembers moved = std::move(members);
    ASSERT_NE(moved.find("d"), nullptr);
    EXPECT_EQ(*moved.find("d"), 5);
    EXPECT_EQ(MetaMembers(json::parse("[1]")).size(), 0u);
}

TEST(MetaMemoryCache, KeepsPairsByKey) {
    MetaMemoryCache& cache = MetaMemoryCache::instance();
    cache.put("/memory/a|1|2", {48, 2.0});
    EXPECT_EQ(cache.get("/memory/a|1|2"), (MetaPair{48, 2.0}));
    EXPECT_EQ(cache.get("/memory/none"), std::nullopt);
}

}  // namespace
}  // namespace pet::media
