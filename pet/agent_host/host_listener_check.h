// Whether what listens on a host port may be the agent host, for the host
// link's online probe: a port counts unless its listener is proven to be
// another program (a development server on 3080 does not make the host
// "online"). The proof walks /proc, so it is kept per listener and taken
// again only when another socket holds the port.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace pet::agent_host {

class HostListenerCheck {
  public:
    // `port_answers` is the launcher's port probe.
    explicit HostListenerCheck(std::function<bool(int port)> port_answers);

    // Something answers on 127.0.0.1 at `port` and is not proven foreign.
    // Any thread.
    bool may_be_host(int port);

  private:
    struct Verdict {
        std::set<unsigned long long> sockets;
        bool foreign = false;
    };
    std::set<unsigned long long> listening_sockets(int port) const;

    const std::function<bool(int)> port_answers_;
    std::mutex lock_;
    std::map<int, Verdict> verdicts_;
};

}  // namespace pet::agent_host
