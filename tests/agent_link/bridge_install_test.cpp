#include "pet/agent_link/bridge_install.h"

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

#include "pet/base/json_state_files.h"
#include "tests/agent_link/bridge_fixture.h"
#include "tests/support/captured_log.h"
#include "tests/support/poll_until.h"

namespace pet::agent_link {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::BridgeFixture;
using testing::plugin_manifest;

class BridgeInstall : public BridgeFixture {
  protected:
    std::string linked_spec() const { return "link:" + fs::canonical(plugin_).string(); }
    bool lists_plugin(const std::string& name) const {
        const Json manifest = manifest_of(name);
        const Json bundles = manifest["kyv"]["profile"]["bundles"];
        return manifest["dependencies"].contains("@kyv-pet/bridge") &&
               std::find(bundles.begin(), bundles.end(), Json("@kyv-pet/bridge")) != bundles.end();
    }
    int backup_count(const std::string& name) const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(profile(name))) {
            count += entry.path().filename().string().rfind(MANIFEST_BACKUP_PREFIX, 0) == 0;
        }
        return count;
    }
};

TEST_F(BridgeInstall, WithoutProfilesTheDefaultWebProfileIsMadeAndGetsThePlugin) {
    offer_fake_pnpm();

    const BridgeInstallResult result = installer().install_bridge();

    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "桥接插件已安装到 1 个 kyv 实例（web）");
    for (const char* file : {"package.json", "zuzazo.patch.yml", "pnpm-workspace.yaml"}) {
        EXPECT_TRUE(fs::is_regular_file(profile("web") / file)) << file;
    }
    ASSERT_EQ(pnpm_starts().size(), 1u);
    EXPECT_EQ(pnpm_starts()[0].argv,
              (std::vector<std::string>{"add", fs::canonical(plugin_).string()}));
    EXPECT_EQ(pnpm_starts()[0].cwd, profile("web").string());
    const Json manifest = manifest_of("web");
    EXPECT_EQ(manifest["dependencies"]["@kyv-pet/bridge"], linked_spec());
    EXPECT_EQ(manifest["kyv"]["profile"]["bundles"],
              Json::array({"@quorvel/kyv-base", "@quorvel/kyv-web-app", "@kyv-pet/bridge"}));
}

TEST_F(BridgeInstall, AFailingProfileDoesNotUndoAGoodOne) {
    offer_fake_pnpm();
    make_profile("bad", plugin_manifest({{"@kyv-pet/bridge", "link:/old/bridge"}}, Json::array()));
    make_profile("good", plugin_manifest(Json::object(), Json::array()));
    BridgeSetup setup = this->setup();
    setup.tools.env.variables["FAKE_PNPM_FAIL_IN"] = "bad";

    const BridgeInstallResult result = KyvBridgeInstaller(setup).install_bridge();

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(
        result.message.rfind("部分实例安装失败（已装成功的保持不动）——bad: pnpm refresh 失败 ", 0),
        0u)
        << result.message;
    EXPECT_NE(result.message.find("ERR_PNPM_FAKE 拒绝在此 profile 中运行"), std::string::npos);
    EXPECT_NE(
        result.message.find("；依赖路径缺失：@kyv-pet/bridge 指向不存在的路径：link:/old/bridge"),
        std::string::npos);
    EXPECT_EQ(result.message.find("good"), std::string::npos);
    EXPECT_TRUE(lists_plugin("good"));
    EXPECT_FALSE(lists_plugin("bad"));
}

TEST_F(BridgeInstall, NoPackageManagerIsReportedBeforeAnyProfileIsTouched) {
    EXPECT_EQ(installer().install_bridge().message, "找不到 node，请先安装 Node.js（需包含 npm）");
    offer_node();
    EXPECT_EQ(installer().install_bridge().message, PNPM_MISSING_HINT);
    EXPECT_FALSE(fs::exists(home_ / "profiles"));

    BridgeSetup setup = this->setup();
    setup.plugin_dir.reset();
    EXPECT_EQ(KyvBridgeInstaller(setup).install_bridge().message,
              "找不到内置桥接插件（integrations/kyv-pet-bridge）");
}

TEST_F(BridgeInstall, UninstallWithPnpmRemovesThePluginAndOnlyWhereListed) {
    offer_fake_pnpm();
    ASSERT_TRUE(installer().install_bridge().ok);
    make_profile("never",
                 plugin_manifest({{"left-pad", "^1"}}, Json::array({"@quorvel/kyv-base"})));
    const std::string never = pet::testing::read_file(profile("never") / "package.json");

    EXPECT_TRUE(installer().uninstall_bridge());

    ASSERT_EQ(pnpm_starts().size(), 2u);
    EXPECT_EQ(pnpm_starts()[1].argv, (std::vector<std::string>{"remove", "@kyv-pet/bridge"}));
    EXPECT_EQ(pnpm_starts()[1].cwd, profile("web").string());
    EXPECT_FALSE(manifest_of("web")["dependencies"].contains("@kyv-pet/bridge"));
    EXPECT_EQ(manifest_of("web")["kyv"]["profile"]["bundles"],
              Json::array({"@quorvel/kyv-base", "@quorvel/kyv-web-app"}));
    EXPECT_EQ(pet::testing::read_file(profile("never") / "package.json"), never);
    EXPECT_EQ(std::distance(fs::directory_iterator(profile("never")), fs::directory_iterator()), 1);
}

TEST_F(BridgeInstall, UninstallWithoutPnpmEditsTheManifestByHandAfterABackup) {
    make_profile("web", plugin_manifest({{"@kyv-pet/bridge", linked_spec()}, {"x", "^1"}},
                                        Json::array({"@quorvel/kyv-base", "@kyv-pet/bridge"})));
    fs::create_directories(profile("web") / "node_modules/@kyv-pet");
    fs::create_symlink(plugin_, profile("web") / "node_modules/@kyv-pet/bridge");
    offer_node();
    offer_fake("npm");
    offer_fake("npm-cli.js");
    BridgeSetup setup = this->setup();
    bool asked = false;
    setup.confirm_pnpm_download = [&] { return asked = true; };

    EXPECT_TRUE(KyvBridgeInstaller(setup).uninstall_bridge());

    EXPECT_FALSE(asked);
    EXPECT_TRUE(npm_starts().empty());
    EXPECT_EQ(manifest_of("web")["dependencies"], Json({{"x", "^1"}}));
    EXPECT_EQ(manifest_of("web")["kyv"]["profile"]["bundles"], Json::array({"@quorvel/kyv-base"}));
    EXPECT_EQ(backup_count("web"), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(profile("web") / "node_modules/@kyv-pet/bridge")));
}

TEST_F(BridgeInstall, AFailedWriteLeavesTheManifestAsItWas) {
    make_profile("web", plugin_manifest({{"@kyv-pet/bridge", linked_spec()}},
                                        Json::array({"@kyv-pet/bridge"})));
    const std::string before = pet::testing::read_file(profile("web") / "package.json");
    BridgeSetup setup = this->setup();
    setup.write_file = [](const fs::path&, const std::string&) {
        throw std::runtime_error("No space left on device");
    };
    pet::testing::CapturedLog log;

    EXPECT_FALSE(KyvBridgeInstaller(setup).uninstall_bridge());

    EXPECT_EQ(pet::testing::read_file(profile("web") / "package.json"), before);
    EXPECT_EQ(log.count_containing("卸载桥接插件写入失败: No space left on device"), 1);
    EXPECT_EQ(log.count_containing("卸载 KYV 桥接插件失败(web): package.json 手改失败"), 1);
}

TEST_F(BridgeInstall, StaleLinksAreThoseToAGoneOrOlderCopy) {
    data_.write_file("older/package.json", R"({"name": "@kyv-pet/bridge", "version": "0.12.9"})");
    data_.write_file("newer/package.json", R"({"name": "@kyv-pet/bridge", "version": "0.13.1"})");
    const struct {
        const char* profile;
        std::string spec;
        bool stale;
    } cases[] = {
        {"current", linked_spec(), false},
        {"deleted", "link:" + (data_.root() / "deleted").string(), true},
        {"older", "link:../../../older", true},
        // Another build of the pet made it; taking it back would only start
        // a tug of war at every start.
        {"newer", "link:../../../newer", false},
        {"registry", "^0.12.0", false},
    };
    for (const auto& c : cases) {
        make_profile(c.profile, plugin_manifest({{"@kyv-pet/bridge", c.spec}}, Json::array()));
    }
    make_profile("without", plugin_manifest({{"left-pad", "link:/gone"}}, Json::array()));

    std::vector<StaleLink> expected;
    for (const auto& c : cases) {
        if (c.stale) {
            expected.push_back({c.profile, c.spec});
        }
    }
    std::sort(expected.begin(), expected.end(),
              [](const StaleLink& a, const StaleLink& b) { return a.profile < b.profile; });
    EXPECT_EQ(installer().bridge_link_stale(), expected);
}

TEST_F(BridgeInstall, TheSelfCheckRefreshesStaleProfilesOnceAndNeverInstalls) {
    offer_fake_pnpm();
    make_profile("moved", plugin_manifest({{"@kyv-pet/bridge", "link:/deleted/build/bridge"}},
                                          Json::array()));
    make_profile("without", plugin_manifest(Json::object(), Json::array()));
    pet::testing::CapturedLog log;
    BridgeLinkSelfCheck check([this] { return installer(); });

    EXPECT_TRUE(check.schedule());
    EXPECT_FALSE(check.schedule());
    ASSERT_TRUE(check.join_for(60));

    EXPECT_EQ(log.count_containing("桥接 link 已刷新为当前构建: moved"), 1);
    ASSERT_EQ(pnpm_starts().size(), 1u);
    EXPECT_EQ(pnpm_starts()[0].cwd, profile("moved").string());
    EXPECT_TRUE(lists_plugin("moved"));
    EXPECT_EQ(manifest_of("moved")["dependencies"]["@kyv-pet/bridge"], linked_spec());
    EXPECT_FALSE(lists_plugin("without"));
    EXPECT_TRUE(installer().bridge_link_stale().empty());
}

TEST(BundledPlugin, TheProgramShipsThePluginsManifest) {
    const auto dir = bundled_plugin_dir();
    ASSERT_TRUE(dir.has_value());
    const JsonDictRead manifest = read_json_object(*dir / "package.json");
    ASSERT_TRUE(manifest.ok());
    EXPECT_EQ((*manifest.data)["name"], "@kyv-pet/bridge");
    EXPECT_TRUE((*manifest.data)["version"].is_string());
}

}  // namespace
}  // namespace pet::agent_link
