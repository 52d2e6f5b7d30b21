#include "pet/base/logging.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "pet/base/log_message_bound.h"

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

std::string bounded_message(std::string_view message) {
    if (message.size() <= MAX_MESSAGE_BYTES) {
        return std::string(message);
    }
    std::size_t cut = MAX_MESSAGE_BYTES;
    // Back to the first byte of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(message.substr(0, cut)) + "…（消息过长，共 " +
           std::to_string(message.size()) + " 字节，其余已略去）";
}

void write(Level level, std::string_view raw) {
    if (static_cast<int>(level) < threshold_value().load()) {
        return;
    }
    const std::string bounded =
        raw.size() > MAX_MESSAGE_BYTES ? bounded_message(raw) : std::string();
    const std::string_view message = bounded.empty() ? raw : std::string_view(bounded);
    std::lock_guard lock(sink_mutex());
    if (current_sink()) {
        current_sink()(level, message);
    } else {
        write_stderr(level, message);
    }
}

}  // namespace pet::log
