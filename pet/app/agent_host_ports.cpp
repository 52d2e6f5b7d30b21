#include "pet/app/agent_host_ports.h"

#include <cstdlib>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace pet::app {

std::shared_ptr<agent_host::HostLauncher> make_host_launcher(
    const std::filesystem::path& data_dir) {
    agent_host::HostLauncherSetup setup;
    setup.environment = platform::NodeEnvironment::from_process();
    const char* port = std::getenv("KYV_PORT");
    setup.port = agent_host::port_from_text(port != nullptr ? port : "");
    setup.probe_cache_file = data_dir / agent_host::PROBE_CACHE_FILE_NAME;
    setup.open_browser = [](const std::string& url) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [address = QString::fromStdString(url)] {
                    QDesktopServices::openUrl(QUrl(address));
                },
                Qt::QueuedConnection);
        }
    };
    return std::make_shared<agent_host::HostLauncher>(std::move(setup));
}

HarnessLauncher::Outcome LoginHarnessLauncher::launch(const std::string& target,
                                                      const std::function<bool()>& cancelled) {
    agent_host::LaunchRequest request;
    request.target = target;
    request.open_browser = false;
    request.cancelled = cancelled;
    request.allow_package_runner = false;
    const agent_host::LaunchResult result = launcher_->launch(request);
    return {agent_host::status_word(result.status), result.info};
}

std::vector<pid_t> LoginHarnessLauncher::stop_self_launched() {
    std::vector<pid_t> ended;
    for (const long long pid : launcher_->stop_self_launched()) {
        ended.push_back(static_cast<pid_t>(pid));
    }
    return ended;
}

}  // namespace pet::app
