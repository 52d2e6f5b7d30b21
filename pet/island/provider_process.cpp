// Talking to one provider child: a request line out, one answer line back,
// each within its bound. Whatever goes wrong with the child (it ended, it
// answered nonsense, it did not answer) ends it, so the next call starts
// from a clean child.
#include <algorithm>
#include <cerrno>
#include <chrono>

#include <poll.h>
#include <unistd.h>

#include "pet/island/component_providers.h"
#include "pet/platform/process_spawner.h"

namespace pet::island {

namespace {

using json::Json;
using Clock = std::chrono::steady_clock;

std::string seconds_text(double seconds) {
    std::string text = std::to_string(seconds);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// A failure of the greeting: the provider could not be loaded.
[[noreturn]] void import_failed(const std::string& kind_and_message) {
    throw ProviderBroken("provider 导入失败 " + kind_and_message);
}

}  // namespace

ProviderProcess::ProviderProcess(const ComponentDeclaration& declaration, ProviderLimits limits)
    : program_(declaration.provider_path().string()),
      directory_(declaration.directory.string()),
      read_entry_(declaration.read_entry),
      format_entry_(declaration.format_entry),
      limits_(limits) {}

ProviderProcess::~ProviderProcess() {
    std::lock_guard guard(lock_);
    drop_child_locked();
}

int ProviderProcess::pid() const {
    std::lock_guard guard(lock_);
    return child_ && child_->running() ? child_->pid() : -1;
}

void ProviderProcess::drop_child_locked() {
    if (child_) {
        child_->kill();
        child_.reset();
    }
    pending_.clear();
}

void ProviderProcess::ensure_started() {
    std::lock_guard guard(lock_);
    start_locked();
}

void ProviderProcess::start_locked() {
    if (child_ && child_->running()) {
        return;
    }
    drop_child_locked();
    platform::SpawnOptions options;
    options.pipe_stdin = true;
    options.working_directory = directory_;
    try {
        child_ = platform::spawn_process({program_}, options);
    } catch (const platform::SpawnError& error) {
        import_failed(std::string("SpawnError: ") + error.what());
    }
    Json answer;
    try {
        answer = call_locked({{"op", "hello"}, {"want", {read_entry_, format_entry_}}},
                             limits_.hello_seconds);
    } catch (const KindedError& error) {
        drop_child_locked();
        import_failed(error.kind() + ": " + error.what());
    }
    const Json entries = answer.value("entries", Json::array());
    const auto offers = [&](const std::string& name) {
        if (!entries.is_array()) {
            return false;
        }
        for (const Json& entry : entries) {
            if (entry.is_string() && entry.get<std::string>() == name) {
                return true;
            }
        }
        return false;
    };
    for (const auto& [role, name] :
         {std::pair<const char*, const std::string&>{"read", read_entry_},
          {"format", format_entry_}}) {
        if (!offers(name)) {
            drop_child_locked();
            throw ProviderBroken(std::string("provider 缺少可调用的 ") + role + " 入口 " +
                                 quoted(name));
        }
    }
}

std::string ProviderProcess::read_line_locked(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    const int fd = child_->stdout_fd();
    char buffer[8192];
    while (true) {
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        if (pending_.size() >= PROVIDER_LINE_LIMIT) {
            drop_child_locked();
            throw KindedError("ProtocolError", "provider 的回应一行超过 64 KiB");
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            drop_child_locked();
            throw ProviderKilled("provider " + seconds_text(seconds) +
                                 " 秒没有回应，已结束它的进程组");
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            continue;  // the deadline check above ends the wait
        }
        const ssize_t n = ready < 0 ? -1 : ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const std::optional<int> code = child_->wait_for(1.0);
            drop_child_locked();
            throw KindedError("ProviderExited",
                              "provider 进程已退出（退出码 " +
                                  (code ? std::to_string(*code) : std::string("未知")) + "）");
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

Json ProviderProcess::call_locked(const Json& request, double seconds) {
    const std::string line = request.dump() + "\n";
    if (line.size() > PROVIDER_LINE_LIMIT) {
        throw KindedError("ProtocolError", "请求一行超过 64 KiB");
    }
    const auto started = Clock::now();
    if (!child_->write_stdin(line, seconds)) {
        const bool gone = !child_->running();
        drop_child_locked();
        if (gone) {
            throw KindedError("ProviderExited", "provider 进程已退出");
        }
        throw ProviderKilled("provider " + seconds_text(seconds) +
                             " 秒没有收下请求，已结束它的进程组");
    }
    const double spent = std::chrono::duration<double>(Clock::now() - started).count();
    const std::string answer_line = read_line_locked(std::max(0.0, seconds - spent));
    Json answer;
    try {
        answer = Json::parse(answer_line);
    } catch (const std::exception&) {
        drop_child_locked();
        throw KindedError("ProtocolError", "provider 的回应不是 JSON");
    }
    if (!answer.is_object()) {
        drop_child_locked();
        throw KindedError("ProtocolError", "provider 的回应不是 JSON 对象");
    }
    if (const auto ok = answer.find("ok"); ok == answer.end() || *ok != true) {
        const Json kind = answer.value("kind", Json("Error"));
        const Json message = answer.value("message", Json(""));
        throw KindedError(kind.is_string() ? kind.get<std::string>() : kind.dump(),
                          message.is_string() ? message.get<std::string>() : message.dump());
    }
    return answer;
}

Json ProviderProcess::read() {
    std::lock_guard guard(lock_);
    start_locked();
    const Json answer = call_locked({{"op", "call"}, {"entry", read_entry_}}, limits_.call_seconds);
    return answer.value("value", Json());
}

std::optional<std::string> ProviderProcess::format(const Json& value) {
    std::lock_guard guard(lock_);
    start_locked();
    const Json answer = call_locked({{"op", "call"}, {"entry", format_entry_}, {"value", value}},
                                    limits_.call_seconds);
    const auto text = answer.find("text");
    if (text == answer.end() || text->is_null()) {
        return std::nullopt;
    }
    return text->is_string() ? text->get<std::string>() : text->dump();
}

}  // namespace pet::island
