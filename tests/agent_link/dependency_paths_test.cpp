#include "pet/agent_link/dependency_paths.h"

#include <chrono>

#include <gtest/gtest.h>

#include "pet/agent_link/host_profiles.h"
#include "pet/agent_link/pnpm_runner.h"
#include "tests/agent_link/bridge_fixture.h"

namespace pet::agent_link {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::BridgeFixture;

class DependencySpecs : public BridgeFixture {};

TEST_F(DependencySpecs, OnlyLocalSpecsNameAPath) {
    const fs::path profile = data_.root() / "p";
    fs::create_directories(profile);
    struct Case {
        std::string spec;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"^1.2.3", std::nullopt},
        {"workspace:*", std::nullopt},
        {"github:x/y", std::nullopt},
        {"GIT+https://x/y.git", std::nullopt},
        {"  ", std::nullopt},
        {"link:", std::nullopt},
        {"link:../bridge", data_.root() / "bridge"},
        {"FILE:./vendor/x.tgz", profile / "vendor/x.tgz"},
        {" ../a/./b ", data_.root() / "a/b"},
        {"/opt/kyv%20pet/bridge", "/opt/kyv pet/bridge"},
        {"file:file:///srv/bridge", "/srv/bridge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const auto target = path_spec_target(c.spec, profile);
        if (c.expected) {
            ASSERT_TRUE(target.has_value());
            EXPECT_EQ(*target, fs::weakly_canonical(*c.expected));
        } else {
            EXPECT_EQ(target, std::nullopt);
        }
    }
}

TEST_F(DependencySpecs, ARenamedBuildFolderIsFoundUnderTheNewestSibling) {
    const fs::path old_dir = data_.root() / "work/build-old/integrations/kyv-pet-bridge";
    for (const char* dir : {"work/build-a/integrations/kyv-pet-bridge",
                            "work/build-b/integrations/kyv-pet-bridge", "work/build-c/other"}) {
        fs::create_directories(data_.root() / dir);
    }
    // The older of the two candidates by modification time.
    fs::last_write_time(data_.root() / "work/build-b/integrations/kyv-pet-bridge",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));

    EXPECT_EQ(suggest_path_replacement(old_dir),
              data_.root() / "work/build-a/integrations/kyv-pet-bridge");
    EXPECT_EQ(suggest_path_replacement(old_dir, /*max_ancestors=*/1), std::nullopt);
    EXPECT_EQ(suggest_path_replacement(data_.root() / "nowhere/at/all"), std::nullopt);
}

TEST_F(DependencySpecs, HintNamesTwoFindingsAndCountsTheRest) {
    data_.write_file("vendor/kyv-pet-bridge-0.13.6.tgz", "tgz");
    data_.write_file("vendor/kyv-pet-bridge-0.9.1.tgz", "tgz");
    const fs::path dir = make_profile("web", {});
    const Json manifest = {{"dependencies",
                            {{"@kyv-pet/bridge", "link:../../../vendor/kyv-pet-bridge-0.12.80.tgz"},
                             {"left-pad", "^1.0.0"},
                             {"a", "file:../gone-a"},
                             {"b", "../gone-b"},
                             {"c", "/gone-c"}}}};

    const fs::path suggestion = data_.root() / "vendor/kyv-pet-bridge-0.13.6.tgz";
    EXPECT_EQ(dependency_spec_hint(dir, manifest),
              "；依赖路径缺失：@kyv-pet/bridge 指向不存在的路径：link:../../../vendor/"
              "kyv-pet-bridge-0.12.80.tgz（疑似应改为 " +
                  fs::canonical(suggestion).string() +
                  "）；a 指向不存在的路径：file:../gone-a（另有 2 条同类问题）");
    EXPECT_EQ(dependency_spec_hint(dir, {{"dependencies", {{"x", "^2"}}}}), "");
}

TEST_F(DependencySpecs, AFailedRunRepairsOnlyThePluginsEntryAndRetriesOnce) {
    offer_fake_pnpm();
    data_.write_file("vendor/kyv-pet-bridge-0.13.6.tgz", "tgz");
    const std::string old_spec = "link:../../../vendor/kyv-pet-bridge-0.12.80.tgz";
    make_profile("web",
                 {{"name", "web"},
                  {"dependencies", {{"@kyv-pet/bridge", old_spec}, {"tool", "workspace:*"}}}});
    const HostProfiles profiles(home_);

    const PnpmResult result =
        PnpmRunner(tools()).run_repairing_specs(profiles, profile("web"), {"install"});

    const std::string new_spec =
        "link:" + fs::canonical(data_.root() / "vendor/kyv-pet-bridge-0.13.6.tgz").string();
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.repairs,
              std::vector<std::string>{"@kyv-pet/bridge: " + old_spec + " → " + new_spec});
    EXPECT_EQ(pnpm_starts().size(), 2u);
    const Json manifest = manifest_of("web");
    EXPECT_EQ(manifest["dependencies"]["@kyv-pet/bridge"], new_spec);
    EXPECT_EQ(manifest["dependencies"]["tool"], "workspace:*");
    ASSERT_EQ(profiles.real_profiles().size(), 1u);
    int backups = 0;
    for (const auto& entry : fs::directory_iterator(profile("web"))) {
        backups += entry.path().filename().string().rfind("package.json.bak-", 0) == 0;
    }
    EXPECT_EQ(backups, 1);
}

TEST_F(DependencySpecs, AnotherDependencysGuessOnlyGoesIntoTheText) {
    offer_fake_pnpm();
    data_.write_file("vendor/tool-2.0.0.tgz", "tgz");
    const std::string spec = "link:../../../vendor/tool-1.0.0.tgz";
    make_profile("web", {{"dependencies", {{"tool", spec}}}});
    const std::string before = pet::testing::read_file(profile("web") / "package.json");

    const PnpmResult result =
        PnpmRunner(tools()).run_repairing_specs(HostProfiles(home_), profile("web"), {"install"});

    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.repairs.empty());
    EXPECT_EQ(pnpm_starts().size(), 1u);
    EXPECT_EQ(pet::testing::read_file(profile("web") / "package.json"), before);
    EXPECT_NE(dependency_spec_hint(profile("web"), manifest_of("web")).find("疑似应改为"),
              std::string::npos);
}

}  // namespace
}  // namespace pet::agent_link
