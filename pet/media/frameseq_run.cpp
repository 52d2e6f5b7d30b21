#include "pet/media/frameseq_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/statvfs.h>

#include <QThread>

#include "pet/base/file_lock.h"
#include "pet/base/logging.h"
#include "pet/media/frame_convert.h"
#include "pet/media/frameseq_backoff.h"
#include "pet/media/freed_frame_memory.h"
#include "pet/media/library_loading.h"
#include "pet/media/pack_checks.h"
#include "pet/media/session_gate.h"
#include "pet/platform/process_cpu_time.h"
#include "pet/platform/spawned_process.h"

namespace pet::media {

namespace fs = std::filesystem;

namespace {

std::string printf_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? std::size_t(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

bool cancelled(const ProvisionOptions& options) {
    return session_ending() || (options.cancel && options.cancel());
}

// "" when the path is gone afterwards (or never was), else the error text.
std::string remove_path(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status))
        return ec && ec != std::errc::no_such_file_or_directory ? ec.message() : "";
    if (fs::is_directory(status))
        fs::remove_all(path, ec);
    else
        fs::remove(path, ec);
    return ec ? ec.message() : "";
}

void discard(const fs::path& build) {
    const std::string error = remove_path(build);
    if (!error.empty())
        log::debug(printf_text("路径清理失败 %s: %s", build.string().c_str(), error.c_str()));
}

// The old target is moved aside, never deleted, until the new one is in.
std::string publish_generation(const fs::path& build, const fs::path& target) {
    std::error_code ec;
    fs::path aside;
    if (fs::exists(fs::symlink_status(target, ec))) {
        aside = target;
        aside += REPLACE_SUFFIX;
        const std::string error = remove_path(aside);
        if (!error.empty())
            return "上次被替换的旧目标无法清理: " + error;
        fs::rename(target, aside, ec);
        if (ec)
            return "旧目标无法挪开: " + ec.message();
    }
    fs::rename(build, target, ec);
    if (ec) {
        if (!aside.empty()) {
            std::error_code back;
            fs::rename(aside, target, back);
            if (back)
                log::warning(printf_text("旧目标回滚失败，内容留在 %s", aside.string().c_str()));
        }
        return "世代目录发布失败: " + ec.message();
    }
    if (!aside.empty())
        remove_path(aside);
    return "";
}

std::string write_meta(const fs::path& build, double fps, const fs::path& video, long long frames,
                       const std::string& identity) {
    std::ofstream out(build / META_NAME, std::ios::binary | std::ios::trunc);
    if (out)
        out << meta_text(fps, video.filename().string(), frames, identity);
    out.close();
    if (!out)
        return errno ? std::strerror(errno) : "写入失败";
    return "";
}

using Result = std::pair<bool, std::string>;

}  // namespace

long long disk_headroom_bytes(const fs::path& video) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(video, ec);
    const long long source = ec ? 0 : (long long)size;
    return std::max(DISK_FREE_FLOOR_BYTES, source * DISK_SOURCE_FACTOR);
}

std::optional<long long> disk_free_bytes(const fs::path& path) {
    fs::path at = path;
    while (true) {
        struct statvfs info {};
        if (::statvfs(at.c_str(), &info) == 0)
            return (long long)info.f_bavail * (long long)info.f_frsize;
        const fs::path parent = at.parent_path();
        if (parent.empty() || parent == at)
            return std::nullopt;
        at = parent;
    }
}

bool has_disk_headroom(const fs::path& root, const fs::path& video,
                       const ProvisionOptions& options) {
    const std::optional<long long> free =
        options.disk_free ? options.disk_free(root) : disk_free_bytes(root);
    return !free || *free >= disk_headroom_bytes(video);
}

Result convert_clip(const fs::path& video, const fs::path& target,
                    const ProvisionOptions& options) {
    const std::optional<std::string> identity =
        source_sha256(video, [&options] { return cancelled(options); });
    if (!identity && cancelled(options))
        return {false, ""};
    return convert_clip(PlannedClip{video, target, identity.value_or(std::string()), false},
                        options);
}

Result convert_clip(const PlannedClip& clip, const ProvisionOptions& options) {
    const fs::path& video = clip.video;
    const fs::path& target = clip.out_dir;
    if (clip.identity.empty())
        return {false, "源 webm 不可读，无法确定身份"};
    const std::optional<std::string> identity = clip.identity;
    const std::string name = target.filename().string();
    const std::optional<std::string> stamp = stamp_from_name(name);
    if (!stamp || identity->rfind(*stamp, 0) != 0)
        return {false, "输出目录名不是源身份的世代目录: " + name + "（拒绝发布无戳缓存）"};
    if (!clip.rebuild_bad && adoption_of(target, *identity) == Adoption::Current)
        return {false, ""};
    std::error_code ec;
    if (fs::exists(target, ec) && live_generations()->count(generation_key_path(target)))
        return {false, "世代目录在用（可能被活 clip 读取），不替换: " + name};
    if (cancelled(options))
        return {false, ""};
    const std::optional<fs::path> exe = options.ffmpeg ? options.ffmpeg : ffmpeg_exe();
    if (!exe)
        return {false, "ffmpeg 不可用"};

    fs::path build = target;
    build += TMP_SUFFIX;
    if (const std::string error = remove_path(build); !error.empty())
        return {false, "半成品目录无法清理: " + error};
    fs::create_directories(build, ec);
    if (ec)
        return {false, "半成品目录无法创建: " + ec.message()};
    const double fps = probe_fps(video);
    if (cancelled(options)) {
        discard(build);
        return {false, ""};
    }

    // Bounded by its progress, not by the clock: a child that stalls ends as
    // a failure (and so a backoff) instead of keeping the root's lock for the
    // rest of the process, while a slow one on a busy machine finishes.
    count_clip_conversion();
    const ConvertResult stage_one =
        convert_to_frames(*exe, video, build, options.bound, options.on_child, options.background);
    if (cancelled(options)) {
        discard(build);
        return {false, ""};
    }
    if (!stage_one.ok()) {
        discard(build);
        if (stage_one.status == ConvertStatus::SpawnFailed)
            return {false, "ffmpeg 无法启动: " + stage_one.error};
        return {false, stage_one.error};
    }
    if (options.after_stage_one)
        options.after_stage_one(video);
    // Stage two only reworks the frames already extracted: a video replaced
    // meanwhile would get a stamp that names other frames.
    const std::optional<std::string> after =
        source_sha256(video, [&options] { return cancelled(options); });
    if (cancelled(options)) {
        discard(build);
        return {false, ""};
    }
    if (after != identity) {
        discard(build);
        return {false, "转换期间源身份已变，丢弃本轮产物（不发布戳与帧不符的世代）"};
    }
    const UnblendOutcome stage_two =
        unblend_frames_in_place(build, [&options] { return cancelled(options); });
    if (!stage_two.problem.empty()) {
        discard(build);
        return {false, stage_two.problem};
    }
    if (stage_two.interrupted) {
        discard(build);
        return {false, ""};
    }
    if (stage_two.skipped > 0) {
        log::warning(printf_text("阶段二跳过 %d/%d 帧，整段作废（不发布混合处理产物）: %s",
                                 stage_two.skipped, stage_two.skipped + stage_two.reencoded,
                                 name.c_str()));
        discard(build);
        return {false, "阶段二有 " + std::to_string(stage_two.skipped) +
                           " 帧处理失败，整段作废（不发布混合档位产物）"};
    }
    const long long frames = frames_on_disk(build);
    if (frames <= 0) {
        discard(build);
        return {false, "ffmpeg 未产出任何帧"};
    }
    if (const std::string error = write_meta(build, fps, video, frames, *identity);
        !error.empty()) {
        discard(build);
        return {false, "meta 写入失败: " + error};
    }
    if (const std::string problem = publish_generation(build, target); !problem.empty()) {
        discard(build);
        return {false, problem};
    }
    return {true, ""};
}

namespace {

// The processor seconds a run has spent since it was made: those of the
// thread it runs on (hashing, stage two) and of every conversion child it
// saw end.
class ConversionCpu {
  public:
    ConversionCpu() : thread_start_(platform::current_thread_cpu_seconds()) {}

    double spent() const {
        return platform::current_thread_cpu_seconds() - thread_start_ + children_;
    }

    // `inner` as it was, counting each child's processor time once it has
    // ended (and been reaped: the kernel tells the whole of it then).
    ChildCallback counting(ChildCallback inner) {
        return [this, inner = std::move(inner)](std::shared_ptr<platform::SpawnedProcess> child) {
            if (child) {
                current_ = child;
            } else if (current_) {
                children_ += current_->cpu_seconds().value_or(0.0);
                current_.reset();
            }
            if (inner)
                inner(std::move(child));
        };
    }

  private:
    // All on the run's thread: the children's callbacks come from it.
    const double thread_start_;
    double children_ = 0.0;
    std::shared_ptr<platform::SpawnedProcess> current_;
};

void convert_planned(const fs::path& videos_dir, const fs::path& root,
                     const std::vector<PlannedClip>& plan, const fs::path& exe,
                     const ProvisionOptions& options, ProvisionReport& report) {
    BackoffTable table = read_backoff(root);
    const int lanes = std::clamp(options.lanes, 1, std::max(1, int(plan.size())));
    // The plan's position, the backoff table, the report and the lanes'
    // processor seconds: every step but the conversion itself holds it.
    std::mutex lock;
    std::size_t next = 0;
    bool stopped = false;
    std::vector<double> lane_spent(std::size_t(lanes), 0.0);
    const double started = options.spent_s ? options.spent_s() : 0.0;

    // Under the lock.
    const auto admit = [&](std::size_t i, const std::function<double()>& spent) {
        const PlannedClip& clip = plan[i];
        if (cancelled(options)) {
            stopped = true;
            return false;
        }
        if (spent() - started >= options.budget_s) {
            stopped = true;
            report.budget_stopped = true;
            report.deferred_budget += int(plan.size() - i);
            return false;
        }
        const std::string key = backoff_key(clip.video, videos_dir, root);
        if (backoff_remaining(table, key) > 0) {
            ++report.deferred_backoff;
            return false;
        }
        if (!has_disk_headroom(root, clip.video, options)) {
            ++report.deferred_disk;
            return false;
        }
        if (legacy_frames_dir(clip.video, videos_dir, root)) {
            if (!claim_migration_slot(root)) {
                ++report.deferred_budget;
                return false;
            }
            ++report.migrations;
        }
        return true;
    };
    // Under the lock.
    const auto settle = [&](const PlannedClip& clip, bool published, const std::string& error) {
        const std::string key = backoff_key(clip.video, videos_dir, root);
        const std::string file = clip.video.filename().string();
        if (!error.empty()) {
            ++report.failed;
            const double delay = note_failure(table, key, error);
            if (write_backoff(root, table)) {
                log::warning(printf_text("帧序列供给失败 %s: %s（%.0fs 内不再重试）", file.c_str(),
                                         error.c_str(), delay));
            } else {
                log::warning(printf_text(
                    "帧序列供给失败 %s: %s；退避表写入失败（%s "
                    "不可写），本次退避未落盘：下次启动会立刻重试这个 clip",
                    file.c_str(), error.c_str(), (root / BACKOFF_NAME).string().c_str()));
            }
        } else if (published) {
            ++report.converted;
            if (note_success(table, key))
                write_backoff(root, table);
            report.retired += int(retire_superseded(clip.video, videos_dir, root, clip.out_dir,
                                                    std::nullopt, options.cancel)
                                      .size());
            if (options.on_published)
                options.on_published(clip.video);
        } else {
            ++report.skipped;
        }
    };
    const auto run_lane = [&](std::size_t lane) {
        // Made on the lane's own thread, whose processor time it reads.
        ConversionCpu cpu;
        ProvisionOptions clip_options = options;
        clip_options.ffmpeg = exe;
        clip_options.on_child = cpu.counting(options.on_child);
        const std::function<double()> spent =
            options.spent_s ? options.spent_s : [&cpu, &lane_spent, lane] {
                lane_spent[lane] = cpu.spent();
                double total = 0.0;
                for (const double seconds : lane_spent)
                    total += seconds;
                return total;
            };
        std::unique_lock guard(lock);
        while (!stopped && next < plan.size()) {
            const std::size_t i = next++;
            if (!admit(i, spent)) {
                if (stopped)
                    next = plan.size();
                continue;
            }
            guard.unlock();
            const auto [published, error] = convert_clip(plan[i], clip_options);
            return_freed_frame_memory();
            guard.lock();
            settle(plan[i], published, error);
        }
    };
    std::vector<std::thread> others;
    for (int lane = 1; lane < lanes; ++lane) {
        others.emplace_back([&run_lane, &lock, &stopped, lane] {
            try {
                run_lane(std::size_t(lane));
            } catch (...) {
                log::debug("帧序列供给并行通道异常结束");
                std::lock_guard guard(lock);
                stopped = true;
            }
        });
    }
    // The other lanes are joined whatever lane 0 does: a thread left
    // joinable would end the process.
    std::exception_ptr failure;
    try {
        run_lane(0);
    } catch (...) {
        failure = std::current_exception();
        std::lock_guard guard(lock);
        stopped = true;
    }
    for (std::thread& other : others)
        other.join();
    if (failure)
        std::rethrow_exception(failure);
    if (report.budget_stopped) {
        log::info(
            printf_text("帧序列供给本轮到起手上限 %.0fs 收手：已起手的 clip 会跑完（不硬杀 "
                        "ffmpeg），实际墙钟可能超出该上限至多一个 clip "
                        "的转换时长；余下 %d 个 clip 未起手，留到下次启动",
                        options.budget_s, report.deferred_budget));
    }
    if (report.deferred_disk != 0) {
        log::info(
            printf_text("帧序列供给因磁盘余量不足搁置 %d 个 clip（不转比写满盘好；"
                        "已转产物不删，余下留到下次启动）",
                        report.deferred_disk));
    }
    if (report.deferred_budget != 0 || report.deferred_backoff != 0 || report.deferred_disk != 0) {
        log::info(
            printf_text("帧序列供给本轮未跑完全部 clip：预算搁置 %d 个 / 退避搁置 %d 个/ "
                        "磁盘搁置 %d 个（余下留到下次启动%s）",
                        report.deferred_budget, report.deferred_backoff, report.deferred_disk,
                        report.migrations != 0 ? "，本轮迁移配额已用" : ""));
    }
}

}  // namespace

int default_conversion_lanes() {
    // The processors this process may run on, not all that are online: a
    // program limited to a few of them (a container, taskset) takes half
    // of those.
    return std::max(1, QThread::idealThreadCount() / 2);
}

ProvisionReport provision_once(const fs::path& videos_dir, const fs::path& root,
                               const ProvisionOptions& options) {
    ProvisionReport report;
    if (provision_disabled() || session_ending())
        return report;
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec)
        return report;
    // An OS lock: the kernel frees it when its holder dies, so there is no
    // stale time after which a live holder's lock could be broken.
    FileLock lock = FileLock::try_once(root / LOCK_NAME);
    if (!lock.held()) {
        if (lock.error() == EWOULDBLOCK)
            report.locked = true;
        return report;
    }
    // Planning and the retirement checks hash whole videos: a quit must not
    // wait for them.
    const CancelPredicate stop = [&options] { return cancelled(options); };
    count_provision_plan();
    const std::vector<PlannedClip> plan = plan_clips(videos_dir, root, SUPPLY_FOLDERS, stop,
                                                     bad_generations_of(read_backoff(root), root));
    if (stop())
        return report;
    if (plan.empty() &&
        pending_retirements(videos_dir, root, RETIRED_GRACE_S, std::nullopt, stop).empty() &&
        stale_current_markers(videos_dir, root, stop).empty()) {
        if (stop())
            return report;
        report.idle = true;
        return report;
    }
    report.retired +=
        int(sweep_retired(videos_dir, root, RETIRED_GRACE_S, std::nullopt, options.cancel).size());
    const std::optional<fs::path> exe = options.ffmpeg ? options.ffmpeg : ffmpeg_exe();
    if (!exe)
        return report;
    convert_planned(videos_dir, root, plan, *exe, options, report);
    return report;
}

}  // namespace pet::media
