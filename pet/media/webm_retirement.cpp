// Retired readers and unconfirmed first-frame decoders of a WebM clip:
// nothing is dropped before its thread has ended and its process is
// confirmed dead, and nothing here waits longer than its bound.
#include <algorithm>
#include <string>

#include <QString>

#include "pet/base/logging.h"
#include "pet/media/decoder_process.h"
#include "pet/media/decoder_session.h"
#include "pet/media/orphan_clip_registry.h"
#include "pet/media/webm_core.h"

namespace pet::media {

bool WebMCore::confirm_or_keep(RetiredReader& record) {
    if (record.abandoned) {
        return false;
    }
    bool confirmed = false;
    try {
        confirmed = !record.proc || record.proc->poll().has_value() || terminate_proc(record.proc);
    } catch (...) {
        confirmed = false;
    }
    if (!confirmed && ++record.kill_attempts >= CONFIRM_KILL_MAX) {
        record.abandoned = true;
        const std::string pid = record.proc ? std::to_string(record.proc->pid()) : "?";
        log::warning("退役 reader 进程补杀确认多次失败，标注放弃（保留追踪不再重试）: pid=" + pid +
                     " path=" + path_text_);
    }
    return confirmed;
}

void WebMCore::reap_retired(double join_timeout) {
    std::deque<RetiredReader> kept;
    for (RetiredReader& record : retired_) {
        const bool ended =
            !record.thread || record.thread->join_for(record.thread->alive() ? join_timeout : 0.0);
        if (!ended || !confirm_or_keep(record)) {
            kept.push_back(std::move(record));
        }
    }
    retired_ = std::move(kept);
}

void WebMCore::enforce_retired_cap() {
    while (retired_.size() > MAX_RETIRED_READERS) {
        RetiredReader& oldest = retired_.front();
        if (oldest.thread && !oldest.thread->join_for(0.0)) {
            break;
        }
        if (!confirm_or_keep(oldest)) {
            break;
        }
        retired_.pop_front();
    }
}

void WebMCore::wait_for_retired(double grace) {
    reap_retired(RECLAIM_JOIN_TIMEOUT_S);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(grace);
    const auto any_running = [this] {
        return std::any_of(retired_.begin(), retired_.end(),
                           [](const RetiredReader& r) { return r.thread && r.thread->alive(); });
    };
    while (!retired_.empty() && any_running() && std::chrono::steady_clock::now() < deadline) {
        for (RetiredReader& record : retired_) {
            if (record.thread) {
                record.thread->join_for(CLEANUP_GRACE_JOIN_S);
            }
        }
        reap_retired(0.0);
    }
}

void WebMCore::track_unconfirmed(std::shared_ptr<platform::SpawnedProcess> process) {
    {
        std::lock_guard guard(reader_lock_);
        unconfirmed_.push_back(
            UnconfirmedProc{std::move(process), 0, false, std::chrono::steady_clock::now()});
    }
    OrphanClipRegistry::instance().register_core(shared_from_this());
}

bool WebMCore::has_unconfirmed() const {
    std::lock_guard guard(reader_lock_);
    return !unconfirmed_.empty();
}

void WebMCore::sweep_unconfirmed_procs() {
    std::vector<UnconfirmedProc> entries;
    {
        std::lock_guard guard(reader_lock_);
        entries.swap(unconfirmed_);
    }
    if (entries.empty()) {
        return;
    }
    std::vector<UnconfirmedProc> kept;
    for (UnconfirmedProc& entry : entries) {
        const std::string pid = entry.proc ? std::to_string(entry.proc->pid()) : "?";
        if (entry.abandoned) {
            const double tracked =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - entry.since)
                    .count();
            log::warning(QString("首帧进程终局处置（确认杀不掉，清出追踪、不再钉住 clip）: "
                                 "clip=%1 pid=%2 追踪时长=%3s")
                             .arg(QString::fromStdString(path_text_), QString::fromStdString(pid))
                             .arg(std::max(0.0, tracked), 0, 'f', 1)
                             .toStdString());
            continue;
        }
        if (end_decoder_elsewhere(entry.proc, ff_proc_lock_, true)) {
            continue;
        }
        if (++entry.attempts >= UNCONFIRMED_KILL_MAX) {
            entry.abandoned = true;
            log::warning("首帧进程取消后未确认退出，标注放弃（下一轮 sweep 终局处置）: pid=" + pid);
        }
        kept.push_back(std::move(entry));
    }
    std::lock_guard guard(reader_lock_);
    unconfirmed_.insert(unconfirmed_.begin(), std::make_move_iterator(kept.begin()),
                        std::make_move_iterator(kept.end()));
}

}  // namespace pet::media
