#include "pet/agent_link/pnpm_discovery.h"

#include <fstream>

#include <gtest/gtest.h>

#include "pet/agent_link/pnpm_runner.h"
#include "tests/agent_link/bridge_fixture.h"
#include "tests/support/captured_log.h"

namespace pet::agent_link {
namespace {

namespace fs = std::filesystem;
using testing::BridgeFixture;

class PnpmDiscovery : public BridgeFixture {
  protected:
    ~PnpmDiscovery() override { set_configured_pnpm_bin(""); }

    fs::path write(const fs::path& relative, const std::string& text) const {
        return data_.write_file(relative, text);
    }
};

TEST_F(PnpmDiscovery, WindowsLauncherInConfiguredFolderNamesTheEntryBesideIt) {
    offer_node();
    write("tools/pnpm.cmd",
          "@ECHO off\r\nSET dp0=%~dp0\r\n"
          "\"%_prog%\" \"%~dp0\\node_modules\\pnpm\\bin\\pnpm.cjs\" %*\r\n");
    const fs::path entry = write("tools/node_modules/pnpm/bin/pnpm.cjs", "// pnpm\n");
    set_configured_pnpm_bin("  " + (data_.root() / "tools").string() + " ");

    const PnpmRunner runner(tools());
    EXPECT_EQ(runner.pnpm_cli(), fs::canonical(entry));
    EXPECT_EQ(runner.pnpm_command(),
              (std::vector<std::string>{(bin_ / "node").string(), fs::canonical(entry).string()}));
}

TEST_F(PnpmDiscovery, UnusableSettingsWarnAndDiscoveryGoesOn) {
    offer_fake_pnpm();
    pet::testing::CapturedLog log;
    set_configured_pnpm_bin((data_.root() / "gone").string());
    NodeToolset tools = this->tools();
    tools.env.variables["KYV_PNPM_BIN"] = "~/also-gone";

    EXPECT_EQ(find_pnpm_cli(tools), bin_ / "pnpm");
    EXPECT_EQ(log.matching("config.pnpm_bin 指向的 pnpm 不可用，回落到自动发现: ",
                           pet::log::Level::Warning)
                  .size(),
              1u);
    EXPECT_EQ(log.count_containing("KYV_PNPM_BIN 指向的 pnpm 不可用，回落到自动发现: ~/also-gone"),
              1);
}

TEST_F(PnpmDiscovery, EntriesUnderPackageFoldersComeBeforeARunnableLauncher) {
    offer_fake_pnpm();
    // A version manager's installation named by NVM_DIR, as a login shell
    // would have it.
    const fs::path entry = write("nvm/v20.1.0/lib/node_modules/pnpm/bin/pnpm.cjs", "// pnpm\n");
    NodeToolset tools = this->tools();
    tools.env.variables["NVM_DIR"] = (data_.root() / "nvm").string();

    EXPECT_EQ(find_pnpm_cli(tools), entry);
    EXPECT_EQ(find_pnpm_cli(this->tools()), bin_ / "pnpm");
}

TEST_F(PnpmDiscovery, HintsResolveToWhatCanRun) {
    const fs::path launcher =
        write("hint/bin/pnpm", "#!/bin/sh\nexec node \"$basedir/../lib/pnpm.mjs\"\n");
    fs::permissions(launcher, fs::perms::owner_all);
    const fs::path mjs = write("hint/lib/pnpm.mjs", "");
    const fs::path bare = write("bare/pnpm", "#!/bin/sh\n");
    const fs::path dist = write("dist-only/pnpm/dist/pnpm.cjs", "");
    const fs::path plain_entry = write("plain/pnpm.js", "");
    write("cmd-only/pnpm.cmd", "@echo off\r\n");
    struct Case {
        fs::path hint;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {launcher, fs::canonical(mjs)},
        {data_.root() / "hint/bin", fs::canonical(mjs)},
        {bare, bare},
        {data_.root() / "dist-only", dist},
        {data_.root() / "plain", plain_entry},
        {plain_entry, plain_entry},
        // A Windows launcher naming no entry cannot run here.
        {data_.root() / "cmd-only", std::nullopt},
        {data_.root() / "cmd-only/pnpm.cmd", std::nullopt},
        {data_.root() / "missing", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint.string());
        EXPECT_EQ(resolve_cli_hint(c.hint, PackageTool::Pnpm), c.expected);
    }
}

TEST_F(PnpmDiscovery, NoPnpmNorNpmGivesTheHintAndStartsNothing) {
    offer_node();
    bool asked = false;
    const PnpmRunner runner(tools(), [&] { return asked = true; });

    const PnpmResult result = runner.run(make_profile("web", {{"name", "p"}}), {"add", "x"});

    EXPECT_EQ(result.exit_code, 127);
    EXPECT_EQ(result.output, PNPM_MISSING_HINT);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(pnpm_starts().empty());
    EXPECT_TRUE(npm_starts().empty());
}

TEST_F(PnpmDiscovery, WithoutNodeTheRunSaysSo) {
    const PnpmRunner runner(tools());
    const PnpmResult result = runner.run(make_profile("web", {{"name", "p"}}), {"install"});
    EXPECT_EQ(result.exit_code, 127);
    EXPECT_EQ(result.output, NODE_MISSING_TEXT);
}

TEST_F(PnpmDiscovery, NpmInstallsPnpmOnlyWhenTheUserAgrees) {
    offer_node();
    offer_fake("npm");
    offer_fake("npm-cli.js");
    make_profile("web", {{"name", "p"}});

    int refusals = 0;
    const PnpmRunner refused(tools(), [&] { return ++refusals, false; });
    EXPECT_EQ(refused.run(profile("web"), {"install"}).exit_code, 127);
    EXPECT_EQ(refused.run(profile("web"), {"install"}).exit_code, 127);
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(npm_starts().empty());

    const PnpmRunner agreed(tools(), [] { return true; });
    const PnpmResult result = agreed.run(profile("web"), {"install"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(npm_starts(), std::vector<std::string>{R"(["install","-g","pnpm"])"});
    ASSERT_EQ(pnpm_starts().size(), 1u);
    EXPECT_EQ(pnpm_starts()[0].cwd, profile("web").string());
}

TEST_F(PnpmDiscovery, ChildFailureAndOverrunReachTheCaller) {
    offer_fake_pnpm();
    const fs::path dir = make_profile("web", {{"name", "p"}});
    NodeToolset tools = this->tools();
    tools.env.variables["FAKE_PNPM_FAIL_IN"] = "web";
    const PnpmResult failed = PnpmRunner(tools).run(dir, {"install"});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_NE(failed.output.find("Progress: resolved 1"), std::string::npos);
    EXPECT_NE(failed.output.find("ERR_PNPM_FAKE 拒绝在此 profile 中运行"), std::string::npos);

    const fs::path slow = bin_ / "slow" / "pnpm";
    fs::create_directories(slow.parent_path());
    std::ofstream(slow) << "#!/bin/sh\nexec /bin/sleep 30\n";
    fs::permissions(slow, fs::perms::owner_all);
    set_configured_pnpm_bin(slow.string());
    const PnpmResult overran = PnpmRunner(this->tools(), {}, 0.3).run(dir, {"install"});
    EXPECT_EQ(overran.exit_code, -1);
    EXPECT_NE(overran.output.find("超时"), std::string::npos);
}

}  // namespace
}  // namespace pet::agent_link
