// Ending the host's web service: only a process proved to be the host is
// ever ended; a foreign listener on the port lives on and is reported.
#include <signal.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "pet/agent_host/host_identity.h"
#include "pet/platform/node_tools.h"
#include "pet/platform/process_spawner.h"
#include "pet/platform/tcp_listeners.h"
#include "tests/agent_host/host_fixture.h"
#include "tests/support/poll_until.h"

namespace pet::agent_host {
namespace {

using testing::HostFixture;

using HostStop = HostFixture;

TEST_F(HostStop, TheQuietStopEndsTheServiceItStartedOnceAndASecondConcurrentStopEndsNothing) {
    install_fake_kyv();
    LaunchRequest request;
    request.open_browser = false;
    ASSERT_EQ(status_word(launcher().launch(request).status), "started");
    ASSERT_TRUE(pet::testing::poll_until([&] { return launcher().is_running(port_); }, 60.0));
    const long long pid = launcher().self_launched_pids().at(0);

    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    auto first = std::async(std::launch::async, [&] {
        start.wait();
        return launcher().stop_self_launched();
    });
    auto second = std::async(std::launch::async, [&] {
        start.wait();
        return launcher().stop_self_launched();
    });
    go.set_value();
    std::vector<long long> ended = first.get();
    std::vector<long long> other = second.get();
    if (ended.empty()) {
        std::swap(ended, other);
    }
    EXPECT_EQ(ended, std::vector<long long>{pid});
    EXPECT_TRUE(other.empty());
    EXPECT_FALSE(launcher().is_running(port_));
    EXPECT_TRUE(launcher().self_launched_pids().empty());
    EXPECT_TRUE(launcher().stop_self_launched().empty());
}

TEST_F(HostStop, TheConfirmedStopEndsAProvedHostAndThenFindsNothingRunning) {
    install_fake_kyv();
    LaunchRequest request;
    request.open_browser = false;
    ASSERT_EQ(status_word(launcher().launch(request).status), "started");
    ASSERT_TRUE(pet::testing::poll_until([&] { return launcher().is_running(port_); }, 60.0));
    const long long pid = launcher().self_launched_pids().at(0);
    const auto found = launcher().find_host_process();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, pid);
    EXPECT_EQ(found->port, port_);
    EXPECT_NE(found->command_line.find("kyv web --host 127.0.0.1"), std::string::npos);

    const StopResult stopped = launcher().stop_host();
    EXPECT_EQ(status_word(stopped.status), "stopped");
    EXPECT_EQ(stopped.info, "已停止 Lorvane（PID " + std::to_string(pid) + "，端口 " +
                                std::to_string(port_) + "）。");
    EXPECT_FALSE(launcher().is_running(port_));
    // Only a stop that is free to look at 3080 says nothing runs: another
    // program on this machine may hold that port.
    if (!launcher().is_running(USUAL_HOST_PORT)) {
        EXPECT_EQ(status_word(launcher().stop_host().status), "not-running");
    }
}

TEST_F(HostStop, AForeignServerOnThePortIsNeverReusedNeverEndedAndRestartStartsNothing) {
    install_fake_kyv();
    const auto server = start_foreign_server();
    ASSERT_NE(server, nullptr) << "python3 could not serve on the port";

    EXPECT_EQ(launcher().find_host_process(), std::nullopt);
    const LaunchResult launched = launcher().launch({});
    EXPECT_EQ(status_word(launched.status), "error");
    EXPECT_NE(launched.info.find(std::to_string(port_)), std::string::npos) << launched.info;
    EXPECT_NE(launched.info.find("PID " + std::to_string(server->pid())), std::string::npos)
        << launched.info;
    EXPECT_TRUE(browser_urls().empty());

    const StopResult stop = launcher().stop_host();
    EXPECT_EQ(status_word(stop.status), "not-ours");
    EXPECT_NE(stop.info.find("http.server"), std::string::npos) << stop.info;

    const RestartResult restart = launcher().restart_host(true);
    ASSERT_TRUE(restart.stop.has_value());
    EXPECT_EQ(status_word(restart.stop->status), "not-ours");
    EXPECT_FALSE(restart.launch.has_value());

    EXPECT_TRUE(server->running());
    EXPECT_TRUE(launcher().self_launched_pids().empty());
    EXPECT_EQ(count_runs("web", "--host"), 0);
}

TEST(HostIdentity, TheArgumentsMustNameTheToolAndItsWebCommand) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* name;
        std::optional<Args> arguments;
        std::optional<std::string> image;
        bool host;
    };
    const Case cases[] = {
        {"the tool under node", Args{"node", "/home/u/.local/bin/kyv", "web", "--port", "38080"},
         "/usr/bin/node", true},
        {"the package entry", Args{"node", "/usr/lib/node_modules/@quorvel/kyv/lib/bin.js", "web"},
         "/usr/bin/node", true},
        {"the package runner", Args{"npm exec", "--yes", "@quorvel/kyv", "web"}, "/usr/bin/node",
         true},
        {"an unreadable image leaves it to the arguments", Args{"kyv", "web"}, std::nullopt, true},
        {"a file merely named like it", Args{"vim", "kyv-web.md"}, "/usr/bin/vim", false},
        {"the tool without web", Args{"node", "/bin/kyv", "doctor"}, "/usr/bin/node", false},
        {"words inside other arguments", Args{"node", "server.js", "--name=kyv", "webapp"},
         "/usr/bin/node", false},
        {"the right arguments in a foreign program", Args{"python3", "kyv", "web"},
         "/usr/bin/python3.11", false},
        {"unreadable arguments", std::nullopt, "/usr/bin/node", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looks_like_host(c.arguments, c.image), c.host);
    }
    // A self-launched command interpreter may run the tool's script.
    EXPECT_TRUE(looks_like_host(Args{"cmd", "/c", "kyv", "web"}, "/usr/bin/cmd",
                                SELF_LAUNCHED_IMAGE_HINTS));
}

}  // namespace
}  // namespace pet::agent_host
