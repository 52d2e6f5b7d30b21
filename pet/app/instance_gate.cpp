#include "pet/app/instance_gate.h"

#include <fstream>
#include <system_error>

#include <QDateTime>
#include <QLockFile>
#include <QString>

#include <unistd.h>

#include "pet/base/logging.h"

namespace pet::app {
namespace fs = std::filesystem;

namespace {

QString qpath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

void append_capped_trace(const fs::path& path, const std::string& line, std::int64_t max_bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const auto size = fs::file_size(path, error);
    if (!error && static_cast<std::int64_t>(size) >= max_bytes) {
        fs::rename(path, fs::path(path.string() + ".1"), error);
    }
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << line << '\n';
    out.flush();
    if (!out) {
        log::debug("桌宠单实例进程门留痕失败: " + path.string());
    }
}

OverlayInstanceGate::OverlayInstanceGate(fs::path config_dir, const std::string& lock_name,
                                         int stale_lock_ms)
    : config_dir_(std::move(config_dir)),
      path_(config_dir_ / lock_name),
      lock_(std::make_unique<QLockFile>(qpath(path_))) {
    lock_->setStaleLockTime(stale_lock_ms);
}

OverlayInstanceGate::~OverlayInstanceGate() {
    release();
}

bool OverlayInstanceGate::acquire() {
    if (acquired_) {
        return true;
    }
    std::error_code ignored;
    fs::create_directories(config_dir_, ignored);
    const bool taken = lock_->tryLock(0);
    if (!taken && lock_->error() != QLockFile::LockFailedError) {
        log::warning("桌宠单实例进程门抢锁异常: " + path_.string() + " (QLockFile error " +
                     std::to_string(static_cast<int>(lock_->error())) + ")");
    }
    const std::string pid_text = std::to_string(::getpid());
    if (taken) {
        held_ = true;
        acquired_ = true;
        log::info("桌宠单实例进程门已获取: " + path_.string());
        trace("acquired pid=" + pid_text + " lock=" + path_.string());
        return true;
    }
    if (!fs::exists(path_, ignored)) {
        acquired_ = true;
        log::warning("桌宠单实例进程门不可用（锁文件不存在，按环境错误放行）: " + path_.string());
        trace("gate-unavailable pid=" + pid_text + " lock=" + path_.string());
        return true;
    }
    const long long holder = holder_pid();
    log::warning("已有实例持有进程门，拒绝启动: " + path_.string() +
                 " (holder pid=" + std::to_string(holder) + ")");
    trace("refused pid=" + pid_text + " holder=" + std::to_string(holder) +
          " lock=" + path_.string());
    return false;
}

void OverlayInstanceGate::release() {
    acquired_ = false;
    if (!held_) {
        return;
    }
    held_ = false;
    // QLockFile reports a lock file it could not remove through Qt's own
    // warning; the lock is given back either way.
    lock_->unlock();
}

LockHolder OverlayInstanceGate::holder_info() const {
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock_->getLockInfo(&pid, &host, &application)) {
        return {};
    }
    return {pid, host.toStdString(), application.toStdString()};
}

void OverlayInstanceGate::trace(const std::string& event) const {
    const std::string stamp =
        QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
    append_capped_trace(config_dir_ / GATE_TRACE_NAME, stamp + " " + event);
}

std::unique_ptr<OverlayInstanceGate> acquire_overlay_instance_gate(const fs::path& config_dir) {
    auto gate = std::make_unique<OverlayInstanceGate>(config_dir);
    gate->acquire();
    return gate;
}

}  // namespace pet::app
