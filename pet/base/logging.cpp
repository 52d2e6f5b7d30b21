#include "pet/base/logging.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace pet::log {
namespace {

std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}

Sink& current_sink() {
    static Sink sink;
    return sink;
}

std::atomic<int>& threshold_value() {
    static std::atomic<int> value{static_cast<int>(Level::Info)};
    return value;
}

void write_stderr(Level level, std::string_view message) {
    std::fprintf(stderr, "%.*s %.*s\n", static_cast<int>(level_name(level).size()),
                 level_name(level).data(), static_cast<int>(message.size()), message.data());
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Debug:
            return "DEBUG";
        case Level::Info:
            return "INFO";
        case Level::Warning:
            return "WARNING";
        case Level::Error:
            return "ERROR";
    }
    return "INFO";
}

Sink set_sink(Sink sink) {
    std::lock_guard lock(sink_mutex());
    Sink previous = std::move(current_sink());
    current_sink() = std::move(sink);
    return previous;
}

void set_threshold(Level level) {
    threshold_value().store(static_cast<int>(level));
}

Level threshold() {
    return static_cast<Level>(threshold_value().load());
}

void write(Level level, std::string_view message) {
    if (static_cast<int>(level) < threshold_value().load()) {
        return;
    }
    std::lock_guard lock(sink_mutex());
    if (current_sink()) {
        current_sink()(level, message);
    } else {
        write_stderr(level, message);
    }
}

}  // namespace pet::log
