// The one logging facade of the program. Every part logs through it; the
// application shell later points the sink at its rotating per-process file.
// It has no Qt dependency so that the storage layer can log before the
// application object exists.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pet::log {

enum class Level { Debug = 10, Info = 20, Warning = 30, Error = 40 };

// Level name as it appears in log lines ("DEBUG", "INFO", "WARNING", "ERROR").
std::string_view level_name(Level level);

using Sink = std::function<void(Level, std::string_view message)>;

// Replaces the sink; an empty sink restores the default (stderr). Returns
// the previous sink so tests can restore it.
Sink set_sink(Sink sink);

// Messages below this level are dropped before they reach the sink.
void set_threshold(Level level);
Level threshold();

void write(Level level, std::string_view message);
inline void debug(std::string_view m) {
    write(Level::Debug, m);
}
inline void info(std::string_view m) {
    write(Level::Info, m);
}
inline void warning(std::string_view m) {
    write(Level::Warning, m);
}
inline void error(std::string_view m) {
    write(Level::Error, m);
}

}  // namespace pet::log
