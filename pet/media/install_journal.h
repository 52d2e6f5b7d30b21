// Names shared with the pack installer. A character folder or pack version
// directory that holds the journal has an install that was interrupted and
// not yet cleaned up.
//
// The media library hands such directories to the installer's recovery
// before it reads their assets. The installer plugs its recovery in with
// set_install_recovery; until it does, a journal is left alone and the
// library loads what is on disk.
#pragma once

#include <filesystem>
#include <functional>

namespace pet::media {

inline constexpr const char* JOURNAL_NAME = ".install-journal.json";
inline constexpr double INSTALL_RECOVERY_TIMEOUT_S = 2.0;

struct InstallRecovery {
    bool journal = false;  // a journal was found and handled
    bool skipped = false;  // the install lock or the disk refused
    int restored = 0;
    int removed = 0;
    int rolled_back = 0;
    // Clips merged into "character.json": more than 0 means the index has
    // changed and must be read again.
    int merged = 0;
};

using InstallRecoveryHook =
    std::function<InstallRecovery(const std::filesystem::path& target_dir, double timeout_s)>;

// Returns at once without a journal in `target_dir`. May throw; callers log
// the error and go on with what is on disk.
InstallRecovery recover_installs(const std::filesystem::path& target_dir,
                                 double timeout_s = INSTALL_RECOVERY_TIMEOUT_S);

// Installs the recovery (an empty hook restores the default); returns the
// previous one.
InstallRecoveryHook set_install_recovery(InstallRecoveryHook hook);

}  // namespace pet::media
