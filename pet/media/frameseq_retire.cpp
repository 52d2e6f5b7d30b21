#include "pet/media/frameseq_retire.h"

#include <chrono>
#include <set>
#include <system_error>

#include <QtCore/QString>

#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/media/session_gate.h"

namespace fs = std::filesystem;

namespace pet::media {

namespace {

double wall_now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool exists_no_follow(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

// Nothing once `cancel` said stop: a set missing some current generation
// could get that generation deleted.
std::optional<std::set<fs::path>> current_dirs(const fs::path& videos_dir, const fs::path& root,
                                               const CancelPredicate& cancel) {
    std::set<fs::path> current;
    for (const fs::path& video : hot_webms(videos_dir, SUPPLY_FOLDERS)) {
        const auto identity = source_sha256(video, cancel);
        if (cancel && cancel())
            return std::nullopt;
        if (identity)
            current.insert(generation_key_path(clip_out_dir(video, videos_dir, root, identity)));
    }
    return current;
}

std::vector<fs::path> generations_in_scan_order(const fs::path& root) {
    std::vector<fs::path> all;
    for (const auto& [base, dirs] : scan_generations(root))
        all.insert(all.end(), dirs.begin(), dirs.end());
    return all;
}

// Removes one generation entry by entry; true once the directory is gone.
bool remove_generation_bounded(const fs::path& dir, const std::function<bool()>& stop) {
    std::error_code ec;
    if (fs::symlink_status(dir, ec).type() != fs::file_type::directory)
        return false;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    if (ec)
        return false;
    const auto failed = [](const fs::path& path) {
        log::debug(QStringLiteral("退役世代目录删除失败: %1")
                       .arg(QString::fromStdString(path.string()))
                       .toStdString());
        return false;
    };
    for (const fs::directory_entry& entry : entries) {
        if (stop())
            return false;
        std::error_code remove_ec;
        // remove_all takes a link away without following it.
        if (entry.symlink_status(remove_ec).type() == fs::file_type::directory)
            fs::remove_all(entry.path(), remove_ec);
        else if (!remove_ec)
            fs::remove(entry.path(), remove_ec);
        if (remove_ec)
            return failed(entry.path());
    }
    if (stop())
        return false;
    fs::remove(dir, ec);
    if (ec)
        return failed(dir);
    return !exists_no_follow(dir);
}

}  // namespace

fs::path retired_marker(const fs::path& dir) {
    return dir.parent_path() / (dir.filename().string() + std::string(RETIRED_MARK_SUFFIX));
}

bool mark_retired(const fs::path& dir, std::optional<double> now) {
    const fs::path marker = retired_marker(dir);
    if (exists_no_follow(marker))
        return false;
    json::Json content = json::Json::object();
    content["generation"] = dir.filename().string();
    content["retired"] = now.value_or(wall_now());
    try {
        atomic_write_text(marker,
                          content.dump(-1, ' ', false, json::Json::error_handler_t::replace));
    } catch (...) {
        return false;
    }
    return true;
}

bool clear_retired(const fs::path& dir) {
    std::error_code ec;
    return fs::remove(retired_marker(dir), ec) && !ec;
}

std::optional<double> retired_age_s(const fs::path& dir, std::optional<double> now) {
    const fs::path marker = retired_marker(dir);
    std::error_code ec;
    if (fs::symlink_status(marker, ec).type() != fs::file_type::regular)
        return std::nullopt;
    const auto time = fs::last_write_time(marker, ec);
    if (ec)
        return std::nullopt;
    const double marked =
        std::chrono::duration<double>(std::chrono::file_clock::to_sys(time).time_since_epoch())
            .count();
    return std::max(0.0, now.value_or(wall_now()) - marked);
}

std::vector<fs::path> stale_current_markers(const fs::path& videos_dir, const fs::path& root,
                                            const CancelPredicate& cancel) {
    std::vector<fs::path> marked;
    for (const fs::path& dir : generations_in_scan_order(root))
        if (exists_no_follow(retired_marker(dir)))
            marked.push_back(dir);
    if (marked.empty())
        return {};
    const auto current = current_dirs(videos_dir, root, cancel);
    if (!current)
        return {};
    std::vector<fs::path> stale;
    for (const fs::path& dir : marked)
        if (current->count(generation_key_path(dir)))
            stale.push_back(dir);
    return stale;
}

std::vector<fs::path> clear_current_markers(const fs::path& videos_dir, const fs::path& root,
                                            const CancelPredicate& cancel) {
    const std::vector<fs::path> stale = stale_current_markers(videos_dir, root, cancel);
    for (const fs::path& dir : stale)
        clear_retired(dir);
    return stale;
}

std::vector<fs::path> pending_retirements(const fs::path& videos_dir, const fs::path& root,
                                          double grace_s, std::optional<double> now,
                                          const CancelPredicate& cancel) {
    const double at = now.value_or(wall_now());
    std::vector<fs::path> old;
    for (const fs::path& dir : generations_in_scan_order(root)) {
        const std::optional<double> age = retired_age_s(dir, at);
        if (age && *age >= grace_s)
            old.push_back(dir);
    }
    if (old.empty())
        return {};
    const auto current = current_dirs(videos_dir, root, cancel);
    if (!current)
        return {};
    const auto live = live_generations();
    std::vector<fs::path> pending;
    for (const fs::path& dir : old) {
        const fs::path key = generation_key_path(dir);
        if (!current->count(key) && !live->count(key))
            pending.push_back(dir);
    }
    return pending;
}

std::vector<fs::path> sweep_retired(const fs::path& videos_dir, const fs::path& root,
                                    double grace_s, std::optional<double> now,
                                    const CancelPredicate& cancel) {
    const auto stop = [&] { return session_ending() || (cancel && cancel()); };
    clear_current_markers(videos_dir, root, stop);
    std::vector<fs::path> deleted;
    for (const fs::path& dir : pending_retirements(videos_dir, root, grace_s, now, stop)) {
        if (stop())
            break;
        if (!remove_generation_bounded(dir, stop))
            continue;
        clear_retired(dir);
        deleted.push_back(dir);
    }
    return deleted;
}

std::vector<fs::path> retire_superseded(const fs::path& video, const fs::path& videos_dir,
                                        const fs::path& root, const fs::path& keep_dir,
                                        std::optional<double> now, const CancelPredicate& cancel) {
    const GenerationMap generations = scan_generations(root);
    const auto clip = generations.find(clip_base_dir(video, videos_dir, root));
    if (clip != generations.end()) {
        const fs::path keep = generation_key_path(keep_dir);
        for (const fs::path& dir : clip->second)
            if (generation_key_path(dir) != keep)
                mark_retired(dir, now);
    }
    return sweep_retired(videos_dir, root, RETIRED_GRACE_S, now, cancel);
}

}  // namespace pet::media
