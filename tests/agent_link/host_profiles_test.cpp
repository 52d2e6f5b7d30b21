#include "pet/agent_link/host_profiles.h"

#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/agent_link/bridge_fixture.h"

namespace pet::agent_link {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::BridgeFixture;
using testing::plugin_manifest;

class HostProfilesTest : public BridgeFixture {
  protected:
    std::vector<std::string> backups(const std::string& name) const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(profile(name))) {
            const std::string file = entry.path().filename().string();
            if (file.rfind(MANIFEST_BACKUP_PREFIX, 0) == 0) {
                found.push_back(file);
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Counts the manifest writes and makes each.
    HostProfiles counting(int& writes) const {
        return HostProfiles(home_, [&writes](const fs::path& path, const std::string& text) {
            ++writes;
            replace_file_keeping_mode(path, text);
        });
    }
};

TEST_F(HostProfilesTest, OnlyFoldersWithAManifestAreProfiles) {
    make_profile("zeta", {});
    make_profile("alpha", {});
    fs::create_directories(home_ / "profiles/node_modules/.pnpm");
    fs::create_directories(home_ / "profiles/empty");
    data_.write_file("kyv-home/profiles/package.json", "{}");

    EXPECT_EQ(HostProfiles(home_).real_profiles(),
              (std::vector<fs::path>{profile("alpha"), profile("zeta")}));
    EXPECT_TRUE(HostProfiles(data_.root() / "no-home").real_profiles().empty());
}

TEST_F(HostProfilesTest, TheBundleIsWrittenOnlyWhenItChanges) {
    make_profile("web", {{"name", "web"}, {"description", "配置"}});
    int writes = 0;
    const HostProfiles profiles = counting(writes);
    Json manifest = *profiles.read_manifest(profile("web"));

    EXPECT_TRUE(profiles.set_bundle(manifest, profile("web"), true));
    EXPECT_FALSE(profiles.set_bundle(manifest, profile("web"), true));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(pet::testing::read_file(profile("web") / "package.json"),
              "{\n  \"name\": \"web\",\n  \"description\": \"配置\",\n  \"kyv\": {\n"
              "    \"profile\": {\n      \"bundles\": [\n        \"@kyv-pet/bridge\"\n      ]\n"
              "    }\n  }\n}\n");

    EXPECT_TRUE(profiles.set_bundle(manifest, profile("web"), false));
    EXPECT_FALSE(profiles.set_bundle(manifest, profile("web"), false));
    Json bare = {{"name", "x"}};
    EXPECT_FALSE(profiles.set_bundle(bare, profile("web"), false));
    EXPECT_EQ(writes, 2);

    Json odd = {{"kyv", {{"profile", {{"bundles", "@kyv-pet/bridge"}}}}}};
    EXPECT_THROW(profiles.set_bundle(odd, profile("web"), true), std::runtime_error);
}

TEST_F(HostProfilesTest, ADefaultProfileNeverOverwritesWhatIsThere) {
    const HostProfiles profiles(home_);
    ASSERT_TRUE(profiles.ensure_profile(profile("web")));
    const Json manifest = manifest_of("web");
    EXPECT_EQ(manifest["name"], "kyv-profile-web");
    EXPECT_EQ(manifest["private"], true);
    EXPECT_EQ(manifest["kyv"]["profile"]["bundles"],
              Json::array({"@quorvel/kyv-base", "@quorvel/kyv-web-app"}));
    EXPECT_EQ(manifest["kyv"]["profile"]["patchReload"], "live");
    EXPECT_EQ(pet::testing::read_file(profile("web") / "pnpm-workspace.yaml"),
              "packages:\n  - .\n\nnodeLinker: hoisted\n");

    make_profile("own", {{"name", "mine"}});
    const std::string own = pet::testing::read_file(profile("own") / "package.json");
    ASSERT_TRUE(profiles.ensure_profile(profile("own")));
    EXPECT_EQ(pet::testing::read_file(profile("own") / "package.json"), own);
    EXPECT_TRUE(fs::is_regular_file(profile("own") / "zuzazo.patch.yml"));
    EXPECT_TRUE(fs::is_regular_file(profile("own") / "pnpm-workspace.yaml"));

    data_.write_file("blocked", "a file where the profiles folder belongs");
    EXPECT_FALSE(
        HostProfiles(data_.root() / "blocked").ensure_profile(data_.root() / "blocked/web"));
}

TEST_F(HostProfilesTest, BackupsKeepTheFiveNewestInTheOrderTheyWereMade) {
    make_profile("web", {{"name", "web"}});
    for (const char* old :
         {"20240101-000000", "20240101-000001", "20240102-120000", "20240103-000000",
          "20240104-000000", "20240105-000000", "20240106-000000"}) {
        data_.write_file("kyv-home/profiles/web/package.json.bak-" + std::string(old), "{}");
    }
    // Every edit within one second.
    const HostProfiles profiles(home_, replace_file_keeping_mode,
                                [] { return std::time_t(1900000000); });
    const fs::path first = profiles.backup_manifest(profile("web"));
    profiles.prune_backups(profile("web"));
    const fs::path second = profiles.backup_manifest(profile("web"));

    EXPECT_NE(first, second);
    const std::vector<std::string> kept = backups("web");
    ASSERT_EQ(kept.size(), 6u);
    EXPECT_EQ(kept.front(), "package.json.bak-20240103-000000");
    EXPECT_EQ(kept[4], first.filename().string());
    EXPECT_EQ(kept[5], second.filename().string());
    EXPECT_EQ(pet::testing::read_file(second),
              pet::testing::read_file(profile("web") / "package.json"));
}

TEST_F(HostProfilesTest, AReplacedManifestKeepsItsModeAndLeavesNoTemporaryFile) {
    make_profile("web", {{"name", "web"}});
    fs::permissions(profile("web") / "package.json", fs::perms(0640));

    HostProfiles(home_).write_manifest(profile("web"), {{"name", "edited"}});

    struct stat info {};
    ASSERT_EQ(::stat((profile("web") / "package.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(manifest_of("web")["name"], "edited");
    EXPECT_EQ(std::distance(fs::directory_iterator(profile("web")), fs::directory_iterator()), 1);
}

TEST_F(HostProfilesTest, HandRemovalKeepsEverythingElse) {
    make_profile("web", plugin_manifest({{"left-pad", "^1"}, {"@kyv-pet/bridge", "link:/old"}},
                                        {"@quorvel/kyv-base", "@kyv-pet/bridge"}));
    fs::create_directories(profile("web") / "node_modules/@kyv-pet");
    fs::create_symlink(data_.root() / "gone", profile("web") / "node_modules/@kyv-pet/bridge");
    const HostProfiles profiles(home_);

    const auto edited = profiles.uninstall_without_pnpm(profile("web"), manifest_of("web"));
    profiles.remove_linked_plugin_dir(profile("web"));

    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(manifest_of("web"), *edited);
    EXPECT_EQ((*edited)["dependencies"], Json({{"left-pad", "^1"}}));
    EXPECT_EQ((*edited)["kyv"]["profile"]["bundles"], Json::array({"@quorvel/kyv-base"}));
    EXPECT_EQ(backups("web").size(), 1u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(profile("web") / "node_modules/@kyv-pet/bridge")));

    // A real folder with content is not ours to delete.
    data_.write_file("kyv-home/profiles/web/node_modules/@kyv-pet/bridge/index.js", "");
    profiles.remove_linked_plugin_dir(profile("web"));
    EXPECT_TRUE(fs::exists(profile("web") / "node_modules/@kyv-pet/bridge/index.js"));
}

}  // namespace
}  // namespace pet::agent_link
