// Who listens on a port, read from /proc over real processes: a child of
// this test listens, a client only connects, and the port answers only
// while the listener lives.
#include "pet/platform/tcp_listeners.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "pet/platform/process_command_line.h"
#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_data_dir.h"

namespace pet::platform {
namespace {

namespace fs = std::filesystem;

// A socket listening on 127.0.0.1 (IPv4) or ::1 (IPv6) at a free port.
int listen_loopback(bool ipv6, int& port) {
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (ipv6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_addr = in6addr_loopback;
        size = sizeof *address;
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof *address;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    return fd;
}

// Listens (args[1] "6" for IPv6), writes its port into args[0] and waits
// to be killed.
PET_TEST_CHILD(listen_and_wait) {
    int port = 0;
    const int fd = listen_loopback(args.at(1) == "6", port);
    CHILD_CHECK(fd >= 0);
    { std::ofstream(args.at(0) + ".tmp") << port; }
    fs::rename(args.at(0) + ".tmp", args.at(0));
    std::this_thread::sleep_for(std::chrono::seconds(120));
    return 0;
}

int wait_for_port(const fs::path& file) {
    int port = 0;
    pet::testing::poll_until([&] { return fs::exists(file); }, 60.0);
    std::ifstream(file) >> port;
    return port;
}

TEST(TcpListeners, TheSocketTablesGiveTheListeningInodeOfAPort) {
    const std::string heading =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n";
    struct Case {
        const char* name;
        std::string table;
        int port;
        std::set<unsigned long long> inodes;
    };
    const Case cases[] = {
        {"an IPv4 listener",
         heading + "   0: 0100007F:0C08 00000000:0000 0A 00000000:00000000 00:00000000 00000000  "
                   "1000        0 4242 1 0000000000000000 100 0 0 10 0\n",
         3080,
         {4242}},
        {"an IPv6 listener",
         heading + "   0: 00000000000000000000000001000000:9498 "
                   "00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 "
                   "00000000  1000        0 777 1 0000000000000000 100 0 0 10 0\n",
         38040,
         {777}},
        {"an established connection on the port is no listener",
         heading + "   0: 0100007F:0C08 0100007F:D431 01 00000000:00000000 00:00000000 00000000  "
                   "1000        0 99 1 0000000000000000 20 4 30 10 -1\n",
         3080,
         {}},
        {"a later line for the port replaces an earlier one",
         heading + "   0: 0100007F:0C08 00000000:0000 0A 0:0 00:0 0 1000 0 11 1\n" +
             "   1: 00000000:0C08 00000000:0000 0A 0:0 00:0 0 1000 0 12 1\n",
         3080,
         {12}},
        {"short, foreign and malformed lines are skipped",
         heading + "garbage\n   0: 0100007F:0C09 00000000:0000 0A 0:0 00:0 0 1000 0 13 1\n" +
             "   1: 0100007F:ZZZZ 00000000:0000 0A 0:0 00:0 0 1000 0 14 1\n" +
             "   2: 0100007F:0C08 00000000:0000 0A 0:0 00:0 0 1000 0 x15 1\n",
         3080,
         {}},
        {"the heading alone", heading, 3080, {}},
        {"nothing at all", "", 3080, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listening_inodes(c.table, c.port), c.inodes);
    }
}

TEST(TcpListeners, TheListeningProcessIsFoundOnIpv4AndIpv6AndTheClientIsNot) {
    for (const char* family : {"4", "6"}) {
        SCOPED_TRACE(std::string("IPv") + family);
        pet::testing::TempDataDir data;
        const fs::path port_file = data.root() / "port";
        auto listener =
            pet::testing::ChildProcess::start("listen_and_wait", {port_file.string(), family});
        const int port = wait_for_port(port_file);
        ASSERT_GT(port, 0);
        EXPECT_EQ(listener_pids(port), std::vector<long long>{listener.pid()});
        if (family[0] == '4') {
            // A client's connected socket on this side holds no listener.
            EXPECT_TRUE(loopback_port_answers(port, 5.0));
        }
        listener.kill();
        EXPECT_EQ(listener.wait_for(60.0), 128 + 9);
        EXPECT_TRUE(listener_pids(port).empty());
        EXPECT_FALSE(loopback_port_answers(port, 0.5));
    }
}

TEST(TcpListeners, ACommandLineIsReadAsArgumentsAndAsText) {
    pet::testing::TempDataDir data;
    const fs::path port_file = data.root() / "port";
    auto listener = pet::testing::ChildProcess::start("listen_and_wait", {port_file.string(), "4"});
    ASSERT_GT(wait_for_port(port_file), 0);
    const auto arguments = process_arguments(listener.pid());
    ASSERT_TRUE(arguments.has_value());
    ASSERT_EQ(arguments->size(), 4u);
    EXPECT_EQ((*arguments)[1], "--child=listen_and_wait");
    EXPECT_EQ((*arguments)[2], port_file.string());
    const auto text = process_command_line(listener.pid());
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("--child=listen_and_wait " + port_file.string() + " 4"),
              std::string::npos);
    EXPECT_EQ(text->back(), '4');

    // Bytes that are not UTF-8 are replaced; blank or missing gives nothing.
    const fs::path fake = data.root() / "proc";
    fs::create_directories(fake / "7");
    fs::create_directories(fake / "8");
    std::ofstream(fake / "7/cmdline", std::ios::binary) << std::string("kyv\0w\xFFz\0", 8);
    std::ofstream(fake / "8/cmdline", std::ios::binary) << std::string("\0\0", 2);
    EXPECT_EQ(process_command_line(7, fake), "kyv w\xEF\xBF\xBDz");
    EXPECT_EQ(process_command_line(8, fake), std::nullopt);
    EXPECT_EQ(process_command_line(9, fake), std::nullopt);
    EXPECT_EQ(process_command_line(0), std::nullopt);
    EXPECT_EQ(process_arguments(7, fake), (std::vector<std::string>{"kyv", "w\xFFz"}));
}

}  // namespace
}  // namespace pet::platform
