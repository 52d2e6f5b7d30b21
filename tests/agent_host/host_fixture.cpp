#include "tests/agent_host/host_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include <nlohmann/json.hpp>

#include "pet/platform/node_tools.h"
#include "pet/platform/process_spawner.h"
#include "pet/platform/tcp_listeners.h"
#include "tests/support/poll_until.h"

namespace pet::agent_host::testing {

namespace fs = std::filesystem;

int free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

HostFixture::HostFixture() {
    home_ = data_.root() / "home";
    bin_ = data_.root() / "bin";
    log_ = data_.root() / "kyv-runs.log";
    fs::create_directories(home_);
    fs::create_directories(bin_);
    port_ = free_loopback_port();
    env_.home = home_;
    env_.variables = {
        {"PATH", bin_.string()}, {"HOME", home_.string()}, {"FAKE_KYV_LOG", log_.string()}};
    // Generous for a loaded machine; the tests that need a time-out set
    // their own.
    timings_.help_probe = 60.0;
    timings_.version_query = 60.0;
    timings_.ready = 60.0;
    timings_.ready_poll = 0.05;
}

HostFixture::~HostFixture() {
    end_leftovers();
}

void HostFixture::end_leftovers() {
    if (launcher_) {
        launcher_->stop_self_launched();
        // What the launcher would not end (it failed the proof) is still
        // this test's to end.
        for (const long long pid : launcher_->self_launched_pids()) {
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        }
        launcher_.reset();
    }
}

void HostFixture::install_fake_kyv() {
    fs::create_symlink(fs::path(PET_FAKES_BIN_DIR) / "kyv", bin_ / "kyv");
}

void HostFixture::install_script(const std::string& name, const std::string& body) {
    const fs::path path = bin_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
}

std::shared_ptr<HostLauncher> HostFixture::shared_launcher() {
    if (!launcher_) {
        HostLauncherSetup setup;
        setup.environment = env_;
        setup.port = port_;
        setup.probe_cache_file = data_.root() / "config" / PROBE_CACHE_FILE_NAME;
        setup.open_browser = [this](const std::string& url) {
            std::lock_guard guard(urls_lock_);
            urls_.push_back(url);
        };
        setup.timings = timings_;
        launcher_ = std::make_shared<HostLauncher>(std::move(setup));
    }
    return launcher_;
}

std::shared_ptr<platform::SpawnedProcess> HostFixture::start_foreign_server() {
    const auto python =
        platform::which_on("python3", std::getenv("PATH") ? std::getenv("PATH") : "");
    if (!python) {
        return nullptr;
    }
    platform::SpawnOptions options;
    options.capture_stdout = false;
    options.working_directory = data_.root().string();
    auto server = platform::spawn_process(
        {python->string(), "-m", "http.server", "--bind", "127.0.0.1", std::to_string(port_)},
        options);
    if (!pet::testing::poll_until([&] { return platform::loopback_port_answers(port_, 0.5); },
                                  60.0)) {
        return nullptr;
    }
    return server;
}

std::vector<std::vector<std::string>> HostFixture::tool_runs() const {
    std::vector<std::vector<std::string>> runs;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
        runs.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
    }
    return runs;
}

int HostFixture::count_runs(const std::string& first, const std::string& second) const {
    int count = 0;
    for (const auto& run : tool_runs()) {
        count += !run.empty() && run[0] == first &&
                 (second.empty() || (run.size() > 1 && run[1] == second));
    }
    return count;
}

std::vector<std::string> HostFixture::browser_urls() {
    std::lock_guard guard(urls_lock_);
    return urls_;
}

}  // namespace pet::agent_host::testing
