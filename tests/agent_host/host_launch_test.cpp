// Starting the host's web service with the fake tool on a private search
// path: the start, the reuse, the `--no-open` knowledge and its cache, the
// cancel after the slow search, and the login start that never runs the
// package runner.
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pet/base/json_state_files.h"
#include "tests/agent_host/host_fixture.h"
#include "tests/support/poll_until.h"

namespace pet::agent_host {
namespace {

namespace fs = std::filesystem;
using testing::HostFixture;

bool has(const std::vector<std::string>& run, const std::string& word) {
    return std::find(run.begin(), run.end(), word) != run.end();
}

class HostLaunch : public HostFixture {};

TEST_F(HostLaunch, AServiceStartedWithNoOpenIsReusedAndTheBrowserOpensOnceItAnswers) {
    install_fake_kyv();
    LaunchRequest web;
    web.target = "web";
    const LaunchResult started = launcher().launch(web);
    EXPECT_EQ(status_word(started.status), "started");
    EXPECT_EQ(started.info, service_address(port_));
    ASSERT_TRUE(pet::testing::poll_until([&] { return browser_urls().size() == 1; }, 60.0));
    EXPECT_EQ(browser_urls().front(), service_address(port_));
    const auto runs = tool_runs();
    ASSERT_EQ(runs.size(), 3u);  // version, help, service
    EXPECT_EQ(runs[2], (std::vector<std::string>{"web", "--host", "127.0.0.1", "--port",
                                                 std::to_string(port_), "--no-open"}));
    ASSERT_EQ(launcher().self_launched_pids().size(), 1u);

    // The second start finds it: nothing runs, the browser is sent there.
    const LaunchResult again = launcher().launch(web);
    EXPECT_EQ(status_word(again.status), "already");
    EXPECT_EQ(tool_runs().size(), 3u);
    EXPECT_EQ(browser_urls().size(), 2u);

    // The service target never opens a browser.
    LaunchRequest service;
    service.target = " AUTO ";
    EXPECT_EQ(status_word(launcher().launch(service).status), "already");
    EXPECT_EQ(browser_urls().size(), 2u);
}

TEST_F(HostLaunch, AToolWithoutNoOpenGetsNoOptionAndTheLauncherOpensNoBrowser) {
    install_fake_kyv();
    env_.variables["FAKE_KYV_OLD_HELP"] = "1";
    LaunchRequest web;
    web.target = "web";
    EXPECT_EQ(status_word(launcher().launch(web).status), "started");
    ASSERT_TRUE(pet::testing::poll_until([&] { return launcher().is_running(port_); }, 60.0));
    const auto runs = tool_runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FALSE(has(runs[2], "--no-open"));
    EXPECT_TRUE(launcher().join_watchers(5.0));
    EXPECT_TRUE(browser_urls().empty());
}

TEST_F(HostLaunch, TheNoOpenAnswerIsProbedOncePerVersionAndALateCancelStartsNothing) {
    install_fake_kyv();
    const fs::path cache = data_.root() / "config" / PROBE_CACHE_FILE_NAME;
    struct Step {
        const char* version;
        int help_probes_after;
    };
    // Each step is a fresh pet process (a new launcher) on the same disk.
    const Step steps[] = {{"1.0.0", 1}, {"1.0.0", 1}, {"2.0.0", 2}, {"2.0.0", 2}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.version);
        end_leftovers();
        env_.variables["FAKE_KYV_VERSION"] = step.version;
        LaunchRequest request;
        request.cancelled = [] { return true; };
        EXPECT_EQ(status_word(launcher().launch(request).status), "aborted");
        EXPECT_EQ(count_runs("web", "--help"), step.help_probes_after);
        const JsonDictRead stored = read_json_object(cache);
        ASSERT_TRUE(stored.ok());
        EXPECT_EQ((*stored.data)["version"], step.version);
        EXPECT_EQ((*stored.data)["no_open"], true);
        EXPECT_EQ((*stored.data)["cmd"], json::Json::array({(bin_ / "kyv").string()}));
    }
    EXPECT_EQ(count_runs("web", "--host"), 0);
    EXPECT_TRUE(launcher().self_launched_pids().empty());
}

TEST_F(HostLaunch, AProbeThatTimesOutReusesAnOlderVersionsAnswerAndLeavesTheCacheAlone) {
    install_fake_kyv();
    const fs::path cache = data_.root() / "config" / PROBE_CACHE_FILE_NAME;
    const std::string older = "{\"cmd\": [\"" + (bin_ / "kyv").string() +
                              "\"], \"version\": \"0.9.0\", \"no_open\": true}";
    data_.write_file("config/" + std::string(PROBE_CACHE_FILE_NAME), older);
    env_.variables["FAKE_KYV_HELP_DELAY"] = "60";
    timings_.help_probe = 1.0;
    EXPECT_EQ(status_word(launcher().launch({}).status), "started");
    ASSERT_TRUE(pet::testing::poll_until([&] { return count_runs("web", "--host") == 1; }, 60.0));
    const auto runs = tool_runs();
    EXPECT_TRUE(has(runs.back(), "--no-open")) << nlohmann::json(runs).dump();
    EXPECT_EQ(pet::testing::read_file(cache), older);
}

TEST_F(HostLaunch, TheLoginStartNeverRunsThePackageRunnerTheMenuStartDoes) {
    const fs::path npx_log = data_.root() / "npx.log";
    // Quick answers to the probes; a start is recorded and then waits.
    install_script("npx",
                   "case \"$*\" in *--version) echo 1.0.0; exit 0;; *--help) exit 0;; esac\n"
                   "echo \"$@\" >> '" +
                       npx_log.string() + "'\nexec sleep 60");
    LaunchRequest login;
    login.target = "auto";
    login.open_browser = false;
    login.allow_package_runner = false;
    EXPECT_EQ(status_word(launcher().launch(login).status), "not-found");
    EXPECT_FALSE(fs::exists(npx_log));

    LaunchRequest menu;
    menu.target = "web";
    EXPECT_EQ(status_word(launcher().launch(menu).status), "started");
    ASSERT_TRUE(pet::testing::poll_until([&] { return fs::exists(npx_log); }, 60.0));
    EXPECT_EQ(pet::testing::read_file(npx_log).rfind("--yes @quorvel/kyv", 0), 0u);
}

TEST_F(HostLaunch, TheDesktopTargetIsUnsupportedHereAndStartsNothing) {
    install_fake_kyv();
    LaunchRequest desktop;
    desktop.target = "desktop";
    const LaunchResult result = launcher().launch(desktop);
    EXPECT_EQ(status_word(result.status), "unsupported");
    EXPECT_EQ(result.info, "desktop");
    EXPECT_TRUE(tool_runs().empty());
}

TEST(HostLaunchRules, PortAndTargetWords) {
    const std::pair<const char*, int> ports[] = {
        {"", 38080},      {"  ", 38080},   {"word", 38080},       {"4000", 4000},
        {" 4001 ", 4001}, {"40.5", 38080}, {"12345678901", 38080}};
    for (const auto& [text, port] : ports) {
        SCOPED_TRACE(text);
        EXPECT_EQ(port_from_text(text), port);
    }
    const std::pair<const char*, LaunchTarget> targets[] = {
        {"auto", LaunchTarget::service},    {"AUTO ", LaunchTarget::service},
        {"", LaunchTarget::service},        {"anything", LaunchTarget::service},
        {"service", LaunchTarget::service}, {" Web", LaunchTarget::web},
        {"desktop", LaunchTarget::desktop}};
    for (const auto& [text, target] : targets) {
        SCOPED_TRACE(text);
        EXPECT_EQ(resolve_launch_target(text), target);
    }
}

}  // namespace
}  // namespace pet::agent_host
