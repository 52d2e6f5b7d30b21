// A launcher over a test's own home, search path and port: the fake host
// tool (tests/fakes/bin/kyv, a Node.js script that records each start) or
// other fake programs in a private bin folder, a free loopback port, and a
// browser that only records where it was sent.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/agent_host/host_launcher.h"
#include "tests/support/temp_data_dir.h"

namespace pet::platform {
class SpawnedProcess;
}

namespace pet::agent_host::testing {

// A port nothing listens on right now.
int free_loopback_port();

class HostFixture : public ::testing::Test {
  protected:
    HostFixture();
    ~HostFixture() override;

    // The fake tool as `kyv` in the private bin folder.
    void install_fake_kyv();
    // An executable shell script `name` in the private bin folder.
    void install_script(const std::string& name, const std::string& body);
    // A launcher with the environment and timings as they stand.
    HostLauncher& launcher() { return *shared_launcher(); }
    std::shared_ptr<HostLauncher> shared_launcher();
    // The recorded starts of the fake tool, one argument list each.
    std::vector<std::vector<std::string>> tool_runs() const;
    int count_runs(const std::string& first, const std::string& second = {}) const;
    std::vector<std::string> browser_urls();
    // `python3 -m http.server` on the launcher's port, as a developer's
    // server would hold it; null when it could not serve.
    std::shared_ptr<platform::SpawnedProcess> start_foreign_server();
    // The host's service stays up when a test fails halfway: ended here.
    void end_leftovers();

    pet::testing::TempDataDir data_;
    std::filesystem::path home_;
    std::filesystem::path bin_;
    std::filesystem::path log_;
    int port_ = 0;
    platform::NodeEnvironment env_;
    HostTimings timings_;

  private:
    std::shared_ptr<HostLauncher> launcher_;
    std::mutex urls_lock_;
    std::vector<std::string> urls_;
};

}  // namespace pet::agent_host::testing
