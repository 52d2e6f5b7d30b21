// Feeding files to a pet: files and folders dropped from the file manager
// on a pet's pixels are "eaten" — the pet plays an eating animation, its
// bubble tells what it ate and the running totals, and the feeding
// statistics of the data folder grow. The dropped files are never touched:
// a drop is always taken as a copy, so the file manager deletes nothing.
//
// Measuring a drop walks folders, which can be large: it runs on a worker
// thread within a budget of files and time, follows no symbolic link (a
// link loop cannot trap it), and its result comes back to the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/gui_delivered_worker.h"
#include "pet/base/json_dialect.h"
#include "pet/base/random_source.h"
#include "pet/base/scan_budget.h"

class QDragMoveEvent;
class QDropEvent;
class QMimeData;

namespace pet::sprite {
class PetSprite;
}

namespace pet::overlay {

class OverlayWindow;

inline constexpr const char* FEED_STATS_FILE_NAME = "file_eaten_stats.json";
inline constexpr int FEED_STATS_HISTORY_LIMIT = 50;
// How long quitting waits for a feeding worker.
inline constexpr double FEED_QUIT_JOIN_S = 3.0;
extern const char* const FEEDING_BUBBLE_SUBTITLE;
// Long enough to read the totals.
inline constexpr int FEEDING_BUBBLE_MS = 6000;

struct FeedingMeasure {
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::int64_t bytes = 0;
    bool truncated = false;
    // Files actually counted.
    std::int64_t scanned = 0;
};

struct FeedingResult {
    FeedingMeasure measure;
    json::Json stats;
};

// Paths in order, under one scan budget: a file counts one file and its
// size, a folder one folder and every file below it; once the budget is
// spent the scan stops and later paths are not measured. Symbolic links count nothing and are never
// followed; unreadable entries count nothing. Never throws.
FeedingMeasure measure_paths(const QStringList& paths, int file_budget = int(SCAN_FILE_LIMIT),
                             double seconds = SCAN_TIME_BUDGET_S,
                             const std::function<double()>& clock = {});

json::Json default_feeding_stats();
// Zeros and an empty history for a missing or broken file; the last 50
// history entries.
json::Json load_feeding_stats(const std::filesystem::path& path);
// False, the old file kept, when it cannot be written.
bool save_feeding_stats(const std::filesystem::path& path, const json::Json& stats);
json::Json add_feeding(json::Json stats, const FeedingMeasure& measure, const QString& time);
// Reads, adds and writes under one process-wide lock, so feedings at once
// never lose a count.
json::Json record_feeding(const std::filesystem::path& path, const FeedingMeasure& measure);

QString feeding_size_text(std::int64_t bytes);
QString feeding_bubble_text(const FeedingResult& result);
// The first of "吃Token", "大口吃零食", "偷吃零食被抓住", else a random
// name with "吃", "eat" or "啃", else any random name.
std::optional<std::string> pick_eating_animation(const std::vector<std::string>& acts,
                                                 RandomSource& random);
// The local files of the drag data, in order; links and other addresses
// are not files.
QStringList dropped_local_paths(const QMimeData* data);

// The feeding of one composite window.
class SpriteFeeding {
  public:
    struct Hooks {
        // The pet a drop outside any sprite would go to; none refuses it.
        std::function<sprite::PetSprite*()> primary;
        // The eating animation of a fed pet.
        std::function<void(sprite::PetSprite&)> animate;
        std::function<void(const FeedingResult&, sprite::PetSprite*)> bubble;
        // The file-reading offer, with every dropped path.
        std::function<void(const QStringList&)> offer;
    };

    // No statistics are kept without a path.
    SpriteFeeding(OverlayWindow& window, std::optional<std::filesystem::path> stats_path,
                  Hooks hooks);
    ~SpriteFeeding();
    SpriteFeeding(const SpriteFeeding&) = delete;
    SpriteFeeding& operator=(const SpriteFeeding&) = delete;

    bool accepts(const QMimeData* data, const QPointF& local) const;
    void handle_drag(QDragMoveEvent* event);
    // True when the drop was taken (always as a copy).
    bool handle_drop(QDropEvent* event);
    // Measures and records on a worker; the pet eats when the result is
    // back. False when nothing could start.
    bool eat_paths(const QStringList& paths, sprite::PetSprite* sprite);
    // Feedings still measuring.
    int pending() const { return int(pending_.size()); }
    // Stops taking drops, drops late results and joins the workers within
    // `bound_s`; true when every worker ended.
    bool shutdown(double bound_s = FEED_QUIT_JOIN_S);

  private:
    void deliver(int id, const FeedingResult& result);

    OverlayWindow& window_;
    std::optional<std::filesystem::path> stats_path_;
    Hooks hooks_;
    bool closed_ = false;
    int next_id_ = 1;
    std::map<int, std::pair<QPointer<sprite::PetSprite>, QStringList>> pending_;
    GuiDeliveredWorker workers_;
};

}  // namespace pet::overlay
