// Island components: metric segments that the user installs as folders,
// each a static manifest "island-component.json" beside a provider file.
//
// This is the static half: it reads manifests only and never runs
// component code, so the settings process can use it as safely as the pet
// process. Scans are cached process-wide; the cache renews itself when a
// manifest or a declared provider file changes, without a restart.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pet::island {

inline constexpr std::array<std::string_view, 5> BUILTIN_SEGMENT_IDS = {"network", "cpu", "mem",
                                                                        "gpu", "fps"};
inline constexpr const char* MANIFEST_FILE_NAME = "island-component.json";
inline constexpr const char* EXTENSION_DIR_NAME = "island-extensions";
inline constexpr const char* EXTENSION_DIRS_ENV = "KYV_PET_ISLAND_EXTENSION_DIRS";

// Which file a provider is: (path as text, modification time in ns, size,
// identity number); (path, -1, -1, 0) when the file cannot be examined,
// ("", -1, -1, 0) when no provider is named. The identity number sees a
// file replaced by one of equal size and time.
struct ProviderVersionKey {
    std::string path;
    std::int64_t mtime_ns = -1;
    std::int64_t size = -1;
    std::uint64_t inode = 0;
    bool operator==(const ProviderVersionKey&) const = default;
};

// One accepted manifest. Holds no provider code, only its path.
struct ComponentDeclaration {
    std::string segment_id;
    std::string label;  // at most 6 characters
    std::string max_text;
    std::string unit;
    std::string unit_full;
    std::string source;
    std::string detail;
    std::optional<std::pair<double, double>> thresholds;  // (warn, crit)
    std::string provider;                                 // relative to `directory`, normal form
    std::string read_entry = "read";
    std::string format_entry = "format_value";
    std::filesystem::path directory;
    bool provider_present = false;  // when the manifest was scanned

    const std::string& id() const { return segment_id; }
    std::filesystem::path provider_path() const { return directory / provider; }
    // "组件暂缺：找不到 provider 文件 " + the provider (or "(未声明)").
    std::string missing_reason() const;
};

struct RejectedComponent {
    std::string path;  // the manifest's path
    std::string reason;
};

// The default roots: "island-extensions" in the data directory, and in the
// program's own folder.
std::filesystem::path user_root();
std::filesystem::path project_root();
// The effective roots: the non-blank entries of KYV_PET_ISLAND_EXTENSION_DIRS
// (":"-separated) when there is one, else the two default roots.
std::vector<std::filesystem::path> roots();

// All accepted declarations in scan order (roots in order, folders by
// case-folded name); the refused components of the same scan.
std::vector<ComponentDeclaration> declarations();
std::vector<RejectedComponent> rejected();

std::optional<ComponentDeclaration> declaration_for(std::string_view segment_id);
std::set<std::string> declared_metric_ids();

// The five built-in ids.
std::set<std::string> builtin_segment_ids();
// The only admission rule of `island_metrics`: the built-in ids and every
// declared component id (a component whose provider is missing included).
std::set<std::string> allowed_metric_ids();

// missing_reason() of a declared component whose provider is absent, else "".
std::string declared_provider_missing(std::string_view segment_id);

// The provider version key of each id; an empty key for ids that are not
// declared components. One scan answers all ids.
std::vector<ProviderVersionKey> provider_source_keys(const std::vector<std::string>& segment_ids);
ProviderVersionKey provider_source_key(std::string_view segment_id);

// Empties the scan cache (for use right after components were installed or
// removed by hand; changes are otherwise picked up by themselves).
void reset_cache();

// The provider version key of a file, examined now.
ProviderVersionKey provider_version_key(const std::filesystem::path& provider_path);

// The outcome of checking one manifest file inside `directory`.
struct ManifestCheck {
    std::optional<ComponentDeclaration> declaration;
    std::optional<RejectedComponent> rejection;
};
ManifestCheck check_manifest(const std::filesystem::path& manifest_path);

}  // namespace pet::island
