// One tick of the proactive watcher on the GUI thread, every gate passed up
// to the limiter, whose file read under its lock refuses (the day's budget
// is spent), so that nothing is captured: median and worst of N rounds.
// The desktop is a fake that answers at once; the configuration and the
// limiter's state file are real, in a temporary data folder.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "pet/config/config.h"
#include "pet/proactive/proactive_screen_watcher.h"

namespace {

class StillDesktop : public pet::proactive::ProactiveDesktop {
  public:
    bool supported() const override { return true; }
    std::optional<pet::proactive::ForegroundWindow> foreground_window() const override {
        pet::proactive::ForegroundWindow window;
        window.process = "code";
        window.title = "main.cpp - project";
        window.window = 42;
        window.pid = 4242;
        window.rect = {0, 0, 1920, 1080};
        return window;
    }
    double idle_seconds() const override { return 100.0; }
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 200;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    auto config = std::make_shared<pet::Config>();
    config->set("proactive_screen",
                pet::json::Json{{"enabled", true},
                                {"whitelist", pet::json::Json::array({"code", "firefox*"})},
                                {"require_idle", true},
                                {"dwell_seconds", 15}});
    pet::proactive::ProactiveHost host;
    pet::proactive::ProactiveWatcherDeps deps;
    deps.host = &host;
    deps.config = config;
    deps.desktop = std::make_shared<StillDesktop>();
    double now = 1000.0;
    deps.clock = [&now] { return now; };
    deps.use_timer = false;
    pet::proactive::ProactiveScreenWatcher watcher(std::move(deps));
    std::filesystem::create_directories(config->dir());
    std::ofstream(config->dir() / pet::proactive::PROACTIVE_STATE_FILE)
        << "{\"date\": \"" << QDate::currentDate().toString("yyyy-MM-dd").toStdString()
        << "\", \"count\": 15}";
    watcher.tick();  // notes the window
    now += 60.0;

    std::vector<double> us;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        watcher.tick();
        us.push_back(double(timer.nsecsElapsed()) / 1e3);
        if (watcher.worker_busy()) {
            std::fprintf(stderr, "a capture started: the limiter let it through\n");
            return 1;
        }
    }
    std::sort(us.begin(), us.end());
    std::printf("proactive tick, all gates        median %8.1f us  max %8.1f us\n",
                us[us.size() / 2], us.back());
    return 0;
}
