#include "pet/media/install_journal.h"

#include <mutex>
#include <system_error>
#include <utility>

#include "pet/base/logging.h"

namespace fs = std::filesystem;

namespace pet::media {

namespace {

std::mutex& hook_lock() {
    static std::mutex lock;
    return lock;
}

InstallRecoveryHook& hook() {
    static InstallRecoveryHook installed;
    return installed;
}

}  // namespace

InstallRecovery recover_installs(const fs::path& target_dir, double timeout_s) {
    std::error_code ec;
    if (!fs::is_regular_file(target_dir / JOURNAL_NAME, ec))
        return {};
    InstallRecoveryHook recovery;
    {
        std::lock_guard guard(hook_lock());
        recovery = hook();
    }
    if (recovery)
        return recovery(target_dir, timeout_s);
    log::info("安装事务收口跳过: 安装器未接入 (" + target_dir.string() + ")");
    InstallRecovery report;
    report.skipped = true;
    return report;
}

InstallRecoveryHook set_install_recovery(InstallRecoveryHook next) {
    std::lock_guard guard(hook_lock());
    return std::exchange(hook(), std::move(next));
}

}  // namespace pet::media
