#include "pet/agent_link/dir_glob_tailer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <regex>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"

namespace pet::agent_link {
namespace {

std::int64_t mtime_ns(const struct stat& status) {
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
           status.st_mtim.tv_nsec;
}

std::optional<std::int64_t> directory_time(const std::filesystem::path& directory) {
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return mtime_ns(status);
}

// The process id a bridge file names ("kyv-<pid>.jsonl"); one too large for
// any process stays too large, so the probe finds nobody.
std::optional<long long> named_writer(const std::string& name) {
    static const std::regex form(R"(^kyv-(\d+)\.jsonl$)");
    std::smatch match;
    if (!std::regex_match(name, match, form)) {
        return std::nullopt;
    }
    const std::string digits = match[1].str();
    long long pid = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (result.ec == std::errc::result_out_of_range) {
        return std::numeric_limits<long long>::max();
    }
    return pid;
}

}  // namespace

DirGlobTailer::DirGlobTailer(std::filesystem::path directory, std::string pattern,
                             double scan_interval, std::size_t max_files,
                             std::function<double()> monotonic, platform::LivenessProbe probe)
    : directory_(std::move(directory)),
      pattern_(std::move(pattern)),
      scan_interval_(scan_interval),
      max_files_(max_files),
      monotonic_(monotonic ? std::move(monotonic) : pet::monotonic_seconds),
      probe_(probe ? std::move(probe) : bridge_writer_alive) {}

void DirGlobTailer::reset() {
    last_scan_ = 0.0;
    scanned_ = false;
    last_directory_time_.reset();
    children_.clear();
    confirmed_dead_.clear();
}

std::set<std::string> DirGlobTailer::take_confirmed_dead() {
    return std::exchange(confirmed_dead_, {});
}

std::vector<std::string> DirGlobTailer::files() const {
    std::vector<std::string> out;
    for (const auto& [path, child] : children_) {
        out.push_back(path);
    }
    return out;
}

std::vector<TailedLine> DirGlobTailer::read_new_lines_with_cursors() {
    const double now = monotonic_();
    if (!scanned_ || now - last_scan_ >= scan_interval_ ||
        directory_time(directory_) != last_directory_time_ || !last_directory_time_) {
        scan();
    }
    std::vector<TailedLine> lines;
    for (auto& [path, child] : children_) {
        auto more = child->read_new_lines_with_cursors();
        lines.insert(lines.end(), std::make_move_iterator(more.begin()),
                     std::make_move_iterator(more.end()));
    }
    return lines;
}

void DirGlobTailer::scan() {
    last_scan_ = monotonic_();
    scanned_ = true;
    last_directory_time_ = directory_time(directory_);
    if (!last_directory_time_) {
        return;
    }
    std::vector<std::string> chosen;
    try {
        chosen = choose_candidates();
    } catch (const std::exception& error) {
        log::debug(std::string("桥目录扫描异常: ") + error.what());
        return;
    }
    std::erase_if(children_, [&](const auto& child) {
        return std::find(chosen.begin(), chosen.end(), child.first) == chosen.end();
    });
    for (const auto& path : chosen) {
        const bool known = std::any_of(children_.begin(), children_.end(),
                                       [&](const auto& child) { return child.first == path; });
        if (!known) {
            children_.emplace_back(path, std::make_unique<ByteOffsetTailer>(path));
        }
    }
}

std::vector<std::string> DirGlobTailer::choose_candidates() {
    std::vector<Candidate> found;
    DIR* listing = ::opendir(directory_.c_str());
    if (!listing) {
        throw std::runtime_error("opendir failed");
    }
    const int directory_fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (::fnmatch(pattern_.c_str(), name.c_str(), 0) != 0) {
            continue;
        }
        struct stat status {};
        if (::fstatat(directory_fd, name.c_str(), &status, 0) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        found.push_back({(directory_ / name).string(), name, mtime_ns(status)});
    }
    ::closedir(listing);
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.mtime_ns < b.mtime_ns;
    });
    const std::set<std::string> dead = clean_stale_writers(found);
    std::vector<std::string> chosen;
    for (auto it = found.rbegin(); it != found.rend() && chosen.size() < max_files_; ++it) {
        if (!dead.contains(it->path)) {
            chosen.push_back(it->path);
        }
    }
    return chosen;
}

std::set<std::string> DirGlobTailer::clean_stale_writers(
    const std::vector<Candidate>& oldest_first) {
    const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const auto stale_ns = static_cast<std::int64_t>(STALE_FILE_AGE_S * 1e9);
    std::set<std::string> dead;
    int probes = 0;
    for (const auto& file : oldest_first) {
        if (probes >= STALE_CLEANUP_LIMIT || now_ns - file.mtime_ns < stale_ns) {
            break;
        }
        const auto pid = named_writer(file.name);
        if (!pid) {
            continue;
        }
        ++probes;
        if (probe_(*pid) != platform::Liveness::Dead) {
            continue;
        }
        dead.insert(file.path);
        ::unlink(file.path.c_str());  // a failure leaves the file unread all the same
    }
    confirmed_dead_.insert(dead.begin(), dead.end());
    return dead;
}

}  // namespace pet::agent_link
