#include "pet/agent_link/host_profiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/base/path_checks.h"
#include "pet/base/temp_file_guard.h"
#include "pet/base/text_chars.h"

namespace pet::agent_link {

namespace fs = std::filesystem;
using json::Json;

namespace {

const char* const WEB_PROFILE_BUNDLES[] = {"@quorvel/kyv-base", "@quorvel/kyv-web-app"};

const char* const PATCH_FILE_TEXT =
    "# Your patch layer for this kyv profile, applied after every bundle layer:\n"
    "# a top-level YAML array of loader patch entries (id-targeted config\n"
    "# overrides, disables, and insert lists; `!!js` expressions allowed).\n"
    "[]\n";

const char* const WORKSPACE_FILE_TEXT = "packages:\n  - .\n\nnodeLinker: hoisted\n";

// The highest counter a backup name may carry: three digits keep name
// order equal to the order of making.
constexpr int LAST_BACKUP_COUNTER = 999;

std::string manifest_text(const Json& manifest) {
    return json::dump(manifest) + "\n";
}

Json default_manifest(const fs::path& profile) {
    Json bundles = Json::array();
    for (const char* bundle : WEB_PROFILE_BUNDLES) {
        bundles.push_back(bundle);
    }
    Json manifest = Json::object();
    manifest["name"] = "kyv-profile-" + profile.filename().string();
    manifest["private"] = true;
    manifest["dependencies"] = Json::object();
    manifest["kyv"] = {{"profile", {{"bundles", bundles}, {"patchReload", "live"}}}};
    return manifest;
}

std::string local_stamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

std::vector<fs::path> backups_of(const fs::path& profile, std::error_code& error) {
    std::vector<fs::path> found;
    for (fs::directory_iterator it(profile, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().rfind(MANIFEST_BACKUP_PREFIX, 0) == 0) {
            found.push_back(it->path());
        }
    }
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    return found;
}

// The counter after `stamp_name` for the next backup: one past the highest
// in use, never a freed lower one, which would sort before a kept newer one.
int next_backup_counter(const fs::path& profile, const std::string& stamp_name) {
    std::error_code error;
    int next = 0;
    for (const fs::path& backup : backups_of(profile, error)) {
        const std::string name = backup.filename().string();
        if (name.rfind(stamp_name + "-", 0) != 0) {
            continue;
        }
        const std::string digits = name.substr(stamp_name.size() + 1);
        if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), ::isdigit)) {
            next = std::max(next, std::stoi(digits) + 1);
        }
    }
    return next;
}

Json* child_object(Json& parent, const char* key, bool create) {
    if (!parent.contains(key)) {
        if (!create) {
            return nullptr;
        }
        parent[key] = Json::object();
    }
    Json& child = parent[key];
    if (!child.is_object()) {
        throw std::runtime_error(std::string(key) + " 不是 JSON 对象");
    }
    return &child;
}

}  // namespace

fs::path kyv_profile_home() {
    static const fs::path home = [] {
        const char* value = std::getenv("KYV_HOME");
        if (value != nullptr && !text::trimmed(value).empty()) {
            return fs::path(text::trimmed(value));
        }
        const char* user_home = std::getenv("HOME");
        return fs::path(user_home != nullptr ? user_home : "") / ".kyv";
    }();
    return home;
}

void replace_file_keeping_mode(const fs::path& path, const std::string& text) {
    std::error_code error;
    // A manifest kept elsewhere behind a link is replaced where it lies.
    const fs::path target = fs::is_symlink(path, error) ? fs::canonical(path) : path;
    struct stat info {};
    const bool existed = ::stat(target.c_str(), &info) == 0;
    const fs::path temp = atomic_temp_path(target);
    TempFileGuard remove_temp{temp};
    write_new_synced_file(temp, text);
    if (existed && ::chmod(temp.c_str(), info.st_mode & 07777) != 0) {
        throw fs::filesystem_error("chmod", temp, std::error_code(errno, std::generic_category()));
    }
    atomic_replace_with_retry(temp, target);
}

HostProfiles::HostProfiles(fs::path home, FileWriter write, std::function<std::time_t()> now)
    : home_(std::move(home)), write_(std::move(write)), now_(std::move(now)) {
    if (!now_) {
        now_ = [] { return std::time(nullptr); };
    }
}

std::vector<fs::path> HostProfiles::real_profiles() const {
    std::vector<fs::path> profiles;
    std::error_code error;
    for (fs::directory_iterator it(profiles_dir(), error), end; !error && it != end;
         it.increment(error)) {
        const fs::path& dir = it->path();
        if (dir.filename() != "node_modules" && is_dir(dir) && is_file(dir / "package.json")) {
            profiles.push_back(dir);
        }
    }
    std::sort(profiles.begin(), profiles.end());
    return profiles;
}

std::optional<Json> HostProfiles::read_manifest(const fs::path& profile) const {
    JsonDictRead read = read_json_object(profile / "package.json");
    if (!read.ok()) {
        return std::nullopt;
    }
    return std::move(read.data);
}

void HostProfiles::write_manifest(const fs::path& profile, const Json& manifest) const {
    write_(profile / "package.json", manifest_text(manifest));
}

bool HostProfiles::set_bundle(Json& manifest, const fs::path& profile, bool present) const {
    if (!manifest.is_object()) {
        throw std::runtime_error("package.json 不是 JSON 对象");
    }
    Json* kyv = child_object(manifest, "kyv", present);
    Json* settings = kyv != nullptr ? child_object(*kyv, "profile", present) : nullptr;
    if (settings == nullptr) {
        return false;
    }
    if (!settings->contains("bundles")) {
        if (!present) {
            return false;
        }
        (*settings)["bundles"] = Json::array();
    }
    Json& bundles = (*settings)["bundles"];
    if (!bundles.is_array()) {
        throw std::runtime_error("kyv.profile.bundles 不是列表");
    }
    const auto listed = std::find(bundles.begin(), bundles.end(), Json(KYV_PLUGIN_NAME));
    if (present == (listed != bundles.end())) {
        return false;
    }
    if (present) {
        bundles.push_back(KYV_PLUGIN_NAME);
    } else {
        bundles.erase(listed);
    }
    write_manifest(profile, manifest);
    return true;
}

bool HostProfiles::ensure_profile(const fs::path& profile) const {
    const std::pair<const char*, std::string> files[] = {
        {"package.json", manifest_text(default_manifest(profile))},
        {"zuzazo.patch.yml", PATCH_FILE_TEXT},
        {"pnpm-workspace.yaml", WORKSPACE_FILE_TEXT},
    };
    try {
        fs::create_directories(profile);
        for (const auto& [name, text] : files) {
            const fs::path path = profile / name;
            if (fs::exists(fs::symlink_status(path))) {
                continue;
            }
            const fs::path temp = atomic_temp_path(path);
            TempFileGuard remove_temp{temp};
            write_new_synced_file(temp, text);
            // A link, never a rename: a file another process made meanwhile stays.
            if (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
                throw fs::filesystem_error("link", temp, path,
                                           std::error_code(errno, std::generic_category()));
            }
        }
    } catch (const std::exception& error) {
        log::error(std::string("补齐 kyv profile 失败: ") + error.what());
        return false;
    }
    return std::all_of(std::begin(files), std::end(files),
                       [&](const auto& file) { return is_file(profile / file.first); });
}

fs::path HostProfiles::backup_manifest(const fs::path& profile) const {
    const std::string stamp_name = MANIFEST_BACKUP_PREFIX + local_stamp(now_());
    for (int counter = next_backup_counter(profile, stamp_name); counter <= LAST_BACKUP_COUNTER;
         ++counter) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "-%03d", counter);
        const fs::path backup = profile / (stamp_name + suffix);
        try {
            copy_into_place(profile / "package.json", backup, ExistingTarget::Keep);
            return backup;
        } catch (const fs::filesystem_error& error) {
            if (error.code() != std::errc::file_exists) {
                throw;
            }
        }
    }
    throw std::runtime_error("同一秒内的 package.json 备份过多");
}

void HostProfiles::prune_backups(const fs::path& profile, int keep) const {
    std::error_code error;
    const std::vector<fs::path> backups = backups_of(profile, error);
    if (error) {
        return;
    }
    const std::size_t kept = static_cast<std::size_t>(std::max(keep, 0));
    for (std::size_t i = 0; i + kept < backups.size(); ++i) {
        std::error_code removal;
        if (!fs::remove(backups[i], removal) && removal) {
            log::debug("清理过期 manifest 备份失败: " + backups[i].string() + ": " +
                       removal.message());
        }
    }
}

std::optional<Json> HostProfiles::uninstall_without_pnpm(const fs::path& profile,
                                                         Json manifest) const {
    try {
        backup_manifest(profile);
    } catch (const std::exception& error) {
        log::error(std::string("卸载桥接插件前备份失败，保留原 package.json: ") + error.what());
        return std::nullopt;
    }
    prune_backups(profile);
    if (Json* dependencies = manifest.is_object() && manifest.contains("dependencies")
                                 ? &manifest["dependencies"]
                                 : nullptr;
        dependencies != nullptr && dependencies->is_object()) {
        dependencies->erase(KYV_PLUGIN_NAME);
    }
    const Json::json_pointer bundles_at("/kyv/profile/bundles");
    if (manifest.is_object() && manifest.contains(bundles_at) && manifest[bundles_at].is_array()) {
        Json& bundles = manifest[bundles_at];
        bundles.erase(std::remove(bundles.begin(), bundles.end(), Json(KYV_PLUGIN_NAME)),
                      bundles.end());
    }
    try {
        write_manifest(profile, manifest);
    } catch (const std::exception& error) {
        log::error(std::string("卸载桥接插件写入失败: ") + error.what());
        return std::nullopt;
    }
    return manifest;
}

void HostProfiles::remove_linked_plugin_dir(const fs::path& profile) const {
    const fs::path link = profile / "node_modules" / "@kyv-pet" / "bridge";
    std::error_code error;
    const fs::file_status status = fs::symlink_status(link, error);
    if (error || !fs::exists(status)) {
        return;
    }
    if (fs::is_directory(status)) {
        // Only an empty folder goes: one with content may be the user's own.
        if (::rmdir(link.c_str()) != 0) {
            error = std::error_code(errno, std::generic_category());
        }
    } else {
        fs::remove(link, error);
    }
    if (error) {
        log::debug("清理桥接插件链接失败(" + link.string() + "): " + error.message());
    }
}

bool manifest_has_plugin(const Json& manifest) {
    const Json* dependencies = json::member(manifest, "dependencies");
    return dependencies != nullptr && dependencies->is_object() &&
           dependencies->contains(KYV_PLUGIN_NAME);
}

}  // namespace pet::agent_link
