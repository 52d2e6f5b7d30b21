#include "pet/app/settings_command_channel.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <string>
#include <utility>

#include "pet/base/logging.h"
#include "pet/coordination/settings_command_queue.h"
#include "pet/profiles/slot_profile_store.h"

namespace pet::app {

namespace {

namespace queue = command_queue;

constexpr int MAX_PROFILE_SLOT = 128;

QString target_text(const json::Json& target) {
    return QString::fromStdString(target.is_null() ? std::string("None") : target.dump());
}

}  // namespace

SettingsCommandChannel::SettingsCommandChannel(std::shared_ptr<ConfigFolderWatch> folder,
                                               SettingsCommandTargets targets, QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      dir_(folder_->dir()),
      targets_(std::move(targets)) {
    poll_.setInterval(SETTINGS_COMMAND_POLL_MS);
    connect(&poll_, &QTimer::timeout, this, &SettingsCommandChannel::on_event);
}

SettingsCommandChannel::~SettingsCommandChannel() {
    teardown();
}

void SettingsCommandChannel::install() {
    if (installed_ || dir_.empty()) {
        return;
    }
    folder_->follow(ConfigFolderFile::SlotProfile, [this] { refresh_slot_settings_if_changed(); });
    const ConfigFolderWatch::Start start =
        folder_->follow(ConfigFolderFile::CommandQueue, [this] { consume_one(); });
    if (start == ConfigFolderWatch::Start::NoFolder) {
        log::warning(QStringLiteral("overlay: 配置目录不可创建，跳过指令通道: %1")
                         .arg(QString::fromStdString(dir_.string()))
                         .toStdString());
        folder_->unfollow(ConfigFolderFile::SlotProfile);
        folder_->unfollow(ConfigFolderFile::CommandQueue);
        return;
    }
    installed_ = true;
    if (start == ConfigFolderWatch::Start::Unwatchable) {
        log::warning(QStringLiteral("overlay: 无法监视配置目录，指令通道退化为轮询: %1")
                         .arg(QString::fromStdString(dir_.string()))
                         .toStdString());
    }
    poll_.start();
    take_slot_signatures();
    consume_one();
}

void SettingsCommandChannel::teardown() {
    if (installed_) {
        folder_->unfollow(ConfigFolderFile::SlotProfile);
        folder_->unfollow(ConfigFolderFile::CommandQueue);
    }
    poll_.stop();
    installed_ = false;
}

void SettingsCommandChannel::on_event() {
    consume_one();
    refresh_slot_settings_if_changed();
}

bool SettingsCommandChannel::consume_one() {
    if (dir_.empty()) {
        return false;
    }
    const std::optional<json::Json> command = queue::claim_command(dir_);
    if (!command) {
        return false;
    }
    const std::string name = command->value("command", std::string());
    const auto found = command->find("target");
    const json::Json target = found == command->end() ? json::Json() : *found;
    bool retry = false;
    // Applied outside the queue's lock: the settings process is never held
    // up by an exit or a profile re-apply.
    try {
        if (name == queue::CMD_PROFILE_RESET) {
            const bool valid = target.is_number_integer() && target.get<long long>() >= 0 &&
                               target.get<long long>() <= MAX_PROFILE_SLOT;
            if (!valid) {
                log::warning(QStringLiteral("overlay: profile_reset target=%1 永久无效，失败结束")
                                 .arg(target_text(target))
                                 .toStdString());
            } else {
                const int slot = target.get<int>();
                if (targets_.reapply_profile && targets_.reapply_profile(slot)) {
                    log::info(
                        QStringLiteral(
                            "overlay: profile_reset slot-%1 已同步（位置保留/关闭目标不复活）")
                            .arg(slot)
                            .toStdString());
                } else {
                    retry = true;
                    log::warning(
                        QStringLiteral("overlay: profile_reset slot-%1 未应用，保留有界重试")
                            .arg(slot)
                            .toStdString());
                }
            }
        } else if (name == queue::CMD_APPLY_SETTINGS_RESET) {
            if (targets_.apply_settings_reset) {
                targets_.apply_settings_reset();
            }
        } else if (target.is_null()) {
            if (targets_.clear_spawned_pets) {
                targets_.clear_spawned_pets();
            }
        } else {
            const int slot = target.is_number_integer() ? target.get<int>() : -1;
            if (!targets_.exit_spawned_pet || !targets_.exit_spawned_pet(slot)) {
                log::info(QStringLiteral("overlay: 指令目标 slot-%1 已关闭，空操作结束")
                              .arg(target_text(target))
                              .toStdString());
            }
        }
    } catch (const std::exception& error) {
        retry = true;
        log::warning(std::string("overlay: 指令应用失败，保留有界重试: ") + error.what());
    }
    queue::finish_command(dir_, *command, retry);
    return true;
}

SettingsCommandChannel::Signatures SettingsCommandChannel::slot_signatures() const {
    Signatures signatures;
    if (dir_.empty()) {
        return signatures;
    }
    signatures[0] = file_signature(slot_profile_path(dir_, 0));
    if (targets_.tracked_slots) {
        for (int slot : targets_.tracked_slots()) {
            signatures[slot] = file_signature(slot_profile_path(dir_, slot));
        }
    }
    return signatures;
}

void SettingsCommandChannel::take_slot_signatures() {
    signatures_ = slot_signatures();
}

void SettingsCommandChannel::refresh_slot_settings_if_changed() {
    const Signatures current = slot_signatures();
    const Signatures previous = signatures_.value_or(Signatures{});
    signatures_ = current;
    // Events come for every file in the folder (markers, locks, the command
    // file); only a changed profile file leads to a read.
    if (current == previous) {
        return;
    }
    std::vector<int> changed;
    for (const auto& [slot, signature] : current) {
        const auto before = previous.find(slot);
        if (before == previous.end() || before->second != signature) {
            changed.push_back(slot);
        }
    }
    if (changed.empty()) {
        return;
    }
    QStringList listed;
    for (int slot : changed) {
        listed << QString::number(slot);
    }
    log::info(QStringLiteral("overlay: 子zu slot 配置有变更 → 按各自配置重下发设置 [%1]")
                  .arg(listed.join(", "))
                  .toStdString());
    for (int slot : changed) {
        bool applied = false;
        try {
            applied = targets_.reapply_profile && targets_.reapply_profile(slot);
        } catch (const std::exception& error) {
            log::warning(std::string("overlay: 重下发设置失败: ") + error.what());
        }
        if (!applied) {
            // Tried again at the next event or tick.
            signatures_->erase(slot);
        }
    }
}

}  // namespace pet::app
