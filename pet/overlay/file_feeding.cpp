#include "pet/overlay/file_feeding.h"

#include <QDateTime>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <system_error>

#include "pet/base/config_value_rules.h"
#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/base/scan_budget.h"
#include "pet/overlay/overlay_window.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

namespace fs = std::filesystem;

const char* const FEEDING_BUBBLE_SUBTITLE = "放心，只是做个样子，文件没有删除或移动哦";

namespace {

std::int64_t counter(const json::Json& stats, const char* key) {
    const auto found = stats.find(key);
    if (found == stats.end()) {
        return 0;
    }
    const std::optional<double> number = config::number_from_value(*found);
    return number && std::isfinite(*number) ? std::int64_t(*number) : 0;
}

// Feedings of every pet and window go through one file.
std::mutex& stats_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

FeedingMeasure measure_paths(const QStringList& paths, int file_budget, double seconds,
                             const std::function<double()>& clock) {
    ScanBudget budget(file_budget, seconds, clock);
    FeedingMeasure measure;
    for (const QString& raw : paths) {
        if (budget.truncated()) {
            break;
        }
        const fs::path path = fs::path(raw.toStdString());
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        if (error) {
            continue;
        }
        if (fs::is_regular_file(status)) {
            if (!budget.account()) {
                break;
            }
            const std::uintmax_t size = fs::file_size(path, error);
            ++measure.files;
            measure.bytes += error ? 0 : std::int64_t(size);
            continue;
        }
        if (!fs::is_directory(status)) {
            continue;
        }
        ++measure.folders;
        if (!budget.account_dir()) {
            break;
        }
        // Links to folders are not entered (the default options), so a loop
        // of links cannot trap the walk.
        fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied,
                                              error);
        if (error) {
            continue;
        }
        for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            if (error) {
                break;
            }
            const fs::file_status entry = walk->symlink_status(error);
            if (error) {
                error.clear();
                continue;
            }
            if (fs::is_directory(entry)) {
                if (!budget.account_dir()) {
                    break;
                }
            } else if (fs::is_regular_file(entry)) {
                if (!budget.account()) {
                    break;
                }
                const std::uintmax_t size = walk->file_size(error);
                measure.bytes += error ? 0 : std::int64_t(size);
                error.clear();
            }
        }
    }
    measure.truncated = budget.truncated();
    measure.scanned = budget.scanned();
    return measure;
}

json::Json default_feeding_stats() {
    return {{"feed_count", 0}, {"file_count", 0},  {"folder_count", 0},
            {"item_count", 0}, {"total_bytes", 0}, {"history", json::Json::array()}};
}

json::Json load_feeding_stats(const fs::path& path) {
    const JsonDictRead read = read_json_object(path);
    json::Json stats = default_feeding_stats();
    if (!read.ok() || !read.data) {
        return stats;
    }
    for (const char* key :
         {"feed_count", "file_count", "folder_count", "item_count", "total_bytes"}) {
        stats[key] = counter(*read.data, key);
    }
    const auto history = read.data->find("history");
    if (history != read.data->end() && history->is_array()) {
        const std::size_t size = history->size();
        const std::size_t from =
            size > FEED_STATS_HISTORY_LIMIT ? size - FEED_STATS_HISTORY_LIMIT : 0;
        for (std::size_t i = from; i < size; ++i) {
            stats["history"].push_back((*history)[i]);
        }
    }
    return stats;
}

bool save_feeding_stats(const fs::path& path, const json::Json& stats) {
    try {
        atomic_write_json(path, stats);
        return true;
    } catch (const std::exception& error) {
        log::debug(std::string("overlay: 投喂统计写入失败: ") + error.what());
        return false;
    }
}

json::Json add_feeding(json::Json stats, const FeedingMeasure& measure, const QString& time) {
    const std::int64_t files = std::max<std::int64_t>(0, measure.files);
    const std::int64_t folders = std::max<std::int64_t>(0, measure.folders);
    const std::int64_t bytes = std::max<std::int64_t>(0, measure.bytes);
    stats["feed_count"] = counter(stats, "feed_count") + 1;
    stats["file_count"] = counter(stats, "file_count") + files;
    stats["folder_count"] = counter(stats, "folder_count") + folders;
    stats["item_count"] = counter(stats, "item_count") + files + folders;
    stats["total_bytes"] = counter(stats, "total_bytes") + bytes;
    if (!stats["history"].is_array()) {
        stats["history"] = json::Json::array();
    }
    json::Json& history = stats["history"];
    history.push_back(
        {{"time", time.toStdString()}, {"files", files}, {"folders", folders}, {"bytes", bytes}});
    while (history.size() > FEED_STATS_HISTORY_LIMIT) {
        history.erase(history.begin());
    }
    return stats;
}

json::Json record_feeding(const fs::path& path, const FeedingMeasure& measure) {
    const std::lock_guard<std::mutex> hold(stats_lock());
    json::Json stats =
        add_feeding(load_feeding_stats(path), measure,
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    save_feeding_stats(path, stats);
    return stats;
}

QString feeding_size_text(std::int64_t bytes) {
    if (bytes < 1024) {
        return QStringLiteral("%1 B").arg(std::max<std::int64_t>(0, bytes));
    }
    double size = double(bytes) / 1024.0;
    for (const char* unit : {"KB", "MB"}) {
        if (size < 1024.0) {
            return QStringLiteral("%1 %2").arg(size, 0, 'f', 1).arg(QLatin1String(unit));
        }
        size /= 1024.0;
    }
    return QStringLiteral("%1 GB").arg(size, 0, 'f', 1);
}

QString feeding_bubble_text(const FeedingResult& result) {
    const FeedingMeasure& m = result.measure;
    QString batch;
    if (m.files > 0 && m.folders > 0) {
        batch = QStringLiteral("%1 个文件、%2 个文件夹").arg(m.files).arg(m.folders);
    } else if (m.files > 0) {
        batch = QStringLiteral("%1 个文件").arg(m.files);
    } else if (m.folders > 0) {
        batch = QStringLiteral("%1 个文件夹").arg(m.folders);
    } else {
        batch = QStringLiteral("空气");
    }
    QString text = QStringLiteral("啊呜～吃掉 %1（%2），累计吃掉 %3 个文件、%4 个文件夹，共 %5！")
                       .arg(batch, feeding_size_text(m.bytes))
                       .arg(counter(result.stats, "file_count"))
                       .arg(counter(result.stats, "folder_count"))
                       .arg(feeding_size_text(counter(result.stats, "total_bytes")));
    if (m.truncated) {
        text += QStringLiteral("（目录过大，只统计了前 %1 项）").arg(m.scanned);
    }
    return text;
}

std::optional<std::string> pick_eating_animation(const std::vector<std::string>& acts,
                                                 RandomSource& random) {
    if (acts.empty()) {
        return std::nullopt;
    }
    for (const char* preferred : {"吃Token", "大口吃零食", "偷吃零食被抓住"}) {
        if (std::find(acts.begin(), acts.end(), preferred) != acts.end()) {
            return std::string(preferred);
        }
    }
    std::vector<std::string> eating;
    for (const std::string& name : acts) {
        if (name.find("吃") != std::string::npos || name.find("eat") != std::string::npos ||
            name.find("啃") != std::string::npos) {
            eating.push_back(name);
        }
    }
    const std::vector<std::string>& pool = eating.empty() ? acts : eating;
    return pool[random.pick_index(pool.size())];
}

QStringList dropped_local_paths(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

SpriteFeeding::SpriteFeeding(OverlayWindow& window, std::optional<fs::path> stats_path, Hooks hooks)
    : window_(window),
      stats_path_(std::move(stats_path)),
      hooks_(std::move(hooks)),
      workers_("feed-scan") {}

SpriteFeeding::~SpriteFeeding() {
    shutdown(0.0);
}

bool SpriteFeeding::accepts(const QMimeData* data, const QPointF& local) const {
    return !closed_ && !dropped_local_paths(data).isEmpty() && window_.sprite_at(local) != nullptr;
}

void SpriteFeeding::handle_drag(QDragMoveEvent* event) {
    // Only a copy: a move would let the file manager delete the originals.
    if ((event->possibleActions() & Qt::CopyAction) &&
        accepts(event->mimeData(), event->position())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

bool SpriteFeeding::handle_drop(QDropEvent* event) {
    const QStringList paths = dropped_local_paths(event->mimeData());
    sprite::PetSprite* sprite = window_.sprite_at(event->position());
    if (closed_ || paths.isEmpty() || sprite == nullptr ||
        !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return eat_paths(paths, sprite);
}

bool SpriteFeeding::eat_paths(const QStringList& paths, sprite::PetSprite* sprite) {
    if (closed_) {
        return false;
    }
    if (sprite == nullptr && hooks_.primary) {
        sprite = hooks_.primary();
    }
    const int id = next_id_++;
    pending_[id] = {QPointer<sprite::PetSprite>(sprite), paths};
    try {
        // The answer runs only while the worker lives, so `this` does too.
        workers_.start([paths, id, stats_path = stats_path_,
                        this](const std::atomic<bool>&) -> std::function<void()> {
            FeedingResult result;
            result.measure = measure_paths(paths);
            result.stats =
                stats_path ? record_feeding(*stats_path, result.measure) : default_feeding_stats();
            return [this, id, result] { deliver(id, result); };
        });
    } catch (const std::exception& error) {
        log::warning(std::string("overlay: 投喂统计线程启动失败: ") + error.what());
        pending_.erase(id);
        return false;
    }
    return true;
}

void SpriteFeeding::deliver(int id, const FeedingResult& result) {
    const auto found = pending_.find(id);
    if (found == pending_.end() || closed_) {
        return;
    }
    const QPointer<sprite::PetSprite> sprite = found->second.first;
    const QStringList paths = found->second.second;
    pending_.erase(found);
    if (sprite && hooks_.animate) {
        hooks_.animate(*sprite);
    }
    if (hooks_.bubble) {
        try {
            hooks_.bubble(result, sprite.data());
        } catch (const std::exception&) {
            log::debug("overlay: 投喂气泡反馈失败");
        }
    }
    if (hooks_.offer) {
        hooks_.offer(paths);
    }
}

bool SpriteFeeding::shutdown(double bound_s) {
    closed_ = true;
    pending_.clear();
    return workers_.shutdown(bound_s);
}

}  // namespace pet::overlay
