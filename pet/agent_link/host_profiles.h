// The agent host's profiles as the bridge plug-in's installation sees them:
// folders under "profiles" in the host's home, each with an npm manifest
// whose dependencies name plug-in packages and whose kyv.profile.bundles
// names the layers the host loads. These files belong to the host, so the
// pet changes only its own entries, keeps a backup before a hand edit, and
// replaces a manifest in one step: a failed write leaves the old file.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::agent_link {

inline constexpr const char* KYV_PLUGIN_NAME = "@kyv-pet/bridge";
inline constexpr int MANIFEST_BACKUPS_KEPT = 5;
inline constexpr const char* MANIFEST_BACKUP_PREFIX = "package.json.bak-";

// KYV_HOME, else ".kyv" in the user's home; read once.
std::filesystem::path kyv_profile_home();

// Writes a whole file; throws on failure. The default writes a temporary
// file beside the target and moves it over, keeping the target's mode.
using FileWriter = std::function<void(const std::filesystem::path& path, const std::string& text)>;
void replace_file_keeping_mode(const std::filesystem::path& path, const std::string& text);

class HostProfiles {
  public:
    explicit HostProfiles(std::filesystem::path home, FileWriter write = replace_file_keeping_mode,
                          std::function<std::time_t()> now = {});

    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path profiles_dir() const { return home_ / "profiles"; }

    // The folders under profiles_dir() holding a package.json, in name order.
    std::vector<std::filesystem::path> real_profiles() const;

    // Nothing when the manifest cannot be read or parsed or is no object.
    std::optional<json::Json> read_manifest(const std::filesystem::path& profile) const;
    // Two-space JSON with a final newline; throws when writing fails.
    void write_manifest(const std::filesystem::path& profile, const json::Json& manifest) const;

    // Lists (present) or unlists the plug-in in kyv.profile.bundles and
    // writes the manifest only when that changed it. Throws when the path
    // holds something else than objects and a list, or the write fails.
    bool set_bundle(json::Json& manifest, const std::filesystem::path& profile, bool present) const;

    // Creates the folder and whichever of its three files is missing
    // (package.json, zuzazo.patch.yml, pnpm-workspace.yaml); true when all
    // three exist afterwards. Existing files are never touched.
    bool ensure_profile(const std::filesystem::path& profile) const;

    // A copy of the manifest named after the local time and a counter, so
    // that name order is the order of making; thrown errors reach the caller.
    std::filesystem::path backup_manifest(const std::filesystem::path& profile) const;
    // Deletes all but the newest `keep` backups; best effort.
    void prune_backups(const std::filesystem::path& profile,
                       int keep = MANIFEST_BACKUPS_KEPT) const;

    // The plug-in's dependency and bundle entry removed by hand, after a
    // backup: for when no package manager can do it. Nothing (and the
    // manifest as it was) when the backup or the write fails.
    std::optional<json::Json> uninstall_without_pnpm(const std::filesystem::path& profile,
                                                     json::Json manifest) const;

    // Removes node_modules/@kyv-pet/bridge when it is a link or an empty
    // folder; a folder with content stays. Best effort.
    void remove_linked_plugin_dir(const std::filesystem::path& profile) const;

  private:
    std::filesystem::path home_;
    FileWriter write_;
    std::function<std::time_t()> now_;
};

bool manifest_has_plugin(const json::Json& manifest);

}  // namespace pet::agent_link
