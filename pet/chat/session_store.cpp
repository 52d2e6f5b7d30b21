#include "pet/chat/session_store.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "pet/base/logging.h"

namespace pet::chat {

namespace fs = std::filesystem;
namespace log = pet::log;

namespace {

constexpr char SESSION_SUFFIX[] = ".json";
constexpr char CORRUPT_MARK[] = ".corrupt-";
// A read refused for a passing reason (another process holding the file,
// an I/O hiccup) is tried again; only bytes that do not parse are set aside.
constexpr int READ_ATTEMPTS = 3;
constexpr double READ_RETRY_DELAY_S = 0.05;

bool is_transient_read_error(int error) {
    return error == EACCES || error == EPERM || error == EIO || error == EAGAIN || error == EBUSY ||
           error == ETXTBSY || error == EINTR;
}

std::optional<ChatSession> parse_session(const std::string& bytes) {
    try {
        return ChatSession::from_dict(json::parse(bytes));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The process-wide I/O lock of a root, taken only by append_messages.
std::mutex& root_io_lock(const fs::path& root) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::lock_guard<std::mutex> hold(guard);
    auto& slot = locks[root.lexically_normal().string()];
    if (!slot) {
        slot = std::make_unique<std::mutex>();
    }
    return *slot;
}

bool names_session(const fs::path& path, const std::string& session_id,
                   const std::optional<std::string>& character_id) {
    return path.filename().string() == session_id + SESSION_SUFFIX &&
           (!character_id || path.parent_path().filename().string() == *character_id);
}

bool is_listed_session_file(const fs::directory_entry& item) {
    const std::string name = item.path().filename().string();
    return item.path().extension() == SESSION_SUFFIX && name != CHARACTER_MEMORY_FILE &&
           name.find(CORRUPT_MARK) == std::string::npos;
}

}  // namespace

fs::path session_root(const fs::path& config_dir, const std::string& instance_id) {
    if (instance_id.empty() || instance_id == "slot-0") {
        return config_dir / "sessions";
    }
    return config_dir / ("sessions-" + instance_id);
}

SessionStore::SessionStore(const fs::path& config_dir, const std::string& instance_id,
                           std::shared_ptr<const SessionFileOps> ops)
    : root_(session_root(config_dir, instance_id)),
      ops_(ops ? std::move(ops) : SessionFileOps::system()) {}

fs::path SessionStore::path_of(const ChatSession& session) const {
    return root_ / session.character_id / (session.session_id + SESSION_SUFFIX);
}

ChatSession SessionStore::create(std::string character_id, std::string provider_id,
                                 std::string system_prompt) const {
    return ChatSession::create(std::move(character_id), std::move(provider_id),
                               std::move(system_prompt));
}

bool SessionStore::save(ChatSession& session) {
    session.updated_at = utc_now();
    std::string bytes;
    try {
        bytes = json::dump(session.to_dict());
    } catch (const std::exception& e) {
        log::warning("会话序列化失败: " + session.session_id + " (" + e.what() + ")");
        return false;
    }
    const auto writer = session_writer_for(root_, ops_);
    if (!writer) {
        log::warning("会话保存被拒绝（写盘已全局关闭）: " + session.session_id);
        return false;
    }
    return writer->submit(path_of(session), std::move(bytes));
}

bool SessionStore::remove(const ChatSession& session) {
    const auto writer = session_writer_for(root_, ops_);
    if (!writer) {
        log::warning("会话删除被拒绝（写盘已全局关闭）: " + session.session_id);
        return false;
    }
    return writer->submit(path_of(session), std::nullopt);
}

ChatSession SessionStore::clear(ChatSession& session) {
    session.messages.clear();
    save(session);
    return session;
}

bool SessionStore::flush(double timeout_s) {
    const auto writer = registered_session_writer(root_);
    return writer ? writer->flush(timeout_s) : true;
}

std::pair<std::optional<ChatSession>, bool> SessionStore::append_messages(
    const ChatSession& session, const std::vector<ChatMessage>& messages) {
    std::lock_guard<std::mutex> hold(root_io_lock(root_));
    std::optional<ChatSession> fresh = load(session.session_id, session.character_id);
    if (!fresh) {
        return {std::nullopt, false};
    }
    const bool changed_elsewhere = fresh->updated_at > session.updated_at;
    fresh->messages.insert(fresh->messages.end(), messages.begin(), messages.end());
    if (!save(*fresh)) {
        log::warning("会话追加未落盘（写盘已关闭）: " + session.session_id);
    }
    return {std::move(fresh), changed_elsewhere};
}

std::pair<std::optional<ChatSession>, bool> SessionStore::append_message(
    const ChatSession& session, const ChatMessage& message) {
    return append_messages(session, {message});
}

std::optional<ChatSession> SessionStore::load(const std::string& session_id,
                                              const std::optional<std::string>& character_id) {
    if (const auto writer = registered_session_writer(root_)) {
        for (const auto& [path, payload] : writer->pending()) {
            if (names_session(path, session_id, character_id)) {
                return payload->bytes ? parse_session(*payload->bytes) : std::nullopt;
            }
        }
    }
    if (character_id) {
        return load_file(root_ / *character_id / (session_id + SESSION_SUFFIX));
    }
    // Sorted, so that an id under two characters always means the same one.
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
        folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        const fs::path file = folder / (session_id + SESSION_SUFFIX);
        if (fs::is_regular_file(file, error)) {
            return load_file(file);
        }
    }
    return std::nullopt;
}

std::optional<ChatSession> SessionStore::load_file(const fs::path& file) {
    FileBytes read;
    for (int attempt = 1;; ++attempt) {
        read = ops().read(file);
        if (read.status != FileBytes::Status::Unreadable ||
            !is_transient_read_error(read.error_number) || attempt >= READ_ATTEMPTS) {
            break;
        }
        if (ops().sleep) {
            ops().sleep(READ_RETRY_DELAY_S);
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(READ_RETRY_DELAY_S));
        }
    }
    if (read.status == FileBytes::Status::Missing) {
        return std::nullopt;
    }
    if (read.status == FileBytes::Status::Unreadable) {
        // Not the file's fault: it stays where it is for the next read.
        log::warning("会话读取失败: " + file.string() + " (" + read.error + ")");
        return std::nullopt;
    }
    std::optional<ChatSession> session = parse_session(read.bytes);
    if (!session) {
        set_aside(file);
    }
    return session;
}

void SessionStore::set_aside(const fs::path& file) const {
    // Seconds alone would let two set-asides of one second collide.
    static std::atomic<unsigned long long> counter{0};
    const std::string stem = file.stem().string();
    const fs::path aside =
        file.parent_path() /
        (stem + CORRUPT_MARK + std::to_string(std::time(nullptr)) + "-" +
         std::to_string(::getpid()) + "-" + std::to_string(++counter) + SESSION_SUFFIX);
    try {
        ops().move(file, aside);
        log::warning("会话文件无法解析，已移到一旁: " + aside.string());
    } catch (const std::exception& e) {
        log::warning("会话文件无法解析，移到一旁失败: " + file.string() + " (" + e.what() + ")");
    }
}

std::vector<ChatSession> SessionStore::list(const std::string& character_id) {
    const fs::path folder = root_ / character_id;
    std::map<std::string, std::optional<ChatSession>> found;  // no value: still on disk
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (is_listed_session_file(*it)) {
            found.emplace(it->path().stem().string(), std::nullopt);
        }
    }
    if (const auto writer = registered_session_writer(root_)) {
        for (const auto& [path, payload] : writer->pending()) {
            if (path.parent_path() != folder) {
                continue;
            }
            const std::string key = path.stem().string();
            if (!payload->bytes) {
                found.erase(key);
            } else if (auto session = parse_session(*payload->bytes)) {
                found[key] = std::move(session);
            }
        }
    }
    std::vector<ChatSession> out;
    for (auto& [session_id, session] : found) {
        if (session) {
            out.push_back(std::move(*session));
        } else if (auto loaded = load(session_id, character_id)) {
            out.push_back(std::move(*loaded));
        }
    }
    // Saves within one millisecond tie (a conversation left and a new one
    // begun by one click): the newer conversation comes first.
    std::stable_sort(out.begin(), out.end(), [](const ChatSession& a, const ChatSession& b) {
        if (a.updated_at != b.updated_at) {
            return a.updated_at > b.updated_at;
        }
        return a.created_at > b.created_at;
    });
    return out;
}

ChatSession append_to_newest_session(SessionStore& store, const std::string& character_id,
                                     const std::string& provider_id,
                                     const std::string& system_prompt,
                                     const std::vector<ChatMessage>& messages, bool start_new) {
    std::vector<ChatSession> sessions =
        start_new ? std::vector<ChatSession>{} : store.list(character_id);
    if (!sessions.empty()) {
        if (auto synced = store.append_messages(sessions.front(), messages).first) {
            return *synced;
        }
    }
    // A new session (or one that vanished meanwhile): its first save
    // creates the file.
    ChatSession session = sessions.empty() ? store.create(character_id, provider_id, system_prompt)
                                           : sessions.front();
    session.messages.insert(session.messages.end(), messages.begin(), messages.end());
    store.save(session);
    return session;
}

}  // namespace pet::chat
