// The host link's online probe: a port counts unless its listener is proven
// to be another program, and the proof follows the listener, not the port.
#include "pet/agent_host/host_listener_check.h"

#include <gtest/gtest.h>

#include "pet/platform/spawned_process.h"
#include "tests/agent_host/host_fixture.h"
#include "tests/support/poll_until.h"

namespace pet::agent_host {
namespace {

using HostListener = testing::HostFixture;

TEST_F(HostListener, AForeignServerDoesNotCountAndTheHostTakingItsPortDoes) {
    HostListenerCheck check([this](int port) { return launcher().is_running(port); });
    EXPECT_FALSE(check.may_be_host(port_));

    auto server = start_foreign_server();
    ASSERT_NE(server, nullptr) << "python3 could not serve on the port";
    EXPECT_FALSE(check.may_be_host(port_));
    EXPECT_FALSE(check.may_be_host(port_));
    server->kill();
    ASSERT_TRUE(server->wait_for(10.0).has_value());
    ASSERT_TRUE(pet::testing::poll_until([&] { return !launcher().is_running(port_); }, 20.0));
    EXPECT_FALSE(check.may_be_host(port_));

    install_fake_kyv();
    LaunchRequest request;
    request.open_browser = false;
    ASSERT_EQ(status_word(launcher().launch(request).status), "started");
    ASSERT_TRUE(pet::testing::poll_until([&] { return launcher().is_running(port_); }, 60.0));
    EXPECT_TRUE(check.may_be_host(port_));
}

}  // namespace
}  // namespace pet::agent_host
