#include "pet/agent_host/host_listener_check.h"

#include "pet/agent_host/host_identity.h"
#include "pet/base/file_bytes.h"
#include "pet/platform/tcp_listeners.h"

namespace pet::agent_host {

HostListenerCheck::HostListenerCheck(std::function<bool(int port)> port_answers)
    : port_answers_(std::move(port_answers)) {}

std::set<unsigned long long> HostListenerCheck::listening_sockets(int port) const {
    std::set<unsigned long long> sockets;
    // The kernel's tables are cheap to read; the owners behind them are not.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const FileBytes text = read_file_bytes(table);
        if (text.ok()) {
            sockets.merge(platform::listening_inodes(text.bytes, port));
        }
    }
    return sockets;
}

bool HostListenerCheck::may_be_host(int port) {
    if (!port_answers_(port)) {
        return false;
    }
    const auto sockets = listening_sockets(port);
    if (sockets.empty()) {
        return true;  // no socket to name: nothing is proven
    }
    {
        std::lock_guard guard(lock_);
        const auto known = verdicts_.find(port);
        if (known != verdicts_.end() && known->second.sockets == sockets) {
            return !known->second.foreign;
        }
    }
    const bool foreign = foreign_listener(port).has_value();
    std::lock_guard guard(lock_);
    verdicts_[port] = Verdict{sockets, foreign};
    return !foreign;
}

}  // namespace pet::agent_host
