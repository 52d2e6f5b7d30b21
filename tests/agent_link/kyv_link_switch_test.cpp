// Switching the host's link on and off through the link manager: the
// consent box, the bridge install on its worker with the fake pnpm in a
// temporary host home, the bubbles, and the removal at switch-off.
#include <QString>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/agent_link/agent_link_manager.h"
#include "pet/agent_link/pnpm_discovery.h"
#include "pet/agent_link/pnpm_runner.h"
#include "pet/config/config.h"
#include "pet/dialogs/dialog_presenter.h"
#include "tests/agent_link/bridge_fixture.h"
#include "tests/agent_link/link_test_doubles.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/process_events_until.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_dialogs.h"

namespace pet::agent_link::testing {
namespace {

namespace fs = std::filesystem;
using json::Json;

const QString KYV = QStringLiteral("kyv");
constexpr int YES = 0;
constexpr int NO = 1;
const QString PENDING = QStringLiteral("bubble 正在安装 KYV 桥接插件…");
const QString SUCCESS = QStringLiteral("bubble KYV 桥接插件已装好，联动开启～");
const QString FAILED = QStringLiteral("bubble KYV 桥接插件安装失败：");

class KyvLinkSwitchTest : public BridgeFixture {
  protected:
    void SetUp() override {
        cfg_ = std::make_shared<Config>(data_.config_home(), std::string(),
                                        std::make_shared<pet::testing::FakeCredentialStore>());
    }
    void TearDown() override {
        if (manager_) {
            manager_->shutdown();
        }
    }

    void start_manager(const std::string& failing_profile = {},
                       const std::map<std::string, std::string>& pnpm_env = {}) {
        BridgeSetup bridge = setup();
        if (!failing_profile.empty()) {
            bridge.tools.env.variables["FAKE_PNPM_FAIL_IN"] = failing_profile;
        }
        bridge.tools.env.variables.insert(pnpm_env.begin(), pnpm_env.end());
        AgentLinkManagerDeps deps = pet::testing::recorded_manager_deps(surface_, cfg_, clock_);
        deps.bridge_setup = [bridge] { return bridge; };
        manager_ = std::make_unique<AgentLinkManager>(std::move(deps));
    }

    bool stored_on() const {
        const Json link = cfg_->get("agent_link", Json::object());
        return link.is_object() && link.value("kyv", false) == true;
    }
    std::vector<QString> bubbles() const { return surface_.bubbles(); }
    bool bubble_count_reaches(std::size_t n) {
        return pet::testing::process_events_until([&] { return bubbles().size() >= n; }, 60000);
    }

    pet::testing::ScopedEnv home_env_{"HOME", user_home_.string()};
    pet::testing::CapturedLog log_;
    test::ScriptedDialogs dialogs_;
    dialogs::ScopedDialogPresenter presenter_{dialogs_};
    std::shared_ptr<Config> cfg_;
    pet::testing::FakeClock clock_;
    pet::testing::RecordingLinkSurface surface_;
    std::unique_ptr<AgentLinkManager> manager_;
};

TEST_F(KyvLinkSwitchTest, RefusingTheConsentInstallsNothing) {
    offer_fake_pnpm();
    start_manager();
    dialogs_.box_answers = {NO};
    EXPECT_FALSE(manager_->set_enabled(KYV, true));
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].title, "开启 KYV 联动");
    EXPECT_EQ(dialogs_.boxes[0].text,
              "开启联动需要向 Lorvane 安装一个桥接小插件\n"
              "（把 KYV 的运行状态写到本地文件给桌宠读，仅本地、无网络）。\n\n"
              "是否允许一键安装？（关闭联动时会自动卸载）");
    // Closing the box is no consent either.
    EXPECT_FALSE(manager_->set_enabled(KYV, true));
    EXPECT_TRUE(pnpm_starts().empty());
    EXPECT_FALSE(fs::exists(home_));
    EXPECT_TRUE(bubbles().empty());
    EXPECT_FALSE(stored_on());
}

TEST_F(KyvLinkSwitchTest, AgreeingReturnsAtOnceAndTheLinkIsOnOnlyAfterTheInstall) {
    offer_fake_pnpm();
    start_manager();
    dialogs_.box_answers = {YES};
    EXPECT_FALSE(manager_->set_enabled(KYV, true));
    // The caller shows the switch off until the install has worked.
    EXPECT_FALSE(stored_on());
    EXPECT_EQ(bubbles(), std::vector<QString>{PENDING});

    ASSERT_TRUE(bubble_count_reaches(2));
    EXPECT_EQ(bubbles()[1], SUCCESS);
    EXPECT_TRUE(stored_on());
    EXPECT_EQ(dialogs_.boxes.size(), 1u);  // pnpm was there: no download question
    ASSERT_EQ(pnpm_starts().size(), 1u);
    EXPECT_EQ(pnpm_starts()[0].argv[0], "add");
    EXPECT_EQ(pnpm_starts()[0].cwd, profile("web").string());
    EXPECT_EQ(manifest_of("web")["kyv"]["profile"]["bundles"].back(), "@kyv-pet/bridge");
}

TEST_F(KyvLinkSwitchTest, TheConfiguredPnpmServesWhenNoneIsOnTheSearchPath) {
    const fs::path tools = data_.root() / "tools";
    fs::create_directories(tools);
    offer_fake_pnpm();
    fs::rename(bin_ / "pnpm", tools / "pnpm");
    cfg_->set("pnpm_bin", (tools / "pnpm").string());
    start_manager();
    dialogs_.box_answers = {YES};
    EXPECT_FALSE(manager_->set_enabled(KYV, true));

    const bool finished = bubble_count_reaches(2);
    // The setting is process-wide: the next test starts from none.
    set_configured_pnpm_bin("");
    ASSERT_TRUE(finished);
    EXPECT_EQ(bubbles()[1], SUCCESS);
    EXPECT_EQ(pnpm_starts().size(), 1u);
}

TEST_F(KyvLinkSwitchTest, AFailedInstallLeavesTheLinkOffAndSaysWhy) {
    offer_fake_pnpm();
    make_profile("web", plugin_manifest(Json::object(), Json::array()));
    start_manager("web");
    dialogs_.box_answers = {YES};
    EXPECT_FALSE(manager_->set_enabled(KYV, true));

    ASSERT_TRUE(bubble_count_reaches(2));
    EXPECT_TRUE(bubbles()[1].startsWith(FAILED + "部分实例安装失败（已装成功的保持不动）——web: "
                                                 "pnpm add 失败 "))
        << bubbles()[1].toStdString();
    EXPECT_TRUE(bubbles()[1].contains("ERR_PNPM_FAKE"));
    EXPECT_FALSE(stored_on());
}

TEST_F(KyvLinkSwitchTest, SwitchingOffDuringTheInstallDropsItsResultAndTakesOutWhatItAdded) {
    // The fake pnpm's add is held until the switch-off is through, so the
    // plug-in lands in the profile only after the removal was asked for.
    const fs::path release = data_.root() / "release-pnpm";
    offer_fake_pnpm();
    start_manager({}, {{"FAKE_PNPM_HOLD_UNTIL", release.string()}});
    dialogs_.box_answers = {YES};
    EXPECT_FALSE(manager_->set_enabled(KYV, true));
    ASSERT_TRUE(pet::testing::process_events_until([&] { return !pnpm_starts().empty(); }, 60000));
    EXPECT_TRUE(manager_->set_enabled(KYV, false));
    std::ofstream(release).flush();

    const auto plugin_gone = [&] {
        const std::vector<PnpmStart> starts = pnpm_starts();
        if (starts.empty() || starts.back().argv[0] != "remove") {
            return false;
        }
        // The fake pnpm writes the manifest in place: a read may meet it
        // half written.
        Json manifest =
            Json::parse(pet::testing::read_file(profile("web") / "package.json"), nullptr, false);
        if (manifest.is_discarded()) {
            return false;
        }
        const Json& bundles = manifest["kyv"]["profile"]["bundles"];
        return !manifest["dependencies"].contains("@kyv-pet/bridge") &&
               std::find(bundles.begin(), bundles.end(), "@kyv-pet/bridge") == bundles.end();
    };
    ASSERT_TRUE(pet::testing::process_events_until(plugin_gone, 60000));
    EXPECT_EQ(pnpm_starts()[0].argv[0], "add");
    EXPECT_EQ(log_.count_containing("KYV 桥接安装结果已过期，丢弃"), 1);
    pet::testing::process_events_until([] { return false; }, 100);
    EXPECT_EQ(bubbles(), std::vector<QString>{PENDING});
    EXPECT_FALSE(stored_on());
}

TEST_F(KyvLinkSwitchTest, SwitchingOnAgainDuringTheInstallKeepsThePlugin) {
    // The switch-off's removal was left to the first install; the newer
    // switch-on cancels it, and the second install reports on the plug-in.
    const fs::path release = data_.root() / "release-pnpm";
    offer_fake_pnpm();
    start_manager({}, {{"FAKE_PNPM_HOLD_UNTIL", release.string()}});
    dialogs_.box_answers = {YES, YES};
    EXPECT_FALSE(manager_->set_enabled(KYV, true));
    ASSERT_TRUE(pet::testing::process_events_until([&] { return !pnpm_starts().empty(); }, 60000));
    EXPECT_TRUE(manager_->set_enabled(KYV, false));
    EXPECT_FALSE(manager_->set_enabled(KYV, true));
    std::ofstream(release).flush();

    ASSERT_TRUE(bubble_count_reaches(3));
    EXPECT_EQ(bubbles(), (std::vector<QString>{PENDING, PENDING, SUCCESS}));
    EXPECT_TRUE(stored_on());
    for (const PnpmStart& start : pnpm_starts()) {
        EXPECT_EQ(start.argv[0], "add");
    }
    EXPECT_EQ(manifest_of("web")["kyv"]["profile"]["bundles"].back(), "@kyv-pet/bridge");
}

TEST_F(KyvLinkSwitchTest, WithoutPnpmTheDownloadIsAskedAndARefusalDownloadsNothing) {
    offer_fake("npm");
    offer_fake("npm-cli.js");
    offer_node();
    start_manager();
    dialogs_.box_answers = {YES, NO};
    EXPECT_FALSE(manager_->set_enabled(KYV, true));

    ASSERT_TRUE(bubble_count_reaches(2));
    ASSERT_EQ(dialogs_.boxes.size(), 2u);
    EXPECT_EQ(dialogs_.boxes[1].text, QString::fromUtf8(PNPM_DOWNLOAD_QUESTION));
    EXPECT_TRUE(npm_starts().empty());
    EXPECT_EQ(bubbles()[1], FAILED + QString::fromUtf8(PNPM_MISSING_HINT));
    EXPECT_FALSE(stored_on());
}

TEST_F(KyvLinkSwitchTest, SwitchingOffRemovesThePluginAndAFailedRemovalStillSwitchesOff) {
    struct Case {
        const char* failing_profile;
        bool failure_bubble;
    };
    for (const Case& c : {Case{"", false}, Case{"web", true}}) {
        SCOPED_TRACE(c.failing_profile);
        make_profile("web", plugin_manifest({{"@kyv-pet/bridge", "link:" + plugin_.string()}},
                                            Json::array({"@kyv-pet/bridge"})));
        offer_fake_pnpm();
        cfg_->set("agent_link", Json{{"kyv", true}});
        start_manager(c.failing_profile);
        surface_.calls.clear();

        EXPECT_TRUE(manager_->set_enabled(KYV, false));
        EXPECT_FALSE(stored_on());
        ASSERT_FALSE(pnpm_starts().empty());
        EXPECT_EQ(pnpm_starts().back().argv,
                  (std::vector<std::string>{"remove", "@kyv-pet/bridge"}));
        if (c.failure_bubble) {
            EXPECT_EQ(bubbles(), std::vector<QString>{"bubble KYV 桥接插件卸载未完全成功"});
        } else {
            EXPECT_TRUE(bubbles().empty());
            EXPECT_FALSE(manifest_of("web")["dependencies"].contains("@kyv-pet/bridge"));
        }
        manager_->shutdown();
        manager_.reset();
        fs::remove_all(home_);
        fs::remove(bin_ / "pnpm");
        fs::remove(pnpm_log_);
    }
}

}  // namespace
}  // namespace pet::agent_link::testing
