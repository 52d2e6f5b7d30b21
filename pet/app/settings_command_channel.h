// The pet process's side of what the settings process decides about pets
// only this process can reach: the commands it queues in the configuration
// folder (exit spawned pets, align after a global reset, re-apply one pet's
// profile after a per-pet reset), and the slot profiles it saves, which the
// running pet of that slot then re-reads.
//
// The configuration folder's watch catches the settings process's atomic
// replacements of the command file and the profiles; a 3 s poll covers file
// systems and replacements that produce no event. At most one command is
// applied per event or tick. GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "pet/app/config_folder_watch.h"
#include "pet/base/file_signature.h"

namespace pet::app {

inline constexpr int SETTINGS_COMMAND_POLL_MS = 3000;

// What the commands act on: the overlay's pets.
struct SettingsCommandTargets {
    std::function<void()> clear_spawned_pets;
    // Closes the spawned pet of the slot; false when no spawned pet has it
    // (already closed, or the main pet's slot 0).
    std::function<bool(int slot)> exit_spawned_pet;
    // The main configuration was reset: re-read it and re-apply the
    // window-level settings.
    std::function<void()> apply_settings_reset;
    // The slot's profile re-applied to its running pet; false when it could
    // not be (retried later). A closed pet is never brought back.
    std::function<bool(int slot)> reapply_profile;
    // The slots whose profile files are followed: 0 and the active ones.
    std::function<std::vector<int>()> tracked_slots;
};

class SettingsCommandChannel final : public QObject {
  public:
    SettingsCommandChannel(std::shared_ptr<ConfigFolderWatch> folder,
                           SettingsCommandTargets targets, QObject* parent = nullptr);
    ~SettingsCommandChannel() override;

    // The watch, the poll and one consumption now, so that a command
    // written while this process started is not left waiting. Nothing
    // without a folder; a folder that cannot be made installs nothing.
    void install();
    // Safe to call more than once.
    void teardown();
    bool installed() const { return installed_; }

    // Claims, applies and finishes one command; true when one was taken.
    bool consume_one();
    // Re-applies the profiles of the tracked slots whose files changed.
    void refresh_slot_settings_if_changed();
    // The current files become the baseline (after a build or a spawn).
    void take_slot_signatures();

  private:
    using Signatures = std::map<int, std::optional<FileSignature>>;
    Signatures slot_signatures() const;
    void on_event();

    std::shared_ptr<ConfigFolderWatch> folder_;
    std::filesystem::path dir_;
    SettingsCommandTargets targets_;
    QTimer poll_;
    std::optional<Signatures> signatures_;
    bool installed_ = false;
};

}  // namespace pet::app
