#include "pet/chat/session_writer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>

#include "pet/base/logging.h"
#include "pet/base/named_thread.h"

namespace pet::chat {

namespace fs = std::filesystem;
namespace log = pet::log;
using Clock = std::chrono::steady_clock;

struct SessionWriter::State {
    fs::path root;
    std::shared_ptr<const SessionFileOps> ops;
    mutable std::mutex lock;
    std::condition_variable changed;
    // In the order in which each path became pending.
    std::vector<std::pair<fs::path, PayloadRef>> pending;
    std::uint64_t submitted = 0;
    std::uint64_t processed = 0;
    std::uint64_t disk_operations = 0;
    int unreported_failures = 0;
    bool closing = false;
    bool thread_ended = false;
    std::optional<bool> close_result;

    auto find(const fs::path& path) {
        return std::find_if(pending.begin(), pending.end(),
                            [&](const auto& entry) { return entry.first == path; });
    }
};

namespace {

Clock::time_point deadline_after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(std::max(0.0, seconds)));
}

double seconds_left(Clock::time_point deadline) {
    return std::max(0.0, std::chrono::duration<double>(deadline - Clock::now()).count());
}

void write_one(const SessionWriter::State& state, const fs::path& path,
               const SessionPayload& payload) {
    if (payload.bytes) {
        atomic_write_session(*state.ops, path, *payload.bytes);
        return;
    }
    try {
        state.ops->remove(path);
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::no_such_file_or_directory) {
            throw;
        }
    }
    state.ops->sync_folder(path.parent_path());
}

// The thread holds the state, never the writer: a writer whose owners let
// go while its thread still writes is not destroyed under it.
void run_writer(const std::shared_ptr<SessionWriter::State>& state) {
    std::unique_lock<std::mutex> hold(state->lock);
    for (;;) {
        state->changed.wait(hold, [&] { return !state->pending.empty() || state->closing; });
        if (state->pending.empty()) {
            break;
        }
        // Left in the map while written, so readers never miss it.
        const auto [path, payload] = state->pending.front();
        hold.unlock();
        bool failed = false;
        try {
            write_one(*state, path, *payload);
        } catch (const std::exception& e) {
            log::error("会话写盘失败: " + path.string() + "\n" + e.what());
            failed = true;
        }
        hold.lock();
        ++state->disk_operations;
        if (failed) {
            ++state->unreported_failures;
        }
        const auto entry = state->find(path);
        if (entry == state->pending.end() || entry->second == payload) {
            if (entry != state->pending.end()) {
                state->pending.erase(entry);
            }
            ++state->processed;
        }
        state->changed.notify_all();
    }
    state->thread_ended = true;
    state->changed.notify_all();
}

}  // namespace

std::shared_ptr<SessionWriter> SessionWriter::start(fs::path root,
                                                    std::shared_ptr<const SessionFileOps> ops) {
    std::shared_ptr<SessionWriter> writer(new SessionWriter(std::move(root), std::move(ops)));
    writer->thread_ =
        std::make_unique<NamedThread>("session-writer-" + writer->root_.filename().string());
    writer->thread_->start([state = writer->state_] { run_writer(state); });
    return writer;
}

SessionWriter::SessionWriter(fs::path root, std::shared_ptr<const SessionFileOps> ops)
    : root_(std::move(root)),
      ops_(ops ? std::move(ops) : SessionFileOps::system()),
      state_(std::make_shared<State>()) {
    state_->root = root_;
    state_->ops = ops_;
}

SessionWriter::~SessionWriter() {
    // An idle thread would otherwise wait for work for ever; it ends once
    // what is pending is written.
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->closing = true;
    state_->changed.notify_all();
}

bool SessionWriter::submit(const fs::path& path, std::optional<std::string> bytes) {
    auto payload = std::make_shared<const SessionPayload>(SessionPayload{std::move(bytes)});
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->closing) {
        log::warning("会话写盘 worker 已关闭，拒绝提交: " + path.filename().string());
        return false;
    }
    if (const auto entry = state_->find(path); entry != state_->pending.end()) {
        entry->second = std::move(payload);
    } else {
        state_->pending.emplace_back(path, std::move(payload));
        ++state_->submitted;
    }
    state_->changed.notify_all();
    return true;
}

namespace {

bool flush_until(SessionWriter::State& state, Clock::time_point deadline) {
    std::unique_lock<std::mutex> hold(state.lock);
    const std::uint64_t target = state.submitted;
    const bool done = state.changed.wait_until(
        hold, deadline, [&] { return state.processed >= target || state.thread_ended; });
    if (!done || state.processed < target) {
        log::warning("会话写盘 flush 超时（" + std::to_string(state.processed) + "/" +
                     std::to_string(target) + " 已处理）");
        state.unreported_failures = 0;
        return false;
    }
    const bool clean = state.unreported_failures == 0;
    state.unreported_failures = 0;
    if (!clean) {
        log::warning("会话写盘存在失败操作（flush 返回 False）");
    }
    return clean;
}

}  // namespace

bool SessionWriter::flush(double timeout_s) {
    return flush_until(*state_, deadline_after(timeout_s));
}

bool SessionWriter::close(double timeout_s) {
    const auto deadline = deadline_after(timeout_s);
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        if (state_->close_result) {
            return *state_->close_result;
        }
        state_->closing = true;
        state_->changed.notify_all();
    }
    bool result = flush_until(*state_, deadline);
    if (!thread_->join_for(seconds_left(deadline))) {
        log::warning("会话写盘 worker 退出超时（仍有未落盘数据风险）");
        result = false;
    }
    std::lock_guard<std::mutex> hold(state_->lock);
    if (!state_->close_result) {
        state_->close_result = result;
    }
    return *state_->close_result;
}

std::vector<std::pair<fs::path, PayloadRef>> SessionWriter::pending() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->pending;
}

std::uint64_t SessionWriter::disk_operations() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->disk_operations;
}

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<SessionWriter>> writers;
    bool shut_down = false;
    bool closing_all = false;
    std::set<std::string> roots_closing;
    int closes_in_progress = 0;

    void end_close() {
        if (--closes_in_progress == 0) {
            closing_all = false;
        }
    }
};

Registry& registry() {
    // Never destroyed: writer threads may still look it up at exit.
    static Registry* const instance = new Registry;
    return *instance;
}

std::string root_key(const fs::path& root) {
    return root.lexically_normal().string();
}

}  // namespace

std::shared_ptr<SessionWriter> session_writer_for(const fs::path& root,
                                                  std::shared_ptr<const SessionFileOps> ops) {
    Registry& reg = registry();
    const std::string key = root_key(root);
    std::lock_guard<std::mutex> hold(reg.lock);
    if (reg.shut_down || reg.closing_all || reg.roots_closing.count(key) != 0) {
        return nullptr;
    }
    auto& slot = reg.writers[key];
    if (!slot) {
        slot = SessionWriter::start(root, std::move(ops));
    }
    return slot;
}

std::shared_ptr<SessionWriter> registered_session_writer(const fs::path& root) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> hold(reg.lock);
    const auto found = reg.writers.find(root_key(root));
    return found == reg.writers.end() ? nullptr : found->second;
}

bool close_all_writers(double timeout_s, bool permanent) {
    Registry& reg = registry();
    std::map<std::string, std::shared_ptr<SessionWriter>> writers;
    {
        std::lock_guard<std::mutex> hold(reg.lock);
        if (permanent) {
            reg.shut_down = true;
        }
        ++reg.closes_in_progress;
        reg.closing_all = true;
        writers.swap(reg.writers);
    }
    bool clean = true;
    for (auto& [root, writer] : writers) {
        clean = writer->close(timeout_s) && clean;
    }
    std::lock_guard<std::mutex> hold(reg.lock);
    reg.end_close();
    return clean;
}

bool close_writer_for_root(const fs::path& root, double timeout_s) {
    Registry& reg = registry();
    const std::string key = root_key(root);
    std::shared_ptr<SessionWriter> writer;
    {
        std::lock_guard<std::mutex> hold(reg.lock);
        reg.roots_closing.insert(key);
        ++reg.closes_in_progress;
        if (const auto found = reg.writers.find(key); found != reg.writers.end()) {
            writer = found->second;
            reg.writers.erase(found);
        }
    }
    const bool clean = writer ? writer->close(timeout_s) : true;
    std::lock_guard<std::mutex> hold(reg.lock);
    reg.roots_closing.erase(key);
    reg.end_close();
    return clean;
}

}  // namespace pet::chat
