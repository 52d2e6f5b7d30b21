// A private X server for tests that need a real display: Xvfb on a free
// display number it picks itself (-displayfd), and optionally helper
// clients (a compositing manager) started against it. The destructor kills
// and reaps every process it started, also when the test failed.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace pet::testing {

class XvfbDisplay {
  public:
    // Starts Xvfb with one 1920x1080x24 screen; ok() tells whether it came up
    // within `seconds`.
    explicit XvfbDisplay(double seconds = 60.0);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    // ":N".
    const std::string& name() const { return name_; }
    // "DISPLAY=:N", for a child's environment.
    std::string display_env() const { return "DISPLAY=" + name_; }

    // Starts a client with DISPLAY set; killed with the server. False when
    // it could not be started.
    bool start_client(const std::vector<std::string>& argv);
    // Starts xcompmgr and waits (up to `seconds`: a loaded two-core machine
    // under a sanitizer) until it owns the compositing selection.
    bool start_compositor(double seconds = 60.0);
    // Kills the clients started so far (the server stays).
    void stop_clients();

  private:
    pid_t server_ = -1;
    std::vector<pid_t> clients_;
    std::string name_;
};

// The environment of a child that runs the toolkit on this display. The
// child stays off the session bus: the private display has none of its own,
// a test must not reach the developer's real one, and a failed bus
// autolaunch leaks inside libdbus, which the leak checker reports.
std::vector<std::string> x11_child_env(const XvfbDisplay& display);

}  // namespace pet::testing
