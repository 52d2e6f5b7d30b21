#include "pet/platform/tcp_listeners.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace pet::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LISTEN_STATE = "0A";

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool all_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::set<unsigned long long> listening_inodes(std::string_view table, int port) {
    std::set<unsigned long long> inodes;
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);  // the heading
    std::optional<unsigned long long> last_ipv4_or_ipv6;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string part; fields >> part;) {
            parts.push_back(part);
        }
        if (parts.size() < 10 || parts[3] != LISTEN_STATE) {
            continue;
        }
        const std::size_t colon = parts[1].rfind(':');
        if (colon == std::string::npos) {
            continue;
        }
        char* end = nullptr;
        const std::string hex = parts[1].substr(colon + 1);
        const long found_port = std::strtol(hex.c_str(), &end, 16);
        if (hex.empty() || *end != '\0' || found_port != port || !all_digits(parts[9])) {
            continue;
        }
        last_ipv4_or_ipv6 = std::strtoull(parts[9].c_str(), nullptr, 10);
    }
    if (last_ipv4_or_ipv6) {
        inodes.insert(*last_ipv4_or_ipv6);
    }
    return inodes;
}

std::vector<long long> listener_pids(int port, const fs::path& proc_root) {
    std::set<std::string> targets;
    for (const char* table : {"net/tcp", "net/tcp6"}) {
        for (const unsigned long long inode : listening_inodes(read_all(proc_root / table), port)) {
            targets.insert("socket:[" + std::to_string(inode) + "]");
        }
    }
    std::set<long long> pids;
    if (targets.empty()) {
        return {};
    }
    std::error_code error;
    for (fs::directory_iterator it(proc_root, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!all_digits(name)) {
            continue;
        }
        std::error_code fd_error;
        for (fs::directory_iterator fd(it->path() / "fd", fd_error), fd_end;
             !fd_error && fd != fd_end; fd.increment(fd_error)) {
            std::error_code link_error;
            const fs::path target = fs::read_symlink(fd->path(), link_error);
            if (!link_error && targets.count(target.string()) > 0) {
                pids.insert(std::atoll(name.c_str()));
                break;
            }
        }
    }
    return {pids.begin(), pids.end()};
}

bool loopback_port_answers(int port, double seconds) {
    if (port <= 0 || port > 65535) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool open = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!open && errno == EINPROGRESS) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd entry{fd, POLLOUT, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left, 0)));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready > 0) {
                int failure = 0;
                socklen_t size = sizeof failure;
                open = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) == 0 && failure == 0;
            }
            break;
        }
    }
    ::close(fd);
    return open;
}

}  // namespace pet::platform
