#include "pet/coordination/settings_command_queue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <QUuid>

#include "pet/base/config_write_lock.h"
#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"

namespace pet::command_queue {
namespace {

namespace fs = std::filesystem;
using json::Json;
using Entries = std::vector<Json>;

struct QueueRead {
    bool unreadable = false;
    Entries entries;
};

std::string new_hex_id() {
    return QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
}

// A value as the log lines quote it.
std::string repr(const Json& value) {
    if (value.is_string()) {
        return "'" + value.get<std::string>() + "'";
    }
    return json::dump_compact(value);
}

std::string one_decimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

bool is_known_command(const Json& command) {
    return command.is_string() &&
           std::find(KNOWN_COMMANDS.begin(), KNOWN_COMMANDS.end(),
                     command.get_ref<const std::string&>()) != KNOWN_COMMANDS.end();
}

bool is_finite_number(const Json& value) {
    return value.is_number() && std::isfinite(value.get<double>());
}

bool is_claimed(const Json& entry) {
    return entry.contains("claim");
}

bool is_available(const Json& entry, double now) {
    return !is_claimed(entry) || now - entry["claimed_at"].get<double>() >= CLAIM_LEASE_S;
}

// The validated copy of one raw entry, or nothing (with its warning) when it
// is dropped. `seen_ids` holds the ids of the entries kept before it.
std::optional<Json> validate_entry(const Json& raw, double now, double max_age_s,
                                   std::vector<std::string>& seen_ids) {
    if (!raw.is_object()) {
        log::warning("指令通道：指令不是对象，已跳过");
        return std::nullopt;
    }
    const Json version = raw.value("version", Json());
    if (!version.is_number_integer() || version.get<long long>() != COMMAND_VERSION) {
        log::warning("指令通道：指令版本不匹配 (" + repr(version) + ")，已跳过");
        return std::nullopt;
    }
    const Json command = raw.value("command", Json());
    if (!is_known_command(command)) {
        log::warning("指令通道：未知指令 " + repr(command) + "，已跳过");
        return std::nullopt;
    }
    const Json issued_at = raw.value("issued_at", Json());
    if (!is_finite_number(issued_at)) {
        log::warning("指令通道：指令缺少合法 issued_at，已跳过");
        return std::nullopt;
    }
    // An issue time too far in the future (a clock stepped back) is as
    // stale as an old one; otherwise the entry would outlive its lifetime.
    const double age = now - issued_at.get<double>();
    if (age > max_age_s || -age > max_age_s) {
        log::warning("指令通道：陈旧指令已丢弃 (" + one_decimal(age) + "s 前)");
        return std::nullopt;
    }
    const Json target = raw.value("target", Json());
    if (!is_valid_target(target)) {
        log::warning("指令通道：指令 target 非法 (" + repr(target) + ")，已跳过");
        return std::nullopt;
    }
    Json id = raw.value("id", Json());
    if (id.is_null() || (id.is_string() && id.get_ref<const std::string&>().empty())) {
        id = new_hex_id();
    }
    if (!id.is_string() || std::find(seen_ids.begin(), seen_ids.end(),
                                     id.get_ref<const std::string&>()) != seen_ids.end()) {
        log::warning("指令通道：重复/非法 id，已跳过");
        return std::nullopt;
    }
    const Json attempts = raw.value("attempts", Json(0));
    if (!attempts.is_number_integer() || attempts.get<long long>() < 0 ||
        attempts.get<long long>() >= MAX_COMMAND_ATTEMPTS) {
        log::warning("指令通道：非法/耗尽 attempts，失败结束");
        return std::nullopt;
    }

    Json entry = Json::object();
    entry["version"] = COMMAND_VERSION;
    entry["command"] = command;
    entry["target"] = target;
    entry["issued_at"] = issued_at.get<double>();
    if (raw.contains("issuer_pid")) {
        entry["issuer_pid"] = raw["issuer_pid"];
    }
    entry["id"] = id;
    entry["attempts"] = attempts;
    const Json claim = raw.value("claim", Json());
    const Json claimed_at = raw.value("claimed_at", Json());
    if (claim.is_string() && is_finite_number(claimed_at)) {
        entry["claim"] = claim;
        entry["claimed_at"] = claimed_at.get<double>();
    }
    seen_ids.push_back(id.get<std::string>());
    return entry;
}

// Reads and cleans the queue; the caller holds the lock. Stale and invalid
// entries disappear at the caller's next store.
QueueRead read_queue(const fs::path& dir, double now, double max_age_s) {
    QueueRead out;
    JsonDictRead read = read_json_object(command_path(dir));
    switch (read.status) {
        case JsonReadStatus::Missing:
            return out;
        case JsonReadStatus::Unreadable:
            log::warning("指令通道：指令文件不可读，留给下一轮重试: " + read.error);
            out.unreadable = true;
            return out;
        case JsonReadStatus::Corrupt:
            if (read.not_utf8) {
                log::warning("指令通道：指令编码损坏，已跳过: " + command_path(dir).string());
            }
            log::warning("指令通道：指令文件损坏，已跳过");
            return out;
        case JsonReadStatus::Ok:
        case JsonReadStatus::NotObject:  // dropped with the entry's own warning below
            break;
    }
    const Json doc = std::move(*read.data);
    Json list = Json::array({doc});
    if (doc.is_object() && doc.contains("pending")) {
        list = doc["pending"];
    }
    if (!list.is_array() || list.size() > static_cast<std::size_t>(MAX_PENDING_COMMANDS)) {
        log::warning("指令通道：pending 非法，已跳过");
        return out;
    }
    std::vector<std::string> seen_ids;
    for (const auto& raw : list) {
        if (auto entry = validate_entry(raw, now, max_age_s, seen_ids)) {
            out.entries.push_back(std::move(*entry));
        }
    }
    return out;
}

// One unclaimed entry is stored bare (the single-command form); otherwise
// the first entry's fields plus "pending" with every entry.
void store_queue(const fs::path& dir, const Entries& entries) {
    const fs::path path = command_path(dir);
    if (entries.empty()) {
        std::error_code ec;
        fs::remove(path, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            throw std::system_error(ec);
        }
        return;
    }
    Json doc = entries.front();
    if (entries.size() >= 2 || is_claimed(entries.front())) {
        doc["pending"] = Json(entries);
    }
    atomic_write_json(path, doc);
}

Entries::iterator first_available(Entries& entries, double now) {
    return std::find_if(entries.begin(), entries.end(),
                        [now](const Json& entry) { return is_available(entry, now); });
}

// Runs `take` on the first available entry under the directory lock and
// stores the queue back, also when nothing was available: storing cleans
// expired and broken entries. Failures are logged and give nullopt.
template <typename Take>
std::optional<Json> take_first_available(const fs::path& dir, double now, double max_age_s,
                                         const char* failure_log, Take take) {
    try {
        config_write_lock lock(dir);
        QueueRead queue = read_queue(dir, now, max_age_s);
        if (queue.unreadable) {
            return std::nullopt;
        }
        std::optional<Json> taken;
        const auto it = first_available(queue.entries, now);
        if (it != queue.entries.end()) {
            taken = take(queue.entries, it);
        }
        store_queue(dir, queue.entries);
        return taken;
    } catch (const std::exception&) {
        log::warning(failure_log);
        return std::nullopt;
    }
}

}  // namespace

double wall_clock_now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

fs::path command_path(const fs::path& dir) {
    return dir / COMMAND_FILENAME;
}

bool is_valid_target(const Json& target) {
    if (target.is_null() || target.is_number_unsigned()) {
        return true;
    }
    return target.is_number_integer() && target.get<long long>() >= 0;
}

bool write_command(const fs::path& dir, std::string_view command, const Json& target,
                   std::optional<double> now, std::optional<long long> issuer_pid) {
    if (!is_known_command(Json(command))) {
        log::warning("指令通道：拒绝写入未知指令 " + repr(Json(command)));
        return false;
    }
    if (!is_valid_target(target)) {
        log::warning("指令通道：拒绝写入非法 target " + repr(target));
        return false;
    }
    const double issued_at = now.value_or(wall_clock_now());
    Json entry = Json::object();
    entry["version"] = COMMAND_VERSION;
    entry["command"] = std::string(command);
    entry["target"] = target;
    entry["issued_at"] = issued_at;
    entry["issuer_pid"] = issuer_pid.value_or(static_cast<long long>(::getpid()));
    try {
        config_write_lock lock(dir);
        QueueRead queue = read_queue(dir, issued_at, DEFAULT_MAX_AGE_S);
        if (queue.unreadable) {
            return false;
        }
        if (queue.entries.size() >= static_cast<std::size_t>(MAX_PENDING_COMMANDS)) {
            log::warning("指令通道：队列已满（" + std::to_string(MAX_PENDING_COMMANDS) +
                         "），拒绝写入，不覆盖旧指令");
            return false;
        }
        entry["id"] = new_hex_id();
        entry["attempts"] = 0;
        queue.entries.push_back(std::move(entry));
        store_queue(dir, queue.entries);
        return true;
    } catch (const std::exception&) {
        log::warning("指令通道：写指令文件失败: " + command_path(dir).string());
        return false;
    }
}

std::optional<Json> claim_command(const fs::path& dir, std::optional<double> now,
                                  double max_age_s) {
    const double at = now.value_or(wall_clock_now());
    return take_first_available(dir, at, max_age_s, "指令通道：claim 失败，保留重试",
                                [&](Entries&, Entries::iterator it) {
                                    (*it)["claim"] = new_hex_id();
                                    (*it)["claimed_at"] = at;
                                    return Json(*it);
                                });
}

bool finish_command(const fs::path& dir, const Json& command, bool retry,
                    std::optional<double> now) {
    if (!command.is_object() || !command.contains("id") || !command.contains("claim")) {
        return false;
    }
    const double at = now.value_or(wall_clock_now());
    try {
        config_write_lock lock(dir);
        QueueRead queue = read_queue(dir, at, DEFAULT_MAX_AGE_S);
        if (queue.unreadable) {
            return false;
        }
        const auto it =
            std::find_if(queue.entries.begin(), queue.entries.end(), [&](const Json& e) {
                return e["id"] == command["id"] && e.contains("claim") &&
                       e["claim"] == command["claim"];
            });
        if (it == queue.entries.end()) {
            return false;
        }
        Json entry = std::move(*it);
        queue.entries.erase(it);
        if (retry) {
            entry["attempts"] = entry["attempts"].get<long long>() + 1;
            entry.erase("claim");
            entry.erase("claimed_at");
            if (entry["attempts"].get<long long>() < MAX_COMMAND_ATTEMPTS) {
                queue.entries.push_back(std::move(entry));
            } else {
                const Json& target = entry["target"];
                log::warning("指令通道：" + entry["command"].get<std::string>() + " target=" +
                             (target.is_null() ? std::string("None") : json::dump_compact(target)) +
                             " 重试耗尽，失败结束（未报告成功）");
            }
        }
        store_queue(dir, queue.entries);
        return true;
    } catch (const std::exception&) {
        log::warning("指令通道：确认失败，保留租期重试");
        return false;
    }
}

std::optional<Json> consume_command(const fs::path& dir, std::optional<double> now,
                                    double max_age_s) {
    return take_first_available(dir, now.value_or(wall_clock_now()), max_age_s,
                                "指令通道：消费失败，保留重试",
                                [](Entries& entries, Entries::iterator it) {
                                    Json taken = std::move(*it);
                                    entries.erase(it);
                                    return taken;
                                });
}

}  // namespace pet::command_queue
