#include "pet/chat/chat_memory.h"
#include "pet/chat/session_store.h"

#include <algorithm>
#include <set>

#include <QtCore/QString>

#include "pet/base/json_state_files.h"
#include "pet/base/json_text.h"
#include "pet/base/logging.h"
#include "pet/base/text_chars.h"
#include "pet/chat/chat_message.h"
#include "pet/chat/memory_entry_rules.h"
#include "pet/chat/memory_hit_queue.h"
#include "pet/chat/memory_keywords.h"

namespace pet::chat {

namespace fs = std::filesystem;
using pet::json::Json;

namespace {

constexpr double ARCHIVE_DUP_RATIO = 0.6;

const StrictReadWording READ_WORDING{"对话记忆存在性探测失败: %s (%s)",
                                     "对话记忆读取失败: %s (%s)"};
constexpr const char* LOCK_FOLDER_FAILED = "对话记忆锁目录创建失败: %s (%s)";
constexpr const char* LOCK_TIMED_OUT = "对话记忆跨进程锁获取超时（%dms），本次不修改记忆: %s";

std::string text_of(const Json& entry, std::string_view key) {
    const Json* value = pet::json::member(entry, key);
    return value ? json_as_text(*value) : std::string();
}

// Stripped and cut to what one entry may hold.
std::string entry_text(const std::string& text) {
    return text::left_chars(QString::fromStdString(text::trimmed(text)), MAX_ENTRY_CHARS)
        .toStdString();
}

std::string stripped_lower(const std::string& text) {
    return QString::fromStdString(text::trimmed(text)).toLower().toStdString();
}

Json keyword_list(const std::vector<std::string>& keywords) {
    Json list = Json::array();
    for (const std::string& keyword : keywords) {
        list.push_back(keyword);
    }
    return list;
}

std::vector<Json>::iterator find_text(std::vector<Json>& entries, const std::string& text) {
    return std::find_if(entries.begin(), entries.end(), [&](const Json& entry) {
        const Json* value = pet::json::member(entry, "text");
        return value && value->is_string() && value->get<std::string>() == text;
    });
}

std::vector<Json>::iterator find_id(std::vector<Json>& entries, const std::string& id) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const Json& entry) { return text_of(entry, "id") == id; });
}

double jaccard(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty() || b.empty()) {
        return 0.0;
    }
    const std::set<std::string> left(a.begin(), a.end());
    const std::set<std::string> right(b.begin(), b.end());
    std::size_t shared = 0;
    for (const std::string& word : left) {
        shared += right.count(word);
    }
    return static_cast<double>(shared) / static_cast<double>(left.size() + right.size() - shared);
}

Json new_entry(const std::string& text, const std::string& source, const std::string& layer,
               const std::vector<std::string>& keywords, const std::string& now) {
    Json entry = Json::object();
    entry["id"] = new_record_id();
    entry["text"] = text;
    entry["source"] = source;
    entry["layer"] = layer;
    entry["keywords"] = keyword_list(keywords);
    entry["created_at"] = now;
    entry["updated_at"] = now;
    entry["hits"] = 1;
    if (layer == "topic") {
        entry["last_hit_at"] = now;
    }
    return entry;
}

void add_hit(Json& entry) {
    const Json* hits = pet::json::member(entry, "hits");
    const long long count =
        hits && hits->is_number() ? static_cast<long long>(hits->get<double>()) : 0;
    entry["hits"] = count + 1;
}

template <typename T>
void move_to_front(std::vector<T>& items, std::size_t index) {
    std::rotate(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(index),
                items.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

}  // namespace

fs::path memory_path(const fs::path& config_dir, const std::string& instance_id,
                     const std::string& character_id) {
    return session_root(config_dir, instance_id) / character_id / CHARACTER_MEMORY_FILE;
}

ChatMemory::ChatMemory(const fs::path& path, ChatMemoryOptions options)
    : path_(resolved(path)),
      options_(std::move(options)),
      writer_lock_(lock_for(path_)),
      io_lock_(io_lock_for(path_)),
      ops_(MemoryFileOps::system()) {
    options_.max_entries = std::max(1, options_.max_entries);
    options_.max_total_chars = std::max(MAX_ENTRY_CHARS, options_.max_total_chars);
    options_.lock_timeout_ms = std::max(1, options_.lock_timeout_ms);
}

QDateTime ChatMemory::now() const {
    if (options_.clock) {
        return options_.clock();
    }
    const QDateTime local = QDateTime::currentDateTime();
    return local.toOffsetFromUtc(local.offsetFromUtc());
}

Json ChatMemory::complete(Json entry, const QDateTime& now) const {
    entry["layer"] = layer_of(entry);
    const Json* stored = pet::json::member(entry, "keywords");
    std::vector<std::string> keywords =
        stored ? clean_keywords(*stored) : std::vector<std::string>{};
    if (keywords.empty()) {
        keywords = extract_keywords(text_of(entry, "text"));
    }
    entry["keywords"] = keyword_list(keywords);
    if (entry["layer"] == "topic" && is_archived(entry, now)) {
        entry["archived"] = true;
    }
    return entry;
}

std::vector<Json> ChatMemory::load() const {
    const StrictRead read = read_entries_strict(path_, *io_lock_, READ_WORDING, ops_);
    std::vector<Json> out;
    if (read.failed) {
        return out;
    }
    const std::shared_ptr<HitWriteQueue> queue = find_hit_queue(path_);
    const QDateTime moment = now();
    for (const Json& entry : read.entries) {
        if (!entry.is_object()) {
            continue;
        }
        Json copy = entry;
        // A recall not yet on disk counts at once.
        if (queue && layer_of(copy) == "topic") {
            if (const auto hit = queue->cached_hit(text_of(copy, "id"))) {
                copy["last_hit_at"] = iso_text(*hit);
            }
        }
        out.push_back(complete(std::move(copy), moment));
    }
    return out;
}

std::map<std::string, std::vector<Json>> ChatMemory::load_grouped() const {
    std::map<std::string, std::vector<Json>> groups;
    for (std::string_view layer : LAYERS) {
        groups[std::string(layer)];
    }
    for (Json& entry : load()) {
        groups[layer_of(entry)].push_back(std::move(entry));
    }
    for (auto& [layer, entries] : groups) {
        std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
            const double ta = entry_time(a, {"updated_at"});
            const double tb = entry_time(b, {"updated_at"});
            if (ta != tb) {
                return ta > tb;
            }
            return text_of(a, "id") > text_of(b, "id");
        });
    }
    return groups;
}

void ChatMemory::keep_damaged_file() const {
    // The user's memory is never lost to a damaged file: a copy stays
    // beside it before the first write over it.
    make_corrupt_copy(path_);
}

bool ChatMemory::write(const std::vector<Json>& entries) {
    Json document = Json::object();
    document["version"] = 1;
    document["entries"] = Json::array();
    for (const Json& entry : entries) {
        document["entries"].push_back(entry);
    }
    try {
        write_memory_file(path_, pet::json::dump(document), *io_lock_, ops_);
        return true;
    } catch (const std::exception& e) {
        log::warning(fill_template("对话记忆写入失败: %s (%s)", {path_.string(), e.what()}));
        return false;
    }
}

bool ChatMemory::modify(const char* read_warning,
                        const std::function<Change(std::vector<Json>&)>& change, bool* wrote) {
    if (wrote != nullptr) {
        *wrote = false;
    }
    std::lock_guard writer(*writer_lock_);
    CrossProcessLock file_lock(path_, options_.lock_timeout_ms, LOCK_FOLDER_FAILED, LOCK_TIMED_OUT);
    if (!file_lock.held()) {
        return false;
    }
    const StrictRead read = read_entries_strict(path_, *io_lock_, READ_WORDING, ops_);
    if (read.failed) {
        log::warning(fill_template(read_warning, {path_.string()}));
        return false;
    }
    std::vector<Json> entries;
    for (const Json& entry : read.entries) {
        if (entry.is_object()) {
            entries.push_back(entry);
        }
    }
    const Change what = change(entries);
    if (what == Change::None) {
        return true;
    }
    if (read.damaged) {
        keep_damaged_file();
    }
    if (wrote != nullptr) {
        *wrote = true;
    }
    if (what == Change::Delete) {
        return delete_memory_file(path_, *io_lock_, "对话记忆清空失败（存在性探测失败）: %s (%s)",
                                  "对话记忆清空失败（重试 %d 次后仍失败）: %s (%s)", ops_);
    }
    return write(entries);
}

std::optional<std::pair<Json, bool>> ChatMemory::add(const RememberCommand& command,
                                                     const std::string& source) {
    return add(command.body, source, command.layer);
}

std::optional<std::pair<Json, bool>> ChatMemory::add(const std::string& raw_text,
                                                     const std::string& source,
                                                     const std::optional<std::string>& layer) {
    std::string body = raw_text;
    std::optional<std::string> hint = layer;
    if (!hint) {
        if (const auto command = parse_remember_command(raw_text)) {
            body = command->body;
            hint = command->layer;
        }
    }
    const std::string text = entry_text(body);
    if (text.empty()) {
        return std::nullopt;
    }
    const std::vector<std::string> keywords = extract_keywords(text);
    std::optional<std::pair<Json, bool>> result;
    const bool written =
        modify("对话记忆读取失败，本次不修改记忆: %s", [&](std::vector<Json>& entries) {
            const std::string now = iso_text(this->now());
            std::vector<bool> protect(entries.size(), false);
            if (auto found = find_text(entries, text); found != entries.end()) {
                Json& entry = *found;
                entry["updated_at"] = now;
                add_hit(entry);
                if (hint) {
                    entry["layer"] = normalize_layer(*hint);
                    entry.erase("archived");
                } else {
                    entry["layer"] = layer_of(entry);
                }
                const Json* stored = pet::json::member(entry, "keywords");
                const std::vector<std::string> kept =
                    stored ? clean_keywords(*stored) : std::vector<std::string>{};
                entry["keywords"] = keyword_list(kept.empty() ? keywords : kept);
                if (entry["layer"] == "topic") {
                    entry["last_hit_at"] = now;
                    entry.erase("archived");
                }
                move_to_front(entries, static_cast<std::size_t>(found - entries.begin()));
                result = {entries.front(), false};
            } else {
                entries.insert(entries.begin(),
                               new_entry(text, source.empty() ? "manual" : source,
                                         hint ? normalize_layer(*hint) : std::string(DEFAULT_LAYER),
                                         keywords, now));
                protect.insert(protect.begin(), false);
                result = {entries.front(), true};
            }
            protect.front() = true;
            enforce_limits(entries, protect, options_.max_entries, options_.max_total_chars);
            return Change::Write;
        });
    return written ? result : std::nullopt;
}

bool ChatMemory::apply_ops(const Json& ops, const std::string& source) {
    struct Op {
        std::string op;
        std::string text;
        std::optional<std::string> layer;
        std::vector<std::string> keywords;
    };
    std::vector<Op> cleaned;
    if (ops.is_array()) {
        for (const Json& item : ops) {
            if (!item.is_object()) {
                continue;
            }
            Op op;
            op.op =
                QString::fromStdString(text::trimmed(text_of(item, "op"))).toUpper().toStdString();
            op.text = entry_text(text_of(item, "text"));
            if ((op.op != "ADD" && op.op != "UPDATE" && op.op != "FORGET") || op.text.empty()) {
                continue;
            }
            if (const Json* layer = pet::json::member(item, "layer");
                layer && !text::trimmed(json_as_text(*layer)).empty()) {
                op.layer = normalize_layer(*layer);
            }
            if (const Json* keywords = pet::json::member(item, "keywords")) {
                op.keywords = clean_keywords(*keywords);
            }
            cleaned.push_back(std::move(op));
        }
    }
    if (cleaned.empty()) {
        return false;
    }
    const bool manual = stripped_lower(source) == "manual";
    bool wrote = false;
    const bool ok = modify(
        "对话记忆读取失败，本次不合并提炼操作: %s",
        [&](std::vector<Json>& entries) {
            const QDateTime moment = now();
            const std::string now_text = iso_text(moment);
            std::vector<bool> added(entries.size(), false);
            bool changed = false;
            for (const Op& op : cleaned) {
                const auto found = find_text(entries, op.text);
                const std::size_t index = static_cast<std::size_t>(found - entries.begin());
                if (op.op == "FORGET") {
                    // What the user pinned or remembered goes only by hand.
                    if (found != entries.end() &&
                        (manual || stripped_lower(text_of(*found, "source")) == "auto")) {
                        entries.erase(found);
                        added.erase(added.begin() + static_cast<std::ptrdiff_t>(index));
                        changed = true;
                    }
                    continue;
                }
                if (found != entries.end()) {
                    Json& entry = *found;
                    const bool archived = is_archived(entry, moment);
                    changed = true;
                    add_hit(entry);
                    if (!manual && archived) {
                        continue;  // an archived topic is not revived by extraction
                    }
                    if (manual) {
                        entry["updated_at"] = now_text;
                    }
                    if (manual && op.layer) {
                        entry["layer"] = *op.layer;
                        entry.erase("archived");
                    } else {
                        entry["layer"] = layer_of(entry);
                    }
                    std::vector<std::string> keywords = op.keywords;
                    if (keywords.empty()) {
                        const Json* stored = pet::json::member(entry, "keywords");
                        keywords = stored ? clean_keywords(*stored) : std::vector<std::string>{};
                    }
                    if (keywords.empty()) {
                        keywords = extract_keywords(op.text);
                    }
                    entry["keywords"] = keyword_list(keywords);
                    if (manual && entry["layer"] == "topic" && (op.layer || !archived)) {
                        entry["last_hit_at"] = now_text;
                    }
                    move_to_front(entries, index);
                    move_to_front(added, index);
                    continue;
                }
                if (!manual) {
                    const std::vector<std::string> words = extract_keywords(op.text);
                    const bool rewords_archived =
                        std::any_of(entries.begin(), entries.end(), [&](const Json& entry) {
                            return is_archived(entry, moment) &&
                                   jaccard(words, extract_keywords(text_of(entry, "text"))) >=
                                       ARCHIVE_DUP_RATIO;
                        });
                    if (rewords_archived) {
                        continue;
                    }
                }
                entries.insert(
                    entries.begin(),
                    new_entry(op.text, source.empty() ? "auto" : source,
                              op.layer.value_or(std::string(DEFAULT_LAYER)),
                              op.keywords.empty() ? extract_keywords(op.text) : op.keywords,
                              now_text));
                added.insert(added.begin(), true);
                changed = true;
            }
            if (!changed) {
                return Change::None;
            }
            enforce_limits(entries, added, options_.max_entries, options_.max_total_chars);
            return Change::Write;
        },
        &wrote);
    return ok && wrote;
}

bool ChatMemory::update_layer(const std::string& id, const std::string& layer) {
    const std::string target = normalize_layer(layer);
    return modify("对话记忆读取失败，本次不改层: %s", [&](std::vector<Json>& entries) {
        const auto found = find_id(entries, id);
        if (found == entries.end()) {
            return Change::None;
        }
        const std::string now = iso_text(this->now());
        (*found)["layer"] = target;
        (*found)["updated_at"] = now;
        if (target != "topic") {
            found->erase("archived");
        } else {
            (*found)["last_hit_at"] = now;
        }
        return Change::Write;
    });
}

bool ChatMemory::set_archived(const std::string& id, bool archived) {
    return modify("对话记忆读取失败，本次不改归档态: %s", [&](std::vector<Json>& entries) {
        const auto found = find_id(entries, id);
        if (found == entries.end()) {
            return Change::None;
        }
        (*found)["archived"] = archived;
        if (!archived) {
            // A restored topic is not archived again at once.
            const std::string now = iso_text(this->now());
            (*found)["last_hit_at"] = now;
            (*found)["updated_at"] = now;
        }
        return Change::Write;
    });
}

bool ChatMemory::remove(const std::string& id) {
    return modify("对话记忆读取失败，本次不删除: %s", [&](std::vector<Json>& entries) {
        const std::size_t before = entries.size();
        std::erase_if(entries, [&](const Json& entry) { return text_of(entry, "id") == id; });
        if (entries.size() == before) {
            return Change::None;
        }
        return entries.empty() ? Change::Delete : Change::Write;
    });
}

bool ChatMemory::clear() {
    std::lock_guard writer(*writer_lock_);
    CrossProcessLock file_lock(path_, options_.lock_timeout_ms, LOCK_FOLDER_FAILED, LOCK_TIMED_OUT);
    if (!file_lock.held()) {
        return false;
    }
    return delete_memory_file(path_, *io_lock_, "对话记忆清空失败（存在性探测失败）: %s (%s)",
                              "对话记忆清空失败（重试 %d 次后仍失败）: %s (%s)", ops_);
}

void ChatMemory::note_recalled(const std::vector<std::string>& ids,
                               const std::optional<QDateTime>& moment) {
    const std::set<std::string> unique(ids.begin(), ids.end());
    hit_queue_for(path_, options_)
        ->record({unique.begin(), unique.end()}, moment ? *moment : now());
}

void ChatMemory::sweep_archive(const std::optional<QDateTime>& moment) {
    hit_queue_for(path_, options_)->request_sweep(moment ? *moment : now());
}

bool ChatMemory::flush_hits(double timeout_s) {
    return hit_queue_for(path_, options_)->flush(timeout_s);
}

ChatMemory::HitOutcome ChatMemory::apply_hit_batch(const std::map<std::string, QDateTime>& hits,
                                                   const std::optional<QDateTime>& sweep) {
    bool wrote = false;
    const bool ok = modify(
        "对话记忆读取失败，本次不记录命中: %s",
        [&](std::vector<Json>& entries) {
            bool changed = false;
            for (Json& entry : entries) {
                const auto hit = hits.find(text_of(entry, "id"));
                if (hit == hits.end()) {
                    continue;
                }
                add_hit(entry);
                if (layer_of(entry) == "topic") {
                    entry["last_hit_at"] = iso_text(hit->second);
                }
                changed = true;
            }
            if (sweep && archive_stale_topics(entries, *sweep)) {
                changed = true;
            }
            return changed ? Change::Write : Change::None;
        },
        &wrote);
    if (!ok) {
        return HitOutcome::Failed;
    }
    return wrote ? HitOutcome::Written : HitOutcome::NothingToWrite;
}

}  // namespace pet::chat
