// Runs the built program file (or ./run.sh) as a real process with the data
// and cache folders of a test's TempDataDir and no display.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

#include "tests/app/build_paths.h"
#include "tests/support/own_character.h"
#include "tests/support/temp_data_dir.h"

namespace pet::app::testing {

inline const char* program_path() {
    return build_paths::program();
}

// The test's data homes; offscreen platform unless `platform` is empty.
inline QProcessEnvironment program_environment(const pet::testing::TempDataDir& data,
                                               const QString& platform = "offscreen") {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(data.config_home().string()));
    env.insert("XDG_CACHE_HOME", QString::fromStdString(data.cache_home().string()));
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    if (platform.isEmpty()) {
        env.remove("QT_QPA_PLATFORM");
    } else {
        env.insert("QT_QPA_PLATFORM", platform);
    }
    return env;
}

// Every pet started here plays its test's own copy of the built-in character.
inline void start_program(QProcess& process, const pet::testing::TempDataDir& data,
                          const QStringList& arguments) {
    pet::testing::own_builtin_character(data);
    process.setProcessEnvironment(program_environment(data));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program_path(), arguments);
}

// Polls `done` until it holds or `seconds` have passed.
inline bool wait_until(const std::function<bool()>& done, double seconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

}  // namespace pet::app::testing
